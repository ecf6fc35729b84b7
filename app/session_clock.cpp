// The session's clock (--unique, --background): one process a desktop session, the owner of
// the session's bus name, whose window comes and goes. While its window is open it is the
// clock a run is, and it rings the kept alarms too; when the window closes with an alarm on,
// a count running or a snooze waiting, it waits for them with no window, no sound device and
// no SDL at all, in one ppoll(): the kept alarms' timer and list (app/background.cpp), a timer
// on the boot clock for the count that goes on, the session bus and the signals that end it.
// An alarm, the count's end, or the desktop asking for the clock (the menu, Activate, an
// action) opens the window again. With nothing left to wait for, closing the window ends the
// process, as a run ends; the background clock (--background), started at login, waits on.
#include "app/app.h"
#include "base/config.h"
#include "base/base.h"
#include "clock/clock.h"
#include "desktop/desktop.h"
#include "engine/engine.h"
#include "schedule/timers.h"
#include "timer/timer.h"

#include <errno.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>


static bool firstWindow = true; // the window the run opens with: it takes the start options
static CountMoment keptCount;   // the count that goes on while the window is closed
static bool goesOn = true;      // the window that closed left something to wait for
static int countTimer = -1;     // fires at the kept count's end, on the boot clock
static bool countTimerFailed;
static bool desktopLeft;        // the bus and the waking timers are let go of: the process ends

static void leaveDesktopAndWaking()
{
    if (desktopLeft)
        return;
    desktopLeft = true;
    leaveWakeAlarm();
    leaveDesktop();
}

// The signals that end the wait are held back outside it, so that none is lost between a look
// at the flag and the sleep; the window's run takes them as it always does.
static void holdEndingSignals(bool hold)
{
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGHUP);
    sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &ending, nullptr);
}

// --- the count that goes on ------------------------------------------------------------------

// On the waking boot clock where --wake-up may have it, so that a suspended computer wakes for
// the end as it does with the window open; else on the boot clock, which counts a suspend and
// fires on waking.
static bool openCountTimer()
{
    if (countTimer >= 0 || countTimerFailed)
        return countTimer >= 0;
    if (options.wakeUp)
        countTimer = timerfd_create(CLOCK_BOOTTIME_ALARM, TFD_CLOEXEC | TFD_NONBLOCK);
    if (countTimer < 0)
        countTimer = timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    if (countTimer < 0) {
        countTimerFailed = true;
        fprintf(stderr, "%s: a count cannot go on with the window closed: %s\n", PROGRAM_NAME,
                strerror(errno));
    }
    return countTimer >= 0;
}

// Armed for the kept count's end; disarmed with none.
static void aimCountTimer()
{
    if (!openCountTimer())
        return;
    struct itimerspec due = timerOfMs(countEndMs(keptCount)); // 0: none
    timerfd_settime(countTimer, TFD_TIMER_ABSTIME, &due, nullptr);
}

static bool countEndCame()
{
    return keptCount.running && bootClockMs() >= countEndMs(keptCount);
}

// Said as the window closes, for the log and for the user who reads it.
static void sayCountGoesOn()
{
    if (!keptCount.running)
        return;
    if (keptCount.countingUp) {
        printf("The stopwatch goes on with the window closed.\n");
        return;
    }
    long long left = (countEndMs(keptCount) - bootClockMs()) / ONE_SECOND;
    if (left < 0)
        left = 0;
    char text[COUNT_TEXT_SIZE];
    countText(long(left), text, sizeof text);
    printf("The timer goes on with the window closed: %s left.\n", text);
}

// --- the window ------------------------------------------------------------------------------

// The first window is the run's own: the start options set its timer. Each later one takes up
// the count where it has got to, and rings what fell due.
static void showWindow()
{
    if (firstWindow)
        applyStartOptions();
    else
        resumeCount(digiClock, keptCount);
    keptCount = {};
    keptAlarmsInWindow();
}

// A kept alarm's snooze is the kept alarms' own; any other running count goes on here.
static void keepWhatGoesOn()
{
    runningTimersOutOfWindow();
    bool snoozed = keptAlarmsOutOfWindow();
    keptCount = snoozed ? CountMoment{} : takeRunningCount(digiClock);
    // Ended from outside (SIGTERM, a hang-up, Ctrl-C), nothing waits on: what runs is kept in
    // the timers' file for the next clock, as after a logout.
    goesOn = !hangUpReceived() && (options.background || snoozed || keptCount.running ||
                                   keptAlarmsWait() || besideTimersRun());
    if (!goesOn)
        leaveSoundToProcessEnd(); // the process ends with the window: it need not wait for it
}

// The process ends with the window: the desktop is left as a run leaves it.
static void leaveIfNothingGoesOn()
{
    if (!goesOn)
        leaveDesktopAndWaking();
}

// The window as a run opens it: its engine started, its media loaded. Closing it (or Escape)
// stops the engine again, sound device and all. EXIT_NORMAL, or the status of the step of the
// start that failed.
static int openSessionWindow()
{
    holdEndingSignals(false);
    quit = false;
    goesOn = true;
    int status = runWindow({showWindow, keepWhatGoesOn, leaveIfNothingGoesOn});
    if (status != EXIT_NORMAL)
        keptCount = {}; // no window to ring it in: not woken for again and again
    if (goesOn)
        sayCountGoesOn();
    firstWindow = false;
    holdEndingSignals(true);
    if (goesOn) {
        malloc_trim(0); // the window's pictures and fonts go back to the system, not the heap
        handBackIdlePages();
    }
    return status;
}

// --- the wait --------------------------------------------------------------------------------

// One sleep: the kept alarms' timer and list, the count's end, the timers beside it and
// their list, the bus, a signal.
static void waitForSomething()
{
    struct pollfd wake[7];
    keptAlarmsWaitOn(&wake[0], &wake[1]);
    wake[2] = {keptCount.running ? countTimer : -1, POLLIN, 0};
    wake[4] = {besideTimerDescriptor(), POLLIN, 0};
    wake[5] = {besideWatchDescriptor(), POLLIN, 0};
    wake[6] = {statusIconDescriptor(), POLLIN, 0};
    wake[3].fd = sessionBusDescriptor(&wake[3].events);
    sigset_t open;
    sigemptyset(&open);
    ppoll(wake, sizeof wake / sizeof wake[0], nullptr, &open);
    if (wake[2].fd >= 0 && (wake[2].revents & POLLIN)) {
        Uint64 expired;
        if (read(countTimer, &expired, sizeof expired) < 0)
            expired = 0; // spent or not, the count's end is read from the clock
    }
    if (wake[3].fd >= 0)
        processSessionBus();
}

// The session's end closes its bus: a clock that had one leaves with it.
static bool sessionEnded(bool hadBus)
{
    return hangUpReceived() || quitAsked() || (hadBus && connectedSessionBus() == nullptr);
}

// The clock the menu opened waits only while something is left for it; the one started at
// login waits for alarms kept later too.
static bool somethingToWaitFor()
{
    return options.background || keptCount.running || keptAlarmsWait() || besideTimersRun();
}

// An end that rings in a window: the count's, or a timer's beside it.
static bool endCame()
{
    return countEndCame() || besideDue(bootClockMs());
}

int runSessionClock()
{
    watchForHangUp();
    watchForTermination(); // before SDL, whose own handler would only close the window
    holdEndingSignals(true);
    if (!beginKeptAlarms())
        return EXIT_ENGINE_FAILED;
    beginBesideTimers();
    bool hadBus = connectedSessionBus() != nullptr;
    if (!options.background) {
        int status = openSessionWindow();
        if (status != EXIT_NORMAL || !goesOn)
            return status;
    } else {
        handBackIdlePages();
    }
    while (!sessionEnded(hadBus) && somethingToWaitFor()) {
        aimKeptAlarms();
        aimCountTimer();
        tendStatusIcon(keptCount);
        endBesideWork(); // the wait keeps no thread but its own
        waitForSomething();
        tendBesideFile(false);
        bool due = takeKeptRings();
        bool asked = desktopCommandWaiting();
        while (goesOn && (due || asked || endCame())) {
            openSessionWindow();
            asked = false;
            due = takeKeptRings(); // one kept in a list the window had no time to read
        }
        keptAlarmsSeen();
    }
    endKeptAlarms();
    printf("The background clock ends.\n");
    leaveDesktopAndWaking();
    return EXIT_NORMAL;
}
