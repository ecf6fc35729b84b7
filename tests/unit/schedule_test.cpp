// The kept alarms' schedule: what is due at a moment (on time, late, missed, several at once,
// a once alarm switched off, a snooze), across a clock set back and forward, a suspend, the
// autumn night and a restart, a list kept while the clock was busy, and the moment it wakes
// for next. The clocks are the rows' own readings, passed in; local time is Berlin's.
#include "support/wall_clock.h"

#include "schedule/schedule.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>

namespace {

const long long SECOND = 1000;

long long wallMs(const char *utcText)
{
    return utcText ? (long long)utc(utcText) * SECOND : 0;
}

std::string utcText(long long ms)
{
    if (ms == 0)
        return "none";
    time_t t = time_t(ms / SECOND);
    struct tm parts;
    gmtime_r(&t, &parts);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// "07:00 daily Gym": its time, its days and its label; "-07:00 ..." is switched off.
KeptAlarm alarmOf(const char *text)
{
    KeptAlarm alarm = {};
    alarm.on = text[0] != '-';
    char time[16] = "", days[32] = "";
    int used = 0;
    sscanf(text + !alarm.on, "%15s %31s %n", time, days, &used);
    alarm.timeOfDay = timeOfDaySeconds(time);
    EXPECT_NE(alarm.timeOfDay, NO_TIME_OF_DAY) << text;
    EXPECT_TRUE(readDays(days, &alarm.days)) << text;
    snprintf(alarm.label, sizeof alarm.label, "%s", text + !alarm.on + used);
    return alarm;
}

const int MOST_ROW_ALARMS = 4;

// The list as a row gives it: alarms, and a line starting with '#' that is none.
void fillList(AlarmList *list, const char *const (&alarms)[MOST_ROW_ALARMS])
{
    list->lineCount = 0;
    for (const char *text : alarms) {
        if (text == nullptr)
            continue;
        ListLine &line = list->lines[list->lineCount++];
        line = {};
        line.isAlarm = text[0] != '#';
        if (line.isAlarm)
            line.alarm = alarmOf(text);
    }
}

// "07:00 Gym" for an alarm: its time and its label.
std::string alarmText(const KeptAlarm &alarm)
{
    char time[16];
    timeOfDayLabel(alarm.timeOfDay, time, sizeof time);
    return std::string(time) + (alarm.label[0] ? " " : "") + alarm.label;
}

std::string missedText(const DueRings &due)
{
    std::string text;
    for (int i = 0; i < due.missedCount; i++)
        text += (i ? "; " : "") + alarmText(due.missed[i].alarm) + " due " +
                utcText(due.missed[i].dueAt);
    return text;
}

std::string switchedOffText(const DueRings &due)
{
    std::string text;
    for (int i = 0; i < due.switchOffCount; i++)
        text += (i ? "; " : "") + alarmText(due.switchOff[i]);
    return text;
}

// The large structs live on the heap; the rows drive them.
class ScheduleTest : public ::testing::Test {
protected:
    void SetUp() override { useZone("Europe/Berlin"); }
    void TearDown() override { useZone("UTC"); }
    std::unique_ptr<AlarmList> list{new AlarmList()};
    std::unique_ptr<AlarmSchedule> schedule{new AlarmSchedule()};
    std::unique_ptr<DueRings> due{new DueRings()};
};

// --- what is due, step by step -----------------------------------------------------------------

// One take of the due rings, at a moment of the wall clock and the boot clock.
struct Step {
    const char *wall;       // UTC
    long long bootSeconds;  // since the machine started: a clock set moves it little, a
                            // suspend as far as the wall clock
    const char *rings;      // the name it rings under; "": nothing
    const char *missed;     // "07:00 Gym due 2027-01-04 06:00:00; ..."
    const char *switchedOff; // the once alarms to switch off: "07:00 Dentist; ..."
};

const int MOST_STEPS = 4;

struct Scenario {
    const char *name;
    const char *alarms[MOST_ROW_ALARMS];
    const char *seen;        // where the last clock left off (UTC); null: a first run
    const char *listWritten; // the list's last change (UTC); null: none
    const char *startedAt;   // UTC
    const char *snoozeEnds;  // a snooze from a closed window: its end (UTC); null: none
    const char *snoozes;     // the alarm it snoozes
    Step steps[MOST_STEPS];
    const char *nextRing;    // after the steps (UTC); null: none
};

void PrintTo(const Scenario &s, std::ostream *os) { *os << s.name; }

// 2027-01-04 is a Monday; Berlin is UTC+1 in winter, so 07:00 there is 06:00 UTC.
// 2026-10-25 is the autumn Sunday: Berlin's 03:00 becomes 02:00, and 02:30 comes at 00:30 and
// again at 01:30 UTC.
const Scenario scenarios[] = {
    {"DueOnTimeRings", {"07:00 daily Gym"}, nullptr, nullptr, "2027-01-04 05:00:00",
     nullptr, nullptr,
     {{"2027-01-04 05:59:59", 100, "", "", ""},
      {"2027-01-04 06:00:00", 101, "Alarm 07:00 Gym", "", ""}},
     "2027-01-05 06:00:00"},
    {"LateByThirtyMinutesRings", {"07:00 daily Gym"}, "2027-01-04 05:00:00", nullptr,
     "2027-01-04 06:30:00", nullptr, nullptr,
     {{"2027-01-04 06:30:00", 100, "Alarm 07:00 Gym", "", ""}},
     "2027-01-05 06:00:00"},
    {"LaterIsMissed", {"07:00 daily Gym"}, "2027-01-04 05:00:00", nullptr,
     "2027-01-04 06:30:01", nullptr, nullptr,
     {{"2027-01-04 06:30:01", 100, "", "07:00 Gym due 2027-01-04 06:00:00", ""}},
     "2027-01-05 06:00:00"},
    {"SeveralAtOneMomentRingOnceNamedTogether",
     {"07:00 daily Gym", "07:00 weekdays Train", "07:00 sat Saturday", "08:00 daily Later"},
     nullptr, nullptr, "2027-01-04 05:00:00", nullptr, nullptr,
     {{"2027-01-04 06:00:00", 100, "Alarm 07:00 Gym, 07:00 Train", "", ""},
      {"2027-01-04 06:00:01", 101, "", "", ""}},
     "2027-01-04 07:00:00"},
    {"OneRingsLateAnotherIsMissedInOneTake", {"06:00 daily Early", "07:00 daily Gym"},
     "2027-01-04 04:00:00", nullptr, "2027-01-04 06:10:00", nullptr, nullptr,
     {{"2027-01-04 06:10:00", 100, "Alarm 07:00 Gym", "06:00 Early due 2027-01-04 05:00:00",
       ""}},
     "2027-01-05 05:00:00"},
    {"AOnceAlarmThatRangIsSwitchedOff", {"07:00 once Dentist", "07:00 daily Gym"}, nullptr,
     "2027-01-03 12:00:00", "2027-01-04 05:00:00", nullptr, nullptr,
     {{"2027-01-04 06:00:00", 100, "Alarm 07:00 Dentist, 07:00 Gym", "", "07:00 Dentist"}},
     "2027-01-05 06:00:00"},
    {"AOnceAlarmMissedIsSwitchedOffToo", {"07:00 once Dentist"}, "2027-01-04 05:00:00",
     "2027-01-03 12:00:00", "2027-01-04 09:00:00", nullptr, nullptr,
     {{"2027-01-04 09:00:00", 100, "", "07:00 Dentist due 2027-01-04 06:00:00",
       "07:00 Dentist"}},
     "2027-01-05 06:00:00"},
    // Kept at 07:10 for 07:00: its time has passed, so it is tomorrow's, not late today.
    {"AOnceAlarmKeptAfterItsTimeIsTomorrows", {"07:00 once Dentist"}, "2027-01-04 05:00:00",
     "2027-01-04 06:10:00", "2027-01-04 06:12:00", nullptr, nullptr,
     {{"2027-01-04 06:12:00", 100, "", "", ""}},
     "2027-01-05 06:00:00"},
    // A command kept the alarm a moment before its time and started this clock late.
    {"AFirstRunRingsWhatAChangeMomentsAgoKept", {"07:00 once Dentist"}, nullptr,
     "2027-01-04 05:59:50", "2027-01-04 06:00:20", nullptr, nullptr,
     {{"2027-01-04 06:00:20", 100, "Alarm 07:00 Dentist", "", "07:00 Dentist"}},
     "2027-01-05 06:00:00"},
    {"AFirstRunMissesNothingBeforeIt", {"07:00 daily Gym"}, nullptr, "2027-01-04 05:00:00",
     "2027-01-04 06:00:20", nullptr, nullptr,
     {{"2027-01-04 06:00:20", 100, "", "", ""}},
     "2027-01-05 06:00:00"},
    // Set back over its ring, an alarm rings once that day; the next day again.
    {"ClockSetBackOverARingRingsItOnce", {"07:00 daily Gym"}, nullptr, nullptr,
     "2027-01-04 05:00:00", nullptr, nullptr,
     {{"2027-01-04 06:00:00", 100, "Alarm 07:00 Gym", "", ""},
      {"2027-01-04 05:50:00", 101, "", "", ""},
      {"2027-01-04 06:00:00", 701, "", "", ""},
      {"2027-01-05 06:00:00", 86501, "Alarm 07:00 Gym", "", ""}},
     "2027-01-06 06:00:00"},
    {"ClockSetForwardByMinutesOverARingRingsLate", {"07:00 daily Gym"}, nullptr, nullptr,
     "2027-01-04 05:50:00", nullptr, nullptr,
     {{"2027-01-04 06:20:00", 101, "Alarm 07:00 Gym", "", ""}},
     "2027-01-05 06:00:00"},
    {"ClockSetForwardByHoursOverARingMissesIt", {"07:00 daily Gym"}, nullptr, nullptr,
     "2027-01-04 05:50:00", nullptr, nullptr,
     {{"2027-01-04 08:00:00", 101, "", "07:00 Gym due 2027-01-04 06:00:00", ""}},
     "2027-01-05 06:00:00"},
    // Off over a weekend: Friday's, Saturday's and Sunday's rings are not said, Monday's is.
    {"DaysAwaySayOnlyTheLatestMissed", {"07:00 daily Gym"}, "2027-01-01 05:00:00", nullptr,
     "2027-01-04 09:00:00", nullptr, nullptr,
     {{"2027-01-04 09:00:00", 100, "", "07:00 Gym due 2027-01-04 06:00:00", ""}},
     "2027-01-05 06:00:00"},
    // Asleep across the ring: both clocks jump, and the wall clock says how late it is.
    {"ASuspendOfMinutesAcrossARingRingsLate", {"07:00 daily Gym"}, nullptr, nullptr,
     "2027-01-04 05:50:00", nullptr, nullptr,
     {{"2027-01-04 05:50:00", 100, "", "", ""},
      {"2027-01-04 06:15:00", 100 + 25 * 60, "Alarm 07:00 Gym", "", ""}},
     "2027-01-05 06:00:00"},
    {"ASuspendOfHoursAcrossARingMissesIt", {"07:00 daily Gym"}, nullptr, nullptr,
     "2027-01-04 05:50:00", nullptr, nullptr,
     {{"2027-01-04 05:50:00", 100, "", "", ""},
      {"2027-01-04 09:00:00", 100 + 190 * 60, "", "07:00 Gym due 2027-01-04 06:00:00", ""}},
     "2027-01-05 06:00:00"},
    {"AutumnRepeatedTimeRingsAtItsFirstPassOnly", {"02:30 daily Night"}, nullptr, nullptr,
     "2026-10-25 00:00:00", nullptr, nullptr,
     {{"2026-10-25 00:30:00", 100, "Alarm 02:30 Night", "", ""},
      {"2026-10-25 01:30:00", 3700, "", "", ""}},
     "2026-10-26 01:30:00"},
    // Started again during the repeated hour, with nothing noted of what rang: where the last
    // clock left off says the first pass is behind it.
    {"AutumnRestartedBetweenThePassesRingsNotAgain", {"02:30 daily Night"},
     "2026-10-25 00:31:00", nullptr, "2026-10-25 01:10:00", nullptr, nullptr,
     {{"2026-10-25 01:10:00", 100, "", "", ""}, {"2026-10-25 01:30:00", 1300, "", "", ""}},
     "2026-10-26 01:30:00"},
    {"AutumnFirstPassMissedWhileOffIsNotRungAtTheSecond", {"02:30 daily Night"},
     "2026-10-25 00:00:00", nullptr, "2026-10-25 01:10:00", nullptr, nullptr,
     {{"2026-10-25 01:10:00", 100, "", "02:30 Night due 2026-10-25 00:30:00", ""},
      {"2026-10-25 01:30:00", 1300, "", "", ""}},
     "2026-10-26 01:30:00"},
    {"ASnoozeDueWithKeptAlarmsIsNamedFirst", {"07:10 daily Train", "07:10 daily Bus"}, nullptr,
     nullptr, "2027-01-04 06:00:00", "2027-01-04 06:10:00", "07:00 daily Gym",
     {{"2027-01-04 06:09:59", 100, "", "", ""},
      {"2027-01-04 06:10:00", 101, "Alarm 07:00 Gym, 07:10 Train, 07:10 Bus", "", ""},
      {"2027-01-04 06:20:00", 701, "", "", ""}},
     "2027-01-05 06:10:00"},
    {"ASnoozeRingsAloneWhenNoAlarmIsDue", {"-07:10 daily Train"}, nullptr, nullptr,
     "2027-01-04 06:00:00", "2027-01-04 06:10:00", "07:00 daily Gym",
     {{"2027-01-04 06:12:00", 100, "Alarm 07:00 Gym", "", ""}}, nullptr},
};

class ScheduleTake : public ScheduleTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(ScheduleTake, RingsWhatIsDueSaysWhatWasMissedAndWakesForTheNext)
{
    const Scenario &row = GetParam();
    fillList(list.get(), row.alarms);
    list->writtenMs = wallMs(row.listWritten);
    startSchedule(schedule.get(), wallMs(row.seen), list->writtenMs,
                  {wallMs(row.startedAt), 99 * SECOND});
    if (row.snoozeEnds) {
        RingName snoozed = {};
        nameRing(&snoozed, alarmOf(row.snoozes));
        ASSERT_TRUE(snoozeFromWindow(schedule.get(), wallMs(row.snoozeEnds), snoozed,
                                     {wallMs(row.startedAt), 99 * SECOND}));
    }
    Now now = {};
    for (const Step &step : row.steps) {
        if (step.wall == nullptr)
            break;
        SCOPED_TRACE(step.wall);
        now = {wallMs(step.wall), step.bootSeconds * SECOND};
        takeDue(schedule.get(), *list, now, due.get());
        EXPECT_STREQ(due->ringing.count ? due->ringing.name : "", step.rings);
        EXPECT_EQ(missedText(*due), step.missed);
        EXPECT_EQ(switchedOffText(*due), step.switchedOff);
        EXPECT_EQ(schedule->handledUpTo, now.wall);
    }
    Wake wake = nextWake(*schedule, *list, now);
    EXPECT_EQ(utcText(wake.ringAt), row.nextRing ? row.nextRing : "none");
}

INSTANTIATE_TEST_SUITE_P(Schedule, ScheduleTake, ::testing::ValuesIn(scenarios),
                         [](const auto &info) { return std::string(info.param.name); });

// --- a list kept while the clock was busy ----------------------------------------------------

struct KeptMeanwhile {
    const char *name;
    const char *alarms[MOST_ROW_ALARMS];
    const char *rangAt;     // a take before the list is read (UTC); null: none
    const char *handledUpTo; // as the last take left it (UTC)
    const char *readBefore; // the list before this one was read then (UTC)
    const char *written;    // this list's change (UTC)
    const char *now;        // it is read (UTC)
    bool taken;
    const char *rings;
    const char *missed;
    const char *handledAfter; // UTC
};

const KeptMeanwhile keptMeanwhile[] = {
    {"KeptBeforeItsMomentReadAfterItRingsLate", {"07:00 once Dentist"}, nullptr,
     "2027-01-04 06:00:20", "2027-01-04 05:59:00", "2027-01-04 05:59:50",
     "2027-01-04 06:00:30", true, "Alarm 07:00 Dentist", "", "2027-01-04 06:00:30"},
    {"KeptLongBeforeReadLongAfterIsMissed", {"06:00 daily Early"}, nullptr,
     "2027-01-04 06:40:00", "2027-01-04 04:00:00", "2027-01-04 04:50:00",
     "2027-01-04 06:40:00", true, "", "06:00 Early due 2027-01-04 05:00:00",
     "2027-01-04 06:40:00"},
    {"WhatRangAlreadyIsNotRungTwice", {"07:00 daily Gym"}, "2027-01-04 06:00:00",
     "2027-01-04 06:00:00", "2027-01-04 05:59:00", "2027-01-04 05:59:50",
     "2027-01-04 06:00:30", true, "", "", "2027-01-04 06:00:30"},
    {"WrittenBeforeTheLastReadHoldsNothingNew", {"07:00 daily Gym"}, nullptr,
     "2027-01-04 06:00:20", "2027-01-04 05:59:55", "2027-01-04 05:59:50",
     "2027-01-04 06:00:30", false, "", "", "2027-01-04 06:00:20"},
    {"WrittenAfterTheLastTakeIsTheNextTakes", {"07:00 daily Gym"}, nullptr,
     "2027-01-04 06:00:20", "2027-01-04 05:59:00", "2027-01-04 06:00:25",
     "2027-01-04 06:00:30", false, "", "", "2027-01-04 06:00:20"},
    // The clock was set back below the list's change.
    {"WrittenAheadOfNowHoldsNothingNew", {"07:00 daily Gym"}, nullptr, "2027-01-04 06:20:00",
     "2027-01-04 05:00:00", "2027-01-04 06:10:00", "2027-01-04 06:05:00", false, "", "",
     "2027-01-04 06:20:00"},
};

TEST_F(ScheduleTest, AListKeptMeanwhileRingsWhatItKeptBeforeItsMoment)
{
    for (const KeptMeanwhile &row : keptMeanwhile) {
        SCOPED_TRACE(row.name);
        *schedule = {};
        fillList(list.get(), row.alarms);
        list->writtenMs = 0;
        if (row.rangAt) {
            schedule->handledUpTo = wallMs(row.rangAt) - 60 * SECOND;
            takeDue(schedule.get(), *list, {wallMs(row.rangAt), 100 * SECOND}, due.get());
            ASSERT_EQ(due->ringing.count, 1);
        }
        schedule->handledUpTo = wallMs(row.handledUpTo);
        list->writtenMs = wallMs(row.written);
        *due = {};
        EXPECT_EQ(takeKeptMeanwhile(schedule.get(), *list, wallMs(row.readBefore),
                                    {wallMs(row.now), 200 * SECOND}, due.get()),
                  row.taken);
        EXPECT_STREQ(due->ringing.count ? due->ringing.name : "", row.rings);
        EXPECT_EQ(missedText(*due), row.missed);
        EXPECT_EQ(utcText(schedule->handledUpTo), row.handledAfter);
    }
}

// --- the moment it wakes for -----------------------------------------------------------------

struct WakeRow {
    const char *name;
    const char *alarms[MOST_ROW_ALARMS];
    const char *now;        // UTC; every ring up to it handled
    const char *snoozeEnds; // UTC; null: none
    const char *at;         // UTC
    const char *ringAt;     // UTC; null: none
    int ringNumber;
};

const WakeRow wakes[] = {
    // The comment is no alarm: the alarm after it is the list's second.
    {"TheNextRingBeforeMidnight", {"07:00 daily Gym", "# a comment", "06:30 weekdays Early"},
     "2027-01-04 04:00:00", nullptr, "2027-01-04 05:30:00", "2027-01-04 05:30:00", 2},
    {"MidnightBeforeTheNextRing", {"07:00 daily Gym"}, "2027-01-04 12:00:00", nullptr,
     "2027-01-04 23:00:00", "2027-01-05 06:00:00", 1},
    {"NoAlarmOnWakesAtMidnight", {"-07:00 daily Gym"}, "2027-01-04 12:00:00", nullptr,
     "2027-01-04 23:00:00", nullptr, 0},
    // The spring day is 23 hours long: its midnight is not a day after the one before.
    {"MidnightAfterTheSpringNight", {}, "2026-03-29 12:00:00", nullptr,
     "2026-03-29 22:00:00", nullptr, 0},
    {"ASnoozeBeforeTheRing", {"07:00 daily Gym"}, "2027-01-04 05:00:00",
     "2027-01-04 05:10:00", "2027-01-04 05:10:00", "2027-01-04 06:00:00", 1},
    {"ASnoozeAfterTheRing", {"07:00 daily Gym"}, "2027-01-04 05:00:00", "2027-01-04 06:10:00",
     "2027-01-04 06:00:00", "2027-01-04 06:00:00", 1},
    {"AlarmsAtOneMomentTheFirstInTheList",
     {"07:00 sat Saturday", "07:00 daily Gym", "07:00 weekdays Train"}, "2027-01-04 05:00:00",
     nullptr, "2027-01-04 06:00:00", "2027-01-04 06:00:00", 2},
};

TEST_F(ScheduleTest, WakesForTheNextRingTheSnoozeOrMidnightWhicheverIsFirst)
{
    for (const WakeRow &row : wakes) {
        SCOPED_TRACE(row.name);
        *schedule = {};
        fillList(list.get(), row.alarms);
        Now now = {wallMs(row.now), 100 * SECOND};
        startSchedule(schedule.get(), now.wall, 0, now);
        if (row.snoozeEnds) {
            RingName snoozed = {};
            nameRing(&snoozed, alarmOf("06:50 daily Snoozed"));
            ASSERT_TRUE(snoozeFromWindow(schedule.get(), wallMs(row.snoozeEnds), snoozed, now));
        }
        Wake wake = nextWake(*schedule, *list, now);
        EXPECT_EQ(utcText(wake.at), row.at);
        EXPECT_EQ(utcText(wake.ringAt), row.ringAt ? row.ringAt : "none");
        EXPECT_EQ(wake.ringNumber, row.ringNumber);
    }
}

// --- where it starts -------------------------------------------------------------------------

struct StartRow {
    const char *name;
    const char *seen;    // UTC; null: a first run
    const char *written; // UTC; null: no list
    const char *handledUpTo;
};

// Each starts at 2027-01-04 06:00:00 UTC.
const StartRow starts[] = {
    {"AFirstRunFromNow", nullptr, nullptr, "2027-01-04 06:00:00"},
    {"AFirstRunFromAChangeWithinHalfAnHour", nullptr, "2027-01-04 05:30:01",
     "2027-01-04 05:30:01"},
    {"AFirstRunNotFromAChangeHalfAnHourAgo", nullptr, "2027-01-04 05:30:00",
     "2027-01-04 06:00:00"},
    {"AFirstRunNotFromAChangeAheadOfNow", nullptr, "2027-01-04 06:05:00",
     "2027-01-04 06:00:00"},
    {"WhereTheLastClockLeftOff", "2027-01-03 22:00:00", "2027-01-04 05:50:00",
     "2027-01-03 22:00:00"},
    {"FromNowWhereTheLastLeftOffAhead", "2027-01-04 07:00:00", nullptr, "2027-01-04 06:00:00"},
};

TEST_F(ScheduleTest, StartsWhereTheLastClockLeftOffOrFromARecentChange)
{
    for (const StartRow &row : starts) {
        SCOPED_TRACE(row.name);
        startSchedule(schedule.get(), wallMs(row.seen), wallMs(row.written),
                      {wallMs("2027-01-04 06:00:00"), 100 * SECOND});
        EXPECT_EQ(utcText(schedule->handledUpTo), row.handledUpTo);
        EXPECT_EQ(schedule->onceFrom, wallMs(row.written));
    }
}

// --- the snooze a closed window leaves -------------------------------------------------------

TEST_F(ScheduleTest, ASnoozeIsKeptOnlyForACountAheadThatSnoozesRings)
{
    Now now = {wallMs("2027-01-04 06:00:00"), 100 * SECOND};
    RingName gym = {}, none = {};
    nameRing(&gym, alarmOf("07:00 daily Gym"));
    struct {
        const char *name;
        long long endsAt;
        const RingName &rings;
        bool kept;
    } rows[] = {
        {"NoCount", 0, gym, false},
        {"ACountWhoseEndHasCome", now.wall, gym, false},
        {"NothingItSnoozes", now.wall + 600 * SECOND, none, false},
        {"ACountAhead", now.wall + 600 * SECOND, gym, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        *schedule = {};
        EXPECT_EQ(snoozeFromWindow(schedule.get(), row.endsAt, row.rings, now), row.kept);
        EXPECT_EQ(schedule->snoozeAt, row.kept ? row.endsAt : 0);
    }
    EXPECT_STREQ(schedule->snoozed.name, "Alarm 07:00 Gym");
}

TEST_F(ScheduleTest, ASnoozeTheWindowCountsAgainIsNotRungFromTheSchedule)
{
    Now now = {wallMs("2027-01-04 06:00:00"), 100 * SECOND};
    RingName gym = {};
    nameRing(&gym, alarmOf("07:00 daily Gym"));
    long long end = now.wall + 600 * SECOND;
    struct {
        const char *name;
        long long countsTo;
        const char *rings; // at the snooze's end
    } rows[] = {
        {"TheWindowCountsToTheSnoozesEnd", end, ""},
        {"TheWindowCountsToAnotherEnd", end + SECOND, "Alarm 07:00 Gym"},
        {"TheWindowCountsNothing", 0, "Alarm 07:00 Gym"},
    };
    fillList(list.get(), {});
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        *schedule = {};
        startSchedule(schedule.get(), now.wall, 0, now);
        ASSERT_TRUE(snoozeFromWindow(schedule.get(), end, gym, now));
        snoozeBackInWindow(schedule.get(), row.countsTo);
        takeDue(schedule.get(), *list, {end, now.boot + 600 * SECOND}, due.get());
        EXPECT_STREQ(due->ringing.count ? due->ringing.name : "", row.rings);
    }
}

} // namespace
