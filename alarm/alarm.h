// The alarm at a time of day (--at, --daily, --snooze): the local wall clock's times of day,
// and the count-down the clock runs to the next moment it reads one. The command line, the
// first frame, the loop and the desktop's commands set and answer it through here.
#ifndef BRINDLE_ALARM_H
#define BRINDLE_ALARM_H

#include <stddef.h>
#include <time.h>

// --- in alarm_time.cpp : a time of day on the local wall clock (--at) ------------------------
// The seconds after midnight of "H:MM", "HH:MM" or "HH:MM:SS" (24-hour, 00:00 to 23:59:59);
// NO_TIME_OF_DAY for anything else.
const long NO_TIME_OF_DAY = -1;
long timeOfDaySeconds(const char *text);
// "07:30", or "07:30:15" when the seconds are not 0.
void timeOfDayLabel(long timeOfDay, char *label, size_t size);
// An alarm as the user sets it: its time and its own options, which go with it wherever it is
// handed.
struct AlarmSetting {
    long timeOfDay;    // seconds after midnight
    bool daily;        // after each end, the next day's time
    int snoozeMinutes; // Snooze counts down this many, 1 to LONGEST_SNOOZE_MINUTES
};
// CLOCK_REALTIME in milliseconds since 1970: the wall clock, which jumps when it is set.
long long wallClockMs();
// A date of the local calendar.
struct LocalDay {
    int year, month, day; // 2026, 1 to 12, 1 to 31
};
LocalDay dayOf(time_t t);
LocalDay nextDay(const LocalDay &day);
// The moments on `day` at which the local wall clock reads `timeOfDay`, earliest first: one as
// a rule, two on a night that turns the clock back through it, and on a night that jumps over
// it the one moment of the jump. Returns how many.
int momentsOnDay(const LocalDay &day, long timeOfDay, time_t moments[2]);
// The next moment after `nowMs` (wall clock) at which the local wall clock reads `timeOfDay`, or
// jumps over it: today if it is still ahead, else tomorrow; *day is the date it belongs to.
time_t nextMoment(long long nowMs, long timeOfDay, LocalDay *day);

// --- in alarm_at.cpp : an alarm at a time of day (--at, --daily, --snooze) -------------------
// --at, and the desktop's alarm-at: the clock counts down, running, to the next moment the local
// wall clock reads the alarm's time of day: today if it is still ahead, else tomorrow. Its
// --daily and --snooze are the alarm's own from then on.
void setAlarm(const AlarmSetting &alarm);
// The alarm set last, as it was set.
const AlarmSetting &heldAlarm();
// A kept alarm that is due (app/background.cpp): the count ends in this frame and rings as the
// alarm's end, its notification named `name` ("Alarm 07:30 Stand-up"); Snooze follows it. The
// name holds three alarms with the longest labels in full (see RingName); a longer one is
// cut between two characters.
const int ALARM_NAME_SIZE = 1024;
void ringAlarmNow(long timeOfDaySeconds, const char *name);
// Once a frame, before the clock's step: while the count is the alarm's, each step takes the
// time left from the wall clock, so that a clock set or a suspend re-aims it within a second;
// after the end of a daily alarm, the count to the next day's time begins.
void aimAlarm();
// Space started the clock: a count that is the alarm's is aimed at its time afresh.
void alarmStarted();
// Space, from the keys or the desktop's start-stop: the clock starts or stops with its hand,
// and a count that is the alarm's is aimed at its time afresh as it starts.
void pressStartStop();
// r, Enter, set mode, a timer from the command line or the desktop: the clock is an ordinary
// timer from here.
void leaveAlarm();
// r, and the window's reset control: the clock is the ordinary timer, its count from the start
// (the preset counting down, 00:00:00 counting up).
void resetCount();
// "Alarm 07:30" while the end being sounded is the alarm's; null otherwise.
const char *endingAlarmName();
// Snooze: the alarm's snooze minutes, ending as the alarm ends; without an alarm, a timer of the
// default minutes.
void snoozeAlarm();
// Again after the alarm's end: the same time of day tomorrow. False when the last end was not
// the alarm's.
bool alarmAgain();
// The wall-clock ms at which the running alarm ends, for the waking timer; 0 when none runs.
long long alarmMoment();

#endif
