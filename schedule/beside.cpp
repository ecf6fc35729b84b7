// The timers that run beside the face's own count, as the session's clock holds them: the list
// as last read or changed here, the face's count-down mirrored in it (so that --timers and a
// clock started again after a crash see it too), the watch on the state folder that brings the
// commands' changes, and a timer on the boot clock for the next end. The file is changed by the
// kept files' worker, so that no frame waits for a disk; with no window the wait does it at
// once, and keeps no thread but its own.
#include "schedule/timers.h"
#include "base/config.h"
#include "base/base.h"
#include "keep/keep.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

static const char *const FILE_NAME = "timers";

static TimerList timers;     // as last read or changed here
static long long shownEnd;   // the face's count-down, as mirrored in the list; 0: none
static RunningTimer ended;   // the last to ring beside the face; lengthSeconds 0: none yet
static int stateWatch = -1;  // inotify on the state folder
static int endsTimer = -1;   // fires at the next end, on the boot clock
static bool readWanted;      // the file changed outside: read it again
static bool begun;           // the session's clock holds timers beside its face
static long long aimedEnd = -1; // what the end timer is armed for (0: disarmed)
static bool waitWoke;        // the paced wait saw the timer or the watch ready
static bool shownRemoved;    // the face's timer went from the list, not by the face
static long long lastLook;   // boot-clock ms of the window's last look at them

// --- the file's work, apart ------------------------------------------------------------------

enum JobKind { JOB_ADD, JOB_REMOVE, JOB_READ };
struct Job {
    JobKind kind;
    RunningTimer timer; // JOB_ADD: the timer; JOB_REMOVE: the one with this end
};
static_assert(sizeof(Job) <= KEEP_JOB_DATA, "a job is handed over whole");
static_assert(KEEP_JOBS >= 2 * MOST_TIMERS, "every timer can be added and removed at once");

// Shared with the worker's job under `lock`, which is never held during a file operation.
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static TimerList fresh;      // the list as the last job left it
static bool freshReady;      // fresh is newer than `timers`
static bool freshWhole;      // fresh is the file's whole list, read or written as it is
static TimerList workList;   // the job's own

static int indexOfEnd(const TimerList &list, long long end)
{
    for (int i = 0; i < list.count; i++)
        if (isShownTimer(list.timers[i], end))
            return i;
    return -1;
}

static bool applyJob(TimerList *list, void *data)
{
    const Job &job = *static_cast<const Job *>(data);
    if (job.kind == JOB_ADD) {
        if (list->count >= MOST_TIMERS)
            return false;
        list->timers[list->count++] = job.timer;
        return true;
    }
    int at = indexOfEnd(*list, job.timer.endsAtBoot);
    return at >= 0 && removeTimer(list, at + 1);
}

static void doJob(void *data)
{
    const Job &job = *static_cast<const Job *>(data);
    bool whole = job.kind == JOB_READ ? readTimerList(&workList)
                                      : changeTimerList(&workList, applyJob, data) ||
                                            readTimerList(&workList); // whatever it came to
    pthread_mutex_lock(&lock);
    memcpy(&fresh, &workList, sizeof fresh);
    freshReady = true;
    freshWhole = whole;
    pthread_mutex_unlock(&lock);
}

// Reads waiting together are one read: each reads the whole list as it is then.
static void handOver(const Job &job)
{
    keepApart(doJob, &job, sizeof job, job.kind == JOB_READ);
}

// The list as the file work left it, once nothing more is to be done: a change made here since
// is in it, and so is a command's.
static void takeFresh()
{
    if (keptWorkUnderWay(doJob))
        return;
    pthread_mutex_lock(&lock);
    if (freshReady) {
        memcpy(&timers, &fresh, sizeof timers);
        freshReady = false;
        // Every change made here is in it: the face's timer missing from a whole list was
        // removed by a command (--remove-timer) or an editor.
        if (freshWhole && shownEnd != 0 && indexOfEnd(timers, shownEnd) < 0) {
            shownEnd = 0;
            shownRemoved = true;
        }
    }
    pthread_mutex_unlock(&lock);
}

// --- the watch and the timer -----------------------------------------------------------------

// The folder is made for it, as a command would make it; one deleted meanwhile is watched
// again once it is back. What changed before the watch was there is read then.
static void watchStateFolder()
{
    char path[PATH_MAX];
    if (!timerListPath(path, sizeof path))
        return;
    *strrchr(path, '/') = '\0';
    makeKeptFolder(path);
    stateWatch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (stateWatch >= 0 && inotify_add_watch(stateWatch, path, IN_CLOSE_WRITE | IN_MOVED_TO |
                                                                   IN_DELETE | IN_DELETE_SELF |
                                                                   IN_MOVE_SELF) < 0) {
        close(stateWatch);
        stateWatch = -1;
        return;
    }
    readWanted = true;
}

// Each event names a file in the folder: only the list's own count.
static void readWatchEvents()
{
    alignas(struct inotify_event) char events[4096];
    ssize_t length;
    bool gone = false; // the folder itself went: watched afresh
    while (stateWatch >= 0 && (length = read(stateWatch, events, sizeof events)) > 0) {
        for (char *at = events; at < events + length;) {
            const struct inotify_event *event = reinterpret_cast<struct inotify_event *>(at);
            if ((event->len > 0 && strcmp(event->name, FILE_NAME) == 0) ||
                (event->mask & IN_Q_OVERFLOW))
                readWanted = true;
            if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))
                gone = true;
            at += sizeof *event + event->len;
        }
    }
    if (gone) {
        close(stateWatch);
        stateWatch = -1;
        readWanted = true;
    }
}

static void aimEndTimer()
{
    if (endsTimer < 0)
        endsTimer = timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    if (endsTimer < 0)
        return;
    long long next = nextTimerEnd(timers, shownEnd); // 0: none
    if (next == aimedEnd)
        return; // asked once a frame: armed only when the next end moves
    struct itimerspec due = timerOfMs(next);
    if (timerfd_settime(endsTimer, TFD_TIMER_ABSTIME, &due, nullptr) == 0)
        aimedEnd = next;
}

// --- what the session's clock asks -----------------------------------------------------------

void beginBesideTimers()
{
    begun = true;
    readTimerList(&timers);
    watchStateFolder();
    aimEndTimer();
}

void endBesideWork()
{
    endKeptWork();
    takeFresh();
    aimEndTimer(); // a read the window handed over may bring a timer it never aimed at
}

int besideTimerDescriptor()
{
    return endsTimer;
}

int besideWatchDescriptor()
{
    return stateWatch;
}

bool tendBesideFile(bool inWindow)
{
    // The window's frames look at the watch and the timer every WINDOW_CHECK_MS, or at once
    // when the paced wait woke for them; the ends themselves are taken from the list each frame.
    if (inWindow) {
        long long now = bootClockMs();
        if (!waitWoke && now - lastLook < WINDOW_CHECK_MS) {
            takeFresh();
            aimEndTimer();
            return false;
        }
        waitWoke = false;
        lastLook = now;
    }
    readWatchEvents();
    if (stateWatch < 0)
        watchStateFolder();
    if (readWanted) {
        readWanted = false;
        if (inWindow) {
            handOver({JOB_READ, {}});
        } else {
            endBesideWork();
            readTimerList(&timers);
        }
    }
    if (inWindow)
        takeFresh();
    else
        endBesideWork();
    Uint64 expired;
    bool fired = endsTimer >= 0 && read(endsTimer, &expired, sizeof expired) > 0;
    if (fired)
        aimedEnd = -1; // spent: armed afresh, also for the same end
    aimEndTimer();
    return fired;
}

bool startBeside(long seconds, const char *label, long long bootNow, long long wallNow)
{
    TimerList one = {};
    if (timers.count >= MOST_TIMERS ||
        !addTimer(&one, seconds, label, bootNow, wallNow)) {
        fprintf(stderr, "%s: %d timers run already, as many as the clock keeps\n", PROGRAM_NAME,
                MOST_TIMERS);
        return false;
    }
    timers.timers[timers.count++] = one.timers[0];
    handOver({JOB_ADD, one.timers[0]});
    aimEndTimer();
    return true;
}

DueTimers takeBesideDue(long long bootNow)
{
    DueTimers due = takeDueTimers(&timers, bootNow, shownEnd);
    for (int i = 0; i < due.ringingCount; i++)
        handOver({JOB_REMOVE, due.ringing[i]});
    for (int i = 0; i < due.missedCount; i++)
        handOver({JOB_REMOVE, due.missed[i]});
    if (due.ringingCount > 0)
        ended = due.ringing[due.ringingCount - 1];
    aimEndTimer();
    return due;
}

bool besideDue(long long bootNow)
{
    long long next = nextTimerEnd(timers, shownEnd);
    return next != 0 && next <= bootNow;
}

void mirrorShownCount(long long end, long seconds, long long bootNow, long long wallNow)
{
    long long apart = end - shownEnd;
    bool same = end != 0 && shownEnd != 0 && apart < SAME_END_MS && apart > -SAME_END_MS;
    if (same || (end == 0 && shownEnd == 0))
        return;
    if (shownEnd != 0) {
        int at = indexOfEnd(timers, shownEnd);
        if (at >= 0)
            removeTimer(&timers, at + 1);
        RunningTimer gone = {};
        gone.state = TIMER_RUNNING;
        gone.endsAtBoot = shownEnd;
        handOver({JOB_REMOVE, gone});
    }
    shownEnd = 0;
    if (end == 0 || seconds <= 0)
        return;
    // Listed as the face shows it: a count-down shows 00:00:00 for the last second before its
    // end, and the list's timer ends as it comes to 00:00:00.
    TimerList one = {};
    end -= ONE_SECOND;
    long left = long((end - bootNow + ONE_SECOND - 1) / ONE_SECOND);
    if (left < 1 || timers.count >= MOST_TIMERS || !addTimer(&one, left, "", bootNow, wallNow))
        return;
    // A count set above its preset ("+1 minute") is as long as what it has left: the list
    // places no end further ahead than a timer's length.
    one.timers[0].lengthSeconds = seconds > left ? seconds : left;
    one.timers[0].endsAtBoot = end;
    one.timers[0].endsAtWall = wallNow + (end - bootNow);
    timers.timers[timers.count++] = one.timers[0];
    shownEnd = end + ONE_SECOND;
    handOver({JOB_ADD, one.timers[0]});
}

const TimerList &besideTimers()
{
    return timers;
}

long long shownTimerEnd()
{
    return shownEnd;
}

bool lastBesideEnd(RunningTimer *timer)
{
    if (ended.lengthSeconds == 0)
        return false;
    *timer = ended;
    return true;
}

void forgetBesideEnd()
{
    ended = {};
}

bool besideTimersRun()
{
    for (int i = 0; i < timers.count; i++)
        if (!isShownTimer(timers.timers[i], shownEnd))
            return true;
    return false;
}

bool besideTimersKept()
{
    return begun;
}

// The end timer fired or the state folder changed since the last look: the next frame looks.
bool besideWoke()
{
    struct pollfd ready[] = {{endsTimer, POLLIN, 0}, {stateWatch, POLLIN, 0}};
    waitWoke = begun && poll(ready, 2, 0) > 0;
    return waitWoke;
}

// The job's outcome is ready before it counts as done: asked in this order, no moment between
// the two answers false.
bool besideWorkUnderWay()
{
    if (keptWorkUnderWay(doJob))
        return true;
    pthread_mutex_lock(&lock);
    bool ready = freshReady;
    pthread_mutex_unlock(&lock);
    return ready;
}

bool takeShownTimerRemoved()
{
    bool removed = shownRemoved;
    shownRemoved = false;
    return removed;
}

void keepShownTimerBeside()
{
    shownEnd = 0; // its line in the list stays, a timer beside the face from now on
    aimEndTimer();
}

long long showBesideOnFace(int number)
{
    const RunningTimer *timer = timerNumber(timers, number);
    if (timer == nullptr || timer->state != TIMER_RUNNING)
        return 0;
    shownEnd = timer->endsAtBoot + ONE_SECOND;
    aimEndTimer();
    return shownEnd;
}
