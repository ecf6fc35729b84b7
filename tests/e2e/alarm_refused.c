/* Stands in for a session without CAP_WAKE_ALARM. Preloaded into the program (LD_PRELOAD), it
 * refuses every timer on a waking clock (CLOCK_BOOTTIME_ALARM, CLOCK_REALTIME_ALARM) with EPERM,
 * as the kernel does then; every other timer is the real one. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <sys/timerfd.h>
#include <time.h>

int timerfd_create(int clock, int flags)
{
    static int (*realTimerfdCreate)(int, int);
    if (clock == CLOCK_BOOTTIME_ALARM || clock == CLOCK_REALTIME_ALARM) {
        errno = EPERM;
        return -1;
    }
    if (realTimerfdCreate == NULL)
        realTimerfdCreate = (int (*)(int, int))dlsym(RTLD_NEXT, "timerfd_create");
    return realTimerfdCreate(clock, flags);
}
