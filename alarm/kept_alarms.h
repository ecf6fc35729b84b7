// Kept alarms: the alarms the user keeps in a list, each at a time of day on a set of days,
// with a label, switched on or off; the list lives in a plain text file under the user's
// configuration folder ($XDG_CONFIG_HOME/brindle-alarm-clock/alarms). The one-shot commands
// of the command line (--add-alarm, --alarms, ...) read and change it.
#ifndef BRINDLE_KEPT_ALARMS_H
#define BRINDLE_KEPT_ALARMS_H

#include "alarm/alarm.h"

#include <stddef.h>
#include <time.h>

// --- in kept_alarms.cpp : one alarm ---------------------------------------------------------
const unsigned RINGS_ONCE = 0;        // no days: the alarm rings once, then is switched off
const unsigned EVERY_DAY = 0x7f;      // one bit a weekday, bit 0 Sunday as tm_wday counts
const unsigned MONDAY_TO_FRIDAY = 0x3e;
const int LABEL_CHARACTERS = 64;      // the longest label, in characters
const int LABEL_BYTES = 4 * LABEL_CHARACTERS;
struct KeptAlarm {
    long timeOfDay;                 // seconds after midnight on the local wall clock
    unsigned days;                  // RINGS_ONCE, or the weekdays it rings on
    bool on;
    char label[LABEL_BYTES + 1];    // UTF-8, no control characters; "": none
};
// The days as typed: "once", "daily", "weekdays", "weekends", or days and ranges of days
// separated by commas ("mon-fri", "sat,sun", "mon,wed-fri"), in any case; false for
// anything else.
bool readDays(const char *text, unsigned *days);
// The days as the list and the commands write them: "once", "daily", "weekdays",
// "weekends", or the shortest days and ranges ("mon,wed-fri").
void daysText(unsigned days, char *text, size_t size);
// True for a label the list can keep: UTF-8, no control characters, at most 64 characters.
bool labelFits(const char *text);
// Copies as much of `text` as `size` bytes hold, cut only between two characters: what is
// copied stays UTF-8 a notification takes and a log shows.
void copyWholeCharacters(char *copy, size_t size, const char *text);
// The next moment, after `nowMs` on the wall clock, at which the switched-on alarm rings, on a
// day after `after` when that is given (a day it rang already); -1 for an alarm that is off.
// Each day of its set it rings at the first moment the wall clock reads its time, or jumps
// over it, and not again at a second pass of an autumn night; a once alarm today if its time
// is still ahead, else tomorrow. *day is the date.
const time_t NO_RING = -1;
time_t nextRing(const KeptAlarm &alarm, long long nowMs, const LocalDay *after, LocalDay *day);
// The alarm has rung: a once alarm is switched off; one with days rings on its next day.
void alarmRang(KeptAlarm *alarm);
// The same alarm: its time, days and label.
bool sameAlarm(const KeptAlarm &a, const KeptAlarm &b);
// "Mon 07:30, in 2 days 13 h", for a ring at `ring` seen at `nowMs`.
void describeNextRing(time_t ring, long long nowMs, char *text, size_t size);

// --- in ring_name.cpp : the name of the rings due at one moment --------------------------------
// "Alarm 07:30 Stand-up, 07:30 Train": each alarm in full, as many as the name holds (three
// with the longest labels), then ", and 3 more"; never cut inside a label.
struct RingName {
    char name[ALARM_NAME_SIZE];
    long timeOfDay;     // the first alarm's
    int count;          // the alarms it rings for
    int named;          // those of them in the name, the first ones
    size_t namedLength; // the bytes of the name that name them, before ", and 3 more"
};
// The alarm rings with the others: it is named after them, or counted.
void nameRing(RingName *ring, const KeptAlarm &alarm);
// Rings found apart ring as one: the other's alarms are named after these, or counted.
void joinRingNames(RingName *ring, const RingName &more);

// --- in kept_alarms.cpp : the list ----------------------------------------------------------
const int MOST_LIST_LINES = 256;           // lines of the file, alarms or not
const size_t LARGEST_LIST = 64 * 1024;     // bytes of the file
// The list as the file holds it, line by line. A line that is no alarm (one it cannot read, a
// comment, an empty line) is kept as it stands, so that writing the list again loses nothing.
struct ListLine {
    bool isAlarm;
    KeptAlarm alarm;
    size_t at, length; // not an alarm: its text in the list's text, without the newline
};
struct AlarmList {
    char text[LARGEST_LIST + 2]; // the file as it was read
    ListLine lines[MOST_LIST_LINES];
    int lineCount;
    bool writable; // false: the file is not one this program may write over (a newer
                   // version's, too large, not a regular file, unreadable)
    bool crLf;     // its first line ends in CR LF: the lines written here end so too
    long long readMs;    // when it was read, on the wall clock
    long long writtenMs; // the file's last change (its modification time), ms; 0: no file
};
// The file's path; false when there is no folder for it (no home folder).
bool alarmListPath(char *path, size_t size);
// Reads the user's list into `list`: a missing file is an empty list. A line it cannot read is
// one line on standard error naming the line, and the rest is read. A file it cannot read, or
// may not write over (another version's, more than 256 lines: the first are read), is one
// line too, and false.
bool readAlarmList(AlarmList *list);
// How many alarms the list holds, and the one numbered `number`, counted from 1 over the
// alarms alone; null for no such number.
int alarmCount(const AlarmList &list);
KeptAlarm *alarmNumber(AlarmList &list, int number);
// Adds an alarm at the end; removes one by its number. False when there is no room, or no such
// alarm.
bool addAlarm(AlarmList *list, const KeptAlarm &alarm);
bool removeAlarm(AlarmList *list, int number);
// Writes the list whole or not at all, as the timer file is; false (said on standard error) when
// it was not written.
bool writeAlarmList(const AlarmList &list);

// Reads the list, lets `change` change it, and writes it again, with every other writer of the
// list held off meanwhile, so that two commands at once each find the other's change. False
// (said on standard error) when the list could not be read or written, or `change` said no.
bool changeAlarmList(AlarmList *list, bool (*change)(AlarmList *list, void *data), void *data);

// True when the list holds an alarm switched on.
bool anyAlarmOn(AlarmList &list);
// The list's switched-on alarm that is `rang` has rung (alarmRang); false when the list has
// none such (removed or switched off meanwhile): nothing to write.
bool switchOffRungAlarm(AlarmList *list, const KeptAlarm &rang);

// --- in list_apart.cpp : the list's file work while the window's frames run -------------------
// Done by a thread that lives while there is work, so that no file operation holds up a frame;
// where no thread can be had, done at once (said once). None of these waits for a file.
// A once alarm that rang is switched off in the file; then the list is read again.
void switchOffApart(const KeptAlarm &rang);
// The list changed: it is read again. Each read, with no alarm on, removes the autostart entry.
void readListApart();
// True when a list was read since the last call: it is copied into *list.
bool takeListReadApart(AlarmList *list);
// The window's own changes, each written as the commands write it (changeAlarmList), then the
// list read again: an alarm added at the end; the first alarm that is `was` (sameAlarm: its
// time, days and label), as the window showed it, replaced by `alarm` (switched, its days or
// label changed) or removed. One the list no longer holds is left: a command or an editor
// changed it meanwhile. The first alarm switched on writes the autostart entry, as a command's.
enum ListChangeKind { ADD_ALARM_APART, REPLACE_ALARM_APART, REMOVE_ALARM_APART };
void changeListApart(ListChangeKind kind, const KeptAlarm &was, const KeptAlarm &alarm);
// True when a change handed over since the last call could not be written (said on standard
// error where it failed).
bool takeListChangeFailed();
// Waits for the work handed over to be done (with no frames left to hold up), and ends the
// thread.
void endListWork();
// Work handed over is not done, or its outcome not taken yet (takeListReadApart).
bool listWorkUnderWay();

// --- in autostart.cpp : started at login ----------------------------------------------------
// With `wanted` (the first alarm was switched on), the user's XDG autostart entry that starts
// the background clock at login is written if there is none; without (no alarm is on), the
// entry is removed if it is the one written here. An entry the user changed is left as it is.
void keepAutostartEntry(bool wanted);
// An alarm was switched on: where the session has a bus and no clock holds the clock's name on
// it, the background clock the entry starts at login is started now, apart, so that the alarm
// rings in this session too. True when it was started.
bool startBackgroundClockNow();
// Where the session has a bus and no clock holds the clock's name on it, the background clock
// is started now, apart, whatever the autostart entry says: for a count that is to ring in
// this session. NO_CLOCK_STARTED when none is to be (one holds the name); NO_SESSION_BUS when
// the session has no bus to keep two apart, so none is started; CLOCK_START_FAILED with errno
// set when it could not be started.
enum SessionClockStart { NO_CLOCK_STARTED, NO_SESSION_BUS, CLOCK_STARTED, CLOCK_START_FAILED };
SessionClockStart startSessionClock();

// --- in alarm_commands.cpp : the one-shot commands of the command line -------------------------
enum AlarmCommandKind {
    NO_ALARM_COMMAND, LIST_KEPT_ALARMS, ADD_KEPT_ALARM, REMOVE_KEPT_ALARM, SWITCH_ALARM_OFF,
    SWITCH_ALARM_ON
};
struct AlarmCommand {
    AlarmCommandKind kind;
    KeptAlarm alarm; // ADD_KEPT_ALARM: the alarm to keep
    int number;      // the others: the alarm's number in the list
};
// Does it and says what it did on standard output; returns the exit status: 0; 64 for a number
// that names no alarm (one line on standard error); 1 when the list could not be read or
// written (one line on standard error).
int runAlarmCommand(const AlarmCommand &command);

#endif
