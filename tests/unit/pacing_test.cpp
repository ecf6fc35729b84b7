// The wait between paced frames, in the tests' own time: it lasts until the frame slot ends,
// ends early for an event and for the clock's due step, and never starts when a step is
// overdue. Without a frame rate the loop never waits at all.
#include "support/harness.h"

#include "app/app.h"
#include "clock/clock.h"
#include "display/display.h"

#include <signal.h>

namespace {

SDL_Event closeRequest()
{
    SDL_Event e = {};
    e.type = e.quit.type = SDL_QUIT;
    return e;
}

class Pacing : public RunningProgram {
protected:
    const Uint32 began = 50000; // the tick at which the last frame began

    void SetUp() override
    {
        RunningProgram::SetUp();
        SDL_Event stray;
        while (SDL_PollEvent(&stray)) {
        }
        fake::delays.clear();
        fake::ticks = began + 3; // the frame itself took 3 ms
    }

    void runClockSince(Uint32 lastTick)
    {
        digiClock.stopped = false;
        digiClock.lastTick = lastTick;
    }
};

// One row per frame rate: the slot is 1/N s, rounded up to a whole millisecond.
struct Slot {
    int maxFps;
    Uint32 slotMs;
};

class FrameSlot : public Pacing, public ::testing::WithParamInterface<Slot> {};

TEST_P(FrameSlot, StoppedClockWaitsUntilTheSlotEnds)
{
    options.maxFps = GetParam().maxFps;
    fake::ticks = began;
    waitForNextFrame(began);
    EXPECT_EQ(fake::ticks, began + GetParam().slotMs);
}

INSTANTIATE_TEST_SUITE_P(Pacing, FrameSlot,
                         ::testing::Values(Slot{1, 1000}, Slot{5, 200}, Slot{30, 34}, Slot{60, 17},
                                           Slot{1000, 1}),
                         [](const auto &info) { return std::to_string(info.param.maxFps) + "fps"; });

TEST_F(Pacing, AFrameThatOverranItsSlotIsFollowedAtOnce)
{
    options.maxFps = 60;
    fake::ticks = began + 40;
    waitForNextFrame(began);
    EXPECT_TRUE(fake::delays.empty());
}

TEST_F(Pacing, AnEventEndsTheWaitWithinACoupleOfMilliseconds)
{
    options.maxFps = 1;
    for (SDL_Event event : {fake::keyDown(SDLK_SPACE), fake::buttonDown(SDL_BUTTON_LEFT, 10, 10),
                            closeRequest()}) {
        fake::delays.clear();
        Uint32 arrives = fake::ticks + 321;
        fake::scheduledEvents.push_back({arrives, event});
        waitForNextFrame(fake::ticks - 3);
        EXPECT_GE(fake::ticks, arrives);
        EXPECT_LE(fake::ticks, arrives + 2);
        SDL_Event taken;
        ASSERT_EQ(SDL_PollEvent(&taken), 1);
        EXPECT_EQ(taken.type, event.type);
    }
}

TEST_F(Pacing, AWaitingEventStartsTheFrameAtOnce)
{
    options.maxFps = 1;
    SDL_Event key = fake::keyDown(SDLK_f);
    SDL_PushEvent(&key);
    waitForNextFrame(began);
    EXPECT_TRUE(fake::delays.empty());
}

TEST_F(Pacing, TheClocksStepEndsTheWaitWhenItFallsDue)
{
    options.maxFps = 1;
    runClockSince(began - 400); // the step is due when more than 1000 ms have passed
    waitForNextFrame(began);
    EXPECT_EQ(fake::ticks, began - 400 + 1001);
}

TEST_F(Pacing, TheSlotEndsTheWaitWhenItComesBeforeTheStep)
{
    options.maxFps = 5;
    runClockSince(began - 100);
    waitForNextFrame(began);
    EXPECT_EQ(fake::ticks, began + 200);
}

TEST_F(Pacing, NeverWaitsWhenAStepIsDueOrOverdue)
{
    options.maxFps = 1;
    for (Uint32 sinceStep : {1001u, 1500u, 4000u}) {
        runClockSince(fake::ticks - sinceStep);
        waitForNextFrame(began);
        EXPECT_TRUE(fake::delays.empty()) << sinceStep;
    }
}

TEST_F(Pacing, StepsComeOnTimeAcrossTheTickCountsWrap)
{
    options.maxFps = 1;
    fake::ticks = 0xFFFFFF00u;
    runClockSince(0xFFFFFF00u - 500);
    waitForNextFrame(0xFFFFFF00u);
    EXPECT_EQ(fake::ticks, Uint32(0xFFFFFF00u - 500 + 1001));
}

TEST_F(Pacing, AHangUpEndsTheWait)
{
    options.maxFps = 1;
    watchForHangUp();
    raise(SIGHUP);
    waitForNextFrame(began);
    EXPECT_TRUE(fake::delays.empty());
}

using PacedRun = ProgramAtRest;

TEST_F(PacedRun, BusyLoopNeverWaits)
{
    fake::queuedEvents = {fake::keyDown(SDLK_f), fake::keyDown(SDLK_SPACE), fake::keyDown(SDLK_ESCAPE)};
    int status = -1;
    captureOutput([&] { status = runAlarmClock(); });
    EXPECT_EQ(status, EXIT_NORMAL);
    EXPECT_TRUE(fake::delays.empty());
}

// Five frames a second until Escape arrives, 1.1 s in: frames at 0, 200, ... 1000 ms, then the
// one that takes Escape at once. That last frame closes the frame count's window, more than
// 1000 ms after it opened, with all seven frames counted in it.
TEST_F(PacedRun, FramesComeOnePerSlotUntilAnEventEndsTheRun)
{
    options.maxFps = 5;
    fake::ticks = 10000;
    fake::scheduledEvents = {{11100, fake::keyDown(SDLK_ESCAPE)}};
    int status = -1;
    std::string log = captureOutput([&] { status = runAlarmClock(); });
    EXPECT_EQ(status, EXIT_NORMAL);
    EXPECT_NE(log.find("All resources loaded.\n\nSDL_ttf shutdown.\nSDL_mix closed.\nSDL closed.\n"),
              std::string::npos) << log;
    EXPECT_GE(fake::ticks, 11100u);
    EXPECT_LE(fake::ticks, 11102u);
    EXPECT_STREQ(fps.text, "7");
}

// A key taken at the end of a frame shows in the next one, which starts at once: frames at
// 0 ms, at 300 ms (the key wakes the loop and is taken), right after it (showing the key), and
// at 500 ms, which takes Escape.
TEST_F(PacedRun, TheFrameAfterAnEventStartsAtOnce)
{
    options.maxFps = 1;
    fake::ticks = 10000;
    fake::scheduledEvents = {{10300, fake::keyDown(SDLK_f)}, {10500, fake::keyDown(SDLK_ESCAPE)}};
    std::string log = captureOutput([] { EXPECT_EQ(runAlarmClock(), EXIT_NORMAL); });
    EXPECT_TRUE(showInfo);
    EXPECT_EQ(fps.frames, 4);
}

} // namespace
