#include "window/parts.h"

bool typedTimeKey(const SDL_keysym &, bool) { return false; }
void typeIntoPreset(Sint8 *, int, bool) {}
