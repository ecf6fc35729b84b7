// What the desktop asks of the clock: the menu entry's actions, a later start's command line
// (--unique) and the notification's buttons (--notify). Each is done as the user does it in
// the window, and each answers an end that waits: the ring, the urgency, the notification.
#include "desktop/desktop.h"
#include "base/config.h"
#include "alarm/alarm.h"
#include "base/base.h"
#include "clock/clock.h"
#include "engine/engine.h"
#include "schedule/timers.h"
#include "timer/timer.h"

#include <stdio.h>

static const long FIVE_MINUTES = 5 * 60;
static const long TWENTY_FIVE_MINUTES = 25 * 60;
static const long ONE_MINUTE = 60;

bool handedToRunningClock()
{
    return handOverToRunningClock(
        {options.countDown, options.start, options.at, options.daily, options.snoozeMinutes});
}

// As a click on SET does: the preset being edited becomes the count.
static void leaveSetMode()
{
    if (digiClock.setMode)
        digiClock.toggleSetMode();
}

static void countDownFromHere()
{
    leaveAlarm();
    leaveSetMode();
    if (digiClock.countingUp)
        digiClock.toggleDirection();
}

static void runIfStopped()
{
    if (digiClock.stopped)
        toggleRun();
}

// The session's clock runs a new timer beside the face's count while that one runs or its end
// waits for the user, rather than throwing it away: each then ends on its own.
static bool startedBeside(long countDown, bool start)
{
    if (!besideTimersKept() || countDown == 0 || !start ||
        (digiClock.stopped && !alertPending()))
        return false;
    char count[COUNT_TEXT_SIZE];
    countText(countDown, count, sizeof count);
    if (startBeside(countDown, "", bootClockMs(), wallClockMs()))
        printf("A timer of %s runs beside the one shown.\n", count);
    raiseWindow();
    return true;
}

// A timer the command line or the menu sets is not the user's change: --remember keeps the
// one it had.
static void startTimer(long countDown, bool start)
{
    if (startedBeside(countDown, start))
        return;
    if (start)
        keepShownTimerBeside(); // the stopwatch takes the face; its timer goes on beside
    leaveSetMode();
    leaveAlarm(); // the clock is an ordinary timer from here
    setStartTimer(countDown, start);
    if (options.remember)
        watchTimer();
    raiseWindow();
}

// Raising a raised window changes nothing: a flood of Activate calls raises it once a
// quarter of a second at most, and the X server is not kept busy with it.
static void activate(const DesktopCommand &command)
{
    static bool raisedYet;
    static Uint32 lastRaise;
    Uint32 now = SDL_GetTicks();
    if (raisedYet && now - lastRaise < RAISE_INTERVAL)
        return;
    raisedYet = true;
    lastRaise = now;
    activateWindow(command.activationToken);
}
static void fiveMinutes(const DesktopCommand &) { startTimer(FIVE_MINUTES, true); }
static void twentyFiveMinutes(const DesktopCommand &) { startTimer(TWENTY_FIVE_MINUTES, true); }
static void stopwatch(const DesktopCommand &) { startTimer(0, true); }
static void startOptions(const DesktopCommand &command)
{
    startTimer(command.countDown, command.start);
}
static void startStop(const DesktopCommand &) { pressStartStop(); }
static void answerOnly(const DesktopCommand &) {}
static void snooze(const DesktopCommand &) { snoozeAlarm(); }
// A later start's --at: the running clock takes the alarm, as it takes a --count-down, with
// the alarm's own --daily and --snooze. A start of an older version names the time alone,
// which takes this clock's, as it always did.
static void alarmAt(const DesktopCommand &command)
{
    keepShownTimerBeside();
    if (command.snoozeMinutes == 0)
        setAlarm({command.countDown, options.daily, options.snoozeMinutes});
    else
        setAlarm({command.countDown, command.daily, command.snoozeMinutes});
    raiseWindow();
}

// After the end of a timer beside the face, its own "+1 minute" and "Again" start it anew
// beside the face, with its label.
static bool againBeside(bool oneMinute)
{
    RunningTimer ended;
    if (!lastBesideEnd(&ended))
        return false;
    forgetBesideEnd();
    startBeside(oneMinute ? ONE_MINUTE : ended.lengthSeconds, ended.label, bootClockMs(),
                wallClockMs());
    return true;
}

// The time shown and one minute more, counting down at once; after an end, one minute.
static void addMinute(const DesktopCommand &)
{
    if (againBeside(true))
        return;
    countDownFromHere();
    long seconds = secondsOfDigits(digiClock.digits) + ONE_MINUTE;
    setCount(digiClock, seconds);
    runIfStopped();
}

// The preset from the top, as r does counting down, and running at once; after an alarm's end,
// the same time of day tomorrow.
static void again(const DesktopCommand &)
{
    if (againBeside(false) || alarmAgain())
        return;
    countDownFromHere();
    digiClock.reset();
    runIfStopped();
}

// What a command does with an end that waits for the user.
enum WaitingEnd {
    LEFT_WAITING,  // raising the window leaves it to the user, who sees it now
    ANSWERED,      // answered first, then the command acts
    ONLY_ANSWERED, // start-stop is the desktop's Space: it silences the end and starts nothing
};

static const struct {
    DesktopAction action;
    WaitingEnd waitingEnd;
    void (*run)(const DesktopCommand &command);
} commandTable[] = {
    {ACTION_ACTIVATE, LEFT_WAITING, activate},
    {ACTION_FIVE_MINUTES, ANSWERED, fiveMinutes},
    {ACTION_TWENTY_FIVE_MINUTES, ANSWERED, twentyFiveMinutes},
    {ACTION_STOPWATCH, ANSWERED, stopwatch},
    {ACTION_START_OPTIONS, ANSWERED, startOptions},
    {ACTION_START_STOP, ONLY_ANSWERED, startStop},
    {ACTION_ADD_MINUTE, ANSWERED, addMinute},
    {ACTION_AGAIN, ANSWERED, again},
    {ACTION_ANSWER, ANSWERED, answerOnly},
    {ACTION_SNOOZE, ANSWERED, snooze},
    {ACTION_ALARM_AT, ANSWERED, alarmAt},
};

void runDesktopCommand(const DesktopCommand &command)
{
    for (const auto &row : commandTable) {
        if (row.action != command.action)
            continue;
        bool answered = row.waitingEnd != LEFT_WAITING && answerAlert();
        if (!(answered && row.waitingEnd == ONLY_ANSWERED))
            row.run(command);
    }
}

void runDesktopCommands()
{
    if (quitAsked())
        quit = true; // the panel's Quit ends the window, and the session's clock with it
    DesktopCommand command;
    while (takeDesktopCommand(&command))
        runDesktopCommand(command);
}

// When the wait between paced frames last ended for a command.
static bool commandFrameYet;
static Uint32 lastCommandFrame;

// Activate raises the window and leaves the picture as it is: it is done at once, with no
// frame. Any other command changes what the clock shows: it is left for the frame it starts,
// at most one a frame period, so that a flood of calls (a stuck shortcut, a script) costs no
// more frames than the pace asked for; one held back is taken by the next paced frame.
bool desktopCommandsWantFrame(Uint32 now, Uint32 period)
{
    DesktopCommand command;
    while (peekDesktopCommand(&command) && command.action == ACTION_ACTIVATE) {
        takeDesktopCommand(&command);
        runDesktopCommand(command);
    }
    if (quitAsked() && !quit)
        return true;
    if (!desktopCommandWaiting() || (commandFrameYet && now - lastCommandFrame < period))
        return false;
    commandFrameYet = true;
    lastCommandFrame = now;
    return true;
}

void tendDesktop()
{
    processSessionBus();
    tendGlance();
    tendStatusIcon(takeRunningCount(digiClock));
}

void leaveDesktop()
{
    if (options.progress)
        showOnLauncher({false, 0.0, false});
    leaveApplication();
    leaveStatusIcon();
    closeSessionBus();
}
