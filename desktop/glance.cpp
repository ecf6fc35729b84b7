// The clock at a glance (--progress): a taskbar shows the count-down's progress on the
// program's icon and asks for attention after an end; the window's title carries the time
// while the clock runs, for the desktops whose taskbars show only titles.
#include "desktop/desktop.h"
#include "alarm/alarm.h"
#include "base/config.h"
#include "base/base.h"
#include "clock/clock.h"
#include "engine/engine.h"
#include "schedule/timers.h"

#include <stdio.h>
#include <string.h>

static const int TITLE_SIZE = 64;
static const char *const EN_DASH = "\u2013";
static char titleShown[TITLE_SIZE]; // "": the plain caption

double countDownProgress(const Sint8 shown[], const Sint8 preset[])
{
    long total = secondsOfDigits(preset);
    long left = secondsOfDigits(shown);
    if (total == 0)
        return 1.0;
    if (left >= total)
        return 0.0;
    return double(total - left) / double(total);
}

// A count-down is measured from where it began: the preset, or the time shown when it jumped
// above it ("+1 minute" counts down from the time shown plus a minute, the preset unchanged).
// The count only ever goes down by itself, so a time shown that went up began a new count;
// so did a start from the preset.
double trackCountDownProgress(CountDownStart *start, const Sint8 shown[], const Sint8 preset[],
                              bool running)
{
    long now = secondsOfDigits(shown);
    bool fromTheTop = running && !start->running && now == secondsOfDigits(preset);
    if (!start->seen || now > start->lastShown || fromTheTop)
        start->highest = now;
    start->seen = true;
    start->lastShown = now;
    start->running = running;
    if (!running)
        return 0.0;
    long total = secondsOfDigits(preset);
    if (start->highest <= total)
        return countDownProgress(shown, preset);
    return double(start->highest - now) / double(start->highest);
}

void runningTitle(const Sint8 shown[], char *title, size_t size, const char *dash)
{
    char count[COUNT_TEXT_SIZE];
    countText(secondsOfDigits(shown), count, sizeof count);
    snprintf(title, size, "%s %s %s", count, dash, CAPTION);
}

// Set only when it changes: once a step while the clock runs.
// WM_NAME is Latin-1, which has no en dash: it takes a hyphen, _NET_WM_NAME the dash.
void showTimeInTitle()
{
    if (!options.progress)
        return;
    bool running = !digiClock.stopped;
    char title[TITLE_SIZE] = "";
    if (running)
        runningTitle(digiClock.digits, title, sizeof title, EN_DASH);
    if (strcmp(title, titleShown) == 0)
        return;
    snprintf(titleShown, sizeof titleShown, "%s", title);
    char latin[TITLE_SIZE];
    runningTitle(digiClock.digits, latin, sizeof latin, "-");
    setWindowName(running ? latin : CAPTION, running ? title : CAPTION);
}

// A stopwatch has no end to show progress towards.
// With timers beside the face's count, the taskbar shows the one that ends first: the progress
// of a timer beside it when that one ends before the face's.
static bool besideEndsFirst(bool faceCountsDown, double *progress)
{
    if (!besideTimersKept())
        return false;
    long long faceEnd = faceCountsDown ? countEndMs(takeRunningCount(digiClock)) : 0;
    const TimerList &timers = besideTimers();
    const RunningTimer *first = nullptr;
    for (int i = 0; i < timers.count; i++) {
        const RunningTimer &timer = timers.timers[i];
        if (timer.state != TIMER_RUNNING || isShownTimer(timer, shownTimerEnd()))
            continue;
        if (first == nullptr || timer.endsAtBoot < first->endsAtBoot)
            first = &timer;
    }
    if (first == nullptr || (faceEnd != 0 && faceEnd <= first->endsAtBoot))
        return false;
    // In whole seconds, as the face counts: the taskbar is told once a second at most.
    long long leftMs = timerLeftMs(*first, bootClockMs(), wallClockMs(), true);
    double left = double((leftMs + 999) / 1000), length = double(first->lengthSeconds);
    *progress = left >= length ? 0.0 : 1.0 - left / length;
    return true;
}

void tendGlance()
{
    if (!options.progress)
        return;
    bool running = !digiClock.stopped;
    static CountDownStart start;
    LauncherState state = {running && !digiClock.countingUp, 0.0, alertPending()};
    state.progress = trackCountDownProgress(&start, digiClock.digits, digiClock.preset,
                                            state.progressVisible);
    if (besideEndsFirst(state.progressVisible, &state.progress))
        state.progressVisible = true;
    showOnLauncher(state);
}
