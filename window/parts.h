// The window's parts, as window/keys.cpp routes events to them. Each route takes an event it
// acts on and returns true, acting only when `act` is true: asked with false first, it says
// whether the frame loop should wake for the event. A route that does not take the event
// returns false and changes nothing.
#ifndef BRINDLE_WINDOW_PARTS_H
#define BRINDLE_WINDOW_PARTS_H

#include <SDL/SDL.h>
#include <stddef.h>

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
bool helpShown();
void drawHelp();
// As the window opens (typed characters on: `?`) and closes (the help's texts freed).
void openHelp();
void closeHelp();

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
// After the window's last frame: an alarm being set is dropped, and the face has its own
// count again, as it was before, to go on without the window.
void leaveAlarmSetting();
// As the window closes: the page goes and its surfaces are freed.
void closeAlarmsPage();

// --- typed_time.cpp : digits typed into the time being set -------------------------------------
bool typedTimeKey(const SDL_keysym &key, bool act);
// A digit (0 to 9) typed into `preset` (least significant first, as DigiClock's) from the
// right, as a microwave takes it; BACK_DIGIT takes the last one back. With `timeOfDay` the
// digits fill hours and minutes (0 7 0 0: 07:00) and the seconds stay 0.
const int BACK_DIGIT = -1;
void typeIntoPreset(Sint8 *preset, int digit, bool timeOfDay);
// Each frame: a set mode that ended since the last look has its successor typed afresh (its
// first digit replaces the preset shown, as a fresh entry does).
void followTimeBeingSet();

// --- counts.cpp : the counts on the face (n, Tab, Delete) ------------------------------------
bool countsKey(const SDL_keysym &key, bool act);
// n outside the alarms page: a new timer, in set mode for its duration.
void startNewTimer();
// The face's count-down as mirrored in the list (its end there; 0 for none), kept beside the
// face while the face is lent to a time being set, so that it rings on time should its end come
// meanwhile; and brought back onto the face afterwards: false when it ended meanwhile.
long long keepFaceTimerBeside();
bool showTimerAgain(long long listedEnd);
// Each frame: a new timer's set mode that ended another way than by Space or Escape is over.
void followNewTimer();
// The window closes: a new timer being set is left unstarted, as Escape leaves it, and the
// stopwatch held off the face has it again.
void leaveNewTimer();
// Why a timer's label typed in the panel (t) is refused, in a line of the panel; null for one
// the timer takes ("" is none).
const char *timerLabelRefusal(const char *text);

// --- laps.cpp : the stopwatch's laps (l) -------------------------------------------------------
bool lapsKey(const SDL_keysym &key, bool act);
// A lap of the running stopwatch in the panel; nothing while none runs.
void takeLap();
// The face's count is a stopwatch that runs: a lap can be taken.
bool stopwatchRuns();
// The panel's line of lap `number` at `tenths` of a second on the stopwatch, `splitTenths`
// after the lap before it: "Lap 2  00:01:05.3  +00:00:31.2".
void lapLine(int number, long tenths, long splitTenths, char *line, size_t size);
// The stopwatch's time in whole tenths of a second: its seconds, and the tenths of the one
// under way that have passed (`sinceStep` ms since its last step; the step is not yet taken at
// 1000 ms or more, which show as .9).
long stopwatchTenths(long seconds, Uint32 sinceStep);

// --- buttons.cpp : the visible controls ---------------------------------------------------------
// Six keys on the speaker grille, each acting as its key does.
enum Control { START_STOP, RESET, LAP, NEW_TIMER, ALARMS, HELP, CONTROL_COUNT };
const int NO_CONTROL = -1;
// Where each key is drawn and pressed, in picture pixels, from the top left corner.
struct ControlBox {
    int x, y, w, h;
};
extern const ControlBox CONTROLS[CONTROL_COUNT];
// The control whose box holds (x, y); NO_CONTROL where none is.
int controlAt(int x, int y);
// A left press at (x, y), in picture pixels, on one of them; while the help is shown, a press
// anywhere closes it.
bool buttonsClick(int x, int y, bool act);
// In keys.cpp: a visible control's key, acted on by the part that takes it, as a press of that
// key would be; a prompt is passed over, since a press types nothing. False when no part does.
bool pressKeyOfControl(SDLKey key);
// The release of the left button: the key held down comes up.
bool buttonsRelease(bool act);
void drawButtons();
void openButtons();
void closeButtons();
// A picture of media/ for the window's parts, in the display's format (with its alpha when
// asked); null, with one line saying why, when it cannot be read.
SDL_Surface *loadWindowPicture(const char *path, bool alpha);

#endif
