#include "window/parts.h"

bool countsKey(const SDL_keysym &, bool) { return false; }
void startNewTimer() {}
