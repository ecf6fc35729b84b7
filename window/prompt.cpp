#include "window/parts.h"

bool promptKey(const SDL_keysym &, bool) { return false; }
