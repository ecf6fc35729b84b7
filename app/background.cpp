// The kept alarms, as the session's clock (app/session_clock.cpp) tends them, with its window
// open or closed: a timer on the wall clock, armed for the next ring or the next midnight,
// whichever comes first, and a watch on the list's folder, which the clock's one wait sleeps
// on between alarms, and its frames look at while the window is open. The timer is absolute
// and cancelled when the clock is set, so that a clock set by hand or by the network, or a
// machine that wakes, re-aims it. Rings due, late or missed, where the last clock left off, and
// the alarm's snooze that counts on when its window closes are decided by the schedule
// (schedule/schedule.h); here they are rung, said and written.
//
// Commands reach it through the list file itself, watched with inotify, rather than over the
// bus: the file is the one truth, so that a list edited by hand, a command run where no bus is
// (a terminal of another session, ssh) or one of a clock without --unique are seen as at once,
// and the commands stay one-shot, needing nothing running.
#include "alarm/alarm.h"
#include "base/config.h"
#include "alarm/kept_alarms.h"
#include "app/app.h"
#include "base/base.h"
#include "clock/clock.h"
#include "desktop/desktop.h"
#include "display/display.h"
#include "engine/engine.h"
#include "keep/keep.h"
#include "schedule/timers.h"
#include "schedule/schedule.h"
#include "timer/timer.h"
#include "window/window.h"

#include <errno.h>
#include <limits.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

static const char *const LIST_NAME = "alarms";

static AlarmList list;          // the kept alarms, as last read
static AlarmSchedule schedule;  // what rang, up to when, and the snooze
static long long seenWritten;   // the schedule's handledUpTo as the state file has it
static long long aimedAt;       // the wall-clock ms the timer is armed for
static long long nextRingAt;    // the next ring's, or 0: none
static int wallTimer = -1;      // timerfd on CLOCK_REALTIME_ALARM, else CLOCK_REALTIME
static int listWatch = -1;      // inotify on the list's folder
static char listFolder[PATH_MAX];
static int folderWatch = -1;    // the list's folder; -1: it went, or was never watched
static int aboveWatch = -1;     // while it is gone, the nearest folder above it that is there
static int linkedWatch = -1;    // the folder a list that is a link points into; -1: none
static char linkedName[NAME_MAX + 1]; // the file it points to there
static bool listChanged = true; // the list is to be read again
static bool windowOpen;
static Uint32 lastWindowCheck;

// A line of the log, out at once: the background may sleep for a day after it.
__attribute__((format(printf, 1, 2))) static void say(const char *format, ...)
{
    va_list values;
    va_start(values, format);
    vprintf(format, values);
    va_end(values);
    fflush(stdout);
}

// The two clocks, as the schedule takes them.
static Now clocksNow(long long wall)
{
    return {wall, bootClockMs()};
}

// --- the timer and the watch -------------------------------------------------------------------

// What the timer is, said as the clock first waits with no window: the window the menu opens
// logs as a run does.
static const char *timerLine;

// A timer that wakes a suspended computer where the session may set one; else one that rings
// on waking.
static bool openWallTimer()
{
    wallTimer = timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC | TFD_NONBLOCK);
    if (wallTimer >= 0) {
        timerLine = "Kept alarms wake a suspended computer.\n";
        return true;
    }
    wallTimer = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    if (wallTimer < 0) {
        fprintf(stderr, "%s: --background: no timer on the wall clock: %s\n", PROGRAM_NAME,
                strerror(errno));
        return false;
    }
    timerLine = "Kept alarms ring when a suspended computer wakes (no CAP_WAKE_ALARM).\n";
    return true;
}

static void armWallTimer(long long at)
{
    struct itimerspec due = timerOfMs(at);
    if (timerfd_settime(wallTimer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &due, nullptr) ==
        0)
        aimedAt = at;
}

// Fired, or cancelled by a clock that was set: either way the rings are looked at again.
static bool wallTimerWoke()
{
    Uint64 expired;
    bool woke = read(wallTimer, &expired, sizeof expired) > 0 || errno == ECANCELED;
    if (woke)
        aimedAt = 0; // spent, or cancelled: armed afresh
    return woke;
}

// The folder is watched rather than the file: a list written whole is a new file renamed into
// place. The folder is made for it, as a command would make it.
static const uint32_t FOLDER_CHANGES =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB;
// The folder itself going: deleted, or moved away (its watch would follow it there). The
// watch's end (IN_IGNORED) comes unasked.
static const uint32_t FOLDER_WATCHED = FOLDER_CHANGES | IN_DELETE_SELF | IN_MOVE_SELF;
static const uint32_t FOLDER_GONE = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;
// A folder above it that is there, while it is gone: one made in it may be on the way back.
static const uint32_t ABOVE_CHANGES = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

// A list that is a symbolic link (into a folder of dotfiles, say) is written where it points:
// that folder is watched too, for the file the link names.
static void watchLinkedList(const char *path)
{
    char target[PATH_MAX];
    if (realpath(path, target) == nullptr || strcmp(target, path) == 0)
        return;
    char *slash = strrchr(target, '/');
    snprintf(linkedName, sizeof linkedName, "%s", slash + 1);
    *slash = '\0';
    linkedWatch = inotify_add_watch(listWatch, target[0] ? target : "/", FOLDER_CHANGES);
}

static void watchList()
{
    char path[PATH_MAX];
    if (!alarmListPath(path, sizeof path))
        return;
    snprintf(listFolder, sizeof listFolder, "%.*s", int(strrchr(path, '/') - path), path);
    listWatch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (listWatch < 0 || !makeKeptFolder(listFolder) ||
        (folderWatch = inotify_add_watch(listWatch, listFolder, FOLDER_WATCHED)) < 0)
        fprintf(stderr, "%s: --background: changes to the alarms in '%s' are seen only at the "
                        "next alarm or midnight: %s\n", PROGRAM_NAME, path, strerror(errno));
    else
        watchLinkedList(path);
}

// The part of the list's folder down to the folder below `above` in it: "/home/u/.config"
// below "/home/u".
static void folderBelow(const char *above, char *below)
{
    size_t length = strlen(above);
    const char *end = strchr(listFolder + length + 1, '/');
    snprintf(below, PATH_MAX, "%.*s", int(end ? end - listFolder : strlen(listFolder)), listFolder);
}

// The list's folder went (deleted, its XDG_CONFIG_HOME with it perhaps, or moved away). It is
// not made again here: made in the middle of a removal of the folders above it (rm -r), it
// would make that removal fail. The nearest folder above it that is there is watched instead,
// and each folder made on the way down, until the command that keeps the next alarm makes the
// folder again; then the folder is watched, and the list read as it is there.
static void watchFolderAgain()
{
    if (folderWatch >= 0)
        inotify_rm_watch(listWatch, folderWatch);
    if (aboveWatch >= 0)
        inotify_rm_watch(listWatch, aboveWatch);
    folderWatch = aboveWatch = -1;
    listChanged = true; // the list is read again as it now is: gone, or back
    char at[PATH_MAX];
    snprintf(at, sizeof at, "%s", listFolder);
    for (;;) {
        bool atFolder = strcmp(at, listFolder) == 0;
        int watch = inotify_add_watch(listWatch, at, atFolder ? FOLDER_WATCHED : ABOVE_CHANGES);
        if (watch >= 0 && atFolder) {
            folderWatch = watch;
            char path[PATH_MAX];
            if (alarmListPath(path, sizeof path))
                watchLinkedList(path);
            return;
        }
        if (watch >= 0) {
            // A folder made below it before the watch began is seen here, not by the watch.
            char below[PATH_MAX];
            folderBelow(at, below);
            if (access(below, F_OK) != 0) {
                aboveWatch = watch;
                return;
            }
            inotify_rm_watch(listWatch, watch);
            snprintf(at, sizeof at, "%s", below);
            continue;
        }
        if (errno != ENOENT && errno != ENOTDIR)
            return; // seen again at the next alarm or midnight, as with no watch at all
        char *slash = strrchr(at, '/');
        if (slash == nullptr || (slash == at && at[1] == '\0'))
            return;
        slash[slash == at ? 1 : 0] = '\0'; // "/a" goes up to "/"
    }
}

// Each event names the file in the folder it concerns: only the list's own count.
static void readListEvents()
{
    alignas(struct inotify_event) char events[4096];
    ssize_t length;
    bool folderGone = false;
    while ((length = read(listWatch, events, sizeof events)) > 0) {
        for (char *at = events; at < events + length;) {
            const struct inotify_event *event = reinterpret_cast<struct inotify_event *>(at);
            const char *name = event->wd == linkedWatch ? linkedName : LIST_NAME;
            if (event->len > 0 && strcmp(event->name, name) == 0)
                listChanged = true;
            if (event->mask & IN_Q_OVERFLOW)
                listChanged = true;
            if ((folderWatch >= 0 && event->wd == folderWatch && (event->mask & FOLDER_GONE)) ||
                (aboveWatch >= 0 && event->wd == aboveWatch))
                folderGone = true;
            at += sizeof *event + event->len;
        }
    }
    if (folderGone)
        watchFolderAgain();
}

// --- the next ring ---------------------------------------------------------------------------

// Says, when it changed, which alarm rings next.
static void sayNextRing(const Wake &wake, long long now)
{
    static long long said = -1;
    long long next = wake.ringAt;
    const KeptAlarm *first = wake.ringNumber != 0 ? alarmNumber(list, wake.ringNumber) : nullptr;
    // One that has come already rings, or is missed, at once: said then.
    if (next == said || (next != 0 && next <= now))
        return;
    // The window the menu opened logs as a run does while it has no alarm to speak of.
    if (first == nullptr && windowOpen && !options.background)
        return;
    said = next;
    if (first == nullptr) {
        say("No kept alarm is on.\n");
        return;
    }
    char time[16], when[64];
    timeOfDayLabel(first->timeOfDay, time, sizeof time);
    describeNextRing(time_t(next / ONE_SECOND), now, when, sizeof when);
    say("Next alarm: %s%s%s, %s.\n", time, first->label[0] ? " " : "", first->label, when);
}

static void aim()
{
    long long now = wallClockMs();
    Wake wake = nextWake(schedule, list, clocksNow(now));
    nextRingAt = wake.ringAt;
    sayNextRing(wake, now);
    showAlarmsInPanel(list, wake.ringAt);
    showKeptAlarmsOnPage(list);
    if (wake.at != aimedAt)
        armWallTimer(wake.at);
}

// The list as the user left it; with no alarm on any more (an edit, a once alarm that rang),
// the autostart entry goes. Only the commands write one, as the first alarm is switched on.
static void readList()
{
    listChanged = false;
    if (readAlarmList(&list) && !anyAlarmOn(list))
        keepAutostartEntry(false);
}

// --- the rings that are due ------------------------------------------------------------------

// The rings due at one moment: "Alarm 07:30 Stand-up, 07:30 Train", the first's time of day.
typedef RingName Due;

static Due lastRung; // the rings the window showed last

// An alarm whose moment passed long ago (the computer was off, asleep without a waking timer,
// or no one was logged in) does not ring hours late: a notification that stays says so.
static void sayMissed(const KeptAlarm &alarm, long long ring)
{
    char time[16], summary[LABEL_BYTES + 32], body[64];
    timeOfDayLabel(alarm.timeOfDay, time, sizeof time);
    snprintf(summary, sizeof summary, "Missed alarm %s%s%s", time, alarm.label[0] ? " " : "",
             alarm.label);
    struct tm local;
    time_t at = time_t(ring / ONE_SECOND);
    localtime_r(&at, &local);
    strftime(body, sizeof body, "Was due at %H:%M on %a %d %b", &local);
    say("%s (%s).\n", summary, body);
    Notification missed;
    missed.summary = summary;
    missed.body = body;
    missed.critical = true;
    notifyApart(missed);
}

// What the schedule took: the missed said, and a once alarm that rang or was missed switched
// off in the list, as the user finds it afterwards. The file is written apart: neither the
// window that shows the alarm nor its frames wait for a disk. The rings due come back.
static Due said(const DueRings &due)
{
    for (int i = 0; i < due.missedCount; i++)
        sayMissed(due.missed[i].alarm, due.missed[i].dueAt);
    for (int i = 0; i < due.switchOffCount; i++)
        switchOffApart(due.switchOff[i]);
    return due.ringing;
}

// Every ring from the last take to now (schedule.h: takeDue).
static Due takeDueRings(long long now)
{
    DueRings due;
    takeDue(&schedule, list, clocksNow(now), &due);
    return said(due);
}

// The list was read again: an alarm it kept before its moment rings now, late rather than
// never (schedule.h: takeKeptMeanwhile).
static void takeRingsKeptMeanwhile(Due *due, long long readBefore, long long now)
{
    DueRings kept;
    if (takeKeptMeanwhile(&schedule, list, readBefore, clocksNow(now), &kept))
        joinRingNames(due, said(kept));
}

// In the window: the message panel names the alarm as far as its line holds plain letters.
static void ringInWindow(const Due &due)
{
    char shown[NOTE_LINE_SIZE];
    size_t i = 0;
    for (; i + 1 < sizeof shown && due.name[i] != '\0'; i++)
        shown[i] = (unsigned char)due.name[i] < 0x80 ? due.name[i] : '?';
    shown[i] = '\0';
    say("%s.\n", due.name);
    keepShownTimerBeside(); // the face's running timer goes on beside the alarm's end
    ringAlarmNow(due.timeOfDay, due.name);
    note.add(shown);
    lastRung = due;
}

// --- what was seen, across runs --------------------------------------------------------------

// $XDG_STATE_HOME/brindle-alarm-clock/alarms-seen: the moment up to which every ring was rung
// or missed, so that a clock started after the computer was off, asleep or logged out knows
// which rings it missed. Written at each wake-up of the background and at its end: a ring
// that fell due since, while it ran, would have woken it.
static const char *const SEEN_VERSION = "brindle-alarm-clock alarms seen 1\n";
static char stateFolder[PATH_MAX], seenPath[PATH_MAX];

static long long readSeen()
{
    if (!userFolder("XDG_STATE_HOME", ".local/state", stateFolder, sizeof stateFolder) ||
        snprintf(seenPath, sizeof seenPath, "%s/alarms-seen", stateFolder) >= int(sizeof seenPath)) {
        seenPath[0] = '\0';
        return 0;
    }
    char text[128];
    size_t length = 0;
    int error = 0;
    long long seconds = 0;
    if (readKeptFile(seenPath, text, sizeof text - 2, &length, &error) != KEPT_READ ||
        strncmp(text, SEEN_VERSION, strlen(SEEN_VERSION)) != 0 ||
        sscanf(text + strlen(SEEN_VERSION), "%lld", &seconds) != 1)
        return 0;
    return seconds * ONE_SECOND;
}

static void writeSeen()
{
    long long handledUpTo = schedule.handledUpTo;
    if (seenPath[0] == '\0' || handledUpTo / ONE_SECOND == seenWritten / ONE_SECOND)
        return;
    char text[128];
    int length = snprintf(text, sizeof text, "%s%lld\n", SEEN_VERSION, handledUpTo / ONE_SECOND);
    if (writeKeptFile(stateFolder, seenPath, text, size_t(length)))
        seenWritten = handledUpTo;
    else
        fprintf(stderr, "%s: --background: cannot keep '%s': %s\n", PROGRAM_NAME, seenPath,
                whyNotKept(errno));
}

// Where the last clock left off (schedule.h: startSchedule). Called with the list read.
static void startFromLastSeen()
{
    long long seen = readSeen();
    seenWritten = seen; // a first run writes the file at its first wake-up
    startSchedule(&schedule, seen, list.writtenMs, clocksNow(wallClockMs()));
}

// --- in the window ---------------------------------------------------------------------------

// The paced wait woke for the timer or the watch: the next frame looks at once.
static bool waitWoke;

// While the window is open, a kept alarm that falls due rings in it. The timer and the watch
// are looked at every WINDOW_CHECK_MS, and at once when the paced wait woke for them: a frame
// makes no system call of its own for them.
void tendKeptAlarms()
{
    if (!windowOpen || (SDL_GetTicks() - lastWindowCheck < WINDOW_CHECK_MS && !waitWoke))
        return;
    waitWoke = false;
    lastWindowCheck = SDL_GetTicks();
    readListEvents();
    bool woke = wallTimerWoke();
    long long now = wallClockMs();
    if (woke || listChanged || (nextRingAt != 0 && now >= nextRingAt)) {
        Due due = takeDueRings(now);
        if (due.count > 0)
            ringInWindow(due);
    }
    if (listChanged) {
        listChanged = false;
        readListApart();
    }
    long long readBefore = list.readMs;
    if (takeListReadApart(&list)) {
        Due kept = {};
        takeRingsKeptMeanwhile(&kept, readBefore, now);
        if (kept.count > 0)
            ringInWindow(kept);
    }
    aim();
}

// The paced wait sleeps on these too, so that a ring due, or a list changed, while the window
// waits for the user is taken at once rather than at the next key.
int keptAlarmsTimerDescriptor()
{
    return windowOpen ? wallTimer : -1;
}

int keptListWatchDescriptor()
{
    return windowOpen ? listWatch : -1;
}

// The timer fired, or the list's folder changed, since the last look: the next frame looks.
// Asked by the paced wait, never by the frames: what it saw is kept for the next frame's look.
bool keptAlarmsWoke()
{
    if (!windowOpen)
        return false;
    struct pollfd ready[] = {{wallTimer, POLLIN, 0}, {listWatch, POLLIN, 0}};
    waitWoke = poll(ready, 2, 0) > 0 || (nextRingAt != 0 && wallClockMs() >= nextRingAt);
    return waitWoke;
}

// The list is being read or written apart: frames go on, at their pace, until its outcome
// is taken, as the window may have to ring what it holds.
bool keptListWorkUnderWay()
{
    return windowOpen && listWorkUnderWay();
}

// The window closed while the alarm's Snooze counted: the background rings it at its end.
static bool keepSnooze()
{
    long long end = alarmMoment();
    if (!snoozeFromWindow(&schedule, end, lastRung, clocksNow(wallClockMs())))
        return false;
    char when[64];
    describeNextRing(time_t(end / ONE_SECOND), wallClockMs(), when, sizeof when);
    say("Snoozed: %s, %s.\n", schedule.snoozed.name, when);
    return true;
}

// --- what the session's clock asks -----------------------------------------------------------

static Due heldRings; // found due by the wait; rung as the window opens

bool beginKeptAlarms()
{
    if (!openWallTimer())
        return false;
    watchList();
    readList();
    startFromLastSeen();
    return true;
}

void keptAlarmsWaitOn(struct pollfd *timer, struct pollfd *watch)
{
    *timer = {wallTimer, POLLIN, 0};
    *watch = {listWatch, POLLIN, 0};
}

void aimKeptAlarms()
{
    if (timerLine != nullptr)
        say("%s", timerLine);
    timerLine = nullptr;
    aim();
}

// The rings due as the wait wakes. Those of the list as it was come first: an alarm the new
// list adds can only ring from its keeping on, never late for a time that passed before it
// was kept. With a ring due the window opens at once and reads the list itself, as it reads
// every change, apart; else the list is read here, after the work handed apart is done.
bool takeKeptRings()
{
    readListEvents();
    long long now = wallClockMs();
    Due due = {};
    if (wallTimerWoke() || listChanged)
        due = takeDueRings(now);
    if (due.count == 0) {
        endListWork(); // the wait keeps no thread but its own
        long long readBefore = list.readMs;
        bool fresh = takeListReadApart(&list);
        if (listChanged) {
            readList();
            fresh = true;
        }
        if (fresh)
            takeRingsKeptMeanwhile(&due, readBefore, now);
    }
    heldRings = due;
    return heldRings.count > 0;
}

void keptAlarmsInWindow()
{
    // The alarm's count that the snooze went on from counts in the window again, and rings
    // there: it is not rung from here as well.
    snoozeBackInWindow(&schedule, alarmMoment());
    windowOpen = true;
    lastWindowCheck = SDL_GetTicks();
    if (heldRings.count > 0)
        ringInWindow(heldRings);
    heldRings = {};
}

bool keptAlarmsOutOfWindow()
{
    bool kept = keepSnooze();
    windowOpen = false;
    return kept;
}

bool keptAlarmsWait()
{
    return anyAlarmOn(list) || schedule.snoozeAt != 0;
}

void keptAlarmsSeen()
{
    writeSeen();
}

// Nothing rang or was missed up to here: it ran.
void endKeptAlarms()
{
    schedule.handledUpTo = wallClockMs();
    writeSeen();
}
