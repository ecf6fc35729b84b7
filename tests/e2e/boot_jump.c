/* Stands in for a suspend of the machine. Preloaded into the program (LD_PRELOAD), it moves the
 * boot clock (CLOCK_BOOTTIME) forward by BRINDLE_BOOT_JUMP_MS milliseconds each time the process
 * receives SIGUSR1, as the time asleep does: for the clock's readings, and for the timers on it,
 * which run out at once when the jump takes the clock past their time (the waking boot clock,
 * CLOCK_BOOTTIME_ALARM, is the same clock). The monotonic clock, and
 * with it SDL's tick count, stays as it is. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/timerfd.h>
#include <time.h>

#define MAX_TIMERS 8
#define NS_PER_S 1000000000LL

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static long long jumped; /* ns the boot clock has been moved forward */
static long long jump;   /* ns each SIGUSR1 adds */

/* Boot-clock timers: each one's time in the moved clock, 0 while it is not armed. */
static struct {
    int fd;
    long long due;
} timers[MAX_TIMERS];
static int timerCount;

static int (*realClockGettime)(clockid_t, struct timespec *);
static int (*realTimerfdCreate)(int, int);
static int (*realTimerfdSettime)(int, int, const struct itimerspec *, struct itimerspec *);

static long long nanoseconds(const struct timespec *t) { return t->tv_sec * NS_PER_S + t->tv_nsec; }

static struct timespec timespecOf(long long ns)
{
    struct timespec t = {ns / NS_PER_S, ns % NS_PER_S};
    return t;
}

static long long realBootTime(void)
{
    struct timespec now;
    realClockGettime(CLOCK_BOOTTIME, &now);
    return nanoseconds(&now);
}

/* Arms the real timer for a time of the moved clock; called with the lock held. A time already
 * past is 1 ns after the clock's start, so the timer runs out at once rather than disarms. */
static int armReal(int fd, long long due, struct itimerspec *old)
{
    long long real = due - jumped;
    struct itimerspec value = {{0, 0}, timespecOf(real > 0 ? real : 1)};
    return realTimerfdSettime(fd, TFD_TIMER_ABSTIME, &value, old);
}

static void *jumpOnSignal(void *unused)
{
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    for (;;) {
        int signal;
        if (sigwait(&usr1, &signal) != 0)
            continue;
        pthread_mutex_lock(&lock);
        jumped += jump;
        for (int i = 0; i < timerCount; i++)
            if (timers[i].due != 0)
                armReal(timers[i].fd, timers[i].due, NULL);
        pthread_mutex_unlock(&lock);
    }
    return unused;
}

__attribute__((constructor)) static void start(void)
{
    realClockGettime = dlsym(RTLD_NEXT, "clock_gettime");
    realTimerfdCreate = dlsym(RTLD_NEXT, "timerfd_create");
    realTimerfdSettime = dlsym(RTLD_NEXT, "timerfd_settime");
    const char *ms = getenv("BRINDLE_BOOT_JUMP_MS");
    jump = (ms ? atoll(ms) : 0) * 1000000LL;
    /* Blocked in every thread the program makes later: only the waiting thread takes it, and
     * no wait of the program is cut short by it. */
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, NULL);
    pthread_t thread;
    pthread_create(&thread, NULL, jumpOnSignal, NULL);
}

int clock_gettime(clockid_t clock, struct timespec *now)
{
    int result = realClockGettime(clock, now);
    if (result == 0 && clock == CLOCK_BOOTTIME) {
        pthread_mutex_lock(&lock);
        *now = timespecOf(nanoseconds(now) + jumped);
        pthread_mutex_unlock(&lock);
    }
    return result;
}

int timerfd_create(int clock, int flags)
{
    int fd = realTimerfdCreate(clock, flags);
    pthread_mutex_lock(&lock);
    if (fd >= 0 && (clock == CLOCK_BOOTTIME || clock == CLOCK_BOOTTIME_ALARM) &&
        timerCount < MAX_TIMERS) {
        timers[timerCount].fd = fd;
        timers[timerCount].due = 0;
        timerCount++;
    }
    pthread_mutex_unlock(&lock);
    return fd;
}

int timerfd_settime(int fd, int flags, const struct itimerspec *value, struct itimerspec *old)
{
    pthread_mutex_lock(&lock);
    int index = -1;
    for (int i = 0; i < timerCount; i++)
        if (timers[i].fd == fd)
            index = i;
    int result;
    long long asked = nanoseconds(&value->it_value);
    if (index < 0 || value->it_interval.tv_sec != 0 || value->it_interval.tv_nsec != 0) {
        result = realTimerfdSettime(fd, flags, value, old);
    } else if (asked == 0) {
        timers[index].due = 0;
        result = realTimerfdSettime(fd, flags, value, old);
    } else {
        long long due = flags & TFD_TIMER_ABSTIME ? asked : realBootTime() + jumped + asked;
        timers[index].due = due;
        result = armReal(fd, due, old);
    }
    pthread_mutex_unlock(&lock);
    return result;
}
