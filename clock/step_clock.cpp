// The time the clock's steps are measured in: SDL's tick count, which stands still while the
// machine is suspended, or with --count-suspend the boot clock, which counts the time asleep.
// Both are whole milliseconds in a wrapping 32-bit count, so the step rules are the same.
#include "clock/clock.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/timerfd.h>
#include <time.h>

static const long NS_PER_MS = 1000000;

static int stepTimer = -1;       // a boot-clock timer that fires when the next step is due
static bool stepTimerFailed = false;

Uint32 stepClockNow()
{
    if (!options.countSuspend)
        return SDL_GetTicks();
    // A kernel without the boot clock refuses every reading alike: the count stays on ticks.
    struct timespec now;
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return SDL_GetTicks();
    // Only the low 32 bits are kept: every difference of two readings stays right across the wrap.
    return Uint32(Uint64(now.tv_sec) * 1000 + Uint64(now.tv_nsec / NS_PER_MS));
}

// Made once, on the first paced wait; without it the wait still keeps time, but one that began
// before a suspend may run out its slot after the wake.
static bool openStepTimer()
{
    if (stepTimer >= 0 || stepTimerFailed)
        return stepTimer >= 0;
    stepTimer = timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    if (stepTimer < 0) {
        stepTimerFailed = true;
        printf("***The clock cannot wake for its steps after a suspend: %s***\n", strerror(errno));
    }
    return stepTimer >= 0;
}

// The poll()'s own timeout follows the monotonic clock, which stops while the machine sleeps;
// this timer follows the boot clock, so it has run out when the machine wakes past the step.
int stepWakeDescriptor(const DigiClock &clock)
{
    if (!options.countSuspend || clock.stopped || !openStepTimer())
        return -1;
    Uint32 ms = msUntilNextStep(clock, stepClockNow());
    // A zero time would disarm the timer: a step already due wakes the wait at once instead.
    struct itimerspec due = timerOfMs(ms);
    if (ms == 0)
        due.it_value.tv_nsec = 1;
    // Arming it anew also clears an expiry left over from an earlier wait.
    if (timerfd_settime(stepTimer, 0, &due, nullptr) != 0)
        return -1;
    return stepTimer;
}
