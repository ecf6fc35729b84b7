// The one-shot commands that keep alarms: --add-alarm, --alarms, --remove-alarm, --alarm-off
// and --alarm-on. Each reads the list, changes it with every other writer held off, writes it
// whole, says on standard output what it did, and ends.
#include "alarm/kept_alarms.h"
#include "base/config.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

static const int DONE = 0;
static const int FAILED = 1;      // the list could not be read or written, or said
static const int WRONG_VALUE = 64; // a number that names no alarm

static AlarmList list; // the list as read, and as changed

// "07:30 weekdays Stand-up"
static void describeAlarm(const KeptAlarm &alarm, char *text, size_t size)
{
    char time[16], days[64];
    timeOfDayLabel(alarm.timeOfDay, time, sizeof time);
    daysText(alarm.days, days, sizeof days);
    snprintf(text, size, "%s %s%s%s", time, days, alarm.label[0] ? " " : "", alarm.label);
}

// ", rings Mon 07:30, in 2 days 13 h", or "" for an alarm that is off.
static void describeRing(const KeptAlarm &alarm, long long now, char *text, size_t size)
{
    LocalDay day;
    time_t ring = nextRing(alarm, now, nullptr, &day);
    text[0] = '\0';
    if (ring == NO_RING)
        return;
    char when[64];
    describeNextRing(ring, now, when, sizeof when);
    snprintf(text, size, ", rings %s", when);
}

// A script reading the answer would want to know it was not all written.
static int printed(int status)
{
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "%s: write error: %s\n", PROGRAM, strerror(errno));
        return FAILED;
    }
    return status;
}

//  1  07:30     weekdays   on   Mon 07:30, in 2 days 13 h     Stand-up
static void listAlarm(int number, const KeptAlarm &alarm, long long now)
{
    char time[16], days[64], when[64] = "-";
    timeOfDayLabel(alarm.timeOfDay, time, sizeof time);
    daysText(alarm.days, days, sizeof days);
    LocalDay day;
    time_t ring = nextRing(alarm, now, nullptr, &day);
    if (ring != NO_RING)
        describeNextRing(ring, now, when, sizeof when);
    if (alarm.label[0] == '\0')
        printf("%2d  %-8s  %-9s  %-3s  %s\n", number, time, days, alarm.on ? "on" : "off", when);
    else
        printf("%2d  %-8s  %-9s  %-3s  %-28s  %s\n", number, time, days,
               alarm.on ? "on" : "off", when, alarm.label);
}

static int listAlarms()
{
    bool whole = readAlarmList(&list);
    long long now = wallClockMs();
    int count = alarmCount(list);
    if (count == 0 && whole)
        printf("No alarms kept.\n");
    for (int number = 1; number <= count; number++)
        listAlarm(number, *alarmNumber(list, number), now);
    return printed(whole ? DONE : FAILED);
}

struct Change {
    const AlarmCommand *command;
    KeptAlarm alarm; // the alarm added, removed or switched, as it is then
    bool noSuchAlarm;
    bool wasOn;      // an alarm was switched on before the change
};

static bool applyChange(AlarmList *changed, void *data)
{
    Change &change = *static_cast<Change *>(data);
    const AlarmCommand &command = *change.command;
    change.wasOn = anyAlarmOn(*changed);
    if (command.kind == ADD_KEPT_ALARM) {
        change.alarm = command.alarm;
        if (addAlarm(changed, command.alarm))
            return true;
        fprintf(stderr, "%s: the list of alarms is full (%d lines)\n", PROGRAM, MOST_LIST_LINES);
        return false;
    }
    KeptAlarm *alarm = alarmNumber(*changed, command.number);
    if (alarm == nullptr) {
        change.noSuchAlarm = true;
        fprintf(stderr, "%s: there is no alarm %d (%d kept); see '%s --alarms'.\n", PROGRAM,
                command.number, alarmCount(*changed), PROGRAM);
        return false;
    }
    if (command.kind != REMOVE_KEPT_ALARM)
        alarm->on = command.kind == SWITCH_ALARM_ON;
    change.alarm = *alarm;
    return command.kind != REMOVE_KEPT_ALARM || removeAlarm(changed, command.number);
}

static void sayChange(const AlarmCommand &command, const KeptAlarm &alarm)
{
    char described[LABEL_BYTES + 96], ring[96];
    describeAlarm(alarm, described, sizeof described);
    describeRing(alarm, wallClockMs(), ring, sizeof ring);
    switch (command.kind) {
    case ADD_KEPT_ALARM:
        printf("Alarm %d kept: %s%s.\n", alarmCount(list), described, ring);
        break;
    case REMOVE_KEPT_ALARM:
        printf("Alarm %d removed: %s.\n", command.number, described);
        break;
    case SWITCH_ALARM_OFF:
        printf("Alarm %d switched off: %s.\n", command.number, described);
        break;
    default:
        printf("Alarm %d switched on: %s%s.\n", command.number, described, ring);
        break;
    }
}

int runAlarmCommand(const AlarmCommand &command)
{
    if (command.kind == LIST_KEPT_ALARMS)
        return listAlarms();
    Change change = {&command, {}, false, false};
    if (!changeAlarmList(&list, applyChange, &change))
        return change.noSuchAlarm ? WRONG_VALUE : FAILED;
    // Written when the first alarm is switched on, not at every change: a user who removed the
    // entry to keep the clock from starting at login finds it removed still.
    bool on = anyAlarmOn(list);
    if (on != change.wasOn)
        keepAutostartEntry(on);
    sayChange(command, change.alarm);
    // Whenever an alarm is switched on, not only the first: the clock the user quit, or one
    // that ended, would leave it silent until the next login.
    bool switchedOn = command.kind == ADD_KEPT_ALARM || command.kind == SWITCH_ALARM_ON;
    if (switchedOn && startBackgroundClockNow())
        printf("The background clock is started: the kept alarms ring with no window open.\n");
    return printed(DONE);
}
