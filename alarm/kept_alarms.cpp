// The kept alarms and their list file, plain text a user can read and edit:
//
//     brindle-alarm-clock alarms 1
//     07:30 weekdays on Stand-up
//     09:00 sat,sun off
//     06:15 once on Train
//
// One alarm a line: its time, its days, on or off, and the rest of the line its label. A line
// the program cannot read (a typing slip, a line of a later version) is said once on standard
// error and kept as it stands when the list is written again, as are comments ("#") and empty
// lines: a user's alarm is never lost to a rewrite.
#include "alarm/kept_alarms.h"
#include "base/config.h"
#include "keep/keep.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

static const char *const FILE_NAME = "alarms";
static const char *const VERSION_LINE = "brindle-alarm-clock alarms 1";
static const char *const ANY_VERSION = "brindle-alarm-clock alarms ";
static const size_t LONGEST_LINE = 512;    // an alarm with the longest label takes far less
static const size_t SHOWN_LINE = 40;       // the most of a line a message repeats
static const int DAYS_A_WEEK = 7;
static const int DAYS_SEARCHED = 9;        // a week, and the days a jump at midnight adds

// Monday first, as ranges of days are read ("fri-mon" wraps over the weekend); the bit of each
// is its tm_wday.
static const char *const DAY_NAMES[DAYS_A_WEEK] = {"mon", "tue", "wed", "thu", "fri", "sat",
                                                    "sun"};
static const char *const WEEKDAY_ABBREVIATIONS[DAYS_A_WEEK] = {"Sun", "Mon", "Tue", "Wed",
                                                                "Thu", "Fri", "Sat"};
static const unsigned SATURDAY_AND_SUNDAY = 0x41;
static const struct {
    const char *word;
    unsigned days;
} DAY_WORDS[] = {
    {"once", RINGS_ONCE},
    {"daily", EVERY_DAY},
    {"weekdays", MONDAY_TO_FRIDAY},
    {"weekends", SATURDAY_AND_SUNDAY},
};

static unsigned bitOfDay(int mondayFirst) { return 1u << ((mondayFirst + 1) % DAYS_A_WEEK); }

// --- days ------------------------------------------------------------------------------------

static int dayNamed(const char *text, size_t length)
{
    for (int i = 0; i < DAYS_A_WEEK; i++)
        if (length == 3 && strncasecmp(text, DAY_NAMES[i], 3) == 0)
            return i;
    return -1;
}

// One item of a list of days: a day ("sat") or a range ("mon-fri", "fri-mon").
static bool readDayItem(const char *text, size_t length, unsigned *days)
{
    const char *dash = static_cast<const char *>(memchr(text, '-', length));
    int first = dayNamed(text, dash ? size_t(dash - text) : length);
    int last = dash ? dayNamed(dash + 1, length - size_t(dash + 1 - text)) : first;
    if (first < 0 || last < 0)
        return false;
    for (int day = first;; day = (day + 1) % DAYS_A_WEEK) {
        *days |= bitOfDay(day);
        if (day == last)
            return true;
    }
}

bool readDays(const char *text, unsigned *days)
{
    for (const auto &row : DAY_WORDS)
        if (strcasecmp(text, row.word) == 0) {
            *days = row.days;
            return true;
        }
    unsigned read = 0;
    for (const char *item = text;; item++) {
        size_t length = strcspn(item, ",");
        if (!readDayItem(item, length, &read))
            return false;
        item += length;
        if (*item == '\0')
            break;
    }
    *days = read;
    return true;
}

void daysText(unsigned days, char *text, size_t size)
{
    for (const auto &row : DAY_WORDS)
        if (days == row.days) {
            snprintf(text, size, "%s", row.word);
            return;
        }
    size_t used = 0;
    text[0] = '\0';
    for (int day = 0; day < DAYS_A_WEEK; day++) {
        if (!(days & bitOfDay(day)))
            continue;
        int last = day;
        while (last + 1 < DAYS_A_WEEK && (days & bitOfDay(last + 1)))
            last++;
        // Three days or more are a range; two are two days.
        if (last - day == 1)
            last = day;
        used += snprintf(text + used, used < size ? size - used : 0, "%s%s%s%s",
                         used > 0 ? "," : "", DAY_NAMES[day], last > day ? "-" : "",
                         last > day ? DAY_NAMES[last] : "");
        day = last;
    }
}

// --- labels ----------------------------------------------------------------------------------

// The length of the UTF-8 sequence at `text` that encodes one character, or 0 for bytes that
// are no such sequence (a stray continuation byte, an overlong form, a surrogate, beyond
// U+10FFFF) or a control character, C1 ones included.
static int characterLength(const unsigned char *text)
{
    unsigned first = text[0];
    if (first < 0x20 || first == 0x7f)
        return 0;
    if (first < 0x80)
        return 1;
    int length = first >= 0xf0 ? 4 : first >= 0xe0 ? 3 : first >= 0xc0 ? 2 : 0;
    if (length == 0 || first > 0xf4)
        return 0;
    unsigned value = first & (0x7f >> length);
    for (int i = 1; i < length; i++) {
        if ((text[i] & 0xc0) != 0x80)
            return 0;
        value = value << 6 | (text[i] & 0x3f);
    }
    static const unsigned LOWEST[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < LOWEST[length] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff) ||
        (value >= 0x80 && value < 0xa0))
        return 0;
    return length;
}

bool labelFits(const char *text)
{
    const unsigned char *at = reinterpret_cast<const unsigned char *>(text);
    for (int characters = 0; *at != '\0'; characters++) {
        int length = characterLength(at);
        if (length == 0 || characters == LABEL_CHARACTERS)
            return false;
        at += length;
    }
    return true;
}

void copyWholeCharacters(char *copy, size_t size, const char *text)
{
    if (size == 0)
        return;
    const unsigned char *at = reinterpret_cast<const unsigned char *>(text);
    size_t used = 0;
    while (at[used] != '\0') {
        // A byte that begins no character is a unit of its own: nothing is cut inside it.
        size_t length = size_t(characterLength(at + used));
        if (length == 0)
            length = 1;
        if (used + length >= size)
            break;
        used += length;
    }
    memcpy(copy, text, used);
    copy[used] = '\0';
}

// --- the next ring ---------------------------------------------------------------------------

static int weekdayOf(const LocalDay &day)
{
    struct tm date = {};
    date.tm_year = day.year - 1900;
    date.tm_mon = day.month - 1;
    date.tm_mday = day.day;
    date.tm_hour = 12;
    time_t noon = timegm(&date);
    gmtime_r(&noon, &date);
    return date.tm_wday;
}

static bool isAfter(const LocalDay &a, const LocalDay &b)
{
    if (a.year != b.year)
        return a.year > b.year;
    if (a.month != b.month)
        return a.month > b.month;
    return a.day > b.day;
}

time_t nextRing(const KeptAlarm &alarm, long long nowMs, const LocalDay *after, LocalDay *day)
{
    if (!alarm.on)
        return NO_RING;
    tzset();
    LocalDay candidate = dayOf(time_t(nowMs / 1000));
    for (int i = 0; i < DAYS_SEARCHED; i++, candidate = nextDay(candidate)) {
        if (after != nullptr && !isAfter(candidate, *after))
            continue;
        if (alarm.days != RINGS_ONCE && !(alarm.days & (1u << weekdayOf(candidate))))
            continue;
        time_t moments[2];
        int count = momentsOnDay(candidate, alarm.timeOfDay, moments);
        // A time the autumn night shows twice rings at its first pass. Once that is behind,
        // an alarm with days has had its ring of the day (rung, or missed while no clock
        // ran), also for a clock that knows only where the last one left off, or a listing
        // that knows nothing of it: its next ring is on its next day. A once alarm still on
        // has not rung; kept between the passes, it rings at the second, as its time is still
        // ahead on the clock's face.
        if (count == 2 && alarm.days != RINGS_ONCE && (long long)moments[0] * 1000 <= nowMs)
            continue;
        for (int m = 0; m < count; m++)
            if ((long long)moments[m] * 1000 > nowMs) {
                *day = candidate;
                return moments[m];
            }
    }
    return NO_RING;
}

void alarmRang(KeptAlarm *alarm)
{
    if (alarm->days == RINGS_ONCE)
        alarm->on = false;
}

bool sameAlarm(const KeptAlarm &a, const KeptAlarm &b)
{
    return a.timeOfDay == b.timeOfDay && a.days == b.days && strcmp(a.label, b.label) == 0;
}

// "in 2 days 13 h", "in 3 h 5 min", "in 12 min", "in 40 s": the two largest units, rounded
// down, so that the time said has always come by then.
static void describeWait(long long seconds, char *text, size_t size)
{
    long long days = seconds / 86400, hours = seconds % 86400 / 3600,
              minutes = seconds % 3600 / 60;
    if (days > 0 && hours > 0)
        snprintf(text, size, "in %lld day%s %lld h", days, days == 1 ? "" : "s", hours);
    else if (days > 0)
        snprintf(text, size, "in %lld day%s", days, days == 1 ? "" : "s");
    else if (hours > 0 && minutes > 0)
        snprintf(text, size, "in %lld h %lld min", hours, minutes);
    else if (hours > 0)
        snprintf(text, size, "in %lld h", hours);
    else if (minutes > 0)
        snprintf(text, size, "in %lld min", minutes);
    else
        snprintf(text, size, "in %lld s", seconds);
}

void describeNextRing(time_t ring, long long nowMs, char *text, size_t size)
{
    struct tm local;
    localtime_r(&ring, &local);
    char time[16], wait[48];
    timeOfDayLabel((local.tm_hour * 60L + local.tm_min) * 60 + local.tm_sec, time, sizeof time);
    describeWait(((long long)ring * 1000 - nowMs + 999) / 1000, wait, sizeof wait);
    snprintf(text, size, "%s %s, %s", WEEKDAY_ABBREVIATIONS[local.tm_wday], time, wait);
}

// --- reading the list ------------------------------------------------------------------------

bool alarmListPath(char *path, size_t size)
{
    char folder[PATH_MAX];
    return userFolder("XDG_CONFIG_HOME", ".config", folder, sizeof folder) &&
           snprintf(path, size, "%s/%s", folder, FILE_NAME) < int(size);
}

// The first three fields are separated by spaces or tabs; the label is the rest of the line.
static const char *field(const char *&at, char *value, size_t size)
{
    at += strspn(at, " \t");
    size_t length = strcspn(at, " \t");
    if (length == 0 || length >= size)
        return nullptr;
    memcpy(value, at, length);
    value[length] = '\0';
    at += length;
    return value;
}

// One line of the list, without its newline; a carriage return an editor left at its end is
// no part of the label.
static bool readAlarmLine(const char *text, size_t length, KeptAlarm *alarm)
{
    char line[LONGEST_LINE + 1];
    if (length > LONGEST_LINE)
        return false;
    memcpy(line, text, length);
    line[length] = '\0';
    if (length > 0 && line[length - 1] == '\r')
        line[length - 1] = '\0';
    char time[16], days[64], state[8];
    const char *at = line;
    if (!field(at, time, sizeof time) || !field(at, days, sizeof days) ||
        !field(at, state, sizeof state))
        return false;
    at += strspn(at, " \t");
    alarm->timeOfDay = timeOfDaySeconds(time);
    bool on = strcmp(state, "on") == 0;
    if (alarm->timeOfDay == NO_TIME_OF_DAY || !readDays(days, &alarm->days) ||
        (!on && strcmp(state, "off") != 0) || !labelFits(at))
        return false;
    alarm->on = on;
    snprintf(alarm->label, sizeof alarm->label, "%s", at);
    return true;
}

// A comment or an empty line is the user's, and no alarm.
static bool isNote(const char *text, size_t length)
{
    size_t blank = strspn(text, " \t\r");
    return blank >= length || text[blank] == '#';
}

// The line's beginning as a message repeats it: control bytes as '?', cut at a character.
static void shownLine(const char *text, size_t length, char *shown, size_t size)
{
    size_t used = 0;
    const unsigned char *at = reinterpret_cast<const unsigned char *>(text);
    for (size_t i = 0; i < length && used + 5 < size && i < SHOWN_LINE;) {
        int characterBytes = characterLength(at + i);
        if (characterBytes == 0 || i + size_t(characterBytes) > length) {
            shown[used++] = '?';
            i++;
            continue;
        }
        memcpy(shown + used, at + i, size_t(characterBytes));
        used += size_t(characterBytes);
        i += size_t(characterBytes);
    }
    shown[used] = '\0';
    if (length > SHOWN_LINE)
        snprintf(shown + used, size - used, "...");
}

static void sayUnreadLine(const char *path, int number, const char *text, size_t length)
{
    char shown[SHOWN_LINE * 4 + 8];
    shownLine(text, length, shown, sizeof shown);
    fprintf(stderr, "%s: line %d of '%s' is no alarm this clock can read (\"%s\"); it is kept "
                    "as it stands\n", PROGRAM, number, path, shown);
}

static const KeptWords LIST_WORDS = {
    "the alarms",
    "are not in a regular file; the file is left as it is",
    "are in a file over 64 KiB, too large to be the clock's; it is left as it is",
    "are in a file with a zero byte, which no text holds; it is left as it is",
    "",
};

static bool notKept(AlarmList *list, const char *path, const char *why)
{
    fprintf(stderr, "%s: the alarms in '%s' %s\n", PROGRAM, path, why);
    list->writable = false;
    return false;
}

// Splits the text into lines; the version line is the file's, written anew with every list.
// A file an editor saved with CR LF line ends is read as if they were LF alone, and written
// back with them (see crLf): the file stays in the one kind of line end its user's editor
// keeps, rather than a mix of the lines written here and the lines kept as they stand.
static bool readLines(AlarmList *list, const char *path, size_t length)
{
    const char *text = list->text;
    int number = 0;
    for (size_t at = 0; at < length; number++) {
        const char *end = static_cast<const char *>(memchr(text + at, '\n', length - at));
        size_t lineLength = end ? size_t(end - (text + at)) : length - at;
        const char *line = text + at;
        at += lineLength + 1;
        bool crLf = lineLength > 0 && line[lineLength - 1] == '\r';
        if (number == 0)
            list->crLf = crLf;
        if (number == 0 && lineLength - (crLf ? 1 : 0) == strlen(VERSION_LINE) &&
            strncmp(line, VERSION_LINE, strlen(VERSION_LINE)) == 0)
            continue;
        if (number == 0 && strncmp(line, ANY_VERSION, strlen(ANY_VERSION)) == 0)
            return notKept(list, path, "were written by another version of the clock; they are "
                                       "not read, and the file is left as it is");
        if (list->lineCount == MOST_LIST_LINES)
            return notKept(list, path, "are more than 256 lines; the rest is not read, and the "
                                       "file is left as it is");
        ListLine &kept = list->lines[list->lineCount++];
        kept.at = size_t(line - text);
        kept.length = lineLength;
        kept.isAlarm = !isNote(line, lineLength) && readAlarmLine(line, lineLength, &kept.alarm);
        if (!kept.isAlarm && !isNote(line, lineLength))
            sayUnreadLine(path, number + 1, line, lineLength);
    }
    return true;
}

// The file's last change, once read: a change after that is a newer list.
static long long writtenMs(const char *path)
{
    struct stat info;
    if (stat(path, &info) != 0)
        return 0;
    return (long long)info.st_mtim.tv_sec * 1000 + info.st_mtim.tv_nsec / 1000000;
}

bool readAlarmList(AlarmList *list)
{
    list->lineCount = 0;
    list->writable = true;
    list->crLf = false;
    list->text[0] = '\0';
    list->readMs = wallClockMs();
    list->writtenMs = 0;
    char path[PATH_MAX];
    if (!alarmListPath(path, sizeof path)) {
        fprintf(stderr, "%s: no folder to keep the alarms in (no home folder)\n", PROGRAM);
        list->writable = false;
        return false;
    }
    size_t length = 0;
    int error = 0;
    KeptRead read = readKeptText(path, list->text, LARGEST_LIST, &length, &error, LIST_WORDS);
    if (read == KEPT_READ || read == KEPT_NOT_TEXT)
        list->writtenMs = writtenMs(path); // the file is there, read, whatever it holds
    if (read != KEPT_READ) {
        list->writable = read == KEPT_MISSING;
        return list->writable;
    }
    return readLines(list, path, length);
}

// --- the alarms in it ------------------------------------------------------------------------

int alarmCount(const AlarmList &list)
{
    int count = 0;
    for (int i = 0; i < list.lineCount; i++)
        count += list.lines[i].isAlarm;
    return count;
}

static int lineOfAlarm(const AlarmList &list, int number)
{
    for (int i = 0, seen = 0; i < list.lineCount; i++)
        if (list.lines[i].isAlarm && ++seen == number)
            return i;
    return -1;
}

KeptAlarm *alarmNumber(AlarmList &list, int number)
{
    int line = lineOfAlarm(list, number);
    return line < 0 ? nullptr : &list.lines[line].alarm;
}

bool anyAlarmOn(AlarmList &list)
{
    for (int number = 1; number <= alarmCount(list); number++)
        if (alarmNumber(list, number)->on)
            return true;
    return false;
}

bool switchOffRungAlarm(AlarmList *list, const KeptAlarm &rang)
{
    for (int n = 1; n <= alarmCount(*list); n++) {
        KeptAlarm *alarm = alarmNumber(*list, n);
        if (alarm->on && sameAlarm(*alarm, rang)) {
            alarmRang(alarm);
            return true;
        }
    }
    return false;
}

bool addAlarm(AlarmList *list, const KeptAlarm &alarm)
{
    if (list->lineCount == MOST_LIST_LINES)
        return false;
    ListLine &line = list->lines[list->lineCount++];
    line.isAlarm = true;
    line.alarm = alarm;
    line.at = line.length = 0;
    return true;
}

bool removeAlarm(AlarmList *list, int number)
{
    int line = lineOfAlarm(*list, number);
    if (line < 0)
        return false;
    memmove(&list->lines[line], &list->lines[line + 1],
            sizeof list->lines[0] * size_t(list->lineCount - line - 1));
    list->lineCount--;
    return true;
}

// --- writing it ------------------------------------------------------------------------------

// A line the list only keeps ends as it stood, its CR, if any, part of its text.
static bool appendLine(char *text, size_t size, size_t *used, const ListLine &line,
                       const AlarmList &list)
{
    size_t room = size - *used;
    int length;
    if (line.isAlarm) {
        char time[16], days[64];
        timeOfDayLabel(line.alarm.timeOfDay, time, sizeof time);
        daysText(line.alarm.days, days, sizeof days);
        length = snprintf(text + *used, room, "%s %s %s%s%s%s\n", time, days,
                          line.alarm.on ? "on" : "off", line.alarm.label[0] ? " " : "",
                          line.alarm.label, list.crLf ? "\r" : "");
    } else {
        length = snprintf(text + *used, room, "%.*s\n", int(line.length), list.text + line.at);
    }
    if (length < 0 || size_t(length) >= room)
        return false;
    *used += size_t(length);
    return true;
}

bool writeAlarmList(const AlarmList &list)
{
    static char text[LARGEST_LIST + 1];
    char path[PATH_MAX], folder[PATH_MAX];
    if (!list.writable || !alarmListPath(path, sizeof path) ||
        !userFolder("XDG_CONFIG_HOME", ".config", folder, sizeof folder))
        return false;
    size_t used =
        size_t(snprintf(text, sizeof text, "%s%s\n", VERSION_LINE, list.crLf ? "\r" : ""));
    for (int i = 0; i < list.lineCount; i++)
        if (!appendLine(text, sizeof text, &used, list.lines[i], list)) {
            fprintf(stderr, "%s: the alarms would not fit in 64 KiB; '%s' is left as it is\n",
                    PROGRAM, path);
            return false;
        }
    if (writeKeptFile(folder, path, text, used))
        return true;
    fprintf(stderr, "%s: cannot keep the alarms in '%s': %s\n", PROGRAM, path,
            whyNotKept(errno));
    return false;
}

bool changeAlarmList(AlarmList *list, bool (*change)(AlarmList *list, void *data), void *data)
{
    char folder[PATH_MAX];
    if (!userFolder("XDG_CONFIG_HOME", ".config", folder, sizeof folder)) {
        fprintf(stderr, "%s: no folder to keep the alarms in (no home folder)\n", PROGRAM);
        return false;
    }
    int lock = lockKeptFolder(folder);
    if (lock < 0) {
        fprintf(stderr, "%s: cannot keep the alarms in '%s': %s\n", PROGRAM, folder,
                strerror(errno));
        return false;
    }
    bool changed = readAlarmList(list) && change(list, data) && writeAlarmList(*list);
    unlockKeptFolder(lock);
    return changed;
}
