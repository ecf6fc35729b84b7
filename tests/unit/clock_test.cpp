// The digit clock: its steps in both directions, the ends of the count, its state table with
// the second hand paired to the run state, and its timing over long runs.
#include "support/clock_helpers.h"
#include "support/harness.h"

#include "app/app.h"
#include "display/display.h"

#include <random>

namespace {

const Uint32 START = 5000; // tick count when the clock is started in these tests

// Drives the program by hand: input goes in as queued events through handleEvent, frames are
// single calls of advanceClock, and time moves only when a test writes fake::ticks.
class Clock : public RunningProgram {
protected:
    // Queues one key press and handles it at once, so the state change has happened when this
    // returns.
    void press(SDLKey key)
    {
        fake::queuedEvents.push_back(fake::keyDown(key));
        handleEvent();
    }
    // Aims five pixels inside the button's top left corner, so the click follows the button if its
    // place changes.
    void clickSetButton()
    {
        fake::queuedEvents.push_back(
            fake::buttonDown(SDL_BUTTON_LEFT, SET_BUTTON_PLACE.x + 5, SET_BUTTON_PLACE.y + 5));
        handleEvent();
    }
    // Needs a stopped clock outside set mode, because Space toggles the run state and is ignored
    // while setting. The tick must be written before the key press, since starting records it as
    // the moment the first second begins. A failed ASSERT here leaves only this helper, not the
    // test that called it.
    void startAt(Uint32 tick)
    {
        fake::ticks = tick;
        press(SDLK_SPACE);
        ASSERT_FALSE(digiClock.stopped);
    }
    // Takes an absolute tick count, not the time since the last frame.
    void frameAt(Uint32 tick)
    {
        fake::ticks = tick;
        advanceClock();
    }
    // Writes the digits past the clock's own methods, so the face has to be rendered again to
    // agree with them.
    void show(const std::string &time)
    {
        setTime(digiClock.digits, time);
        digiClock.renderDigits();
    }
};

// One step of n seconds: what the face shows after it and whether the count ended there.
struct Step {
    const char *name;
    bool up;
    const char *from;
    int seconds; // n: the whole seconds the frame took
    const char *shows;
    // Reaching 00:00:00 on the way down is not yet an end; the count ends on the step below zero,
    // or on the step above 99:59:59.
    bool ends;
};

// GoogleTest finds this overload by argument type and prints the case's name in failures instead
// of the raw bytes of the struct.
void PrintTo(const Step &s, std::ostream *os) { *os << s.name; }

// Steps of several seconds must give what single steps would: 09:59:58 and 3 goes through 09:59:59
// and 10:00:00 to 10:00:01, and 30 s and 125 s make 155 s, 00:02:35. A step past either end leaves
// zero and no remainder, so 99:59:58 and 3 shows 00:00:00.
const Step steps[] = {
    {"UpOneSecond", true, "00:00:00", 1, "00:00:01", false},
    {"UpIntoTensOfSeconds", true, "00:00:09", 1, "00:00:10", false},
    {"UpIntoMinutes", true, "00:00:59", 1, "00:01:00", false},
    {"UpIntoTensOfMinutes", true, "00:09:59", 1, "00:10:00", false},
    {"UpIntoHours", true, "00:59:59", 1, "01:00:00", false},
    {"UpIntoTensOfHours", true, "09:59:59", 1, "10:00:00", false},
    {"UpToTheLastSecond", true, "99:59:58", 1, "99:59:59", false},
    {"UpPastTheLastSecondEnds", true, "99:59:59", 1, "00:00:00", true},
    {"UpThreeWithoutCarry", true, "00:00:05", 3, "00:00:08", false},
    {"UpThreeWithCarry", true, "00:00:08", 3, "00:00:11", false},
    {"UpThreeThroughEveryDigit", true, "09:59:58", 3, "10:00:01", false},
    {"UpManyMinutes", true, "00:00:30", 125, "00:02:35", false},
    {"UpThreePastTheEndEnds", true, "99:59:58", 3, "00:00:00", true},
    {"DownOneSecond", false, "00:00:02", 1, "00:00:01", false},
    {"DownToZeroShowsZero", false, "00:00:01", 1, "00:00:00", false},
    {"DownBelowZeroEnds", false, "00:00:00", 1, "00:00:00", true},
    {"DownFromTensOfSeconds", false, "00:00:10", 1, "00:00:09", false},
    {"DownFromMinutes", false, "00:01:00", 1, "00:00:59", false},
    {"DownFromTensOfMinutes", false, "00:10:00", 1, "00:09:59", false},
    {"DownFromHours", false, "01:00:00", 1, "00:59:59", false},
    {"DownFromTensOfHours", false, "10:00:00", 1, "09:59:59", false},
    {"DownFromTheTop", false, "99:59:59", 1, "99:59:58", false},
    {"DownThreeWithBorrow", false, "00:10:00", 3, "00:09:57", false},
    {"DownThreeToExactlyZero", false, "00:00:03", 3, "00:00:00", false},
    {"DownThreeBelowZeroEnds", false, "00:00:01", 3, "00:00:00", true},
};

class ClockStep : public Clock, public ::testing::WithParamInterface<Step> {};

TEST_P(ClockStep, ShowsTheNewCountOrEndsIt)
{
    const Step &step = GetParam();
    // The clock begins counting up, so a single Enter turns it to counting down.
    if (!step.up)
        press(SDLK_RETURN);
    show(step.from);
    startAt(START);
    // The extra millisecond makes the last second due. For three seconds the frame falls at 5000 +
    // 3000 + 1 = 8001; at 8000 only two steps would be taken.
    frameAt(START + 1000 * Uint32(step.seconds) + 1);

    // The face and the stored digits are checked apart, because either could change without the
    // other.
    EXPECT_EQ(shownTime(), step.shows);
    EXPECT_EQ(timeOf(digiClock.digits), step.shows);
    EXPECT_EQ(digiClock.stopped, step.ends);
    EXPECT_EQ(secondHand.frozen, step.ends);
    // Without an end nothing may have sounded, and the note's first line still holds its "---".
    if (!step.ends) {
        EXPECT_TRUE(fake::plays.empty());
        EXPECT_STREQ(note.lines[0], "---");
        return;
    }
    // Must be fatal, as the lines below index the first play.
    ASSERT_EQ(fake::plays.size(), 1u);
    // The two ends differ in channel, sound and message: counting up ends with the beep on channel
    // 1, counting down with the ring on channel 0.
    EXPECT_EQ(fake::plays[0].channel, step.up ? 1 : 0);
    EXPECT_EQ(fake::plays[0].chunk, step.up ? beepSound : ringSound);
    // In SDL_mixer's terms, no loops means the sound plays once, and a limit of -1 means no time
    // limit cuts it off.
    EXPECT_EQ(fake::plays[0].loops, 0);
    EXPECT_EQ(fake::plays[0].limit, -1);
    EXPECT_STREQ(note.lines[0], step.up ? "Counter has reached 100 hours." : "Timer has reached 0.");
    // The second line is still "---", so the end wrote one message and not two.
    EXPECT_STREQ(note.lines[1], "---");
}

INSTANTIATE_TEST_SUITE_P(Clock, ClockStep, ::testing::ValuesIn(steps),
                         [](const auto &info) { return std::string(info.param.name); });

// A step is due only when more than a second has passed since the last one.
struct Timing {
    const char *name;
    Uint32 start;
    // Each value counts from the start, not from the frame before it.
    std::vector<Uint32> frames; // ms after the start
    const char *shows;
};

void PrintTo(const Timing &s, std::ostream *os) { *os << s.name; }

// After a step the next second is measured from the whole second, not from the late frame. In
// LateFrameLeavesNoMillisecondBehind the frame at 1999 takes the step of 1000, so 2001 is due
// again; measured from 1999 it would be only 2 ms on. From 0xFFFFFF00 the tick count reaches zero
// after 256 ms, so those steps are right only if elapsed time is an unsigned difference.
const Timing timings[] = {
    {"ExactlyOneSecondIsNotYetDue", START, {1000}, "00:00:00"},
    {"OneMillisecondMoreIsDue", START, {1001}, "00:00:01"},
    {"StepsKeepWholeSecondsApart", START, {1001, 2000, 2001, 3000, 3001}, "00:00:03"},
    {"LateFrameLeavesNoMillisecondBehind", START, {1999, 2001}, "00:00:02"},
    {"SlowFramesCountEverySecond", START, {2500, 5100, 7700}, "00:00:07"},
    {"TickCountWrapsMidSecond", 0xFFFFFF00u, {1000, 1001, 2001, 3001}, "00:00:03"},
    {"TickCountWrapsAtTheStart", 0xFFFFFFFFu, {1, 1001, 1002, 2002}, "00:00:02"},
};

class ClockTiming : public Clock, public ::testing::WithParamInterface<Timing> {};

TEST_P(ClockTiming, StepsOnlyWhenASecondHasPassed)
{
    startAt(GetParam().start);
    // The sum is unsigned 32-bit and wraps just as the tick count does.
    for (Uint32 after : GetParam().frames)
        frameAt(GetParam().start + after);
    EXPECT_EQ(shownTime(), GetParam().shows);
}

INSTANTIATE_TEST_SUITE_P(Clock, ClockTiming, ::testing::ValuesIn(timings),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Clock, CountDownOverOneHundredHoursKeepsExactTime)
{
    // Rendering is beside the point here and would make the run long.
    fake::solidRenderFails = true;
    fake::rotozoomFails = true;
    // Turns the clock to counting down; it must come before the start, which begins the run being
    // measured.
    press(SDLK_RETURN);
    show("99:59:59");
    // 0x10000000 ms remain until the wrap, about 74.6 hours, so it falls inside the hundred-hour
    // run.
    const Uint32 start = 0xF0000000u; // the tick count wraps on the way
    startAt(start);
    // The fixed seed gives the same frame lengths on each run with the same standard library, so a
    // failure can be repeated.
    std::mt19937 jitter(2026);
    // Frames stay far below a second, so each takes one step at most, and the last can overshoot
    // the end by no more than 90 ms.
    std::uniform_int_distribution<Uint32> frameLength(1, 90);
    const Uint32 hundredHours = 100u * 3600u * 1000u;
    Uint32 elapsed = 0;
    while (!digiClock.stopped) {
        elapsed += frameLength(jitter);
        frameAt(start + elapsed);
        // The ending frame must skip the check below: the digits still read zero, which gives
        // 359999 counted, while the elapsed time already gives 360000.
        if (digiClock.stopped)
            break;
        // Digits are stored from the units of seconds at index 0 to the tens of hours at index 5.
        // Taking the remaining seconds from 359999 gives the steps made so far.
        Uint32 counted = 359999u - Uint32(((digiClock.digits[5] * 10 + digiClock.digits[4]) * 60 +
                                           digiClock.digits[3] * 10 + digiClock.digits[2]) * 60 +
                                          digiClock.digits[1] * 10 + digiClock.digits[0]);
        // Subtracting one matches the rule that a step needs more than a full second: 1000 ms give
        // 0 steps and 1001 ms give 1. Checking at each frame catches drift where it begins.
        ASSERT_EQ(counted, (elapsed - 1) / 1000) << "after " << elapsed << " ms";
    }
    // 359999 seconds down to 00:00:00, then the step below it ends the timer.
    EXPECT_GT(elapsed, hundredHours);
    // The frame before the end was at or below the hundred hours, and one frame adds at most 90
    // ms.
    EXPECT_LE(elapsed, hundredHours + 90);
    EXPECT_EQ(timeOf(digiClock.digits), "00:00:00");
    ASSERT_EQ(fake::plays.size(), 1u);
}

// The 900 ms counted before the stop are dropped. The second start, at 5000, makes the first step
// due at 6001.
TEST_F(Clock, StopAndStartBeginTheSecondAnew)
{
    startAt(START);
    frameAt(START + 900);
    press(SDLK_SPACE);
    fake::ticks = START + 5000;
    press(SDLK_SPACE);
    frameAt(START + 6000);
    EXPECT_EQ(shownTime(), "00:00:00");
    frameAt(START + 6001);
    EXPECT_EQ(shownTime(), "00:00:01");
}

// Changing direction must leave the running second alone. The step taken at 1001 counts from 1000,
// so the next is due at 2001 although Enter came at 1500, and it goes from 11 back to 10.
TEST_F(Clock, EnterWhileRunningCarriesOnFromTheSameDigitsWithoutPause)
{
    show("00:00:10");
    startAt(START);
    frameAt(START + 1001);
    EXPECT_EQ(shownTime(), "00:00:11");
    fake::ticks = START + 1500;
    press(SDLK_RETURN);
    EXPECT_STREQ(note.title, "Counting: DOWN");
    frameAt(START + 2000);
    EXPECT_EQ(shownTime(), "00:00:11");
    frameAt(START + 2001);
    EXPECT_EQ(shownTime(), "00:00:10");
}

// The reset at 700 moves the start of the second there, so the first step is due at 1701 and not
// at 1001.
TEST_F(Clock, ResetWhileRunningStartsTheSecondAnew)
{
    show("00:00:10");
    startAt(START);
    fake::ticks = START + 700;
    press(SDLK_r);
    EXPECT_EQ(shownTime(), "00:00:00");
    frameAt(START + 1701);
    EXPECT_EQ(shownTime(), "00:00:01");
    EXPECT_FALSE(digiClock.stopped);
}

// The state table: every event in every state, the second hand frozen exactly while the
// clock is stopped. The preset is 00:01:30 and the count 00:00:42 before each event.
enum State { STOPPED, RUNNING, SET };
enum Event { SPACE, SET_BUTTON, ENTER, R };

struct Transition {
    const char *name;
    State from;
    bool up;
    Event event;
    State to;
    const char *shows;
    // The stored digits, kept apart from what is shown because set mode shows the preset while the
    // count stays hidden behind it.
    const char *count;
};

void PrintTo(const Transition &s, std::ostream *os) { *os << s.name; }

// Entering set mode changes only the face, but leaving it loads the preset into the count and
// leaves the clock stopped. A reset gives zero when counting up and the preset when counting down,
// and it changes neither the run state nor set mode.
const Transition transitions[] = {
    {"SpaceStartsTheClock", STOPPED, true, SPACE, RUNNING, "00:00:42", "00:00:42"},
    {"SpaceStopsTheClock", RUNNING, true, SPACE, STOPPED, "00:00:42", "00:00:42"},
    {"SpaceInSetModeDoesNothing", SET, true, SPACE, SET, "00:01:30", "00:00:42"},
    {"ButtonShowsThePreset", STOPPED, true, SET_BUTTON, SET, "00:01:30", "00:00:42"},
    {"ButtonStopsARunningClock", RUNNING, true, SET_BUTTON, SET, "00:01:30", "00:00:42"},
    {"ButtonLeavesSetModeWithThePreset", SET, true, SET_BUTTON, STOPPED, "00:01:30", "00:01:30"},
    {"ButtonLeavesSetModeCountingDown", SET, false, SET_BUTTON, STOPPED, "00:01:30", "00:01:30"},
    {"EnterFlipsTheDirection", STOPPED, true, ENTER, STOPPED, "00:00:42", "00:00:42"},
    {"EnterKeepsCounting", RUNNING, false, ENTER, RUNNING, "00:00:42", "00:00:42"},
    {"EnterKeepsThePresetShown", SET, true, ENTER, SET, "00:01:30", "00:00:42"},
    {"RClearsACountUp", STOPPED, true, R, STOPPED, "00:00:00", "00:00:00"},
    {"RLoadsThePresetCountingDown", STOPPED, false, R, STOPPED, "00:01:30", "00:01:30"},
    {"RKeepsTheClockRunning", RUNNING, true, R, RUNNING, "00:00:00", "00:00:00"},
    {"RLoadsThePresetWhileRunning", RUNNING, false, R, RUNNING, "00:01:30", "00:01:30"},
    {"RInSetModeResetsTheHiddenCount", SET, true, R, SET, "00:01:30", "00:00:00"},
};

class ClockStateTable : public Clock, public ::testing::WithParamInterface<Transition> {
protected:
    // The order matters: the digits are written while the clock is still stopped and the face
    // shows the count, and set mode comes last because it turns the face to the preset.
    void enter(State state, bool up)
    {
        if (!up)
            press(SDLK_RETURN);
        setTime(digiClock.preset, "00:01:30");
        show("00:00:42");
        if (state == RUNNING)
            startAt(START);
        if (state == SET)
            clickSetButton();
    }
    void act(Event e)
    {
        // Later than START, so the check of lastTick can tell a newly recorded tick from the one
        // left by the start.
        fake::ticks = START + 400;
        switch (e) {
        case SPACE: press(SDLK_SPACE); break;
        case SET_BUTTON: clickSetButton(); break;
        case ENTER: press(SDLK_RETURN); break;
        case R: press(SDLK_r); break;
        }
    }
};

TEST_P(ClockStateTable, MovesToItsStateWithTheHandPaired)
{
    const Transition &t = GetParam();
    enter(t.from, t.up);
    act(t.event);
    EXPECT_EQ(digiClock.setMode, t.to == SET);
    EXPECT_EQ(digiClock.stopped, t.to != RUNNING);
    EXPECT_EQ(secondHand.frozen, t.to != RUNNING);
    EXPECT_EQ(shownTime(), t.shows);
    EXPECT_EQ(timeOf(digiClock.digits), t.count);
    EXPECT_EQ(digiClock.countingUp, t.event == ENTER ? !t.up : t.up);
    EXPECT_STREQ(note.title, digiClock.countingUp ? "Counting: UP" : "Counting: DOWN");
    // Only starting and resetting begin a new second, and resetting does so even in set mode. The
    // other events are not held to any tick here.
    if ((t.from == STOPPED && t.to == RUNNING) || t.event == R) {
        EXPECT_EQ(digiClock.lastTick, START + 400);
    }
    EXPECT_TRUE(fake::plays.empty());
}

INSTANTIATE_TEST_SUITE_P(Clock, ClockStateTable, ::testing::ValuesIn(transitions),
                         [](const auto &info) { return std::string(info.param.name); });

// Space pressed in set mode must not be remembered: the clock is still stopped after it. Leaving
// set mode loads 5 seconds, one step down leaves 4, and at 6 degrees a second the hand stands at
// -24.
TEST_F(Clock, AfterSetModeSpaceStartsFromThePresetAndTheHandFollows)
{
    setTime(digiClock.preset, "00:00:05");
    clickSetButton();
    press(SDLK_SPACE);
    EXPECT_TRUE(digiClock.stopped);
    clickSetButton();
    press(SDLK_RETURN);
    startAt(START);
    frameAt(START + 1001);
    EXPECT_EQ(shownTime(), "00:00:04");
    EXPECT_FALSE(secondHand.frozen);
    EXPECT_DOUBLE_EQ(secondHand.angle, -24.0);
}

// The seconds value follows what is displayed: 12 from the count, then 37 from the preset once set
// mode is on.
TEST_F(Clock, SecondsShownFollowThePresetInSetMode)
{
    setTime(digiClock.preset, "00:00:37");
    show("00:00:12");
    EXPECT_EQ(digiClock.secondsValue(), 12);
    clickSetButton();
    EXPECT_EQ(digiClock.secondsValue(), 37);
}

// Starting a count-down at zero is allowed; it runs for one second and then ends with the ring
// like any other.
TEST_F(Clock, CountingDownFromZeroEndsAtTheFirstStep)
{
    press(SDLK_RETURN);
    startAt(START);
    frameAt(START + 1001);
    EXPECT_TRUE(digiClock.stopped);
    EXPECT_TRUE(secondHand.frozen);
    EXPECT_EQ(shownTime(), "00:00:00");
    ASSERT_EQ(fake::plays.size(), 1u);
    EXPECT_EQ(fake::plays[0].channel, 0);
}

TEST_F(Clock, MissingDigitSurfacesDoNotStopTheCount)
{
    fake::solidRenderFails = true;
    startAt(START);
    frameAt(START + 1001);
    EXPECT_EQ(timeOf(digiClock.digits), "00:00:01");
    // A failed render must leave null here, not a surface showing the earlier digit.
    for (SDL_Surface *digit : digitSurface)
        EXPECT_EQ(digit, nullptr);
    runFrame(); // draws with the digits left out
}

// A count as the face, the title, the notification and the log write it.
TEST(CountText, IsHoursMinutesSecondsInTwoDigitsEach)
{
    // Hours are not cut to two digits: 360000 seconds, one more than the face can show, gives
    // 100:00:00.
    const struct {
        long seconds;
        const char *text;
    } cases[] = {
        {0, "00:00:00"},       {59, "00:00:59"},      {60, "00:01:00"},
        {3599, "00:59:59"},    {3600, "01:00:00"},    {25 * 60, "00:25:00"},
        {359999, "99:59:59"},  {360000, "100:00:00"},
    };
    for (const auto &c : cases) {
        char text[COUNT_TEXT_SIZE];
        countText(c.seconds, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.seconds;
    }
    // Room for five characters and the terminator.
    char cut[6];
    countText(359999, cut, sizeof cut);
    EXPECT_STREQ(cut, "99:59") << "a short buffer is cut, never overrun";
}

} // namespace
