#include "window/parts.h"

bool buttonsClick(int, int, bool) { return false; }
void drawButtons() {}
void openButtons() {}
void closeButtons() {}
