// What the desktop asks of the clock: the menu entry's actions, a later start's command line
// (--unique) and the notification's buttons (--notify). Each is done as the user does it in
// the window, and each answers an end that waits: the ring, the urgency, the notification.
#include "app/app.h"
#include "clock/clock.h"
#include "desktop/desktop.h"
#include "engine/engine.h"

static const long FIVE_MINUTES = 5 * 60;
static const long TWENTY_FIVE_MINUTES = 25 * 60;
static const long ONE_MINUTE = 60;
static const long LONGEST_COUNT = 99 * 3600 + 59 * 60 + 59; // 99:59:59

bool handedToRunningClock()
{
    return handOverToRunningClock(options.countDown, options.start);
}

// As a click on SET does: the preset being edited becomes the count.
static void leaveSetMode()
{
    if (digiClock.setMode)
        digiClock.toggleSetMode();
}

static void countDownFromHere()
{
    leaveSetMode();
    if (digiClock.countingUp)
        digiClock.toggleDirection();
}

static void runIfStopped()
{
    if (digiClock.stopped)
        toggleRun();
}

// A timer the command line or the menu sets is not the user's change: --remember keeps the
// one it had.
static void startTimer(long countDown, bool start)
{
    leaveSetMode();
    setStartTimer(countDown, start);
    if (options.remember)
        watchTimer();
    raiseWindow();
}

static void activate(const DesktopCommand &) { raiseWindow(); }
static void fiveMinutes(const DesktopCommand &) { startTimer(FIVE_MINUTES, true); }
static void twentyFiveMinutes(const DesktopCommand &) { startTimer(TWENTY_FIVE_MINUTES, true); }
static void stopwatch(const DesktopCommand &) { startTimer(0, true); }
static void startOptions(const DesktopCommand &command)
{
    startTimer(command.countDown, command.start);
}
static void startStop(const DesktopCommand &) { toggleRun(); }
static void answerOnly(const DesktopCommand &) {}

// The time shown and one minute more, counting down at once; after an end, one minute.
static void addMinute(const DesktopCommand &)
{
    countDownFromHere();
    long seconds = secondsOfDigits(digiClock.digits) + ONE_MINUTE;
    presetOfSeconds(seconds < LONGEST_COUNT ? seconds : LONGEST_COUNT, digiClock.digits);
    digiClock.renderDigits();
    runIfStopped();
}

// The preset from the top, as r does counting down, and running at once.
static void again(const DesktopCommand &)
{
    countDownFromHere();
    digiClock.reset();
    runIfStopped();
}

// Raising the window leaves a waiting end to the user, who sees it now; every other command
// answers it first.
static const struct {
    DesktopAction action;
    bool answers;
    void (*run)(const DesktopCommand &command);
} commandTable[] = {
    {ACTION_ACTIVATE, false, activate},
    {ACTION_FIVE_MINUTES, true, fiveMinutes},
    {ACTION_TWENTY_FIVE_MINUTES, true, twentyFiveMinutes},
    {ACTION_STOPWATCH, true, stopwatch},
    {ACTION_START_OPTIONS, true, startOptions},
    {ACTION_START_STOP, true, startStop},
    {ACTION_ADD_MINUTE, true, addMinute},
    {ACTION_AGAIN, true, again},
    {ACTION_ANSWER, true, answerOnly},
};

void runDesktopCommand(const DesktopCommand &command)
{
    for (const auto &row : commandTable) {
        if (row.action != command.action)
            continue;
        if (row.answers)
            answerAlert();
        row.run(command);
    }
}

void runDesktopCommands()
{
    DesktopCommand command;
    while (takeDesktopCommand(&command))
        runDesktopCommand(command);
}

void tendDesktop()
{
    processSessionBus();
    tendGlance();
}

void leaveDesktop()
{
    if (options.progress)
        showOnLauncher({false, 0.0, false});
    closeSessionBus();
}
