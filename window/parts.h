// The window's parts, as window/keys.cpp routes events to them. Each route takes an event it
// acts on and returns true, acting only when `act` is true: asked with false first, it says
// whether the frame loop should wake for the event. A route that does not take the event
// returns false and changes nothing.
#ifndef BRINDLE_WINDOW_PARTS_H
#define BRINDLE_WINDOW_PARTS_H

#include <SDL/SDL.h>

// --- prompt.cpp : a line typed in the panel (an alarm's days, a label) ------------------------
// While a prompt is open it takes every key.
bool promptKey(const SDL_keysym &key, bool act);
// Opens the prompt in the panel: `question` over the line being typed, which starts as
// `initial`. Enter hands the text to `keep`, which returns null when it took it (the prompt
// closes) or the reason it refuses it, shown in the panel (the prompt stays); Escape cancels.
void openPrompt(const char *question, const char *initial, const char *(*keep)(const char *text));
bool promptOpen();
void drawPrompt();
// The line as typed, and the reason last shown for what it refused ("": none).
const char *promptText();
const char *promptReason();
// As the window opens: keys carry the text they type from here on, so that characters typed
// ahead of a prompt's first frame are not lost.
void openPromptTyping();
// As the window closes: the prompt is cancelled and its surfaces freed.
void closePrompt();
// The most characters a line takes, as a kept alarm's label does.
const int PROMPT_CHARACTERS = 64;

// --- help.cpp : the help overlay (F1, ?) -------------------------------------------------------
bool helpKey(const SDL_keysym &key, bool act);
void toggleHelp();
void drawHelp();

// --- alarms_page.cpp : the kept alarms in the panel (a) ----------------------------------------
bool alarmsPageKey(const SDL_keysym &key, bool act);
void toggleAlarmsPage();
bool alarmsPageShown();
// The face's set mode holds the time of day of an alarm being set from the page, not a timer.
bool settingAlarmTime();
void drawAlarmsPage();
// The chosen alarm's number in the list as the page has it (counted from 1 over the alarms;
// 0: none), and the first one shown in the panel.
int chosenAlarm();
int firstAlarmShown();
// As the window closes: the alarm being set is dropped (the face's count as it was before),
// the page goes and its surfaces are freed.
void closeAlarmsPage();

// --- typed_time.cpp : digits typed into the time being set -------------------------------------
bool typedTimeKey(const SDL_keysym &key, bool act);
// A digit (0 to 9) typed into `preset` (least significant first, as DigiClock's) from the
// right, as a microwave takes it; BACK_DIGIT takes the last one back. With `timeOfDay` the
// digits fill hours and minutes (0 7 0 0: 07:00) and the seconds stay 0.
const int BACK_DIGIT = -1;
void typeIntoPreset(Sint8 *preset, int digit, bool timeOfDay);

// --- counts.cpp : the counts on the face (n, Tab, Delete) ------------------------------------
bool countsKey(const SDL_keysym &key, bool act);
// n outside the alarms page: a new timer, in set mode for its duration.
void startNewTimer();

// --- laps.cpp : the stopwatch's laps (l) -------------------------------------------------------
bool lapsKey(const SDL_keysym &key, bool act);
void takeLap();

// --- buttons.cpp : the visible controls ---------------------------------------------------------
// A left press at (x, y), in picture pixels, on one of them.
bool buttonsClick(int x, int y, bool act);
void drawButtons();
void openButtons();
void closeButtons();

#endif
