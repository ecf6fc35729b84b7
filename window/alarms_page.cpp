#include "window/parts.h"

bool alarmsPageKey(const SDL_keysym &, bool) { return false; }
void drawAlarmsPage() {}
void toggleAlarmsPage() {}
bool alarmsPageShown() { return false; }
bool settingAlarmTime() { return false; }
