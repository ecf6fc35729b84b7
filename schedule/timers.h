// The running timers: every count-down the session's clock runs at once, each with its own end
// and an optional label, kept in a plain text file under the user's state folder
// ($XDG_STATE_HOME/brindle-alarm-clock/timers), so that a clock killed and started again
// carries on with them. Plain data and functions over it, with no state of their own: the
// one-shot commands (--timers, --add-timer, --remove-timer) and the clock's schedule both read
// and change the list through here.
#ifndef BRINDLE_TIMERS_H
#define BRINDLE_TIMERS_H

#include "alarm/kept_alarms.h"
#include "base/config.h"
#include "clock/clock.h"

#include <stddef.h>

// --- in timer_list.cpp : the timers and their file ------------------------------------------
const int MOST_TIMERS = 32;
const int BOOT_ID_SIZE = 40; // the kernel's boot id: 36 characters and the zero
enum TimerState {
    TIMER_RUNNING, // counts down to its end
    TIMER_PAUSED,  // stands still with `leftMs` to go
    TIMER_ENDED,   // reached its end (at endsAtBoot), and waits to be answered or removed
};
struct RunningTimer {
    long lengthSeconds;         // the duration it was set to, 1 to 359999
    TimerState state;
    long long endsAtBoot;       // running, ended: its end on this boot's clock
                                // (CLOCK_BOOTTIME), ms; 0 while paused
    long long endsAtWall;       // the same end on the wall clock, ms since 1970
    long long leftMs;           // paused: what is left; 0 otherwise
    char label[LABEL_BYTES + 1]; // UTF-8, no control characters; "": none
};
struct TimerList {
    RunningTimer timers[MOST_TIMERS]; // numbered from 1, in the order they were started
    int count;
    bool writable;             // false: the file is not one this program may write over (another
                               // version's, too large, more than 32 timers, not a regular file,
                               // unreadable)
    char bootId[BOOT_ID_SIZE]; // the boot the list was read in; "": the kernel does not say
    long long readMs;          // when it was read, on the wall clock
};

// The boot clock's ms are the clock's own (bootClockMs, clock/clock.h).
// This boot's id as the kernel gives it (/proc/sys/kernel/random/boot_id), into `id`, which
// holds BOOT_ID_SIZE bytes; "" when it cannot be read.
void readBootId(char *id);

// True for a label a timer can have: one labelFits keeps, not made of spaces alone.
bool timerLabelFits(const char *text);
// What is left of the timer at the moment the two clocks read `bootNow` and `wallNow`: a
// paused one's `leftMs`; a running one's end on the boot clock when its end was taken on this
// boot (`sameBoot`), on the wall clock otherwise (after a reboot the boot clock starts afresh);
// never less than 0 (its end has come) nor more than its length (a wall clock set back).
// 0 for one that ended.
long long timerLeftMs(const RunningTimer &timer, long long bootNow, long long wallNow,
                      bool sameBoot);
// Adds a running timer of `seconds`, labelled `label` (null or "": none), ending `seconds`
// after the moment the clocks read `bootNow` and `wallNow`. False when the list holds
// MOST_TIMERS already.
bool addTimer(TimerList *list, long seconds, const char *label, long long bootNow,
              long long wallNow);
// The timer numbered `number`, counted from 1; null for no such number.
RunningTimer *timerNumber(TimerList &list, int number);
// Removes the timer numbered `number`; the later ones move up. False for no such number.
bool removeTimer(TimerList *list, int number);
// A running timer stops with what is left; a paused one runs again to an end that far from
// now. Nothing for the other states.
void pauseTimer(RunningTimer *timer, long long bootNow, long long wallNow);
void resumeTimer(RunningTimer *timer, long long bootNow, long long wallNow);
// The running timer's end has come (the clock rings it): it is ended.
void endTimer(RunningTimer *timer);

// The file's path; false when there is no folder for it (no home folder).
bool timerListPath(char *path, size_t size);
// Reads the user's timers into `list`: a missing file is an empty list. The ends read are
// aimed on this boot: a timer started on another boot (or where the kernel names no boot)
// ends when its wall-clock end says, and one of this boot gets its wall-clock end again from
// its boot-clock end, for a wall clock that was set meanwhile. A line it cannot read is one
// line on standard error naming it, and dropped: the rest is read. A file it cannot read or
// may not write over (another version's; more than 32 timers: the first are read) is one line
// too, and false.
bool readTimerList(TimerList *list);
// Writes the list whole or not at all, each timer with this boot's id; false (said on standard
// error) when it was not written.
bool writeTimerList(const TimerList &list);
// Reads the list, lets `change` change it, and writes it again, with every other writer of the
// state folder's files held off meanwhile, so that two commands (or a command and the clock)
// at once each find the other's change. False (said on standard error) when the list could not
// be read or written, or `change` said no (and said why).
bool changeTimerList(TimerList *list, bool (*change)(TimerList *list, void *data), void *data);

// --- in timer_due.cpp : which timers end when ------------------------------------------------
// A timer whose end passed while no clock ran rings this late at most; later it is missed.
const long long LATE_TIMER_MS = LATE_RING_MS;
struct DueTimers {
    RunningTimer ringing[MOST_TIMERS]; // their ends have come: they ring now
    int ringingCount;
    RunningTimer missed[MOST_TIMERS];  // ended more than LATE_TIMER_MS ago: said, not rung
    int missedCount;
};
// The face's count, mirrored in the list so that the commands see it, ends on the face. Ends
// of one count taken from two clocks a step apart differ by less than this.
const long long SAME_END_MS = 1500;
// The timer is the face's own count, whose end is `shownEnd` on the boot clock (0: the face
// counts none): the face rings it.
bool isShownTimer(const RunningTimer &timer, long long shownEnd);
// Takes out of the list every timer whose end has come by `bootNow` (and every one that ended
// before), but the face's: those to ring, and those missed.
DueTimers takeDueTimers(TimerList *list, long long bootNow, long long shownEnd);
// The earliest end on the boot clock of a running timer but the face's; 0: none.
long long nextTimerEnd(const TimerList &list, long long shownEnd);

// --- in beside.cpp : the timers beside the face, as the session's clock holds them ----------
// Reads the list, watches the state folder for the commands' changes, aims the end timer.
void beginBesideTimers();
// For the wait's ppoll and the paced wait: the timer on the boot clock that fires at the next
// end, and the watch on the state folder; -1 without.
int besideTimerDescriptor();
int besideWatchDescriptor();
// After each wait and once a frame: a change of the file is read again (in the window apart,
// by a thread; with none, at once, after the work handed over is done); true when the end
// timer fired. The timer is aimed afresh.
bool tendBesideFile(bool inWindow);
// Waits for the file work handed over, and ends its thread: the wait keeps none. The end
// timer is aimed at the list the work left.
void endBesideWork();
// A timer of `seconds`, labelled (null or "": none), beside the ones that run, ending that
// long after the moment the clocks read; kept in the file apart. False when MOST_TIMERS run
// (said on standard error).
bool startBeside(long seconds, const char *label, long long bootNow, long long wallNow);
// The timers whose end has come, taken out of the list (and out of the file, apart).
DueTimers takeBesideDue(long long bootNow);
// A timer beside the face has reached its end by `bootNow`.
bool besideDue(long long bootNow);
// Once a frame: the face's running count-down, which ends at `end` on the boot clock (0: none
// runs) counting down from `seconds`, is the list's too; a change of it is kept apart.
void mirrorShownCount(long long end, long seconds, long long bootNow, long long wallNow);
// The list as held; the face's count-down's end as mirrored (0: none).
const TimerList &besideTimers();
long long shownTimerEnd();
// The last timer that rang beside the face, for the notification's "+1 minute" and "Again":
// false when none did since forgetBesideEnd.
bool lastBesideEnd(RunningTimer *timer);
void forgetBesideEnd();
// A timer runs beside the face.
bool besideTimersRun();
// The face is taken for another count (an alarm's end, the stopwatch): its running timer, as
// mirrored in the list, goes on there beside it, and rings at its own end.
void keepShownTimerBeside();
// True once after the face's count-down went from the list other than by the face (a
// --remove-timer, an editor): the face is to stop it. It is no longer mirrored.
bool takeShownTimerRemoved();
// The other way: the running timer numbered `number` (from 1, in besideTimers()) becomes the
// face's own count, its line in the list kept with its label, mirrored from now on. Returns the
// moment the face's count-down ends, on the boot clock (a second after the list's end, as the
// face shows 00:00:00 for its last second); 0 for no such running timer.
long long showBesideOnFace(int number);
// The session's clock holds timers beside its face (beginBesideTimers was called).
bool besideTimersKept();
// For the paced wait: the end timer fired or the folder changed since the last look; the file
// work handed over is not done, or its outcome not taken yet.
bool besideWoke();
bool besideWorkUnderWay();

// --- in timer_commands.cpp : the one-shot commands of the command line ------------------------
enum TimerCommandKind {
    NO_TIMER_COMMAND, LIST_RUNNING_TIMERS, ADD_RUNNING_TIMER, REMOVE_RUNNING_TIMER
};
struct TimerCommand {
    TimerCommandKind kind;
    long seconds;                // ADD_RUNNING_TIMER: its length
    char label[LABEL_BYTES + 1]; // ADD_RUNNING_TIMER: its label; "": none
    int number;                  // REMOVE_RUNNING_TIMER: its number in the list
};
// Does it and says what it did on standard output; returns the exit status: 0; 64 for a number
// that names no timer (one line on standard error); 1 when the list is full or could not be
// read or written (one line on standard error). A timer added where the session has a bus and
// no clock holds its name starts the session's clock, which rings it.
int runTimerCommand(const TimerCommand &command);

#endif
