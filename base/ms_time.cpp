// Milliseconds, as the program counts time, in the forms the system's clocks and timers take.
#include "base/base.h"
#include "base/config.h"

static const long NS_PER_MS = 1000000;

timespec timespecOfMs(long long ms)
{
    return {time_t(ms / ONE_SECOND), long(ms % ONE_SECOND) * NS_PER_MS};
}

itimerspec timerOfMs(long long ms)
{
    return {{0, 0}, timespecOfMs(ms)};
}
