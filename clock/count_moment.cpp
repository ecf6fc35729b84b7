// A running count as a moment on the boot clock. The window's SDL, and with it the tick count
// the steps are measured in, stops when the window closes; a count that goes on without it is
// kept as the moment it ends at (a count-down) or began at (a stopwatch), on the clock that
// also counts a suspend, and the window that opens again takes it up where it has got to.
#include "clock/clock.h"
#include "base/config.h"
#include "base/config.h"

#include <time.h>


long long bootClockMs()
{
    struct timespec now;
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (long long)now.tv_sec * ONE_SECOND + now.tv_nsec / 1000000;
}

// A count-down that shows S seconds ends at the step that would go below 00:00:00: S + 1
// whole seconds after its last tick. A stopwatch that shows S began S seconds before it.
CountMoment takeRunningCount(const DigiClock &clock)
{
    CountMoment moment = {};
    if (clock.stopped || clock.setMode)
        return moment;
    long long bootNow = bootClockMs();
    long long counted = (long long)(Uint32)(stepClockNow() - clock.lastTick);
    long long shown = secondsOfDigits(clock.digits);
    moment.running = true;
    moment.countingUp = clock.countingUp;
    moment.at = clock.countingUp ? bootNow - counted - shown * ONE_SECOND
                                 : bootNow - counted + (shown + 1) * ONE_SECOND;
    return moment;
}

long long countEndMs(const CountMoment &moment)
{
    if (!moment.running)
        return 0;
    return moment.countingUp ? moment.at + (LONGEST_COUNT + 1) * ONE_SECOND : moment.at;
}

// The seconds to show and the ms of the current second already counted; the count that has
// reached its end shows its last second, fully counted, so that the next step ends it.
static void shownAt(const CountMoment &moment, long long bootNow, long *shown, long long *counted)
{
    if (moment.countingUp) {
        long long elapsed = bootNow - moment.at;
        if (elapsed < 0)
            elapsed = 0;
        *shown = long(elapsed / ONE_SECOND);
        *counted = elapsed % ONE_SECOND;
        if (*shown > LONGEST_COUNT) {
            *shown = LONGEST_COUNT;
            *counted = ONE_SECOND + 1;
        }
        return;
    }
    long long left = moment.at - bootNow;
    if (left <= 0) {
        *shown = 0;
        *counted = ONE_SECOND + 1;
        return;
    }
    *shown = long((left - 1) / ONE_SECOND);
    *counted = (*shown + 1) * ONE_SECOND - left;
}

void resumeCount(DigiClock &clock, const CountMoment &moment)
{
    if (!moment.running || clock.stopped || clock.setMode)
        return;
    long shown;
    long long counted;
    shownAt(moment, bootClockMs(), &shown, &counted);
    showCountOf(clock, shown, Uint32(counted));
    secondHand.update(clock.secondsValue());
}

// --- the count set from outside the face -----------------------------------------------------

void setCount(DigiClock &clock, long seconds)
{
    presetOfSeconds(seconds < LONGEST_COUNT ? seconds : LONGEST_COUNT, clock.digits);
    clock.renderDigits();
}

void showCountOf(DigiClock &clock, long seconds, Uint32 counted)
{
    setCount(clock, seconds);
    clock.lastTick = stepClockNow() - counted;
}

// Two seconds counted: the step that comes next goes below 00:00:00 however the frames fall.
void endCountAtNextStep(DigiClock &clock)
{
    presetOfSeconds(0, clock.digits);
    clock.lastTick = stepClockNow() - Uint32(2 * ONE_SECOND);
}

void setPresetDigits(DigiClock &clock, const Sint8 preset[DIGIT_COUNT])
{
    for (int i = 0; i < DIGIT_COUNT; i++)
        clock.preset[i] = preset[i];
}
