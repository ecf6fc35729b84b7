// The end of a count with the alert options: the ring kept until answered, the answer by a key
// or a click that does nothing else, and the sound device that rests between sounds in paced mode.
// No desktop is reached here: the session bus points at nothing, which costs one line on
// standard error and nothing else.
#include "support/clock_helpers.h"
#include "support/harness.h"

#include "app/app.h"
#include "clock/clock.h"
#include "desktop/desktop.h"
#include "display/display.h"
#include "engine/engine.h"
#include "timer/timer.h"

#include <algorithm>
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

    // Frames that find the mixer silent `ms` apart: a paced clock lets the device rest once
    // it has been silent for more than half a second.
    static void silentFor(Uint32 ms)
    {
        tendAlert();
        fake::ticks += ms;
        tendAlert();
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

// While an end waits, a key or any button press answers it and does nothing else: the Space
// that silences the ring must not start the clock into a new end. The next one acts.
TEST_F(Alert, AKeyOrAClickAnswersAndOnlyTheNextActs)
{
    const struct {
        const char *name;
        SDL_Event answer;
    } answers[] = {
        {"space", fake::keyDown(SDLK_SPACE)},
        {"f", fake::keyDown(SDLK_f)},
        {"left click on SET", fake::buttonDown(SDL_BUTTON_LEFT, 485, 249)},
        {"right click", fake::buttonDown(SDL_BUTTON_RIGHT, 5, 5)},
    };
    for (bool notify : {false, true}) {
        options.notify = notify;
        options.keepRinging = !notify;
        for (const auto &a : answers) {
            fake::haltedChannels.clear();
            endCount(false);
            take(a.answer);
            std::string what = std::string(a.name) + (notify ? " (--notify)" : " (--keep-ringing)");
            EXPECT_EQ(fake::haltedChannels, notify ? std::vector<int>{}
                                                   : std::vector<int>{RING_CHANNEL}) << what;
            EXPECT_FALSE(alertPending()) << what;
            EXPECT_TRUE(digiClock.stopped) << what;
            EXPECT_FALSE(digiClock.setMode) << what;
            EXPECT_FALSE(quit) << what;
            take(fake::keyDown(SDLK_SPACE));
            EXPECT_FALSE(digiClock.stopped) << what << ": the next key does not act";
            EXPECT_EQ(fake::haltedChannels.size(), notify ? 0u : 1u) << what << ": answered twice";
            digiClock.toggleRun();
            secondHand.toggleFreeze();
        }
    }
}

// Escape quits while an end waits, as it always does; the run's end then answers the end: the
// kept ring stops and nothing waits any more.
TEST_F(Alert, EscapeQuitsWhileAnEndWaitsAndTheRunsEndAnswersIt)
{
    for (bool notify : {false, true}) {
        SCOPED_TRACE(notify ? "--notify" : "--keep-ringing");
        options.notify = notify;
        options.keepRinging = !notify;
        quit = false;
        fake::haltedChannels.clear();
        endCount(false);
        take(fake::keyDown(SDLK_ESCAPE));
        EXPECT_TRUE(quit) << "Escape only answered the end";
        EXPECT_TRUE(alertPending()) << "answered before the run ended";
        endAlerts();
        EXPECT_FALSE(alertPending());
        EXPECT_EQ(fake::haltedChannels, notify ? std::vector<int>{}
                                               : std::vector<int>{RING_CHANNEL});
    }
}

// SDL_mixer 1.2 reads a channel that loops for ever as silent at the instant it wraps the
// sound; the fake mixer plays nothing and reads silent throughout. The answer still stops the
// ring, and a paced clock's device does not rest under it, until the ten minutes are over.
TEST_F(Alert, AKeptRingIsNeverTakenForOverByTheMixersReading)
{
    auto timesOpen = [] {
        int rate, channels;
        Uint16 format;
        return Mix_QuerySpec(&rate, &format, &channels);
    };
    options.keepRinging = true;
    options.maxFps = 1;
    endCount(false);
    for (Uint32 ms : {1u, 1000u, Uint32(TEN_MINUTES) - 1}) {
        fake::ticks = START + 1001 + ms;
        tendAlert();
        EXPECT_EQ(timesOpen(), 1) << "the device rests under the kept ring at " << ms << " ms";
    }
    take(fake::keyDown(SDLK_f));
    EXPECT_EQ(fake::haltedChannels, std::vector<int>{RING_CHANNEL});
    EXPECT_FALSE(showInfo) << "the answer did something else";

    fake::haltedChannels.clear();
    endCount(false);
    fake::ticks += TEN_MINUTES;
    silentFor(501);
    EXPECT_EQ(timesOpen(), 0) << "ten minutes on: the ring is over and the device rests";
    take(fake::keyDown(SDLK_f));
    EXPECT_TRUE(fake::haltedChannels.empty()) << "a ring over for good is not stopped again";
    EXPECT_FALSE(alertPending());
}

// The device rests only in paced mode, once it has been silent for half a second (what it
// still held has played out by then), opens again a step before the end, and the shut-down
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
    silentFor(500);
    EXPECT_EQ(timesOpen(), 1) << "what the device holds may still be playing";
    silentFor(501);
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

    silentFor(501);
    ASSERT_EQ(timesOpen(), 0);
    endCount(true);
    EXPECT_EQ(timesOpen(), 1) << "an end takes the device again for its sound";
    silentFor(501);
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
    silentFor(501);
    fake::openAudioFails = true;
    endCount(false);
    fake::openAudioFails = false;
    EXPECT_TRUE(fake::plays.empty());
    EXPECT_TRUE(alertPending());
    take(fake::keyDown(SDLK_f));
    EXPECT_TRUE(fake::haltedChannels.empty()) << "no ring to stop";
    EXPECT_FALSE(alertPending());
    std::string said = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(said.rfind("brindle-alarm-clock: the sound device could not be opened again: ", 0),
              0u) << said;
}

// A device that could not be opened is tried again at each later sound, and rings once it
// opens. The line on standard error comes once until the device opens, and once again at the
// next failure. (That SDL 1.2's audio is not left half started by a failed open is for the
// end-to-end test that stops and starts a real sound server.)
TEST_F(Alert, ADeviceThatFailedIsTriedAgainAtTheNextEnd)
{
    options.maxFps = 1;
    const struct {
        bool opens;
        size_t lines; // on standard error, so far
    } ends[] = {
        {false, 1},
        {false, 1},
        {true, 1},
        {false, 2},
    };
    size_t played = 0;
    for (const auto &e : ends) {
        silentFor(501);
        fake::openAudioFails = !e.opens;
        for (int frame = 0; frame < 3; frame++) {
            digiClock.countingUp = false;
            setTime(digiClock.digits, "00:00:00");
            digiClock.stopped = false;
            tendAlert(); // the end is the next step: the device is taken now
            digiClock.stopped = true;
        }
        endCount(false);
        fake::openAudioFails = false;
        played += e.opens ? 1 : 0;
        EXPECT_EQ(fake::plays.size(), played) << (e.opens ? "opens" : "fails");
        std::string said = ::testing::internal::GetCapturedStderr();
        ::testing::internal::CaptureStderr();
        errors += said;
        EXPECT_EQ(size_t(std::count(errors.begin(), errors.end(), '\n')), e.lines) << errors;
    }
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
