// The kept alarms' decisions: due, late, missed, the day each rang on, the snooze, and the
// next moment to wake for. The caller reads the clocks and does what is decided.
#include "schedule/schedule.h"
#include "base/config.h"

static const long long LATE_RING = LATE_RING_MS; // later than this, a ring is missed

// The alarms of the list, numbered from 1 as alarmNumber numbers them.
static const KeptAlarm *nextAlarm(const AlarmList &list, int *line)
{
    while (++*line < list.lineCount)
        if (list.lines[*line].isAlarm)
            return &list.lines[*line].alarm;
    return nullptr;
}

static const LocalDay *rangOn(const AlarmSchedule &schedule, const KeptAlarm &alarm)
{
    for (int i = 0; i < schedule.rungCount; i++)
        if (sameAlarm(schedule.rung[i].alarm, alarm))
            return &schedule.rung[i].on;
    return nullptr;
}

static void noteRang(AlarmSchedule *schedule, const KeptAlarm &alarm, const LocalDay &on)
{
    for (int i = 0; i < schedule->rungCount; i++)
        if (sameAlarm(schedule->rung[i].alarm, alarm)) {
            schedule->rung[i].on = on;
            return;
        }
    if (schedule->rungCount < MOST_LIST_LINES)
        schedule->rung[schedule->rungCount++] = {alarm, on};
}

void startSchedule(AlarmSchedule *schedule, long long seen, long long listWritten,
                   const Now &now)
{
    schedule->handledUpTo = seen > 0 && seen < now.wall ? seen : now.wall;
    schedule->onceFrom = listWritten;
    if (seen == 0 && listWritten > now.wall - LATE_RING && listWritten < now.wall)
        schedule->handledUpTo = listWritten;
}

// The alarm's next ring after `after`, wall ms; 0 for none.
static long long ringOf(const AlarmSchedule &schedule, const KeptAlarm &alarm, long long after,
                        LocalDay *day)
{
    if (alarm.days == RINGS_ONCE && after < schedule.onceFrom)
        after = schedule.onceFrom;
    time_t ring = nextRing(alarm, after, rangOn(schedule, alarm), day);
    return ring == NO_RING ? 0 : (long long)ring * ONE_SECOND;
}

// The last ring after handledUpTo that has come by `now`, 0 for none: after days away, the
// alarm of each day is not said again, only the latest.
static long long lastRingUpTo(const AlarmSchedule &schedule, const KeptAlarm &alarm,
                              long long now, LocalDay *day)
{
    const int MOST_DAYS = 400; // a computer off for a year; each day's ring is looked at once
    long long last = 0;
    LocalDay on;
    for (long long after = schedule.handledUpTo, i = 0; i < MOST_DAYS; i++) {
        long long ring = ringOf(schedule, alarm, after, &on);
        if (ring == 0 || ring > now)
            break;
        last = ring;
        *day = on;
        after = ring;
        if (alarm.days == RINGS_ONCE)
            break;
    }
    return last;
}

// A snooze whose end has come rings with the kept alarms due then, named first.
static void takeDueSnooze(AlarmSchedule *schedule, RingName *ringing, long long now)
{
    if (schedule->snoozeAt == 0 || now < schedule->snoozeAt)
        return;
    schedule->snoozeAt = 0;
    RingName both = schedule->snoozed;
    joinRingNames(&both, *ringing);
    *ringing = both;
}

void takeDue(AlarmSchedule *schedule, const AlarmList &list, const Now &now, DueRings *due)
{
    due->ringing = {};
    due->missedCount = due->switchOffCount = 0;
    // The days are noted once every alarm was looked at: a line the list holds twice rings
    // as each of its lines.
    RungDay taken[MOST_LIST_LINES];
    int takenCount = 0;
    int line = -1;
    for (const KeptAlarm *alarm; (alarm = nextAlarm(list, &line)) != nullptr;) {
        LocalDay day = {};
        long long ring = lastRingUpTo(*schedule, *alarm, now.wall, &day);
        if (ring == 0)
            continue;
        if (now.wall - ring <= LATE_RING)
            nameRing(&due->ringing, *alarm);
        else
            due->missed[due->missedCount++] = {*alarm, ring};
        if (alarm->days == RINGS_ONCE)
            due->switchOff[due->switchOffCount++] = *alarm;
        taken[takenCount++] = {*alarm, day};
    }
    for (int i = 0; i < takenCount; i++)
        noteRang(schedule, taken[i].alarm, taken[i].on);
    schedule->handledUpTo = now.wall;
    takeDueSnooze(schedule, &due->ringing, now.wall);
}

bool takeKeptMeanwhile(AlarmSchedule *schedule, const AlarmList &list, long long readBefore,
                       const Now &now, DueRings *due)
{
    long long written = list.writtenMs;
    if (written <= readBefore || written >= schedule->handledUpTo || written > now.wall)
        return false;
    schedule->handledUpTo = written;
    takeDue(schedule, list, now, due);
    return true;
}

// The start of the next local day.
static long long nextMidnight(long long now)
{
    time_t moments[2];
    momentsOnDay(nextDay(dayOf(time_t(now / ONE_SECOND))), 0, moments);
    return (long long)moments[0] * ONE_SECOND;
}

Wake nextWake(const AlarmSchedule &schedule, const AlarmList &list, const Now &now)
{
    Wake wake = {};
    int line = -1;
    for (int number = 1;; number++) {
        const KeptAlarm *alarm = nextAlarm(list, &line);
        if (alarm == nullptr)
            break;
        LocalDay day;
        long long ring = ringOf(schedule, *alarm, schedule.handledUpTo, &day);
        if (ring != 0 && (wake.ringAt == 0 || ring < wake.ringAt)) {
            wake.ringAt = ring;
            wake.ringNumber = number;
        }
    }
    long long midnight = nextMidnight(now.wall);
    wake.at = wake.ringAt != 0 && wake.ringAt < midnight ? wake.ringAt : midnight;
    if (schedule.snoozeAt != 0 && schedule.snoozeAt < wake.at)
        wake.at = schedule.snoozeAt;
    return wake;
}

bool snoozeFromWindow(AlarmSchedule *schedule, long long endsAt, const RingName &rings,
                      const Now &now)
{
    if (endsAt == 0 || endsAt <= now.wall || rings.count == 0)
        return false;
    schedule->snoozeAt = endsAt;
    schedule->snoozed = rings;
    return true;
}

void snoozeBackInWindow(AlarmSchedule *schedule, long long countsTo)
{
    if (schedule->snoozeAt != 0 && countsTo == schedule->snoozeAt)
        schedule->snoozeAt = 0;
}
