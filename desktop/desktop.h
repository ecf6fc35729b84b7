// The desktop: one session-bus connection (sd-bus) that the taskbar entry, the application
// interface and the notification share, and what the clock does through them: an end that
// reaches a user who is not looking, the clock at a glance in the taskbar and the title, and the
// commands the desktop sends. Every call on the bus is asynchronous: the clock never waits on
// it in its frame loop, and a bus that went away is connected again at the next use. What the
// bus is asked for is queued as commands, which the frame loop has done, each as the user does
// it in the window; the bus's own code never calls into the clock.
#ifndef BRINDLE_DESKTOP_H
#define BRINDLE_DESKTOP_H

#include "base/base.h"

#include <stddef.h>
#include <stdint.h>

// --- in session_bus.cpp : the connection --------------------------------------------------------
// Its descriptor and the poll events it waits for, for the wait between paced frames; -1
// without a connection.
int sessionBusDescriptor(short *events);
// The time until a call on the connection times out, in ms, for the same wait; -1 when none is
// under way.
long sessionBusTimeoutMs();
// Handles the replies, calls and signals that have come, without waiting for more. Called once
// a frame and after each wake-up of the paced wait.
void processSessionBus();
// Called once at the end of the run: what is queued goes out as far as the socket takes it
// without waiting, the connection closes, and a failure said once a run may be said again.
void closeSessionBus();

// --- in launcher.cpp : the taskbar entry (--progress) ----------------------------------------
// The progress a taskbar shows on the program's icon, and whether it asks for attention.
struct LauncherState {
    bool progressVisible; // a count-down runs
    double progress;      // 0 to 1: the part counted down so far
    bool urgent;          // an end waits for the user
};
// Sends the state when it differs from the one sent last; never waits.
void showOnLauncher(const LauncherState &state);

// --- in application.cpp : one clock per session (--unique) -----------------------------------
enum DesktopAction {
    ACTION_ACTIVATE,            // raise the window
    ACTION_FIVE_MINUTES,        // the menu entry's actions
    ACTION_TWENTY_FIVE_MINUTES,
    ACTION_STOPWATCH,
    ACTION_START_STOP,          // Space
    ACTION_ADD_MINUTE,          // count down from the time shown plus a minute
    ACTION_AGAIN,               // count the preset down from the top
    ACTION_START_OPTIONS,       // a later start's --count-down and --start
    ACTION_ANSWER,              // the notification's Stop, or its dismissal
    ACTION_SNOOZE,              // the alarm's Snooze
    ACTION_ALARM_AT,            // an alarm at a time of day, from a later start's --at too
};
struct DesktopCommand {
    DesktopAction action;
    long countDown; // ACTION_START_OPTIONS: seconds to count down from; 0: none;
                    // ACTION_ALARM_AT: the time of day, seconds after midnight
    bool start;     // ACTION_START_OPTIONS: run the clock
    // ACTION_ALARM_AT: the alarm's own options. A start of an older version hands over the
    // time alone: then snoozeMinutes is 0, and the alarm takes the options of the clock that
    // runs, as it always did.
    bool daily = false;
    int snoozeMinutes = 0;
    char activationToken[128] = ""; // ACTION_ACTIVATE: the desktop's token for the raise; "": none
};
// The action an ActivateAction name stands for; false for a name the clock does not take.
bool actionOfName(const char *name, DesktopAction *action);
// What a later start hands over: its --count-down and --start, or its alarm, whole.
struct HandedStart {
    long countDown;    // seconds; 0: none
    bool start;
    const char *at;    // --at as typed; null: none
    bool daily;        // with `at`: --daily
    int snoozeMinutes; // with `at`: --snooze, or the default
};
// Called before the window opens. True when another clock owns the session's name and took
// the start's timer: this start ends here. False: this clock runs, and serves the name from
// now on when it could claim it. Waits a moment at most.
bool handOverToRunningClock(const HandedStart &handed);
// At the end of the run: the name is served no more, and what the bus asked is forgotten.
void leaveApplication();
// Told by the clock each time it changes: an end waits for the user's answer. Snooze, which only
// follows an end, is refused over the bus while none does.
void setEndWaiting(bool waiting);
// A background clock's start: true when another clock owns the session's name already, so
// that this one ends (never two background clocks, nor one beside the clock the user opened).
// False: this clock owns the name and serves it from now on, or there is no bus to ask.
bool sessionClockRuns();
// The commands that came over the bus since the last call, oldest first; false when none wait.
// Called once a frame.
bool takeDesktopCommand(DesktopCommand *command);
// A command waits.
bool desktopCommandWaiting();
// The clock claims the session's name and has no connection to hold it on: the frame loop
// connects again at its next frame.
bool nameAwaitsBus();
// The oldest command that waits, left in the queue; false when none waits.
bool peekDesktopCommand(DesktopCommand *command);

// --- in status_icon.cpp : the session's clock in the panel (--unique) -------------------------
// A StatusNotifierItem with its dbusmenu on the clock's connection, registered with the panel's
// watcher whenever one is on the bus: the icon, the nearest end in its tooltip, a click for the
// window, a menu of what runs, the next alarms and the commands.
struct AlarmList;
struct CountMoment;
// Told by the kept alarms each time they aim at the next ring (`nextRingAt`, wall ms; 0: none):
// the next rings the menu lists, worked out again when the list or the next ring changed.
void showAlarmsInPanel(const AlarmList &list, long long nextRingAt);
// Before each wait of the session's clock, with the face's count that goes on (`face`), and
// once a frame with the window's: the item is set up on a new connection and registered, and
// the panel is told what changed since it was last told. The time left in the tooltip is said
// again once a minute, once a second in its last minute, and only while a panel shows it.
void tendStatusIcon(const CountMoment &face);
// For the wait's ppoll(): fires when the tooltip's time left is next to be said; -1 while
// there is none to say (no count-down is the nearest end, or no panel shows the item).
int statusIconDescriptor();
// The time left, in ms, at which a tooltip saying `leftMs` left is next said again: the next
// whole minute above the last one, then each second; -1 at the end.
long long nextTooltipChange(long long leftMs);
// The panel's Quit was chosen: the session's clock ends, in its wait or its window.
bool quitAsked();
// At the end of the run: the item is forgotten with its connection.
void leaveStatusIcon();

// --- in notify.cpp : the desktop notification (--notify) -------------------------------------
// Made empty and set field by field, by name: what is not set is not shown or offered.
struct Notification {
    const char *summary = "";
    const char *body = "";
    const char *icon = "";    // the image's absolute path; "": none
    bool critical = false;    // stays until the user dismisses it
    bool withStop = false;    // offers Stop, which answers the end
    bool withRestart = false; // offers "+1 minute" and "Again", which count down anew
    bool alarm = false;       // an alarm's end: offers Stop, "Snooze" and "Again" (the same
                              // time tomorrow) instead
};
// Shows one, replacing the one shown before; asynchronous, it never waits for the desktop.
// Its buttons and its dismissal come back as commands.
void notifyDesktop(const Notification &shown);
// Shows one beside the clock's own (a missed alarm): it replaces none, is replaced and withdrawn
// by none, and nothing comes back from it.
void notifyApart(const Notification &shown);
// Withdraws the notification shown, if any.
void withdrawNotification();

// --- in attention.cpp : an end that reaches a user who is not looking ------------------------
// Called by the clock at an end: sounds it first (sound/: the ring or the beep, the device
// woken for it), then notifies the desktop and asks for attention, as the options say. False
// when the device rests and could not be taken again: nothing played.
bool alertEnd(CountEnd end);
// The same for a timer that ran beside the face's count: its notification is `summary`
// ("Pasta: timer has reached 0"), its body the `seconds` it counted down from.
bool alertBesideEnd(const char *summary, long seconds);
// An end is waiting for the user: a key press or a button press answers it, and so acts.
bool alertPending();
// A key or a click in the window after an end: stops a kept ring, withdraws the notification,
// ends the request for attention. True when an end was waiting: the key or click was its
// answer and does nothing else.
bool answerAlert();
// Called once when the frame loop has ended, however it ended: answers a waiting end and
// withdraws any notification still shown.
void endAlerts();
// The window got the input focus: it no longer asks for attention.
void focusGained();
// Once per frame: the focus that ends the request for attention, the kept ring's ten minutes,
// the end of the user's sound, and with paced frames the sound device's rest.
void tendAlert();

// --- in desktop_commands.cpp : what the desktop asks of the clock (--unique, --notify) ---------
// Called by readCommandLine with --unique: true when a clock that runs already took this
// start's --count-down and --start, and this start ends here.
bool handedToRunningClock();
// One command, from the bus or the notification.
void runDesktopCommand(const DesktopCommand &command);
// Once a frame, before it is drawn: the commands that came over the bus, each done as the
// user does it in the window.
void runDesktopCommands();
// Called by the wait between paced frames, with the tick count and the frame period: raises
// the window for the Activate calls that came; true when another command waits and no frame
// was started for a command less than a period ago. Activate alone starts no frame.
bool desktopCommandsWantFrame(Uint32 now, Uint32 period);
// Once a frame, after its event: the bus's replies and calls, and with --progress the taskbar.
void tendDesktop();
// Once at the end of the run: the taskbar shows nothing more, the connection closes.
void leaveDesktop();

// --- in glance.cpp : the clock at a glance (--progress) ---------------------------------------
// The part of the preset a count-down showing `shown` has counted down, 0 to 1; 1 for a
// preset of 00:00:00, 0 while the time shown is above the preset.
double countDownProgress(const Sint8 shown[], const Sint8 preset[]);
// Where the count-down that runs began, followed frame by frame.
struct CountDownStart {
    bool seen;      // a time was shown before
    bool running;   // a count-down ran at the last call
    long lastShown; // the seconds shown then
    long highest;   // the seconds the count-down began from
};
// The progress of a count-down that is `running`, 0 to 1, measured from where it began: the
// preset, or a time above it it was set to ("+1 minute"); 0 while none runs.
double trackCountDownProgress(CountDownStart *start, const Sint8 shown[], const Sint8 preset[],
                              bool running);
// The window's title while the clock runs: "00:24:13 – Brindle Alarm Clock", with `dash`
// between the time and the name.
void runningTitle(const Sint8 shown[], char *title, size_t size, const char *dash);
// Once a frame: the taskbar's progress and urgency.
void tendGlance();
// Once a frame, before its picture is pushed: the time in the title while the clock runs, the
// name alone while it stops. Where the program's own libraries draw the window's frame (libdecor
// on Wayland), the title bar they draw anew shows with the picture's next commit: the push
// right after this one, so the title and the face change together, in one update a step.
void showTimeInTitle();

// --- within desktop/ only: what the connection's users share --------------------------------
typedef struct sd_bus sd_bus;
// The connection: made at the first use, and again at the first use after the bus went away;
// null when there is no bus, which is said once a run on standard error, beginning with what
// the user of the connection (`purpose`) cannot do without it.
sd_bus *sessionBus(const char *purpose);
// Counts the connections made: a user sets up again what it keeps on the bus (its object, its
// name, the signals it watches) when this has changed since it last did.
unsigned sessionBusGeneration();
// The connection as it is, never made here: null when there is none.
sd_bus *connectedSessionBus();
// The status icon's objects and its watch of the panel's watcher, set up once a connection
// with --unique, just before the clock claims its name on it.
void setUpStatusIcon(sd_bus *bus);
// Adds a command for the frame loop; false when too many wait.
bool queueDesktopCommand(const DesktopCommand &command);
// A failure of the connection itself; said once a run on standard error, and the connection is
// dropped, to be made again at the next use.
void dropSessionBus(const char *purpose, const char *what, int error);
// The purposes, as the line on standard error names them.
extern const char *const NO_NOTIFICATION; // "no desktop notification"
extern const char *const NO_PROGRESS;     // "no taskbar progress"
extern const char *const NO_HAND_OVER;    // "not one clock per session"
extern const char *const NO_STATUS_ICON;  // "no status icon"

#endif
