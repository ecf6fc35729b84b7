// The end of a count with the alert options: the ring kept until answered, the answer by a key
// or a click that still acts, and the sound device that rests between sounds in paced mode.
// No desktop is reached here: the session bus points at nothing, which costs one line on
// standard error and nothing else.
#include "support/clock_helpers.h"
#include "support/harness.h"

#include "app/app.h"
#include "clock/clock.h"
#include "display/display.h"
#include "engine/engine.h"

#include <stdlib.h>

namespace {

const Uint32 START = 20000;
const int TEN_MINUTES = 600000;

class Alert : public RunningProgram {
protected:
    void SetUp() override
    {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/brindle-test-bus", 1);
        RunningProgram::SetUp();
        ::testing::internal::CaptureStderr();
    }

    void TearDown() override
    {
        errors = ::testing::internal::GetCapturedStderr();
        RunningProgram::TearDown();
    }

    std::string errors;

    // Runs the clock from `from` in the direction asked until its next step ends the count.
    void endCount(bool up)
    {
        digiClock.countingUp = up;
        setTime(digiClock.digits, up ? "99:59:59" : "00:00:00");
        fake::ticks = START;
        digiClock.toggleRun();
        secondHand.toggleFreeze();
        fake::ticks = START + 1001;
        captureOutput([] { advanceClock(); });
        ASSERT_TRUE(digiClock.stopped);
    }

    void take(SDL_Event e)
    {
        fake::queuedEvents.push_back(e);
        handleEvent();
    }
};

struct EndCase {
    const char *name;
    bool notify, keepRinging, up;
    int channel, loops, limit;
    bool pending;
};

void PrintTo(const EndCase &c, std::ostream *os) { *os << c.name; }

const EndCase endCases[] = {
    {"TimerRingsOnce", false, false, false, 0, 0, -1, false},
    {"CounterBeepsOnce", false, false, true, 1, 0, -1, false},
    {"KeptTimerRingLoopsForTenMinutes", false, true, false, 0, -1, TEN_MINUTES, true},
    {"CounterBeepIsNeverKept", false, true, true, 1, 0, -1, false},
    {"NotifiedTimerWaitsForAnAnswer", true, false, false, 0, 0, -1, true},
    {"NotifiedCounterWaitsForAnAnswer", true, false, true, 1, 0, -1, true},
};

class CountEnds : public Alert, public ::testing::WithParamInterface<EndCase> {};

TEST_P(CountEnds, PlaysAsTheOptionsSay)
{
    const EndCase &c = GetParam();
    options.notify = c.notify;
    options.keepRinging = c.keepRinging;
    endCount(c.up);
    ASSERT_EQ(fake::plays.size(), 1u);
    EXPECT_EQ(fake::plays[0].channel, c.channel);
    EXPECT_EQ(fake::plays[0].chunk, c.up ? beepSound : ringSound);
    EXPECT_EQ(fake::plays[0].loops, c.loops);
    EXPECT_EQ(fake::plays[0].limit, c.limit);
    EXPECT_EQ(alertPending(), c.pending);
}

INSTANTIATE_TEST_SUITE_P(Alert, CountEnds, ::testing::ValuesIn(endCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Alert, NoBusIsOneLineOnStandardErrorForTheWholeRun)
{
    options.notify = true;
    endCount(false);
    take(fake::keyDown(SDLK_r));
    endCount(false);
    tendAlert();
    std::string said = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(said.rfind("brindle-alarm-clock: no desktop notification: ", 0), 0u) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    EXPECT_EQ(fake::plays.size(), 2u) << "the ring plays all the same";
}

// A key or any button press after the end stops a kept ring once, and then does what it does.
TEST_F(Alert, AKeyOrAClickAnswersAndStillActs)
{
    const struct {
        const char *name;
        SDL_Event answer;
        bool runsAfter; // Space starts the clock; a right click does nothing else
    } answers[] = {
        {"space", fake::keyDown(SDLK_SPACE), true},
        {"right click", fake::buttonDown(SDL_BUTTON_RIGHT, 5, 5), false},
    };
    options.keepRinging = true;
    for (const auto &a : answers) {
        fake::haltedChannels.clear();
        endCount(false);
        take(a.answer);
        EXPECT_EQ(fake::haltedChannels, std::vector<int>{RING_CHANNEL}) << a.name;
        EXPECT_FALSE(alertPending()) << a.name;
        EXPECT_EQ(!digiClock.stopped, a.runsAfter) << a.name;
        take(fake::keyDown(SDLK_f));
        EXPECT_EQ(fake::haltedChannels.size(), 1u) << a.name << ": answered twice";
        if (!digiClock.stopped) {
            digiClock.toggleRun();
            secondHand.toggleFreeze();
        }
    }
}

TEST_F(Alert, WithoutTheOptionsAKeyAfterTheEndOnlyActs)
{
    endCount(false);
    take(fake::keyDown(SDLK_SPACE));
    EXPECT_TRUE(fake::haltedChannels.empty());
    EXPECT_FALSE(digiClock.stopped);
}

// The device rests only in paced mode, opens again a step before the end, and the shut-down
// log is the same whether it rests or not.
TEST_F(Alert, SoundDeviceRestsWhilePacedAndSilent)
{
    auto timesOpen = [] {
        int rate, channels;
        Uint16 format;
        return Mix_QuerySpec(&rate, &format, &channels);
    };
    tendAlert();
    EXPECT_EQ(timesOpen(), 1) << "the busy loop keeps the device open";

    options.maxFps = 1;
    tendAlert();
    EXPECT_EQ(timesOpen(), 0) << "silent and paced: the device rests";

    digiClock.countingUp = false;
    setTime(digiClock.digits, "00:00:01");
    digiClock.stopped = false;
    tendAlert();
    EXPECT_EQ(timesOpen(), 0) << "two steps before the end";
    setTime(digiClock.digits, "00:00:00");
    tendAlert();
    EXPECT_EQ(timesOpen(), 1) << "the next step ends the count";
    digiClock.stopped = true;

    tendAlert();
    ASSERT_EQ(timesOpen(), 0);
    endCount(true);
    EXPECT_EQ(timesOpen(), 1) << "an end takes the device again for its sound";
    tendAlert();
    ASSERT_EQ(timesOpen(), 0);
    expectLog(captureOutput([] { closeAudio(); }), {"SDL_mix closed."});
    EXPECT_EQ(fake::closeAudioCalls, 3) << "three rests; none at shut-down";
}

// The device rests and cannot be opened again: no sound is played into the closed mixer (it
// would crash), one line says why, and the end is still announced and waits for its answer.
TEST_F(Alert, AnEndWithoutItsDeviceIsStillAnnounced)
{
    options.maxFps = 1;
    options.keepRinging = true;
    options.notify = true;
    tendAlert();
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    endCount(false);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_TRUE(fake::plays.empty());
    EXPECT_TRUE(alertPending());
    take(fake::keyDown(SDLK_f));
    EXPECT_TRUE(fake::haltedChannels.empty()) << "no ring to stop";
    EXPECT_TRUE(showInfo) << "the key still acts";
    std::string said = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    EXPECT_NE(said.find("brindle-alarm-clock: the sound device could not be opened again: "),
              std::string::npos) << said;
}

TEST(EndIsNextStep, OnlyAtTheLastValueOfARunningCount)
{
    const struct {
        bool up;
        const char *shows;
        bool stopped;
        bool next;
    } cases[] = {
        {false, "00:00:00", false, true},  {false, "00:00:01", false, false},
        {false, "00:00:00", true, false},  {true, "99:59:59", false, true},
        {true, "99:59:58", false, false},  {true, "00:00:00", false, false},
    };
    DigiClock clock = digiClock;
    for (const auto &c : cases) {
        clock.countingUp = c.up;
        clock.stopped = c.stopped;
        setTime(clock.digits, c.shows);
        EXPECT_EQ(endIsNextStep(clock), c.next) << c.shows << (c.up ? " up" : " down");
    }
}

} // namespace
