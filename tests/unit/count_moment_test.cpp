// A count that goes on while the window is closed: taken as a moment on the boot clock as the
// window closes, and taken up again by the window that opens later, whose SDL tick count
// starts anew. What the face shows then, and whether its next step ends the count.
#include "support/clock_helpers.h"
#include "support/harness.h"

#include "app/app.h"

namespace {

struct Closed {
    const char *name;
    bool up;
    const char *shown;   // as the window closes
    Uint32 counted;      // ms of the current second counted by then
    Uint64 away;         // ms the window stays closed
    const char *resumed; // what the next window shows at once
    Uint32 nextStepIn;   // ms until its next step
    bool endsAtNextStep;
};

void PrintTo(const Closed &c, std::ostream *os) { *os << c.name; }

const Closed cases[] = {
    {"TimerAWhileAway", false, "00:10:00", 300, 5 * 1000, "00:09:55", 701, false},
    {"TimerWithinItsSecond", false, "00:00:30", 100, 500, "00:00:30", 401, false},
    {"TimerToItsLastSecond", false, "00:00:05", 0, 5 * 1000, "00:00:00", 1001, true},
    {"TimerWhoseEndPassed", false, "00:00:05", 0, 60 * 1000, "00:00:00", 0, true},
    {"StopwatchAWhileAway", true, "00:01:00", 250, 90 * 1000, "00:02:30", 751, false},
    {"StopwatchPastTheTop", true, "99:59:50", 0, 20 * 1000, "99:59:59", 0, true},
};

class CountAway : public RunningProgram, public ::testing::WithParamInterface<Closed> {};

TEST_P(CountAway, GoesOnOnTheBootClockAndIsTakenUpWhereItGot)
{
    const Closed &c = GetParam();
    ASSERT_TRUE(loadResources());
    if (digiClock.countingUp != c.up)
        digiClock.toggleDirection();
    setTime(digiClock.digits, c.shown);
    fake::ticks = 40000;
    fake::bootTime = 900000;
    digiClock.toggleRun();
    fake::ticks += c.counted;
    fake::bootTime += c.counted;
    CountMoment kept = takeRunningCount(digiClock);
    ASSERT_TRUE(kept.running);
    // A new window's SDL counts its ticks from nought again.
    fake::ticks = 50;
    fake::bootTime += c.away;
    resumeCount(digiClock, kept);
    EXPECT_EQ(timeOf(digiClock.digits), c.resumed);
    EXPECT_EQ(shownTime(), c.resumed);
    EXPECT_EQ(msUntilNextStep(digiClock, fake::ticks), c.nextStepIn);
    fake::ticks += c.nextStepIn;
    CountEnd end = digiClock.update();
    EXPECT_EQ(end != NO_END, c.endsAtNextStep);
}

INSTANTIATE_TEST_SUITE_P(Window, CountAway, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

class CountKept : public RunningProgram {};

TEST_F(CountKept, AStoppedCountOrSetModeGoesOnWithNothing)
{
    ASSERT_TRUE(loadResources());
    EXPECT_FALSE(takeRunningCount(digiClock).running);
    digiClock.toggleSetMode();
    digiClock.stopped = false;
    EXPECT_FALSE(takeRunningCount(digiClock).running);
    EXPECT_EQ(countEndMs(CountMoment{}), 0);
}

} // namespace
