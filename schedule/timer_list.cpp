// The running timers and their file, plain text under the user's state folder:
//
//     brindle-alarm-clock timers 1
//     running 540 86410250 1767289930250 - 0b5cbb2e-5c45-4f1e-9b7d-0e4c1d9a2f11 Pasta
//     paused 2400 - - 1320000 0b5cbb2e-5c45-4f1e-9b7d-0e4c1d9a2f11 Oven
//     ended 300 86000000 1767289519000 - 0b5cbb2e-5c45-4f1e-9b7d-0e4c1d9a2f11
//
// One timer a line: its state, its length in seconds, its end on the boot clock and on the wall
// clock in ms (a paused one has none: "-"), what is left in ms (only a paused one: otherwise
// "-"), the boot the line was written in ("-": unknown), and the rest of the line its label.
// Both ends are kept because each is right where the other is not: the boot clock counts a
// suspend and never jumps when the wall clock is set, but starts afresh at each boot.
//
// The file is the clock's own state, not a list the user keeps: a line it cannot read (a slip
// of a hand that edited it) is said and dropped, since a timer it cannot read can never ring,
// and keeping it would hold one of the 32 places for good and be said at every read.
// Comments and empty lines are passed over the same way, silently.
#include "schedule/timers.h"
#include "base/config.h"
#include "keep/keep.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static const char *const FILE_NAME = "timers";
static const char *const VERSION_LINE = "brindle-alarm-clock timers 1";
static const char *const ANY_VERSION = "brindle-alarm-clock timers ";
static const char *const BOOT_ID_FILE = "/proc/sys/kernel/random/boot_id";
static const char *const NONE = "-";       // a field the timer's state has no value for
static const size_t LARGEST_FILE = 16 * 1024; // 32 timers with the longest labels take 12 KiB
static const size_t LONGEST_LINE = 512;
static const KeptWords FILE_WORDS = {
    "the timers",
    "are not in a regular file; the file is left as it is",
    "are in a file over 16 KiB, too large to be the clock's; it is left as it is",
    "are in a file with a zero byte, which no text holds; it is left as it is",
    "",
};

static const struct {
    TimerState state;
    const char *word;
} STATE_WORDS[] = {
    {TIMER_RUNNING, "running"},
    {TIMER_PAUSED, "paused"},
    {TIMER_ENDED, "ended"},
};

// --- the clocks ------------------------------------------------------------------------------

// A word with no spaces or control characters in it, short enough to be a boot id.
static bool isBootId(const char *text, size_t length)
{
    if (length == 0 || length >= size_t(BOOT_ID_SIZE))
        return false;
    for (size_t i = 0; i < length; i++)
        if ((unsigned char)text[i] <= ' ' || (unsigned char)text[i] >= 0x7f)
            return false;
    return true;
}

void readBootId(char *id)
{
    char text[2 * BOOT_ID_SIZE + 2];
    size_t length = 0;
    int error = 0;
    id[0] = '\0';
    if (readKeptFile(BOOT_ID_FILE, text, 2 * BOOT_ID_SIZE, &length, &error) != KEPT_READ)
        return;
    length = strcspn(text, "\n");
    if (isBootId(text, length))
        snprintf(id, BOOT_ID_SIZE, "%.*s", int(length), text);
}

// --- the timers ------------------------------------------------------------------------------

bool timerLabelFits(const char *text)
{
    return labelFits(text) && (text[0] == '\0' || text[strspn(text, " ")] != '\0');
}

long long timerLeftMs(const RunningTimer &timer, long long bootNow, long long wallNow,
                      bool sameBoot)
{
    long long left = timer.state == TIMER_PAUSED    ? timer.leftMs
                     : timer.state == TIMER_ENDED ? 0
                     : sameBoot                   ? timer.endsAtBoot - bootNow
                                                  : timer.endsAtWall - wallNow;
    if (left < 0)
        return 0;
    return left > timer.lengthSeconds * ONE_SECOND ? timer.lengthSeconds * ONE_SECOND : left;
}

bool addTimer(TimerList *list, long seconds, const char *label, long long bootNow,
              long long wallNow)
{
    if (list->count >= MOST_TIMERS)
        return false;
    RunningTimer &timer = list->timers[list->count++];
    timer.lengthSeconds = seconds;
    timer.state = TIMER_RUNNING;
    timer.endsAtBoot = bootNow + seconds * ONE_SECOND;
    timer.endsAtWall = wallNow + seconds * ONE_SECOND;
    timer.leftMs = 0;
    snprintf(timer.label, sizeof timer.label, "%s", label != nullptr ? label : "");
    return true;
}

RunningTimer *timerNumber(TimerList &list, int number)
{
    return number >= 1 && number <= list.count ? &list.timers[number - 1] : nullptr;
}

bool removeTimer(TimerList *list, int number)
{
    if (timerNumber(*list, number) == nullptr)
        return false;
    memmove(&list->timers[number - 1], &list->timers[number],
            sizeof list->timers[0] * size_t(list->count - number));
    list->count--;
    return true;
}

void pauseTimer(RunningTimer *timer, long long bootNow, long long wallNow)
{
    if (timer->state != TIMER_RUNNING)
        return;
    timer->leftMs = timerLeftMs(*timer, bootNow, wallNow, true);
    timer->state = TIMER_PAUSED;
    timer->endsAtBoot = timer->endsAtWall = 0;
}

void resumeTimer(RunningTimer *timer, long long bootNow, long long wallNow)
{
    if (timer->state != TIMER_PAUSED)
        return;
    timer->state = TIMER_RUNNING;
    timer->endsAtBoot = bootNow + timer->leftMs;
    timer->endsAtWall = wallNow + timer->leftMs;
    timer->leftMs = 0;
}

void endTimer(RunningTimer *timer)
{
    if (timer->state == TIMER_RUNNING)
        timer->state = TIMER_ENDED;
}

// The end of a timer read from a line written on another boot, or on this one, on both clocks
// as they read now. Of the two, the one the line's boot makes right is taken; the other follows
// from it. No end is aimed further than the timer's length.
static void aimOnThisBoot(RunningTimer *timer, bool sameBoot, long long bootNow,
                          long long wallNow)
{
    if (timer->state == TIMER_PAUSED)
        return;
    long long toEnd = sameBoot ? timer->endsAtBoot - bootNow : timer->endsAtWall - wallNow;
    if (toEnd > timer->lengthSeconds * ONE_SECOND)
        toEnd = timer->lengthSeconds * ONE_SECOND;
    timer->endsAtBoot = bootNow + toEnd;
    timer->endsAtWall = wallNow + toEnd;
}

// --- reading the file ------------------------------------------------------------------------

bool timerListPath(char *path, size_t size)
{
    char folder[PATH_MAX];
    return userFolder("XDG_STATE_HOME", ".local/state", folder, sizeof folder) &&
           snprintf(path, size, "%s/%s", folder, FILE_NAME) < int(size);
}

// The next field, separated by spaces or tabs, into `value`; false when there is none or it is
// too long.
static bool field(const char *&at, char *value, size_t size)
{
    at += strspn(at, " \t");
    size_t length = strcspn(at, " \t");
    if (length == 0 || length >= size)
        return false;
    memcpy(value, at, length);
    value[length] = '\0';
    at += length;
    return true;
}

// A whole number, with a sign for a moment before the boot clock's start; where the state has
// no such value (`none`), "-" alone, read as 0.
static bool number(const char *text, bool none, long long *value)
{
    *value = 0;
    if (none || strcmp(text, NONE) == 0)
        return none && strcmp(text, NONE) == 0;
    const char *digits = text + (text[0] == '-');
    if (digits[0] == '\0' || strspn(digits, "0123456789") != strlen(digits) || strlen(digits) > 18)
        return false;
    *value = strtoll(text, nullptr, 10);
    return true;
}

static bool stateOf(const char *word, TimerState *state)
{
    for (const auto &row : STATE_WORDS)
        if (strcmp(word, row.word) == 0) {
            *state = row.state;
            return true;
        }
    return false;
}

// One line, without its newline or a carriage return an editor left: the timer, and the boot
// it was written in ("" unknown).
static bool readTimerLine(const char *line, RunningTimer *timer, char *bootId)
{
    char state[16], length[16], boot[32], wall[32], left[32], id[BOOT_ID_SIZE];
    const char *at = line;
    if (!field(at, state, sizeof state) || !field(at, length, sizeof length) ||
        !field(at, boot, sizeof boot) || !field(at, wall, sizeof wall) ||
        !field(at, left, sizeof left) || !field(at, id, sizeof id) ||
        !stateOf(state, &timer->state))
        return false;
    bool paused = timer->state == TIMER_PAUSED;
    long long seconds;
    if (!number(length, false, &seconds) || seconds < 1 || seconds > LONGEST_COUNT ||
        !number(boot, paused, &timer->endsAtBoot) || !number(wall, paused, &timer->endsAtWall) ||
        !number(left, !paused, &timer->leftMs) || timer->leftMs < 0 ||
        timer->leftMs > seconds * ONE_SECOND)
        return false;
    if (*at != '\0')
        at++; // the one space or tab before the label: any more are the label's own
    if (!labelFits(at))
        return false;
    timer->lengthSeconds = long(seconds);
    snprintf(timer->label, sizeof timer->label, "%s", timerLabelFits(at) ? at : "");
    snprintf(bootId, BOOT_ID_SIZE, "%s", strcmp(id, NONE) == 0 ? "" : id);
    return true;
}

static bool notKept(TimerList *list, const char *path, const char *why)
{
    fprintf(stderr, "%s: the timers in '%s' %s\n", PROGRAM, path, why);
    list->writable = false;
    return false;
}

static bool isNote(const char *line)
{
    size_t blank = strspn(line, " \t");
    return line[blank] == '\0' || line[blank] == '#';
}

// The line `number` (from 0) of the file, at `text`: the version line passed over, a note
// passed over, a timer read into the list and aimed on this boot, or a line said and dropped.
// False for a file the list may not be read from further.
static bool readLine(TimerList *list, const char *path, int number, const char *text,
                     size_t length)
{
    char line[LONGEST_LINE + 1];
    bool fits = length <= LONGEST_LINE;
    snprintf(line, sizeof line, "%.*s", int(fits ? length : 0), text);
    size_t end = strlen(line);
    if (end > 0 && line[end - 1] == '\r')
        line[end - 1] = '\0';
    if (number == 0 && strcmp(line, VERSION_LINE) == 0)
        return true;
    if (number == 0 && strncmp(line, ANY_VERSION, strlen(ANY_VERSION)) == 0)
        return notKept(list, path, "were written by another version of the clock; they are "
                                   "not read, and the file is left as it is");
    if (fits && isNote(line))
        return true;
    RunningTimer timer;
    char bootId[BOOT_ID_SIZE];
    if (!fits || !readTimerLine(line, &timer, bootId)) {
        fprintf(stderr, "%s: line %d of '%s' is no timer this clock can read; it is dropped\n",
                PROGRAM, number + 1, path);
        return true;
    }
    if (list->count == MOST_TIMERS)
        return notKept(list, path, "are more than 32; the first 32 are read, and the file is "
                                   "left as it is");
    bool sameBoot = bootId[0] != '\0' && strcmp(bootId, list->bootId) == 0;
    aimOnThisBoot(&timer, sameBoot, bootClockMs(), list->readMs);
    list->timers[list->count++] = timer;
    return true;
}

static bool readLines(TimerList *list, const char *path, const char *text, size_t length)
{
    int number = 0;
    for (size_t at = 0; at < length; number++) {
        const char *end = static_cast<const char *>(memchr(text + at, '\n', length - at));
        size_t lineLength = end ? size_t(end - (text + at)) : length - at;
        if (!readLine(list, path, number, text + at, lineLength))
            return false;
        at += lineLength + 1;
    }
    return true;
}

bool readTimerList(TimerList *list)
{
    list->count = 0;
    list->writable = true;
    list->readMs = wallClockMs();
    readBootId(list->bootId);
    char path[PATH_MAX];
    if (!timerListPath(path, sizeof path)) {
        fprintf(stderr, "%s: no folder to keep the timers in (no home folder)\n", PROGRAM);
        list->writable = false;
        return false;
    }
    char text[LARGEST_FILE + 2];
    size_t length = 0;
    int error = 0;
    KeptRead read = readKeptText(path, text, LARGEST_FILE, &length, &error, FILE_WORDS);
    if (read != KEPT_READ) {
        list->writable = read == KEPT_MISSING;
        return list->writable;
    }
    return readLines(list, path, text, length);
}

// --- writing it ------------------------------------------------------------------------------

static const char *stateWord(TimerState state)
{
    for (const auto &row : STATE_WORDS)
        if (row.state == state)
            return row.word;
    return STATE_WORDS[0].word;
}

// A number, or "-" where the state has none.
static void numberText(long long value, bool none, char *text, size_t size)
{
    if (none)
        snprintf(text, size, "%s", NONE);
    else
        snprintf(text, size, "%lld", value);
}

static int timerLine(const RunningTimer &timer, const char *bootId, char *text, size_t size)
{
    bool paused = timer.state == TIMER_PAUSED;
    char boot[24], wall[24], left[24];
    numberText(timer.endsAtBoot, paused, boot, sizeof boot);
    numberText(timer.endsAtWall, paused, wall, sizeof wall);
    numberText(timer.leftMs, !paused, left, sizeof left);
    return snprintf(text, size, "%s %ld %s %s %s %s%s%s\n", stateWord(timer.state),
                    timer.lengthSeconds, boot, wall, left, bootId[0] ? bootId : NONE,
                    timer.label[0] ? " " : "", timer.label);
}

bool writeTimerList(const TimerList &list)
{
    char path[PATH_MAX], folder[PATH_MAX];
    if (!list.writable || !timerListPath(path, sizeof path) ||
        !userFolder("XDG_STATE_HOME", ".local/state", folder, sizeof folder))
        return false;
    char text[LARGEST_FILE + 1];
    size_t used = size_t(snprintf(text, sizeof text, "%s\n", VERSION_LINE));
    for (int i = 0; i < list.count && i < MOST_TIMERS; i++) {
        int length = timerLine(list.timers[i], list.bootId, text + used, sizeof text - used);
        if (length < 0 || size_t(length) >= sizeof text - used)
            return false; // cannot be: 32 of the longest lines fit
        used += size_t(length);
    }
    if (writeKeptFile(folder, path, text, used))
        return true;
    fprintf(stderr, "%s: cannot keep the timers in '%s': %s\n", PROGRAM, path,
            whyNotKept(errno));
    return false;
}

bool changeTimerList(TimerList *list, bool (*change)(TimerList *list, void *data), void *data)
{
    char folder[PATH_MAX];
    if (!userFolder("XDG_STATE_HOME", ".local/state", folder, sizeof folder)) {
        fprintf(stderr, "%s: no folder to keep the timers in (no home folder)\n", PROGRAM);
        return false;
    }
    int lock = lockKeptFolder(folder);
    if (lock < 0) {
        fprintf(stderr, "%s: cannot keep the timers in '%s': %s\n", PROGRAM, folder,
                strerror(errno));
        return false;
    }
    bool changed = readTimerList(list) && change(list, data) && writeTimerList(*list);
    unlockKeptFolder(lock);
    return changed;
}
