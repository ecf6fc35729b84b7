// The wait between paced frames, in the tests' own time: it lasts until the frame slot ends,
// ends early for an event and for the clock's due step, and never starts when a step is
// overdue. Without a frame rate the loop never waits at all.
#include "support/harness.h"

#include "app/app.h"
#include "clock/clock.h"
#include "desktop/desktop.h"
#include "display/display.h"
#include "engine/engine.h"
#include "sound/sound.h"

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

TEST_P(FrameSlot, StoppedClockShowingTheFrameCountWaitsUntilTheSlotEnds)
{
    options.maxFps = GetParam().maxFps;
    showInfo = true; // the count moves with time
    fake::ticks = began;
    waitForNextFrame(began);
    EXPECT_EQ(fake::ticks, began + GetParam().slotMs);
}

INSTANTIATE_TEST_SUITE_P(Pacing, FrameSlot,
                         ::testing::Values(Slot{1, 1000}, Slot{5, 200}, Slot{30, 34}, Slot{60, 17},
                                           Slot{1000, 1}),
                         [](const auto &info) { return std::to_string(info.param.maxFps) + "fps"; });

// A stopped clock with nothing that moves with time draws no frame of its own: it sleeps until
// an event comes, here a key 5 s on. Anything that moves keeps its frames at the pace.
struct Stillness {
    const char *name;
    void (*arrange)();
    Uint32 wakesAfter; // ms after the frame began
};

void PrintTo(const Stillness &s, std::ostream *os) { *os << s.name; }

// The quiet that closes the sound device, as the frames that follow an end see it.
static void restSoundDevice()
{
    tendSoundDevice(false);
    fake::ticks += 501;
    tendSoundDevice(false);
    fake::ticks -= 501;
}

class StoppedClock : public Pacing, public ::testing::WithParamInterface<Stillness> {};

TEST_P(StoppedClock, SleepsUntilAnEventOnceNothingMoves)
{
    options.maxFps = 1;
    GetParam().arrange();
    fake::scheduledEvents = {{began + 5000, fake::keyDown(SDLK_r)}};
    waitForNextFrame(began);
    EXPECT_GE(fake::ticks, began + GetParam().wakesAfter);
    EXPECT_LE(fake::ticks, began + GetParam().wakesAfter + 2);
}

INSTANTIATE_TEST_SUITE_P(
    Pacing, StoppedClock,
    ::testing::Values(
        Stillness{"NothingMoves", restSoundDevice, 5000},
        Stillness{"SoundDeviceNotYetAtRest", [] {}, 1000},
        Stillness{"FrameCountShown", [] { restSoundDevice(); showInfo = true; }, 1000},
        Stillness{"EndWaitsForTheUser",
                  [] {
                      options.progress = true;
                      alertEnd(TIMER_END);
                      restSoundDevice();
                  },
                  1000}),
    [](const auto &info) { return std::string(info.param.name); });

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

// Pointer motion, releases, other buttons, keys without a command and window focus change
// nothing on the face: the wait takes them off the queue and goes on to the end of the slot.
TEST_F(Pacing, EventsThatDoNothingNeitherEndTheWaitNorStayQueued)
{
    options.maxFps = 1;
    beginPacedFrames();
    SDL_Event motion = {}, keyUp = fake::keyDown(SDLK_SPACE), release = fake::buttonDown(SDL_BUTTON_LEFT, 10, 10),
              focus = {};
    motion.type = SDL_MOUSEMOTION;
    keyUp.type = SDL_KEYUP;
    release.type = SDL_MOUSEBUTTONUP;
    focus.type = SDL_ACTIVEEVENT;
    Uint32 start = fake::ticks;
    for (SDL_Event idle : {motion, keyUp, release, fake::buttonDown(SDL_BUTTON_RIGHT, 10, 10),
                           fake::buttonDown(SDL_BUTTON_WHEELUP, 10, 10), fake::keyDown(SDLK_x), focus})
        fake::scheduledEvents.push_back({start + 100, idle});
    waitForNextFrame(began);
    EXPECT_EQ(fake::ticks, began + 1000);
    SDL_Event left;
    EXPECT_EQ(SDL_PollEvent(&left), 0) << "event " << int(left.type) << " stayed queued";
}

// A key pressed while the clock started, before its first paced frame, is still there for it.
TEST_F(Pacing, AKeyPressedWhileTheClockStartsIsKept)
{
    options.maxFps = 1;
    SDL_Event early = fake::keyDown(SDLK_F12);
    ASSERT_EQ(SDL_PushEvent(&early), 0);
    beginPacedFrames();
    SDL_Event kept;
    ASSERT_EQ(SDL_PeepEvents(&kept, 1, SDL_PEEKEVENT, SDL_ALLEVENTS), 1);
    EXPECT_EQ(kept.type, SDL_KEYDOWN);
    EXPECT_EQ(kept.key.keysym.sym, SDLK_F12);
}

TEST_F(Pacing, AKeyBehindEventsThatDoNothingEndsTheWait)
{
    options.maxFps = 1;
    beginPacedFrames();
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    Uint32 start = fake::ticks;
    fake::scheduledEvents = {{start + 100, motion}, {start + 200, fake::keyDown(SDLK_x)},
                             {start + 300, fake::keyDown(SDLK_f)}};
    waitForNextFrame(began);
    EXPECT_GE(fake::ticks, start + 300);
    EXPECT_LE(fake::ticks, start + 302);
    SDL_Event taken;
    ASSERT_EQ(SDL_PollEvent(&taken), 1);
    EXPECT_EQ(taken.key.keysym.sym, SDLK_f);
}

// After an end that waits for the user, any key or button answers it: such a press acts.
TEST_F(Pacing, WhileAnEndWaitsAnyKeyOrButtonEndsTheWait)
{
    options.maxFps = 1;
    options.keepRinging = true;
    beginPacedFrames();
    ASSERT_TRUE(alertEnd(TIMER_END));
    ASSERT_TRUE(alertPending());
    for (SDL_Event press : {fake::keyDown(SDLK_x), fake::buttonDown(SDL_BUTTON_RIGHT, 10, 10)}) {
        Uint32 arrives = fake::ticks + 100;
        fake::scheduledEvents.push_back({arrives, press});
        waitForNextFrame(fake::ticks - 3);
        EXPECT_LE(fake::ticks, arrives + 2);
        SDL_Event taken;
        ASSERT_EQ(SDL_PollEvent(&taken), 1);
        EXPECT_EQ(taken.type, press.type);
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

// A step a millisecond or two after the slot: one frame for both, at the step.
TEST_F(Pacing, ASlotJustBeforeTheStepWaitsForIt)
{
    options.maxFps = 1;
    const struct {
        Uint32 stepAfterSlot;
        Uint32 endsAfterBegan;
    } rows[] = {{1, 1001}, {2, 1002}, {3, 1000}, {10, 1000}};
    for (const auto &row : rows) {
        fake::ticks = began + 20; // the frame took 20 ms
        runClockSince(began + row.stepAfterSlot - 1); // due 1001 ms after it
        waitForNextFrame(began);
        EXPECT_EQ(fake::ticks - began, row.endsAfterBegan) << row.stepAfterSlot;
    }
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

// The hang-up stays with the process: it is raised in a child process.
TEST_F(Pacing, AHangUpEndsTheWait)
{
    options.maxFps = 1;
    inChildProcess([this] {
        watchForHangUp();
        raise(SIGHUP);
        waitForNextFrame(began);
        EXPECT_TRUE(fake::delays.empty());
    });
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

// A running clock at five frames a second until Escape arrives, 1.1 s in: frames at 0, 200,
// ... 800 ms, the one at 1000 ms waits a millisecond for the step, then the one that takes
// Escape at once. That last frame closes the frame count's window, more than 1000 ms after it
// opened, with all seven frames counted in it: six a second.
TEST_F(PacedRun, FramesComeOnePerSlotUntilAnEventEndsTheRun)
{
    options.maxFps = 5;
    options.start = true;
    fake::ticks = 10000;
    fake::scheduledEvents = {{11100, fake::keyDown(SDLK_ESCAPE)}};
    int status = -1;
    std::string log = captureOutput([&] { status = runAlarmClock(); });
    EXPECT_EQ(status, EXIT_NORMAL);
    EXPECT_NE(log.find("All resources loaded.\n\nSDL_ttf shutdown.\nSDL_mix closed.\nSDL closed.\n"),
              std::string::npos) << log;
    EXPECT_GE(fake::ticks, 11100u);
    EXPECT_LE(fake::ticks, 11102u);
    EXPECT_STREQ(fps.text, "6"); // seven frames in 1.1 s
}

// The pointer moving over the window for three seconds, an event every 10 ms, while the clock
// runs at one frame a second: four frames (at 0 and at each step, 1, 2 and 3 s in), and the
// Escape that ends the run at once.
TEST_F(PacedRun, PointerMotionDrawsNoFrames)
{
    options.maxFps = 1;
    options.start = true;
    fake::ticks = 10000;
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    for (Uint32 at = 10005; at < 13000; at += 10)
        fake::scheduledEvents.push_back({at, motion});
    fake::scheduledEvents.push_back({13000 + 500, fake::keyDown(SDLK_ESCAPE)});
    fake::polls = 0;
    captureOutput([] { EXPECT_EQ(runAlarmClock(), EXIT_NORMAL); });
    EXPECT_GE(fake::ticks, 13500u);
    EXPECT_LE(fake::ticks, 13502u);
    EXPECT_EQ(fake::polls, 5);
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

// Calls from the desktop start a frame only when they change what the clock shows, and then at
// most one a frame period: a flood of Activate calls draws nothing, a flood of start-stop no
// more than the pace. A command held back waits for the next frame.
TEST_F(Pacing, DesktopCommandsStartFramesOnlyForAChangeAtMostOneAPeriod)
{
    const Uint32 period = 1000;
    const Uint32 t = 7000000; // far from every other test's ticks
    const struct {
        const char *what;
        bool queued;
        DesktopAction action;
        Uint32 at;
        bool frame;
        bool left; // a command is left for the frame
    } steps[] = {
        {"Activate raises the window only", true, ACTION_ACTIVATE, t, false, false},
        {"start-stop: a frame at once", true, ACTION_START_STOP, t + 10, true, true},
        {"another within the period waits", true, ACTION_START_STOP, t + 500, false, true},
        {"still within the period", false, ACTION_ACTIVATE, t + 1009, false, true},
        {"the period has passed: its frame", false, ACTION_ACTIVATE, t + 1010, true, true},
        {"Activate after it, nothing changed", true, ACTION_ACTIVATE, t + 2500, false, false},
    };
    for (const auto &step : steps) {
        if (step.queued) {
            ASSERT_TRUE(queueDesktopCommand({step.action, 0, false}));
        }
        bool frame = false;
        captureOutput([&] { frame = desktopCommandsWantFrame(step.at, period); });
        EXPECT_EQ(frame, step.frame) << step.what;
        EXPECT_EQ(desktopCommandWaiting(), step.left) << step.what;
        if (frame)
            captureOutput(runDesktopCommands); // the frame takes the commands
    }
}

} // namespace
