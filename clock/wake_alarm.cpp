// --wake-up: a suspended computer wakes for the timer's end. While a count-down runs, a timer on
// the waking boot clock (CLOCK_BOOTTIME_ALARM) is armed for the moment the count ends; the
// system wakes the machine for it, and the clock, which counts the time asleep, rings on its
// first frame. The timer is only there to wake the machine: nothing waits on it.
#include "clock/clock.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#ifndef ENOTSUPP
#define ENOTSUPP 524 // the kernel's own "not supported", which reaches programs unnamed
#endif

static const Uint64 ONE_SECOND = 1000; // ms
static const long NS_PER_MS = 1000000;
static const Uint64 NOT_ARMED = 0;

static int alarmTimer = -1;
static bool refused;                 // said once; the run goes on without waking
static Uint64 armedEnd = NOT_ARMED;  // the boot-clock ms the timer is armed for

// The user asked for something the system does not give: say which, in the user's terms.
static const char *refusalReason(int error)
{
    switch (error) {
    case EPERM:
        return "this session may not set waking alarms (it lacks CAP_WAKE_ALARM)";
    case EINVAL:
    case EOPNOTSUPP:
    case ENOTSUPP:
        return "this computer has no clock that can wake it";
    default:
        return strerror(error);
    }
}

static void refuse(int error)
{
    fprintf(stderr, "%s: --wake-up: the computer will not be woken for the timer's end: %s\n",
            PROGRAM_NAME, refusalReason(error));
    refused = true;
    if (alarmTimer >= 0)
        close(alarmTimer);
    alarmTimer = -1;
    armedEnd = NOT_ARMED;
}

// The boot-clock ms at which the running count-down ends: the step that takes it below
// 00:00:00, one second after the last one shown. NOT_ARMED when none runs.
static Uint64 endOfCountDown(const DigiClock &clock)
{
    struct timespec now;
    if (clock.stopped || clock.countingUp || clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return NOT_ARMED;
    Uint64 nowMs = Uint64(now.tv_sec) * ONE_SECOND + Uint64(now.tv_nsec / NS_PER_MS);
    // The step clock keeps the low 32 bits of the same reading.
    Uint64 secondBegan = nowMs - Uint32(Uint32(nowMs) - clock.lastTick);
    Uint64 steps = Uint64(secondsOfDigits(clock.digits)) + 1;
    return secondBegan + steps * ONE_SECOND + 1; // a step falls due after a whole second
}

static bool openAlarmTimer()
{
    if (alarmTimer < 0)
        alarmTimer = timerfd_create(CLOCK_BOOTTIME_ALARM, TFD_CLOEXEC | TFD_NONBLOCK);
    if (alarmTimer < 0)
        refuse(errno);
    return alarmTimer >= 0;
}

// A zero time disarms the timer.
static void armAt(Uint64 end)
{
    struct itimerspec due = {};
    due.it_value.tv_sec = time_t(end / ONE_SECOND);
    due.it_value.tv_nsec = long(end % ONE_SECOND) * NS_PER_MS;
    int flags = end == NOT_ARMED ? 0 : TFD_TIMER_ABSTIME;
    if (timerfd_settime(alarmTimer, flags, &due, nullptr) != 0) {
        refuse(errno);
        return;
    }
    armedEnd = end;
}

void keepWakeAlarm(const DigiClock &clock)
{
    if (!options.wakeUp || refused)
        return;
    Uint64 end = endOfCountDown(clock);
    if (end == armedEnd)
        return;
    if (end == NOT_ARMED || openAlarmTimer())
        armAt(end);
}
