// The desktop session: one session-bus connection (sd-bus) that the taskbar entry, the
// application interface and the notification share. Every call on it is asynchronous: the
// clock never waits on the bus in its frame loop, and a bus that went away is connected again
// at the next use. The desktop hands what it is asked for to the application as commands, which
// the frame loop takes; it never calls up into the clock.
#ifndef BRINDLE_DESKTOP_H
#define BRINDLE_DESKTOP_H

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
// without waiting, and the connection closes.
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
};
// The action an ActivateAction name stands for; false for a name the clock does not take.
bool actionOfName(const char *name, DesktopAction *action);
// Called before the window opens, with the start's --count-down and --start, or its --at (the
// time as typed; null: none). True when another clock owns the session's name and took them:
// this start ends here. False: this clock runs, and serves the name from now on when it could
// claim it. Waits a moment at most.
bool handOverToRunningClock(long countDown, bool start, const char *at);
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

// --- in notify.cpp : the desktop notification (--notify) -------------------------------------
struct Notification {
    const char *summary;
    const char *body;
    const char *icon; // the image's absolute path; "": none
    bool critical;    // stays until the user dismisses it
    bool withStop;    // offers Stop, which answers the end
    bool withRestart; // offers "+1 minute" and "Again", which count down anew
    bool alarm;       // an alarm's end: offers Stop, "Snooze" and "Again" (the same time
                      // tomorrow) instead
};
// Shows one, replacing the one shown before; asynchronous, it never waits for the desktop.
// Its buttons and its dismissal come back as commands.
void notifyDesktop(const Notification &shown);
// Withdraws the notification shown, if any.
void withdrawNotification();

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
// Adds a command for the frame loop; false when too many wait.
bool queueDesktopCommand(const DesktopCommand &command);
// A failure of the connection itself; said once a run on standard error, and the connection is
// dropped, to be made again at the next use.
void dropSessionBus(const char *purpose, const char *what, int error);
// The purposes, as the line on standard error names them.
extern const char *const NO_NOTIFICATION; // "no desktop notification"
extern const char *const NO_PROGRESS;     // "no taskbar progress"
extern const char *const NO_HAND_OVER;    // "not one clock per session"

#endif
