// --wake-up: a suspended computer wakes for the timer's end. While a count-down runs, a timer on
// the waking boot clock (CLOCK_BOOTTIME_ALARM) is armed for the moment the count ends; the
// system wakes the machine for it, and the clock, which counts the time asleep, rings on its
// first frame. The timer is only there to wake the machine: nothing waits on it.
#include "clock/clock.h"
#include "base/config.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#ifndef ENOTSUPP
#define ENOTSUPP 524 // the kernel's own "not supported", which reaches programs unnamed
#endif

static const long NS_PER_MS = 1000000;
static const Uint64 NOT_ARMED = 0;

static int alarmTimer = -1;
static bool refused;                 // said once; the run goes on without waking
static Uint64 armedEnd = NOT_ARMED;  // the boot-clock ms the timer is armed for
static int wallTimer = -1;
static Uint64 armedWall = NOT_ARMED; // the wall-clock ms the wall timer is armed for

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

// Closing a timer disarms it.
static void closeTimers()
{
    if (alarmTimer >= 0)
        close(alarmTimer);
    if (wallTimer >= 0)
        close(wallTimer);
    alarmTimer = wallTimer = -1;
    armedEnd = armedWall = NOT_ARMED;
}

static void refuse(int error)
{
    fprintf(stderr, "%s: --wake-up: the computer will not be woken for the timer's end: %s\n",
            PROGRAM_NAME, refusalReason(error));
    refused = true;
    closeTimers();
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

static bool openTimer(int &timer, clockid_t clock)
{
    if (timer < 0)
        timer = timerfd_create(clock, TFD_CLOEXEC | TFD_NONBLOCK);
    if (timer < 0)
        refuse(errno);
    return timer >= 0;
}

// A zero time disarms the timer.
static bool armAt(int timer, Uint64 end, int absolute)
{
    struct itimerspec due = timerOfMs((long long)end);
    if (timerfd_settime(timer, end == NOT_ARMED ? 0 : absolute, &due, nullptr) != 0) {
        refuse(errno);
        return false;
    }
    return true;
}

// Arms `timer` for `end`, or disarms it, when that differs from what it is armed for.
static void keep(int &timer, clockid_t clock, int absolute, Uint64 end, Uint64 &armed)
{
    if (end == armed || (end == NOT_ARMED && timer < 0))
        return;
    if (openTimer(timer, clock) && armAt(timer, end, absolute))
        armed = end;
}

// A clock that was set cancels the wall timer: its next read says so, and it is armed again for
// the same wall-clock moment. A read that finds it fired or still waiting changes nothing.
static void noticeClockSet()
{
    Uint64 expired;
    if (wallTimer >= 0 && armedWall != NOT_ARMED &&
        read(wallTimer, &expired, sizeof expired) < 0 && errno == ECANCELED)
        armedWall = NOT_ARMED;
}

void keepWakeAlarm(const DigiClock &clock, long long alarmMoment)
{
    if (!options.wakeUp || refused)
        return;
    bool alarm = alarmMoment != 0 && !clock.stopped;
    noticeClockSet();
    Uint64 wallEnd = alarm ? Uint64(alarmMoment) : NOT_ARMED;
    keep(wallTimer, CLOCK_REALTIME_ALARM, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, wallEnd,
         armedWall);
    if (!refused)
        keep(alarmTimer, CLOCK_BOOTTIME_ALARM, TFD_TIMER_ABSTIME,
             alarm ? NOT_ARMED : endOfCountDown(clock), armedEnd);
}

void leaveWakeAlarm()
{
    closeTimers();
    refused = false;
}
