#include "window/parts.h"

bool promptKey(const SDL_keysym &, bool) { return false; }
void openPrompt(const char *, const char *, const char *(*)(const char *)) {}
bool promptOpen() { return false; }
void drawPrompt() {}
