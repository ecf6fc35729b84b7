// --count-suspend: the clock's steps timed with the boot clock, which goes on while the machine
// is suspended, where SDL's tick count stands still. A suspend is a jump of the boot clock alone.
#include "support/clock_helpers.h"
#include "support/harness.h"

#include "app/app.h"
#include "display/display.h"

#include <poll.h>

namespace {

const Uint64 BOOT_START = 7000000; // boot clock (ms) when the clock is started
const Uint32 TICK_START = 5000;    // tick count at the same moment
const Uint64 MINUTE = 60000;

class CountSuspend : public RunningProgram {
protected:
    void SetUp() override
    {
        RunningProgram::SetUp();
        options.countSuspend = true;
    }
    void press(SDLKey key)
    {
        fake::queuedEvents.push_back(fake::keyDown(key));
        handleEvent();
    }
    // Starts the clock from `from`, counting up or down.
    void start(const char *from, bool up, Uint64 boot = BOOT_START, Uint32 tick = TICK_START)
    {
        if (!up)
            press(SDLK_RETURN);
        setTime(digiClock.digits, from);
        digiClock.renderDigits();
        fake::bootTime = boot;
        fake::ticks = tick;
        press(SDLK_SPACE);
        ASSERT_FALSE(digiClock.stopped);
    }
    // A frame while awake: both clocks have moved on by `ms` since the start.
    void frameAfter(Uint64 ms)
    {
        fake::bootTime = BOOT_START + ms;
        fake::ticks = TICK_START + Uint32(ms);
        advanceClock();
    }
    // A suspend of `ms`: only the boot clock moves.
    void sleepFor(Uint64 ms) { fake::bootTime += ms; }
    void frame() { advanceClock(); }
};

// Awake, the boot clock gives the same steps as the tick count. Here the tick count stands
// still, so every step shown came from the boot clock.
struct Awake {
    const char *name;
    Uint64 start;                // boot clock at the start, ms
    std::vector<Uint64> frames;  // ms after the start
    const char *shows;
};

void PrintTo(const Awake &a, std::ostream *os) { *os << a.name; }

const Awake awake[] = {
    {"ExactlyOneSecondIsNotYetDue", BOOT_START, {1000}, "00:00:00"},
    {"OneMillisecondMoreIsDue", BOOT_START, {1001}, "00:00:01"},
    {"StepsKeepWholeSecondsApart", BOOT_START, {1001, 2000, 2001, 3000, 3001}, "00:00:03"},
    {"SlowFramesCountEverySecond", BOOT_START, {2500, 5100, 7700}, "00:00:07"},
    // 2^32 ms of boot clock, 49.7 days after boot: the count kept in 32 bits wraps.
    {"BootCountWrapsMidSecond", 0x100000000ull - 300, {1000, 1001, 2001, 3001}, "00:00:03"},
};

class CountSuspendAwake : public CountSuspend, public ::testing::WithParamInterface<Awake> {};

TEST_P(CountSuspendAwake, StepsAsTheTickCountWould)
{
    start("00:00:00", true, GetParam().start, TICK_START);
    for (Uint64 after : GetParam().frames) {
        fake::bootTime = GetParam().start + after;
        frame();
    }
    EXPECT_EQ(shownTime(), GetParam().shows);
}

INSTANTIATE_TEST_SUITE_P(CountSuspend, CountSuspendAwake, ::testing::ValuesIn(awake),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CountSuspend, TheTickCountWrappingChangesNothing)
{
    start("00:00:00", true, BOOT_START, 0xFFFFFE00u);
    for (Uint64 ms : {900, 1001, 1800, 2001, 3001}) {
        fake::bootTime = BOOT_START + ms;
        fake::ticks = 0xFFFFFE00u + Uint32(ms); // wraps after 512 ms
        frame();
    }
    EXPECT_EQ(shownTime(), "00:00:03");
}

TEST_F(CountSuspend, ATimerCatchesUpOnTheFirstFrameAfterTheWake)
{
    start("00:25:00", false);
    frameAfter(3001);
    EXPECT_EQ(shownTime(), "00:24:57");
    sleepFor(10 * MINUTE);
    frame();
    EXPECT_EQ(shownTime(), "00:14:57");
    EXPECT_EQ(timeOf(digiClock.digits), "00:14:57");
    EXPECT_FALSE(digiClock.stopped);
    EXPECT_TRUE(fake::plays.empty());
    // The steps go on from the same second, neither early nor late.
    fake::bootTime = BOOT_START + 10 * MINUTE + 4000;
    frame();
    EXPECT_EQ(shownTime(), "00:14:57");
    fake::bootTime += 1;
    frame();
    EXPECT_EQ(shownTime(), "00:14:56");
}

TEST_F(CountSuspend, ASuspendOfTenMinutesLeavesFifteenOfTwentyFive)
{
    start("00:25:00", false);
    sleepFor(10 * MINUTE + 1);
    frame();
    EXPECT_EQ(shownTime(), "00:15:00");
}

TEST_F(CountSuspend, ATimerThatRanOutAsleepEndsOnWakingWithOneRingAndOneMessage)
{
    start("00:25:00", false);
    frameAfter(1001);
    sleepFor(40 * MINUTE);
    frame();
    EXPECT_TRUE(digiClock.stopped);
    EXPECT_TRUE(secondHand.frozen);
    EXPECT_EQ(shownTime(), "00:00:00");
    ASSERT_EQ(fake::plays.size(), 1u);
    EXPECT_EQ(fake::plays[0].channel, 0);
    EXPECT_EQ(fake::plays[0].chunk, ringSound);
    EXPECT_STREQ(note.lines[0], "Timer has reached 0.");
    EXPECT_STREQ(note.lines[1], "---");
    for (int i = 0; i < 3; i++) {
        sleepFor(MINUTE);
        frame();
    }
    EXPECT_EQ(fake::plays.size(), 1u);
    EXPECT_STREQ(note.lines[1], "---");
}

TEST_F(CountSuspend, AStopwatchShowsTheTimeAsleep)
{
    start("00:00:00", true);
    frameAfter(2001);
    sleepFor(10 * MINUTE);
    frame();
    EXPECT_EQ(shownTime(), "00:10:02");
    EXPECT_DOUBLE_EQ(secondHand.angle, -12.0); // the hand follows the seconds shown
}

TEST_F(CountSuspend, WithoutTheOptionASuspendIsNotCounted)
{
    options.countSuspend = false;
    start("00:25:00", false);
    frameAfter(1001);
    sleepFor(40 * MINUTE);
    frame();
    EXPECT_EQ(shownTime(), "00:24:59");
    EXPECT_FALSE(digiClock.stopped);
    EXPECT_TRUE(fake::plays.empty());
}

TEST_F(CountSuspend, ResetAndStartBeginTheSecondOnTheBootClock)
{
    start("00:00:00", true);
    fake::bootTime = BOOT_START + 700;
    press(SDLK_r);
    EXPECT_EQ(digiClock.lastTick, Uint32(BOOT_START + 700));
    press(SDLK_SPACE);
    fake::bootTime = BOOT_START + 5000;
    press(SDLK_SPACE);
    EXPECT_EQ(digiClock.lastTick, Uint32(BOOT_START + 5000));
}

TEST_F(CountSuspend, TheFrameCountKeepsTheTickCount)
{
    fake::ticks = 1000;
    fps.start();
    fps.countFrame();
    sleepFor(10 * MINUTE); // the frame count's window stays open: no tick has passed
    fps.update(1000);
    EXPECT_EQ(fps.frames, 1);
    fake::ticks = 2001;
    fps.update(1000);
    EXPECT_EQ(fps.frames, 0);
}

// The paced wait, in the tests' own time: both clocks move on while it sleeps.
class CountSuspendPacing : public CountSuspend {
protected:
    const Uint32 began = 50000;

    void SetUp() override
    {
        CountSuspend::SetUp();
        options.maxFps = 1;
        SDL_Event stray;
        while (SDL_PollEvent(&stray)) {
        }
        fake::ticks = began + 3;
        fake::bootTime = BOOT_START + 3;
    }
};

TEST_F(CountSuspendPacing, TheWaitEndsWhenTheStepIsDueOnTheBootClock)
{
    digiClock.stopped = false;
    digiClock.lastTick = Uint32(BOOT_START - 400);
    // The tick count says 1400 ms since that step; only the boot clock says 400.
    waitForNextFrame(began);
    EXPECT_EQ(fake::bootTime, BOOT_START - 400 + 1001);
}

TEST_F(CountSuspendPacing, NeverWaitsWhenTheBootClockHasPassedTheStep)
{
    // The step began 100 ms before a suspend of five minutes, when both clocks read alike.
    digiClock.stopped = false;
    digiClock.lastTick = began - 100;
    fake::bootTime = began + 3 + 5 * MINUTE;
    waitForNextFrame(began);
    EXPECT_TRUE(fake::delays.empty());
}

// The descriptor the paced wait polls beside the display: a kernel timer on the real boot
// clock, armed for the step's time as the program reads it.
class StepWake : public CountSuspend {
protected:
    bool readableWithin(int fd, int ms)
    {
        struct pollfd wake = {fd, POLLIN, 0};
        return poll(&wake, 1, ms) == 1 && (wake.revents & POLLIN);
    }
};

TEST_F(StepWake, NoDescriptorWithoutTheOptionOrWhileStopped)
{
    digiClock.stopped = true;
    EXPECT_EQ(stepWakeDescriptor(digiClock), -1);
    digiClock.stopped = false;
    options.countSuspend = false;
    EXPECT_EQ(stepWakeDescriptor(digiClock), -1);
}

TEST_F(StepWake, FiresWhenTheStepFallsDue)
{
    fake::bootTime = BOOT_START;
    digiClock.stopped = false;
    digiClock.lastTick = Uint32(BOOT_START - 500); // due in 501 ms
    int fd = stepWakeDescriptor(digiClock);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(readableWithin(fd, 100));
    EXPECT_TRUE(readableWithin(fd, 2000));
}

TEST_F(StepWake, ADueStepWakesAtOnceAndReArmingForgetsAnOldExpiry)
{
    fake::bootTime = BOOT_START;
    digiClock.stopped = false;
    digiClock.lastTick = Uint32(BOOT_START - 3000); // overdue, as after a wake
    int fd = stepWakeDescriptor(digiClock);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(readableWithin(fd, 100));
    digiClock.lastTick = Uint32(BOOT_START); // the step taken: the next is a second away
    EXPECT_EQ(stepWakeDescriptor(digiClock), fd);
    EXPECT_FALSE(readableWithin(fd, 200));
}

} // namespace
