// The clock at a glance and the desktop's commands: the taskbar's progress, the running title,
// the names ActivateAction takes, and each command done as the user does it in the window.
#include "support/clock_helpers.h"
#include "support/harness.h"

#include "app/app.h"
#include "desktop/desktop.h"
#include "timer/timer.h"

namespace {

// --- the taskbar's progress ------------------------------------------------------------------

struct Progress {
    const char *name;
    const char *shown;
    // The time the count is taken to have begun from; the part is measured against its whole
    // length in seconds.
    const char *preset;
    double part; // counted down so far
};

void PrintTo(const Progress &p, std::ostream *os) { *os << p.name; }

// The part is the seconds gone over the preset's seconds: 00:24:59 of 00:25:00 is 1/1500. A count
// above its preset would come out negative, as 300 - 360 does, and is held at 0. An empty preset
// gives 1 instead of a division by zero.
const Progress progressCases[] = {
    {"AtTheTop", "00:25:00", "00:25:00", 0.0},
    {"OneSecondIn", "00:24:59", "00:25:00", 1.0 / 1500},
    {"HalfWay", "00:12:30", "00:25:00", 0.5},
    {"TheLastSecond", "00:00:00", "00:25:00", 1.0},
    {"HoursCount", "01:00:00", "02:00:00", 0.5},
    {"TheLongest", "00:00:01", "99:59:59", 359998.0 / 359999},
    {"AMinuteAddedAboveThePreset", "00:06:00", "00:05:00", 0.0},
    {"NoPresetIsDone", "00:00:00", "00:00:00", 1.0},
};

class CountDownProgress : public ::testing::TestWithParam<Progress> {};

// This function keeps nothing between calls, so it knows only the preset as the beginning; the
// test after it covers counts that began elsewhere.
TEST_P(CountDownProgress, IsThePartOfThePresetCountedDown)
{
    const Progress &c = GetParam();
    Sint8 shown[DIGIT_COUNT], preset[DIGIT_COUNT];
    setTime(shown, c.shown);
    setTime(preset, c.preset);
    EXPECT_DOUBLE_EQ(countDownProgress(shown, preset), c.part);
}

INSTANTIATE_TEST_SUITE_P(Glance, CountDownProgress, ::testing::ValuesIn(progressCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Frame after frame: "+1 minute" on a 0:05 preset counts down from 1:05, measured from there;
// a count started again from the preset, a pause and a new count are each measured right.
TEST(CountDownProgress, IsMeasuredFromWhereTheCountBegan)
{
    // The rows are consecutive frames and depend on their order. Adding a minute at 4 s moves the
    // beginning to 64 s, so 32 s left is 0.5 and 4 s left is 60/64. A pause reports 0 but must
    // keep the 64, or the resumed count would not be at half. The reset to the preset must drop
    // it, or 5 s would read as 59/64.
    const struct {
        const char *what;
        const char *shown;
        bool running;
        double part;
    } frames[] = {
        {"the 0:05 preset starts", "00:00:05", true, 0.0},
        {"a second on", "00:00:04", true, 1.0 / 5},
        {"+1 minute", "00:01:04", true, 0.0},
        {"half of it", "00:00:32", true, 0.5},
        {"paused", "00:00:32", false, 0.0},
        {"resumed, still half", "00:00:32", true, 0.5},
        {"past the preset's own time", "00:00:04", true, 60.0 / 64},
        {"stopped, reset to the preset", "00:00:05", false, 0.0},
        {"started from the top", "00:00:05", true, 0.0},
        {"again, from the preset", "00:00:03", true, 2.0 / 5},
        {"again while running", "00:00:05", true, 0.0},
    };
    // One object for the whole run, because it carries the beginning of the count from frame to
    // frame; made anew inside the loop, it would forget the added minute.
    CountDownStart start = {};
    Sint8 shown[DIGIT_COUNT], preset[DIGIT_COUNT];
    setTime(preset, "00:00:05");
    for (const auto &f : frames) {
        setTime(shown, f.shown);
        EXPECT_DOUBLE_EQ(trackCountDownProgress(&start, shown, preset, f.running), f.part)
            << f.what;
    }
}

// The dash is passed in by the caller because the title's encoding depends on the SDL in use. In
// UTF-8 the en dash takes three bytes, which counts towards the buffer's size.
TEST(RunningTitle, IsTheFaceTimeBeforeTheName)
{
    const struct {
        const char *shown;
        const char *dash;
        const char *title;
    } cases[] = {
        {"00:24:13", "\u2013", "00:24:13 \u2013 Brindle Alarm Clock"},
        {"99:59:59", "-", "99:59:59 - Brindle Alarm Clock"},
        {"00:00:00", "-", "00:00:00 - Brindle Alarm Clock"},
    };
    for (const auto &c : cases) {
        Sint8 shown[DIGIT_COUNT];
        setTime(shown, c.shown);
        char title[64];
        runningTitle(shown, title, sizeof title, c.dash);
        EXPECT_STREQ(title, c.title);
    }
}

// --- the names ActivateAction takes ---------------------------------------------------------

TEST(ActionOfName, TheMenuEntrysActionsAndTheClocksOwn)
{
    // Names must match exactly: another case, a trailing space and the empty string are refused,
    // as is a name outside the set.
    const struct {
        const char *name;
        bool taken;
        DesktopAction action;
    } cases[] = {
        {"five-minutes", true, ACTION_FIVE_MINUTES},
        {"twenty-five-minutes", true, ACTION_TWENTY_FIVE_MINUTES},
        {"stopwatch", true, ACTION_STOPWATCH},
        {"start-stop", true, ACTION_START_STOP},
        {"add-minute", true, ACTION_ADD_MINUTE},
        {"again", true, ACTION_AGAIN},
        {"start-options", true, ACTION_START_OPTIONS},
        {"", false, ACTION_ACTIVATE},
        {"Again", false, ACTION_ACTIVATE},
        {"five-minutes ", false, ACTION_ACTIVATE},
        {"quit", false, ACTION_ACTIVATE},
    };
    for (const auto &c : cases) {
        // Filled beforehand because the refused rows expect to find ACTION_ACTIVATE here after the
        // call.
        DesktopAction action = ACTION_ACTIVATE;
        EXPECT_EQ(actionOfName(c.name, &action), c.taken) << "'" << c.name << "'";
        EXPECT_EQ(action, c.action) << "'" << c.name << "'";
    }
}

// --- each command as the user would do it -----------------------------------------------------

// The clock before a command: what it shows, its preset, its direction, whether it runs and
// whether an end waits for the user.
struct Before {
    const char *shown;
    const char *preset;
    bool countingUp;
    bool running;
    bool setMode;
};

// One command given to a prepared clock, with the state the clock must be in afterwards.
struct Command {
    const char *name;
    Before before;
    // Written as the action, a number of seconds and whether to start; in the table the last two
    // carry values only for ACTION_START_OPTIONS.
    DesktopCommand command;
    const char *shows; // the face afterwards
    // Checked as well as the face, because some commands store their time as the new preset and
    // others must leave it alone.
    const char *preset;
    bool countingUp;
    bool running;
};

void PrintTo(const Command &c, std::ostream *os) { *os << c.name; }

// Each state gives the count, the preset, then counting up, running and set mode. The count and
// the preset differ, so a result shows which of them a command started from.
const Before STOPPED_TIMER = {"00:03:00", "00:10:00", false, false, false};
const Before RUNNING_TIMER = {"00:03:00", "00:10:00", false, true, false};
const Before RUNNING_STOPWATCH = {"00:03:00", "00:10:00", true, true, false};
const Before STOPPED_STOPWATCH = {"00:03:00", "00:10:00", true, false, false};
const Before SETTING = {"00:03:00", "00:10:00", false, false, true};
// Only the digits and the stopped clock of an end; no end is waiting for an answer here.
const Before ENDED = {"00:00:00", "00:10:00", false, false, false};

// The fixed times replace the preset, while adding a minute keeps it: 00:03:00 becomes 00:04:00
// over a preset of 00:10:00. In set mode the minute goes on the preset shown, giving 00:11:00. The
// stopwatch command restarts from zero unless a stopwatch is already running, and start options
// with 0 seconds mean a stopwatch.
const Command commands[] = {
    {"FiveMinutesOverARunningTimer", RUNNING_TIMER, {ACTION_FIVE_MINUTES, 0, false}, "00:05:00", "00:05:00", false, true},
    {"FiveMinutesOverAStopwatch", RUNNING_STOPWATCH, {ACTION_FIVE_MINUTES, 0, false}, "00:05:00", "00:05:00", false, true},
    {"TwentyFiveMinutes", STOPPED_TIMER, {ACTION_TWENTY_FIVE_MINUTES, 0, false}, "00:25:00", "00:25:00", false, true},
    {"TwentyFiveMinutesInSetMode", SETTING, {ACTION_TWENTY_FIVE_MINUTES, 0, false}, "00:25:00", "00:25:00", false, true},
    {"StopwatchOverATimer", RUNNING_TIMER, {ACTION_STOPWATCH, 0, false}, "00:00:00", "00:10:00", true, true},
    {"StopwatchThatStandsStartsAnew", STOPPED_STOPWATCH, {ACTION_STOPWATCH, 0, false}, "00:00:00", "00:10:00", true, true},
    {"StopwatchThatRunsGoesOn", RUNNING_STOPWATCH, {ACTION_STOPWATCH, 0, false}, "00:03:00", "00:10:00", true, true},
    {"StartStopStops", RUNNING_TIMER, {ACTION_START_STOP, 0, false}, "00:03:00", "00:10:00", false, false},
    {"StartStopStarts", STOPPED_STOPWATCH, {ACTION_START_STOP, 0, false}, "00:03:00", "00:10:00", true, true},
    {"StartStopInSetModeDoesNothing", SETTING, {ACTION_START_STOP, 0, false}, "00:10:00", "00:10:00", false, false},
    {"AddMinuteToARunningTimer", RUNNING_TIMER, {ACTION_ADD_MINUTE, 0, false}, "00:04:00", "00:10:00", false, true},
    {"AddMinuteAfterAnEnd", ENDED, {ACTION_ADD_MINUTE, 0, false}, "00:01:00", "00:10:00", false, true},
    {"AddMinuteToAStopwatchCountsDown", RUNNING_STOPWATCH, {ACTION_ADD_MINUTE, 0, false}, "00:04:00", "00:10:00", false, true},
    {"AddMinuteInSetModeLeavesIt", SETTING, {ACTION_ADD_MINUTE, 0, false}, "00:11:00", "00:10:00", false, true},
    {"AgainAfterAnEnd", ENDED, {ACTION_AGAIN, 0, false}, "00:10:00", "00:10:00", false, true},
    {"AgainOverARunningTimer", RUNNING_TIMER, {ACTION_AGAIN, 0, false}, "00:10:00", "00:10:00", false, true},
    {"AgainOverAStopwatch", RUNNING_STOPWATCH, {ACTION_AGAIN, 0, false}, "00:10:00", "00:10:00", false, true},
    {"StartOptionsCountDownStopped", RUNNING_STOPWATCH, {ACTION_START_OPTIONS, 90, false}, "00:01:30", "00:01:30", false, false},
    {"StartOptionsCountDownStarted", STOPPED_TIMER, {ACTION_START_OPTIONS, 3600, true}, "01:00:00", "01:00:00", false, true},
    {"StartOptionsStopwatch", RUNNING_TIMER, {ACTION_START_OPTIONS, 0, true}, "00:00:00", "00:10:00", true, true},
    {"ActivateChangesNothing", RUNNING_TIMER, {ACTION_ACTIVATE, 0, false}, "00:03:00", "00:10:00", false, true},
};

class DesktopCommands : public RunningProgram, public ::testing::WithParamInterface<Command> {
protected:
    // Set mode is entered last, since it turns the face to the preset. The direction and run state
    // are toggles, so each is touched only where it differs from what the case wants; the clock is
    // expected to be stopped on entry.
    void prepare(const Before &before)
    {
        setTime(digiClock.preset, before.preset);
        if (digiClock.countingUp != before.countingUp)
            digiClock.toggleDirection();
        setTime(digiClock.digits, before.shown);
        digiClock.renderDigits();
        if (before.running)
            toggleRun();
        if (before.setMode)
            digiClock.toggleSetMode();
    }
};

TEST_P(DesktopCommands, AreDoneAsTheUserDoesThem)
{
    const Command &c = GetParam();
    prepare(c.before);
    captureOutput([&] { runDesktopCommand(c.command); });
    // Where set mode is still on, as after start-stop, the face shows the preset and not the
    // count.
    EXPECT_EQ(shownTime(), c.shows);
    EXPECT_EQ(timeOf(digiClock.preset), c.preset);
    EXPECT_EQ(digiClock.countingUp, c.countingUp);
    EXPECT_EQ(!digiClock.stopped, c.running);
    // A command that starts the clock has to leave set mode first.
    EXPECT_FALSE(digiClock.setMode && c.running);
    EXPECT_EQ(secondHand.frozen, digiClock.stopped) << "the hand follows the clock";
}

INSTANTIATE_TEST_SUITE_P(Desktop, DesktopCommands, ::testing::ValuesIn(commands),
                         [](const auto &info) { return std::string(info.param.name); });

// The title a step shows is set before the frame's picture is pushed: where the program's own
// libraries draw the window's frame (Wayland), the new title shows only with that push.
TEST_F(RunningProgram, WithProgressTheTitleGoesOutBeforeThePictureOfItsStep)
{
    options.progress = true;
    // The direction is turned and the preset written before the reset, because a reset loads the
    // preset only when counting down.
    digiClock.toggleDirection();
    setTime(digiClock.preset, "00:00:05");
    digiClock.reset();
    // Toggling a clock that already runs would stop it.
    if (digiClock.stopped)
        toggleRun();
    // One millisecond over a second makes exactly one step due, from 5 to 4.
    fake::ticks += 1001;
    captureOutput([] { runFrame(); });
    // Must be fatal, since back() on an empty vector is undefined.
    ASSERT_FALSE(fake::titlesAtPushes.empty());
    // Latin-1's hyphen in SDL 1.2's caption, the en dash in SDL 2's UTF-8 title.
    const std::string &stepped = fake::titlesAtPushes.back();
    EXPECT_TRUE(stepped == "00:00:04 - Brindle Alarm Clock" ||
                stepped == "00:00:04 \u2013 Brindle Alarm Clock")
        << stepped;
    // Once the clock is stopped, the next frame's push must already carry the bare name again.
    toggleRun();
    captureOutput([] { runFrame(); });
    EXPECT_EQ(fake::titlesAtPushes.back(), "Brindle Alarm Clock");
}

// The count-down ends with the ring kept; each command but Activate answers it first: the ring
// stops, and the command acts, but for start-stop, which like Space only answers: a shortcut
// pressed to silence the ring must not start the clock into a new end.
TEST_F(RunningProgram, DesktopCommandsAnswerAWaitingEnd)
{
    // The last flag tells answering from acting: start-stop silences the ring and leaves the clock
    // stopped, while adding a minute, again and five minutes silence it and start a new count.
    const struct {
        DesktopAction action;
        bool answers;
        bool runs; // the clock runs afterwards
    } cases[] = {
        {ACTION_ADD_MINUTE, true, true}, {ACTION_AGAIN, true, true},
        {ACTION_ANSWER, true, false},    {ACTION_START_STOP, true, false},
        {ACTION_FIVE_MINUTES, true, true}, {ACTION_ACTIVATE, false, false},
    };
    // Keeps the end waiting after the count is over, which the check of alertPending before each
    // command relies on.
    options.keepRinging = true;
    // Turned once for all rounds; the commands here that start a count also count down, so the
    // direction holds.
    digiClock.toggleDirection();
    for (const auto &c : cases) {
        // Written again in each round because the five-minute command replaces the preset.
        setTime(digiClock.preset, "00:00:05");
        digiClock.reset();
        if (digiClock.stopped)
            toggleRun();
        // Five steps bring 5 s to zero and the sixth, due just after 6000 ms, goes below it and
        // ends the count.
        fake::ticks += 6001; // the last second has passed
        captureOutput([] { advanceClock(); });
        // Without a waiting end the checks below would prove nothing about answering it.
        ASSERT_TRUE(alertPending()) << c.action;
        // Forgets earlier halts, so the count below belongs to this command alone.
        fake::haltedChannels.clear();
        captureOutput([&] { runDesktopCommand({c.action, 0, false}); });
        EXPECT_EQ(alertPending(), !c.answers) << c.action;
        // One halt and no more: the command must stop the ring once, and Activate must not touch
        // it.
        EXPECT_EQ(fake::haltedChannels.size(), c.answers ? 1u : 0u) << c.action;
        EXPECT_EQ(!digiClock.stopped, c.runs) << c.action;
        EXPECT_EQ(secondHand.frozen, digiClock.stopped) << c.action;
        // Activate leaves the end waiting, so it is answered here before the next round begins.
        if (alertPending())
            answerAlert();
        // Stops a count the command started, so that the next round resets and starts from a
        // standing clock.
        if (!digiClock.stopped)
            toggleRun();
    }
}

} // namespace
