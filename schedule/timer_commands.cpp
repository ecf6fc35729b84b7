// The one-shot commands of the running timers: --timers, --add-timer and --remove-timer. Each
// reads the list, changes it with every other writer held off, writes it whole, says on
// standard output what it did, and ends; the session's clock, which watches the file, rings
// what it holds.
#include "schedule/timers.h"
#include "base/config.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

static const int DONE = 0;
static const int FAILED = 1;       // the list is full, or could not be read or written
static const int WRONG_VALUE = 64; // a number that names no timer

static TimerList list; // the list as read, and as changed

// "00:08:41": what is left, to the second above, as the face counts it down.
static void leftText(long long leftMs, char *text, size_t size)
{
    countText(long((leftMs + ONE_SECOND - 1) / ONE_SECOND), text, size);
}

// "18:42:10" for an end later today, "Sat 01:10" for one on another day, on the local wall
// clock; true for today.
static bool endText(long long endWall, long long wallNow, char *text, size_t size)
{
    static const char *const WEEKDAYS[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    time_t end = time_t(endWall / ONE_SECOND), now = time_t(wallNow / ONE_SECOND);
    struct tm atEnd, atNow;
    localtime_r(&end, &atEnd);
    localtime_r(&now, &atNow);
    char time[16];
    timeOfDayLabel((atEnd.tm_hour * 60L + atEnd.tm_min) * 60 + atEnd.tm_sec, time, sizeof time);
    bool today = atEnd.tm_year == atNow.tm_year && atEnd.tm_yday == atNow.tm_yday;
    snprintf(text, size, "%s%s%s", today ? "" : WEEKDAYS[atEnd.tm_wday], today ? "" : " ", time);
    return today;
}

// A script reading the answer would want to know it was not all written.
static int printed(int status)
{
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "%s: write error: %s\n", PROGRAM, strerror(errno));
        return FAILED;
    }
    return status;
}

//  1  00:08:41  ends 18:42:10      Pasta
//  2  00:25:00  paused             Oven
//  3  ended                        Tea
static void listTimer(int number, const RunningTimer &timer, long long bootNow, long long wallNow)
{
    long long left = timerLeftMs(timer, bootNow, wallNow, true);
    char shownLeft[32] = "ended", state[32] = "";
    if (left > 0 || timer.state == TIMER_PAUSED)
        leftText(left, shownLeft, sizeof shownLeft);
    if (timer.state == TIMER_PAUSED) {
        snprintf(state, sizeof state, "paused");
    } else if (left > 0) {
        char end[24];
        endText(wallNow + left, wallNow, end, sizeof end);
        snprintf(state, sizeof state, "ends %s", end);
    }
    if (timer.label[0] != '\0')
        printf("%2d  %-8s  %-17s  %s\n", number, shownLeft, state, timer.label);
    else if (state[0] != '\0')
        printf("%2d  %-8s  %s\n", number, shownLeft, state);
    else
        printf("%2d  %s\n", number, shownLeft);
}

static int listTimers()
{
    bool whole = readTimerList(&list);
    long long bootNow = bootClockMs(), wallNow = wallClockMs();
    if (list.count == 0 && whole)
        printf("No timer runs.\n");
    for (int number = 1; number <= list.count; number++)
        listTimer(number, list.timers[number - 1], bootNow, wallNow);
    return printed(whole ? DONE : FAILED);
}

struct Change {
    const TimerCommand *command;
    RunningTimer timer; // the timer added or removed
    int number;         // its number
    bool noSuchTimer;
};

static bool applyChange(TimerList *changed, void *data)
{
    Change &change = *static_cast<Change *>(data);
    const TimerCommand &command = *change.command;
    if (command.kind == ADD_RUNNING_TIMER) {
        if (!addTimer(changed, command.seconds, command.label, bootClockMs(), wallClockMs())) {
            fprintf(stderr, "%s: %d timers run already, as many as the clock keeps; remove one "
                            "first (see '%s --timers')\n", PROGRAM, MOST_TIMERS, PROGRAM);
            return false;
        }
        change.number = changed->count;
        change.timer = changed->timers[changed->count - 1];
        return true;
    }
    RunningTimer *timer = timerNumber(*changed, command.number);
    if (timer == nullptr) {
        change.noSuchTimer = true;
        fprintf(stderr, "%s: there is no timer %d (%d kept); see '%s --timers'.\n", PROGRAM,
                command.number, changed->count, PROGRAM);
        return false;
    }
    change.number = command.number;
    change.timer = *timer;
    return removeTimer(changed, command.number);
}

// "00:09:00 Pasta"
static void describeTimer(const RunningTimer &timer, char *text, size_t size)
{
    char length[32];
    leftText(timer.lengthSeconds * ONE_SECOND, length, sizeof length);
    snprintf(text, size, "%s%s%s", length, timer.label[0] ? " " : "", timer.label);
}

static void sayChange(const TimerCommand &command, const Change &change)
{
    char described[LABEL_BYTES + 48];
    describeTimer(change.timer, described, sizeof described);
    if (command.kind == REMOVE_RUNNING_TIMER) {
        printf("Timer %d removed: %s.\n", change.number, described);
        return;
    }
    char end[24];
    bool today = endText(change.timer.endsAtWall, wallClockMs(), end, sizeof end);
    printf("Timer %d started: %s, ends %s%s.\n", change.number, described, today ? "at " : "",
           end);
}

// The timer rings in the session's clock: where none holds the session's name, it is started.
static void startTheSessionsClock()
{
    switch (startSessionClock()) {
    case CLOCK_STARTED:
        printf("The background clock is started: the timer rings with no window open.\n");
        break;
    case CLOCK_START_FAILED:
        fprintf(stderr, "%s: the timer rings only in a clock that runs: cannot start the "
                        "background clock: %s\n", PROGRAM, strerror(errno));
        break;
    case NO_SESSION_BUS:
        // Kept all the same: the next clock of the session carries it on, or rings it late.
        fprintf(stderr, "%s: the timer rings only in a clock that runs, and this session has "
                        "no bus to start one on: start '%s --desktop'\n", PROGRAM, PROGRAM);
        break;
    case NO_CLOCK_STARTED:
        break;
    }
}

int runTimerCommand(const TimerCommand &command)
{
    if (command.kind == LIST_RUNNING_TIMERS)
        return listTimers();
    Change change = {&command, {}, 0, false};
    if (!changeTimerList(&list, applyChange, &change))
        return change.noSuchTimer ? WRONG_VALUE : FAILED;
    sayChange(command, change);
    if (command.kind == ADD_RUNNING_TIMER)
        startTheSessionsClock();
    return printed(DONE);
}
