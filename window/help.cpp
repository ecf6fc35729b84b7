#include "window/parts.h"

bool helpKey(const SDL_keysym &, bool) { return false; }
void drawHelp() {}
void toggleHelp() {}
