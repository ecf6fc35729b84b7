// An alarm at a time of day (--at): the clock counts down to the next moment the local wall
// clock reads the time. The face steps once a second, as every count does, on the step clock;
// at each step the time left is taken from the wall clock again, rather than from a timer on
// it, so that the one comparison that moves the face also follows a clock that was set or a
// machine that slept, within a second and in the paced loop's own wake-ups.
#include "alarm/alarm.h"
#include "base/config.h"
#include "alarm/kept_alarms.h"
#include "base/base.h"
#include "clock/clock.h"
#include "timer/timer.h"

#include <stdio.h>

// A wall clock that went back by more than this against the step clock was set back.
static const long long SET_BACK = 1000; // ms

static bool held;             // an alarm was set: its time of day is known
static AlarmSetting alarm;    // its time and its own options
static char name[ALARM_NAME_SIZE]; // "Alarm 07:30", as the notification names it
// What the face's count is to the alarm: one state, not two flags that must agree.
enum FaceCount {
    NOT_THE_ALARMS, // an ordinary timer, or the stopwatch
    COUNTING,       // the alarm's, running, or stopped by Space or by its end
    ENDING,         // the alarm's, and the step under way ends it
};
static FaceCount face = NOT_THE_ALARMS;
static bool rang;             // the last end was the alarm's: Snooze and Again follow it
static long long moment;      // the wall-clock ms the count ends at
static LocalDay day;          // the date of the time of day the count belongs to
static LocalDay rangDay;      // the date of the one that rang last
static long long lastWall;    // the wall clock and the step clock at the last step
static Uint32 lastStep;

// The time left as the face shows it: the whole seconds, the last second as 00:00:00, and the
// next step falls due a millisecond after the wall clock passes the next whole second left:
// both clocks are read in whole milliseconds and drift apart a little, and a step a fraction
// early would find the same second left and draw it again.
static void showLeft(long long now)
{
    long long left = moment - now;
    Uint32 stepNow = stepClockNow();
    lastWall = now;
    lastStep = stepNow;
    if (left <= 0) {
        // The step below 00:00:00 ends the count as any timer ends, in this frame; Snooze and
        // Again may follow from now on.
        endCountAtNextStep(digiClock);
        face = ENDING;
        rang = true;
        rangDay = day;
        return;
    }
    long long seconds = left / ONE_SECOND;
    showCountOf(digiClock, seconds < LONGEST_COUNT ? long(seconds) : LONGEST_COUNT,
                Uint32(ONE_SECOND) - Uint32(left % ONE_SECOND) - 1);
}

// A count-down running from the time left, set as a user would; the clock's preset becomes
// that time, so that the taskbar's progress and r follow it. --remember never keeps it.
static void countTo(long long at, const LocalDay &on)
{
    if (digiClock.setMode)
        digiClock.toggleSetMode(); // as a click on SET: the timer is set from outside set mode
    long long left = (at - wallClockMs()) / ONE_SECOND;
    face = NOT_THE_ALARMS; // the count starts anew, and is the alarm's from below
    setStartTimer(left < 1 ? 1 : left < LONGEST_COUNT ? long(left) : LONGEST_COUNT, true);
    if (options.remember)
        watchTimer();
    face = COUNTING;
    moment = at;
    day = on;
    showLeft(wallClockMs());
}

static long long nextAt(long long now, LocalDay *on)
{
    return (long long)nextMoment(now, alarm.timeOfDay, on) * ONE_SECOND;
}

// The time of day on the day after `after`; the next one from now when that has passed too,
// as after a suspend of days.
static void countToNextDay(const LocalDay &after)
{
    LocalDay next = nextDay(after);
    time_t moments[2];
    momentsOnDay(next, alarm.timeOfDay, moments);
    long long at = (long long)moments[0] * ONE_SECOND;
    long long now = wallClockMs();
    if (at <= now)
        at = nextAt(now, &next);
    countTo(at, next);
}

void setAlarm(const AlarmSetting &setting)
{
    held = true;
    rang = false;
    alarm = setting;
    char label[16];
    timeOfDayLabel(alarm.timeOfDay, label, sizeof label);
    snprintf(name, sizeof name, "Alarm %s", label);
    LocalDay on;
    long long at = nextAt(wallClockMs(), &on);
    countTo(at, on);
}

// The count's moment is now: it ends in this frame, named as the kept alarms that are due.
void ringAlarmNow(long timeOfDaySeconds, const char *named)
{
    held = true;
    rang = false;
    alarm = {timeOfDaySeconds, false, options.snoozeMinutes};
    copyWholeCharacters(name, sizeof name, named);
    long long now = wallClockMs();
    countTo(now, dayOf(time_t(now / ONE_SECOND)));
}

void leaveAlarm()
{
    face = NOT_THE_ALARMS;
    rang = false;
}

// The end the last frame sounded was the alarm's: a daily one begins the next day's count;
// without, the clock stays the alarm's, stopped, until Space aims it afresh or r, Enter or set
// mode leave it.
static void afterEnd()
{
    face = COUNTING;
    if (alarm.daily)
        countToNextDay(rangDay);
}

// The wall clock went back against the step clock, by hand or by NTP: a time of day that now
// comes sooner than the one aimed at is the next one. A clock set forward needs nothing: the
// time left shrinks, and a moment it jumped over rings at once.
static void reaimIfSetBack(long long now)
{
    Uint32 stepped = stepClockNow() - lastStep;
    if (now - lastWall >= (long long)stepped - SET_BACK)
        return;
    LocalDay on;
    long long at = nextAt(now, &on);
    if (at < moment) {
        moment = at;
        day = on;
    }
}

void aimAlarm()
{
    if (face == ENDING && digiClock.stopped)
        afterEnd();
    if (face == NOT_THE_ALARMS)
        return;
    // Set mode and Enter leave the alarm: the clock is the ordinary timer they make it.
    if (digiClock.setMode || digiClock.countingUp) {
        leaveAlarm();
        return;
    }
    if (digiClock.stopped || msUntilNextStep(digiClock, stepClockNow()) != 0)
        return;
    long long now = wallClockMs();
    reaimIfSetBack(now);
    showLeft(now);
}

void pressStartStop()
{
    toggleRun();
    if (!digiClock.stopped)
        alarmStarted();
}

void resetCount()
{
    leaveAlarm();
    digiClock.reset();
}

void alarmStarted()
{
    // Space in the very frame of the end: the alarm has ended, as it has by the next frame.
    if (face == ENDING)
        afterEnd();
    if (face == NOT_THE_ALARMS || digiClock.stopped)
        return;
    long long now = wallClockMs();
    moment = nextAt(now, &day);
    showLeft(now);
}

const char *endingAlarmName()
{
    return face == ENDING ? name : nullptr;
}

const AlarmSetting &heldAlarm()
{
    return alarm;
}

void snoozeAlarm()
{
    long long snooze = (held ? alarm.snoozeMinutes : options.snoozeMinutes) * 60 * ONE_SECOND;
    if (!held) {
        leaveAlarm();
        setStartTimer(long(snooze / ONE_SECOND), true);
        return;
    }
    LocalDay on = rang ? rangDay : day;
    countTo(wallClockMs() + snooze, on);
}

bool alarmAgain()
{
    if (!rang)
        return false;
    countToNextDay(rangDay);
    return true;
}

long long alarmMoment()
{
    return face != NOT_THE_ALARMS && !digiClock.stopped ? moment : 0;
}
