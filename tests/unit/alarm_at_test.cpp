// --at: an alarm at a time of day. The moment is the local wall clock's, in the zone TZ names:
// today or tomorrow, across the nights that change to and from summer time in northern and
// southern zones, and when the system clock is set or the machine sleeps during the count. The
// wall clock, the tick count and the boot clock are the test's (clock_gettime and time wrapped).
#include "support/clock_helpers.h"
#include "support/harness.h"
#include "support/wall_clock.h"

#include "alarm/alarm.h"
#include "app/app.h"
#include "desktop/desktop.h"
#include "display/display.h"
#include "engine/engine.h"
#include "timer/timer.h"

#include <stdlib.h>
#include <sys/timerfd.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// --- the time of day as typed ---------------------------------------------------------------

struct Typed {
    const char *text;
    long seconds; // NO_TIME_OF_DAY: refused
    const char *label;
};

const Typed typed[] = {
    {"7:30", 7 * 3600 + 30 * 60, "07:30"},
    {"07:30", 7 * 3600 + 30 * 60, "07:30"},
    {"0:00", 0, "00:00"},
    {"23:59:59", 23 * 3600 + 59 * 60 + 59, "23:59:59"},
    {"14:00:05", 14 * 3600 + 5, "14:00:05"},
    {"24:00", NO_TIME_OF_DAY, nullptr},
    {"7:60", NO_TIME_OF_DAY, nullptr},
    {"7:30:60", NO_TIME_OF_DAY, nullptr},
    {"7.30", NO_TIME_OF_DAY, nullptr},
    {"", NO_TIME_OF_DAY, nullptr},
    {"7", NO_TIME_OF_DAY, nullptr},
    {"7:3", NO_TIME_OF_DAY, nullptr},
    {"007:30", NO_TIME_OF_DAY, nullptr},
    {"7:300", NO_TIME_OF_DAY, nullptr},
    {"7:30:", NO_TIME_OF_DAY, nullptr},
    {"-7:30", NO_TIME_OF_DAY, nullptr},
    {"7:30pm", NO_TIME_OF_DAY, nullptr},
    {" 7:30", NO_TIME_OF_DAY, nullptr},
};

TEST(AlarmTimeOfDay, ReadAsTypedAndNamed)
{
    for (const Typed &row : typed) {
        EXPECT_EQ(timeOfDaySeconds(row.text), row.seconds) << "'" << row.text << "'";
        if (row.label == nullptr)
            continue;
        char label[16];
        timeOfDayLabel(row.seconds, label, sizeof label);
        EXPECT_STREQ(label, row.label);
    }
}

// --- the next moment the wall clock reads it --------------------------------------------------

struct Moment {
    const char *name;
    const char *zone;
    const char *now;  // UTC
    const char *at;   // as typed
    const char *ring; // UTC
};

void PrintTo(const Moment &m, std::ostream *os) { *os << m.name; }

const Moment moments[] = {
    // Berlin in June is two hours ahead of UTC.
    {"TodayWhileAhead", "Europe/Berlin", "2026-06-10 05:00:00", "7:30", "2026-06-10 05:30:00"},
    {"TomorrowOncePassed", "Europe/Berlin", "2026-06-10 06:00:00", "7:30", "2026-06-11 05:30:00"},
    {"ExactlyNowIsTomorrow", "Europe/Berlin", "2026-06-10 05:30:00", "7:30", "2026-06-11 05:30:00"},
    {"ASecondAhead", "Europe/Berlin", "2026-06-10 05:29:59", "7:30", "2026-06-10 05:30:00"},
    {"Seconds", "Europe/Berlin", "2026-06-10 05:00:00", "07:30:15", "2026-06-10 05:30:15"},
    {"Midnight", "UTC", "2026-06-10 23:59:59", "0:00", "2026-06-11 00:00:00"},
    // 02:00 becomes 03:00 on 29 March: from 01:59 to 03:30 is 31 minutes.
    {"SpringNightIsShorter", "Europe/Berlin", "2026-03-29 00:59:00", "3:30", "2026-03-29 01:30:00"},
    {"SpringSkippedTimeRingsAtTheJump", "Europe/Berlin", "2026-03-29 00:59:00", "2:30",
     "2026-03-29 01:00:00"},
    {"SpringSkippedTimeTheDayBefore", "Europe/Berlin", "2026-03-27 23:00:00", "2:30",
     "2026-03-28 01:30:00"},
    // 03:00 becomes 02:00 on 25 October: 02:30 happens twice.
    {"AutumnFirstPass", "Europe/Berlin", "2026-10-25 00:00:00", "2:30", "2026-10-25 00:30:00"},
    {"AutumnNightIsLonger", "Europe/Berlin", "2026-10-24 23:00:00", "3:30", "2026-10-25 02:30:00"},
    {"AutumnBetweenThePassesTheSecond", "Europe/Berlin", "2026-10-25 01:10:00", "2:30",
     "2026-10-25 01:30:00"},
    {"AutumnAfterBothPassesTomorrow", "Europe/Berlin", "2026-10-25 01:40:00", "2:30",
     "2026-10-26 01:30:00"},
    {"AutumnDayOfTwentyFiveHours", "Europe/Berlin", "2026-10-24 01:30:00", "3:29",
     "2026-10-25 02:29:00"},
    {"NewYorkSpring", "America/New_York", "2026-03-08 06:30:00", "3:00", "2026-03-08 07:00:00"},
    {"NewYorkAutumnFirstPass", "America/New_York", "2026-11-01 04:50:00", "1:30",
     "2026-11-01 05:30:00"},
    // Southern zones: summer time begins in October and ends in April.
    {"SydneyOctoberSkipped", "Australia/Sydney", "2026-10-03 15:50:00", "2:15",
     "2026-10-03 16:00:00"},
    {"SydneyAprilFirstPass", "Australia/Sydney", "2026-04-04 15:00:00", "2:30",
     "2026-04-04 15:30:00"},
    {"SydneyAprilSecondPass", "Australia/Sydney", "2026-04-04 16:10:00", "2:30",
     "2026-04-04 16:30:00"},
    // Lord Howe Island steps by half an hour: 02:00 becomes 02:30.
    {"HalfHourStepSkipped", "Australia/Lord_Howe", "2026-10-03 15:00:00", "2:15",
     "2026-10-03 15:30:00"},
    {"HalfHourStepJustAfter", "Australia/Lord_Howe", "2026-10-03 15:00:00", "2:30",
     "2026-10-03 15:30:00"},
    // Santiago steps at midnight: 6 September begins at 01:00.
    {"MidnightStepSkipped", "America/Santiago", "2026-09-06 03:00:00", "0:30",
     "2026-09-06 04:00:00"},
};

class AlarmMoments : public ::testing::TestWithParam<Moment> {
protected:
    void TearDown() override { useZone("UTC"); }
};

TEST_P(AlarmMoments, TheWallClockReadsTheTime)
{
    const Moment &row = GetParam();
    useZone(row.zone);
    LocalDay day = {};
    time_t ring = nextMoment((long long)utc(row.now) * 1000, timeOfDaySeconds(row.at), &day);
    EXPECT_EQ(ring - utc(row.ring), 0) << "rings " << ring - utc(row.now) << " s after now";
}

INSTANTIATE_TEST_SUITE_P(Alarm, AlarmMoments, ::testing::ValuesIn(moments),
                         [](const auto &info) { return std::string(info.param.name); });

// A start a fraction of a second before the time still rings today.
TEST(AlarmMoment, AFractionOfASecondAheadIsToday)
{
    useZone("Europe/Berlin");
    LocalDay day = {};
    long long now = (long long)utc("2026-06-10 05:29:59") * 1000 + 999;
    EXPECT_EQ(nextMoment(now, timeOfDaySeconds("7:30"), &day), utc("2026-06-10 05:30:00"));
    EXPECT_EQ(day.year * 10000 + day.month * 100 + day.day, 20260610);
    now += 1;
    EXPECT_EQ(nextMoment(now, timeOfDaySeconds("7:30"), &day), utc("2026-06-11 05:30:00"));
    EXPECT_EQ(day.year * 10000 + day.month * 100 + day.day, 20260611);
    useZone("UTC");
}

// --- the running clock ------------------------------------------------------------------------

// One thing that happens, then a frame; the face and the rings after it.
struct Step {
    enum Kind {
        AWAKE,   // arg ms pass on every clock
        ASLEEP,  // arg ms pass on the wall and boot clocks, not on the ticks: a suspend
        SET,     // the wall clock is set by arg ms (negative: back), nothing else moves
        KEY,     // a key press: arg is the SDLKey
        COMMAND, // a command from the desktop: arg is the DesktopAction
    } kind;
    long long arg;
    const char *face; // what the face shows after the frame; null: not looked at
    size_t rings;     // the rings so far
};

Step awake(long long ms, const char *face, size_t rings = 0)
{
    return {Step::AWAKE, ms, face, rings};
}
Step asleep(long long ms, const char *face, size_t rings = 0)
{
    return {Step::ASLEEP, ms, face, rings};
}
Step setBy(long long ms, const char *face, size_t rings = 0)
{
    return {Step::SET, ms, face, rings};
}
Step key(SDLKey k, const char *face, size_t rings = 0) { return {Step::KEY, k, face, rings}; }
Step command(DesktopAction a, const char *face, size_t rings)
{
    return {Step::COMMAND, a, face, rings};
}

const long long MINUTE = 60 * 1000, HOUR = 60 * MINUTE, DAY = 24 * HOUR;

struct AlarmRunCase {
    const char *name;
    const char *zone;
    const char *start; // the wall clock at the first frame, UTC
    const char *at;
    bool daily;
    std::vector<Step> steps;
    bool runsAtTheEnd;
};

void PrintTo(const AlarmRunCase &r, std::ostream *os) { *os << r.name; }

const char *const BERLIN = "Europe/Berlin";
const char *const JUNE_0729_48 = "2026-06-10 05:29:48"; // 07:29:48 in Berlin

const AlarmRunCase runs[] = {
    {"RingsWhenTheWallClockReadsTheTime", BERLIN, JUNE_0729_48, "7:30", false,
     {awake(0, "00:00:12"), awake(2, "00:00:11"), awake(999, "00:00:11"), awake(1, "00:00:10"),
      awake(10000, "00:00:00"), awake(999, "00:00:00", 0), awake(1, "00:00:00", 1),
      awake(5000, "00:00:00", 1)},
     false},
    // Frames that come late still ring on time, and only once.
    {"SlowFramesRingOnTime", BERLIN, JUNE_0729_48, "7:30", false,
     {awake(0, "00:00:12"), awake(4500, "00:00:07"), awake(7501, "00:00:00", 1)}, false},
    {"SpringNightShowsTheShorterNight", BERLIN, "2026-03-29 00:59:00", "3:30", false,
     {awake(0, "00:31:00"), awake(2, "00:30:59")}, true},
    {"ClockSetForwardShortensTheCount", BERLIN, "2026-06-10 05:00:00", "7:30", false,
     {awake(0, "00:30:00"), awake(5000, "00:29:55"), setBy(10 * MINUTE, "00:29:55"),
      awake(1000, "00:19:54")},
     true},
    {"ClockSetPastTheTimeRingsAtOnce", BERLIN, "2026-06-10 05:00:00", "7:30", false,
     {awake(0, "00:30:00"), setBy(HOUR, "00:30:00"), awake(1000, "00:00:00", 1)}, false},
    {"ClockSetBackLengthensTheCount", BERLIN, "2026-06-10 05:00:00", "7:30", false,
     {awake(0, "00:30:00"), setBy(-HOUR, "00:30:00"), awake(1000, "01:29:59")}, true},
    // A day back: yesterday's 07:30 is the next time the wall clock reads it.
    {"ClockSetADayBackAimsAtTheNearerTime", BERLIN, "2026-06-10 05:00:00", "7:30", false,
     {awake(0, "00:30:00"), setBy(-DAY, "00:30:00"), awake(1000, "00:29:59"),
      awake(29 * MINUTE + 58500, "00:00:00"), awake(502, "00:00:00", 1)},
     false},
    {"ASuspendShortOfTheTime", BERLIN, "2026-06-10 05:29:00", "7:30", false,
     {awake(0, "00:01:00"), asleep(20000, "00:01:00"), awake(1000, "00:00:39")}, true},
    {"AWakeAfterTheTimeRingsOnce", BERLIN, "2026-06-10 05:29:00", "7:30", false,
     {awake(0, "00:01:00"), asleep(5 * MINUTE, "00:01:00"), awake(1000, "00:00:00", 1),
      awake(3000, "00:00:00", 1)},
     false},
    // Space stops it, the face keeping the time left; Space again aims it afresh.
    {"SpaceStopsAndStartsAfresh", BERLIN, "2026-06-10 05:00:00", "7:30", false,
     {awake(0, "00:30:00"), awake(2000, "00:29:58"), key(SDLK_SPACE, "00:29:58"),
      awake(60000, "00:29:58"), key(SDLK_SPACE, "00:28:58"), awake(1000, "00:28:57")},
     true},
    // After the time passed while stopped, afresh is tomorrow.
    {"SpaceAfterTheTimePassedAimsAtTomorrow", BERLIN, "2026-06-10 05:29:50", "7:30", false,
     {awake(0, "00:00:10"), key(SDLK_SPACE, "00:00:10"), awake(20000, "00:00:10", 0),
      key(SDLK_SPACE, "23:59:50", 0)},
     true},
    {"SpaceAfterTheEndAimsAtTomorrow", BERLIN, JUNE_0729_48, "7:30", false,
     {awake(0, "00:00:12"), awake(12001, "00:00:00", 1), awake(3000, "00:00:00", 1),
      key(SDLK_SPACE, "23:59:56", 1), awake(1001, "23:59:55", 1)},
     true},
    {"ResetAfterTheEndLeavesTheAlarm", BERLIN, JUNE_0729_48, "7:30", false,
     {awake(0, "00:00:12"), awake(12001, "00:00:00", 1), key(SDLK_r, "00:00:12", 1),
      key(SDLK_SPACE, "00:00:12", 1), awake(1001, "00:00:11", 1)},
     true},
    // r and Enter leave the alarm: the ordinary timer no longer follows the wall clock.
    {"ResetMakesTheOrdinaryTimer", BERLIN, "2026-06-10 05:00:00", "7:30", false,
     {awake(0, "00:30:00"), awake(5000, "00:29:55"), key(SDLK_r, "00:30:00"),
      setBy(10 * MINUTE, "00:30:00"), awake(1001, "00:29:59")},
     true},
    {"EnterMakesTheOrdinaryStopwatch", BERLIN, "2026-06-10 05:00:00", "7:30", false,
     {awake(0, "00:30:00"), key(SDLK_RETURN, "00:30:00"), setBy(HOUR, "00:30:00"),
      awake(2, "00:30:01"), awake(1000, "00:30:02")},
     true},
    {"DailyCountsToTomorrowAfterTheEnd", BERLIN, JUNE_0729_48, "7:30", true,
     {awake(0, "00:00:12"), awake(12001, "00:00:00", 1), awake(0, "23:59:59", 1),
      awake(1001, "23:59:58", 1)},
     true},
    // On the night that turns the clock back, the daily alarm rings at the first 02:30 and
    // then on the next day, not again an hour later.
    {"DailyRingsOnceOnTheAutumnNight", BERLIN, "2026-10-25 00:29:50", "2:30", true,
     {awake(0, "00:00:10"), awake(10001, "00:00:00", 1), awake(0, "24:59:59", 1),
      awake(HOUR + 1000, nullptr, 1)},
     true},
    {"SnoozeCountsItsMinutesAndRingsAsTheAlarm", BERLIN, JUNE_0729_48, "7:30", false,
     {awake(0, "00:00:12"), awake(12001, "00:00:00", 1), command(ACTION_SNOOZE, "00:10:00", 1),
      awake(10 * MINUTE - 1, "00:00:00", 1), awake(2, "00:00:00", 1), awake(1, "00:00:00", 2)},
     false},
    {"AgainIsTheSameTimeTomorrow", BERLIN, JUNE_0729_48, "7:30", false,
     {awake(0, "00:00:12"), awake(12001, "00:00:00", 1), awake(30000, "00:00:00", 1),
      command(ACTION_AGAIN, "23:59:29", 1)},
     true},
    // The button may come before the next frame: it is the alarm's Again all the same.
    {"AgainBeforeTheNextFrame", BERLIN, JUNE_0729_48, "7:30", false,
     {awake(0, "00:00:12"), awake(12001, "00:00:00", 1), command(ACTION_AGAIN, "23:59:59", 1),
      awake(5000, "23:59:54", 1)},
     true},
};

// The running program, its event queue empty and no end waiting for an answer (as a test run
// earlier in the same process may leave them): the frames take only the test's events.
class AlarmProgram : public RunningProgram {
protected:
    void SetUp() override
    {
        RunningProgram::SetUp();
        SDL_Event stray;
        while (SDL_PollEvent(&stray)) {
        }
        captureOutput([] { answerAlert(); });
    }
    void TearDown() override
    {
        RunningProgram::TearDown();
        useZone("UTC");
    }
};

class AlarmRun : public AlarmProgram, public ::testing::WithParamInterface<AlarmRunCase> {
protected:
    void frame() { captureOutput([] { runFrame(); }); }
    void run(const Step &step)
    {
        switch (step.kind) {
        case Step::AWAKE:
            fake::ticks += Uint32(step.arg);
            fake::bootTime += Uint64(step.arg);
            fake::wallTime += step.arg;
            break;
        case Step::ASLEEP:
            fake::bootTime += Uint64(step.arg);
            fake::wallTime += step.arg;
            break;
        case Step::SET:
            fake::wallTime += step.arg;
            break;
        case Step::KEY:
            fake::queuedEvents.push_back(fake::keyDown(SDLKey(step.arg)));
            break;
        case Step::COMMAND:
            runDesktopCommand({DesktopAction(step.arg), 0, false});
            break;
        }
        frame();
    }
};

TEST_P(AlarmRun, TheFaceFollowsTheWallClock)
{
    const AlarmRunCase &row = GetParam();
    useZone(row.zone);
    fake::ticks = 5000;
    fake::wallTime = (long long)utc(row.start) * 1000;
    options.at = row.at;
    options.daily = row.daily;
    applyStartOptions();
    int i = 0;
    for (const Step &step : row.steps) {
        run(step);
        if (step.face) {
            EXPECT_EQ(shownTime(), step.face) << "after step " << i;
        }
        EXPECT_EQ(fake::plays.size(), step.rings) << "after step " << i;
        i++;
    }
    EXPECT_EQ(!digiClock.stopped, row.runsAtTheEnd);
}

INSTANTIATE_TEST_SUITE_P(Alarm, AlarmRun, ::testing::ValuesIn(runs),
                         [](const auto &info) { return std::string(info.param.name); });

// The end is a timer's end: the message and the ring; the log the program writes is unchanged.
TEST_F(AlarmProgram, EndIsATimersEnd)
{
    useZone("Europe/Berlin");
    fake::wallTime = (long long)utc(JUNE_0729_48) * 1000;
    options.at = "7:30";
    std::string log = captureOutput([] { applyStartOptions(); });
    EXPECT_FALSE(digiClock.countingUp);
    EXPECT_FALSE(digiClock.stopped);
    EXPECT_FALSE(secondHand.frozen);
    EXPECT_EQ(timeOf(digiClock.preset), "00:00:12");
    const char *name = nullptr;
    for (int i = 0; i < 13 && fake::plays.empty(); i++) {
        fake::ticks += 1000;
        fake::wallTime += 1000;
        log += captureOutput([] { advanceClock(); });
        name = endingAlarmName();
    }
    ASSERT_EQ(fake::plays.size(), 1u);
    EXPECT_EQ(fake::plays[0].channel, RING_CHANNEL);
    EXPECT_STREQ(name, "Alarm 07:30");
    EXPECT_STREQ(note.lines[0], "Timer has reached 0.");
    EXPECT_TRUE(secondHand.frozen);
    EXPECT_EQ(log, "");
}

// Space in the very frame that ends the alarm is the Space after its end: aimed afresh, at
// tomorrow.
TEST_F(AlarmProgram, SpaceInTheFrameOfTheEndAimsAtTomorrow)
{
    useZone("Europe/Berlin");
    fake::wallTime = (long long)utc(JUNE_0729_48) * 1000;
    options.at = "7:30";
    applyStartOptions();
    fake::ticks += 12001;
    fake::wallTime += 12001;
    fake::queuedEvents.push_back(fake::keyDown(SDLK_SPACE));
    captureOutput([] { runFrame(); });
    EXPECT_EQ(fake::plays.size(), 1u);
    EXPECT_EQ(shownTime(), "23:59:59");
    EXPECT_FALSE(digiClock.stopped);
    fake::ticks += 2000;
    fake::wallTime += 2000;
    captureOutput([] { runFrame(); });
    EXPECT_EQ(shownTime(), "23:59:57");
    EXPECT_EQ(fake::plays.size(), 1u);
}

// An alarm handed over by a later start carries its own --daily and --snooze, whatever the clock
// that takes it was started with; the time alone, as a start of an older version hands it
// over, takes the clock's own.
TEST_F(AlarmProgram, AHandedOverAlarmCarriesItsOwnOptions)
{
    const struct {
        const char *name;
        bool daily;        // handed over
        int snoozeMinutes; // handed over; 0: the time alone
        bool ownDaily;     // the clock's own options
        int ownSnooze;
        const char *afterEnd;    // the face just after the end
        const char *afterSnooze; // after Snooze; null: a daily alarm counts on by itself
    } cases[] = {
        {"DailyWithItsSnooze", true, 3, false, 10, "23:59:59", nullptr},
        {"OnceWithItsSnooze", false, 3, true, 5, "00:00:00", "00:03:00"},
        {"OnceWithTheDefaultSnooze", false, 10, false, 5, "00:00:00", "00:10:00"},
        {"TheTimeAloneTakesTheClocksOwn", false, 0, false, 5, "00:00:00", "00:05:00"},
        {"TheTimeAloneTakesTheClocksDaily", false, 0, true, 5, "23:59:59", nullptr},
    };
    useZone("Europe/Berlin");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake::wallTime = (long long)utc(JUNE_0729_48) * 1000;
        fake::plays.clear();
        options.daily = c.ownDaily;
        options.snoozeMinutes = c.ownSnooze;
        DesktopCommand handed = {ACTION_ALARM_AT, timeOfDaySeconds("7:30"), false};
        handed.daily = c.daily;
        handed.snoozeMinutes = c.snoozeMinutes;
        captureOutput([&] { runDesktopCommand(handed); });
        EXPECT_EQ(shownTime(), "00:00:12");
        fake::ticks += 12001;
        fake::wallTime += 12001;
        captureOutput([] { advanceClock(); });
        captureOutput([] { advanceClock(); }); // the frame after the end
        EXPECT_EQ(fake::plays.size(), 1u);
        EXPECT_EQ(shownTime(), c.afterEnd);
        EXPECT_EQ(heldAlarm().daily, c.daily || (c.snoozeMinutes == 0 && c.ownDaily));
        if (c.afterSnooze == nullptr) {
            EXPECT_FALSE(digiClock.stopped) << "a daily alarm counts to tomorrow";
            continue;
        }
        EXPECT_TRUE(digiClock.stopped);
        captureOutput([] { runDesktopCommand({ACTION_SNOOZE, 0, false}); });
        EXPECT_EQ(shownTime(), c.afterSnooze);
        EXPECT_FALSE(digiClock.stopped);
    }
}

// --wake-up with --at: the waking wall clock, at the moment itself, cancelled by a clock set;
// the boot clock's waking timer stays for counts.
TEST_F(AlarmProgram, WakesOnTheWallClock)
{
    useZone("Europe/Berlin");
    fake::wallTime = (long long)utc("2026-06-10 05:00:00") * 1000;
    options.at = "7:30";
    options.wakeUp = options.countSuspend = true;
    applyStartOptions();
    auto frame = [] { captureOutput([] { runFrame(); }); };
    frame();
    long long ring = (long long)utc("2026-06-10 05:30:00") * 1000;
    ASSERT_EQ(fake::wallAlarmCalls.size(), 2u);
    EXPECT_EQ(fake::wallAlarmCalls[1].kind, fake::AlarmCall::ARM);
    EXPECT_EQ((long long)fake::wallAlarmCalls[1].at, ring);
    EXPECT_EQ(fake::wallAlarmFlags, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET);
    EXPECT_TRUE(fake::alarmCalls.empty());
    // A day back: the nearer 07:30 is the one to wake for.
    fake::wallTime -= DAY;
    fake::ticks += 1001;
    fake::bootTime += 1001;
    frame();
    ASSERT_EQ(fake::wallAlarmCalls.size(), 3u);
    EXPECT_EQ((long long)fake::wallAlarmCalls[2].at, ring - DAY);
    fake::queuedEvents.push_back(fake::keyDown(SDLK_SPACE));
    frame();
    frame();
    ASSERT_EQ(fake::wallAlarmCalls.size(), 4u);
    EXPECT_EQ(fake::wallAlarmCalls[3].kind, fake::AlarmCall::DISARM);
    EXPECT_TRUE(fake::alarmCalls.empty());
}

// --- the command line -------------------------------------------------------------------------

struct Line {
    const char *name;
    std::vector<const char *> args;
    const char *at;
    int snooze;
    bool daily;
    const char *error; // part of the one line on standard error; null: the clock runs
};

void PrintTo(const Line &l, std::ostream *os) { *os << l.name; }

const Line commandLines[] = {
    {"At", {"--at", "7:30"}, "7:30", 10, false, nullptr},
    {"AtWithEquals", {"--at=23:59:59"}, "23:59:59", 10, false, nullptr},
    {"AtWithStart", {"--at", "7:30", "--start"}, "7:30", 10, false, nullptr},
    {"SnoozeAndDaily", {"--at", "6:00", "--snooze", "5", "--daily"}, "6:00", 5, true, nullptr},
    {"SnoozeLeadingZeros", {"--at", "6:00", "--snooze", "060"}, "6:00", 60, false, nullptr},
    {"SnoozeTheDefaultTenAsTyped", {"--at", "6:00", "--snooze", "10"}, "6:00", 10, false, nullptr},
    {"NotATime", {"--at", "24:00"}, nullptr, 10, false, "--at takes a time of day"},
    {"NotMinutes", {"--at", "7:60"}, nullptr, 10, false, "not '7:60'"},
    {"Dot", {"--at", "7.30"}, nullptr, 10, false, "not '7.30'"},
    {"Empty", {"--at", ""}, nullptr, 10, false, "not ''"},
    {"Missing", {"--at"}, nullptr, 10, false, "missing value for '--at'"},
    {"WithCountDown", {"--at", "7:30", "--count-down", "5m"}, nullptr, 10, false,
     "one timer at a time: --at cannot go with '--count-down'"},
    {"SnoozeZero", {"--snooze", "0"}, nullptr, 10, false, "--snooze takes a whole number"},
    {"SnoozeTooLong", {"--snooze", "61"}, nullptr, 10, false, "not '61'"},
    {"DailyTakesNoValue", {"--daily=yes"}, nullptr, 10, false, "no value is taken by"},
    // The alarm's own options without the alarm would do nothing.
    {"DailyWithoutAt", {"--daily"}, nullptr, 10, false,
     "brindle-alarm-clock: --daily needs '--at'; see 'brindle-alarm-clock --help'."},
    {"SnoozeWithoutAt", {"--snooze", "5"}, nullptr, 10, false,
     "brindle-alarm-clock: --snooze needs '--at'; see 'brindle-alarm-clock --help'."},
    {"TheDefaultSnoozeWithoutAt", {"--snooze", "10", "--start"}, nullptr, 10, false,
     "--snooze needs '--at'"},
    {"DailyAndSnoozeWithACountDown", {"--count-down", "5m", "--daily", "--snooze", "3"}, nullptr,
     10, false, "--daily needs '--at'"},
};

class AlarmCommandLine : public ::testing::TestWithParam<Line> {};

TEST_P(AlarmCommandLine, ReadOrRefusedInOneLine)
{
    const Line &row = GetParam();
    resetProgramState();
    std::vector<std::string> words = {"brindle-alarm-clock"};
    for (const char *arg : row.args)
        words.push_back(arg);
    std::vector<char *> argv;
    for (auto &word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    int status = -1;
    ::testing::internal::CaptureStderr();
    bool runs = readCommandLine(int(words.size()), argv.data(), &status);
    std::string err = ::testing::internal::GetCapturedStderr();
    if (row.error) {
        EXPECT_FALSE(runs);
        EXPECT_EQ(status, EXIT_USAGE);
        EXPECT_NE(err.find(row.error), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    } else {
        EXPECT_TRUE(runs) << err;
        EXPECT_EQ(err, "");
        EXPECT_STREQ(options.at, row.at);
        EXPECT_EQ(options.snoozeMinutes, row.snooze);
        EXPECT_EQ(options.daily, row.daily);
    }
    resetProgramState();
}

INSTANTIATE_TEST_SUITE_P(Alarm, AlarmCommandLine, ::testing::ValuesIn(commandLines),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
