#include "window/parts.h"

bool lapsKey(const SDL_keysym &, bool) { return false; }
void takeLap() {}
