// Quick timers: --count-down's DURATION forms, the timer of the first frame set by
// --count-down and --start as a user sets it, and the timer --remember keeps between runs.
#include "support/clock_helpers.h"
#include "support/harness.h"

#include "app/app.h"
#include "display/display.h"
#include "timer/timer.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

// Runs the command-line reader on "brindle-alarm-clock ARGUMENTS..." as main does.
struct CommandLineRun {
    // What the reader returned: true when the clock is to run, false when the run ends with
    // `status`.
    bool runs;
    // Starts at -1, so a test can tell a status the reader set from one it left alone.
    int status;
    std::string out, err;
};

// The words are taken by value because the program's name is put in front and the reader is given
// pointers into these very strings.
CommandLineRun readArguments(std::vector<std::string> words)
{
    words.insert(words.begin(), "brindle-alarm-clock");
    std::vector<char *> argv;
    // From here on `words` must not grow or change, or the pointers collected would no longer
    // point at its strings.
    for (auto &word : words)
        argv.push_back(&word[0]);
    // Ends the list as main's argv ends. The count passed on is words.size(), which leaves this
    // null out.
    argv.push_back(nullptr);
    CommandLineRun run = {false, -1, "", ""};
    ::testing::internal::CaptureStderr();
    run.out = captureOutput([&] { run.runs = readCommandLine(int(words.size()), argv.data(), &run.status); });
    run.err = ::testing::internal::GetCapturedStderr();
    return run;
}

// --- DURATION --------------------------------------------------------------------------------

struct Duration {
    const char *name;
    const char *text;
    const char *preset; // "hh:mm:ss"; null: not a duration
};

void PrintTo(const Duration &d, std::ostream *os) { *os << d.name; }

// In the unit forms a number may pass 59 and carries over: 90s is 60 + 30, so 00:01:30. The colon
// forms take no such carry, so 1:60 and 60:00 are refused. The upper bound is 99 * 3600 + 59 * 60
// + 59 = 359999 seconds, and 360000s is the first one too long. A result of zero is refused in
// either form.
const Duration durations[] = {
    {"HoursMinutesSeconds", "1:30:00", "01:30:00"},
    {"TwoDigitHours", "12:05:09", "12:05:09"},
    {"TheLongest", "99:59:59", "99:59:59"},
    {"MinutesSeconds", "5:00", "00:05:00"},
    {"TwoDigitMinutes", "25:30", "00:25:30"},
    {"OneSecond", "0:01", "00:00:01"},
    {"OneSecondInFull", "00:00:01", "00:00:01"},
    {"HoursAndMinutes", "1h30m", "01:30:00"},
    {"Minutes", "25m", "00:25:00"},
    {"SecondsCarryIntoMinutes", "90s", "00:01:30"},
    {"MinutesCarryIntoHours", "150m", "02:30:00"},
    {"AllThreeUnits", "1h2m3s", "01:02:03"},
    {"HoursAndSeconds", "2h5s", "02:00:05"},
    {"TheLongestInSeconds", "359999s", "99:59:59"},
    {"TheLongestInUnits", "99h59m59s", "99:59:59"},
    {"LeadingZeros", "0005m", "00:05:00"},
    {"OneSecondInUnits", "0h0m1s", "00:00:01"},
    {"Zero", "0", nullptr},
    {"ZeroMinutes", "0:00", nullptr},
    {"ZeroInUnits", "0m", nullptr},
    {"OneHundredHours", "100:00:00", nullptr},
    {"OneSecondTooLong", "360000s", nullptr},
    {"HundredHoursInUnits", "100h", nullptr},
    {"SixtySeconds", "1:60", nullptr},
    {"SixtyMinutes", "60:00", nullptr},
    {"SixtyMinutesWithHours", "1:60:00", nullptr},
    {"FourFields", "1:2:3:4", nullptr},
    {"OneDigitFields", "1:2:3", nullptr},
    {"ThreeDigitHours", "100:00", nullptr},
    {"EmptyField", "1::00", nullptr},
    {"TrailingColon", "5:", nullptr},
    {"UnknownUnit", "5x", nullptr},
    {"NumberWithoutUnit", "5", nullptr},
    {"UnitWithoutNumber", "m", nullptr},
    {"Negative", "-5m", nullptr},
    {"NegativePart", "1h-5m", nullptr},
    {"UnitsOutOfOrder", "5m1h", nullptr},
    {"UnitTwice", "1m1m", nullptr},
    {"Fraction", "1.5h", nullptr},
    {"CapitalUnit", "5M", nullptr},
    {"Spaces", "5m ", nullptr},
    {"Empty", "", nullptr},
    {"HugeNumber", "99999999999999999999999999m", nullptr},
    {"HugeColonField", "1:0000000000000000000059", nullptr},
};

// Starts and ends with the program's options and objects as before main.
class CommandLineTest : public ::testing::Test {
protected:
    // The options are global, so a value left by one test would otherwise be read by the next as
    // if it had been given on its command line.
    void SetUp() override { resetProgramState(); }
    void TearDown() override { resetProgramState(); }
};

class DurationForm : public CommandLineTest, public ::testing::WithParamInterface<Duration> {};

TEST_P(DurationForm, SetsThePresetOrEndsTheRunWith64)
{
    const Duration &row = GetParam();
    CommandLineRun run = readArguments({"--count-down", row.text});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u) << "nothing is started";
    if (row.preset != nullptr) {
        ASSERT_TRUE(run.runs) << run.err;
        EXPECT_EQ(run.err, "");
        Sint8 preset[DIGIT_COUNT];
        // The option holds seconds; turning them back into digits lets the row be compared as a
        // time. For 1h30m the option is 5400 and the digits read 01:30:00.
        presetOfSeconds(options.countDown, preset);
        EXPECT_EQ(timeOf(preset), row.preset);
        return;
    }
    EXPECT_FALSE(run.runs);
    EXPECT_EQ(run.status, EXIT_USAGE);
    // A refused duration leaves the option at 0, the same value as when no count-down is asked
    // for.
    EXPECT_EQ(options.countDown, 0);
    // No newline may come before the last character of the message.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    // The message must quote the refused text as it was typed, show the accepted forms and the
    // longest duration, and point to the help.
    const std::vector<std::string> mentions = {"--count-down", "'" + std::string(row.text) + "'",
                                               "H:MM:SS", "M:SS", "1h30m", "99:59:59",
                                               "brindle-alarm-clock --help"};
    for (const auto &mention : mentions)
        EXPECT_NE(run.err.find(mention), std::string::npos) << mention << " in " << run.err;
}

INSTANTIATE_TEST_SUITE_P(QuickTimer, DurationForm, ::testing::ValuesIn(durations),
                         [](const auto &info) { return std::string(info.param.name); });

struct Flags {
    const char *name;
    std::vector<std::string> arguments;
    // In seconds: 25m is 25 * 60 = 1500. Zero stands for no count-down.
    long countDown;
    bool start;
    bool remember;
    const char *error; // in the one line on standard error; null: the clock runs
};

void PrintTo(const Flags &f, std::ostream *os) { *os << f.name; }

// Options take effect one by one as they are read. So the last --count-down wins, and in the final
// row `start` is already true when the bad duration ends the run.
const Flags flags[] = {
    {"None", {}, 0, false, false, nullptr},
    {"CountDownJoined", {"--count-down=25m"}, 1500, false, false, nullptr},
    {"Start", {"--start"}, 0, true, false, nullptr},
    {"Remember", {"--remember"}, 0, false, true, nullptr},
    {"All", {"--max-fps", "1", "--remember", "--count-down", "5m", "--start"}, 300, true, true, nullptr},
    {"LastCountDownWins", {"--count-down", "5m", "--count-down", "1:00"}, 60, false, false, nullptr},
    {"CountDownMissing", {"--count-down"}, 0, false, false, "missing value for '--count-down'"},
    {"ValueForStart", {"--start=now"}, 0, false, false, "no value is taken by '--start=now'"},
    {"ValueForRemember", {"--remember=yes"}, 0, false, false, "no value is taken by '--remember=yes'"},
    {"BadDurationAfterStart", {"--start", "--count-down", "soon"}, 0, true, false, "not 'soon'"},
};

class QuickTimerFlags : public CommandLineTest, public ::testing::WithParamInterface<Flags> {};

TEST_P(QuickTimerFlags, SetTheOptionsOrEndTheRun)
{
    const Flags &row = GetParam();
    CommandLineRun run = readArguments(row.arguments);
    EXPECT_EQ(run.out, "");
    // Checked before the error is looked at, because the rows that fail also say what the options
    // hold by then.
    EXPECT_EQ(options.countDown, row.countDown);
    EXPECT_EQ(options.start, row.start);
    EXPECT_EQ(options.remember, row.remember);
    if (row.error == nullptr) {
        EXPECT_TRUE(run.runs);
        EXPECT_EQ(run.err, "");
        return;
    }
    EXPECT_FALSE(run.runs);
    EXPECT_EQ(run.status, EXIT_USAGE);
    EXPECT_NE(run.err.find(row.error), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
}

INSTANTIATE_TEST_SUITE_P(QuickTimer, QuickTimerFlags, ::testing::ValuesIn(flags),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CommandLineTest, HelpNamesTheQuickTimerOptions)
{
    CommandLineRun run = readArguments({"--help"});
    for (const char *mention : {"--count-down DURATION", "1h30m", "--start", "--remember",
                                "XDG_STATE_HOME", ".local/state"})
        EXPECT_NE(run.out.find(mention), std::string::npos) << mention;
}

// --- the timer of the first frame ------------------------------------------------------------

const Uint32 NOW = 7000; // the tick count when the start options are applied

// Everything of the clock, its hand and its panel a user can see or the next step depends on.
struct Seen {
    std::string shown, count, preset, title;
    bool countingUp, stopped, setMode, frozen;
    double angle;
    Uint32 lastTick;

    // A field added to Seen has to be added here and to the printer below as well, or a difference
    // in it goes unnoticed. The angle is compared exactly, which holds because both runs reach it
    // through the same program code.
    bool operator==(const Seen &o) const
    {
        return shown == o.shown && count == o.count && preset == o.preset && title == o.title &&
               countingUp == o.countingUp && stopped == o.stopped && setMode == o.setMode &&
               frozen == o.frozen && angle == o.angle && lastTick == o.lastTick;
    }
};

// Used by the test library to show both states when two of them differ.
std::ostream &operator<<(std::ostream &os, const Seen &s)
{
    return os << "shows " << s.shown << ", count " << s.count << ", preset " << s.preset << ", '"
              << s.title << "', " << (s.countingUp ? "up" : "down") << (s.stopped ? ", stopped" : ", running")
              << (s.setMode ? ", set mode" : "") << (s.frozen ? ", hand frozen at " : ", hand free at ")
              << s.angle << ", last tick " << s.lastTick;
}

// The values are matched to the fields by position alone. Neighbours of the same type, such as
// count and preset or stopped and setMode, could be swapped without the compiler noticing.
Seen seen()
{
    return {shownTime(), timeOf(digiClock.digits), timeOf(digiClock.preset), note.title,
            digiClock.countingUp, digiClock.stopped, digiClock.setMode, secondHand.frozen,
            secondHand.angle, digiClock.lastTick};
}

class StartOptions : public RunningProgram {
protected:
    std::string stateHome;
    std::string file; // the kept timer

    void SetUp() override
    {
        RunningProgram::SetUp();
        // A writable array, not a literal, since mkdtemp puts the final name in place of the X
        // characters.
        char folder[] = "/tmp/brindle-state-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        stateHome = folder;
        file = stateHome + "/brindle-alarm-clock/timer";
        // Points the program at an empty folder of this test's own, so that neither the user's
        // real kept timer nor another test's is read or changed.
        setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
        fake::ticks = NOW;
    }
    void TearDown() override
    {
        // The program is ended while its state folder and the variable naming it still exist; both
        // go only afterwards.
        RunningProgram::TearDown();
        unsetenv("XDG_STATE_HOME");
        std::string remove = "rm -rf '" + stateHome + "'";
        EXPECT_EQ(system(remove.c_str()), 0);
    }

    // Applies the start options; returns what they wrote to standard error. The log on
    // standard output stays as it is.
    std::string apply()
    {
        ::testing::internal::CaptureStderr();
        std::string out = captureOutput([] { applyStartOptions(); });
        EXPECT_EQ(out, "");
        return ::testing::internal::GetCapturedStderr();
    }

    // One frame of the loop taking this event, and the writing of what it changed, as the end
    // of the run waits for it; returns what they wrote to standard error.
    std::string frame(const SDL_Event &e)
    {
        fake::queuedEvents.push_back(e);
        ::testing::internal::CaptureStderr();
        // The log is captured only to keep it out of the test's own output. Errors are what the
        // caller gets back.
        captureOutput([] { runFrame(); });
        // Waits until the write has ended, so that a test may read the file as soon as this
        // returns and a message about a failed write is still caught.
        EXPECT_TRUE(waitForKeptTimer());
        return ::testing::internal::GetCapturedStderr();
    }
    std::string press(SDLKey key) { return frame(fake::keyDown(key)); }
    // Five pixels in from the place's corner, so the click lands inside it and not on its edge.
    std::string clickAt(Place place) { return frame(fake::buttonDown(SDL_BUTTON_LEFT, place.x + 5, place.y + 5)); }
    std::string clickSet() { return clickAt(SET_BUTTON_PLACE); }
    // Raises a digit of the preset in set mode, `times` clicks on its up arrow.
    void raise(int digit, int times)
    {
        // Columns are looked up by the digit they change, counted from the right: 0 is the units
        // of the seconds, 5 the tens of the hours. A digit without a column gets no click.
        for (const auto &column : ARROW_COLUMNS)
            if (column.digit == digit)
                for (int i = 0; i < times; i++)
                    clickAt(column.up);
    }

    // What a user does for the same timer: set the preset with the arrows, leave set mode,
    // choose the direction with Enter, r.
    void setByHand(const std::string &hhmmss, bool countingUp)
    {
        clickSet();
        // The place of each digit in "hh:mm:ss", skipping the colons at 2 and 5. For "00:25:00"
        // digit 3 is read from character 3, a 2, and digit 2 from character 4, a 5, so the two
        // arrows are clicked twice and five times.
        const int at[DIGIT_COUNT] = {7, 6, 4, 3, 1, 0};
        for (int i = 0; i < DIGIT_COUNT; i++)
            raise(i, hhmmss[at[i]] - '0');
        clickSet();
        // Enter turns the direction round and a fresh clock counts up, so it is pressed only for
        // counting down.
        if (!countingUp)
            press(SDLK_RETURN);
        press(SDLK_r);
    }

    // Usable once in a test: the folder must not exist yet. The ASSERT leaves only this helper, so
    // the test itself would go on after a failure.
    void writeFile(const std::string &text)
    {
        ASSERT_EQ(mkdir((stateHome + "/brindle-alarm-clock").c_str(), 0700), 0);
        std::ofstream(file, std::ios::binary) << text;
    }
    // A file that is missing or cannot be opened reads as an empty string.
    std::string fileText(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // A folder that cannot be opened gives an empty list. The order is the one readdir happens to
    // give, so a test with several names would have to sort them first.
    std::vector<std::string> entries(const std::string &path)
    {
        std::vector<std::string> names;
        DIR *folder = opendir(path.c_str());
        for (dirent *entry; folder != nullptr && (entry = readdir(folder)) != nullptr;)
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        if (folder != nullptr)
            closedir(folder);
        return names;
    }
    bool exists(const std::string &path)
    {
        struct stat info;
        // lstat does not follow links, so a link to nothing still counts as something that exists.
        return lstat(path.c_str(), &info) == 0;
    }
};

TEST_F(StartOptions, NoneChangeNothing)
{
    Seen before = seen();
    EXPECT_EQ(apply(), "");
    EXPECT_EQ(seen(), before);
    EXPECT_EQ(before.shown, "00:00:00");
}

// The reference is the same program driven by hand, in a run of its own.
struct ByHand {
    const char *name;
    const char *preset;
    bool countingUp;
};

void PrintTo(const ByHand &b, std::ostream *os) { *os << b.name; }

class StartTimer : public StartOptions, public ::testing::WithParamInterface<ByHand> {};

// A suite of its own so that it can have its own rows: --count-down can neither count up nor be
// zero, while a kept timer can be both.
class CountDownTimer : public StartTimer {};

TEST_P(CountDownTimer, IsTheStateAUserSetsByHand)
{
    Sint8 preset[DIGIT_COUNT];
    setTime(preset, GetParam().preset);
    // Digit 5 is the leftmost. For 12:34:57 this gives (12 * 60 + 34) * 60 + 57 = 45297 seconds.
    options.countDown = ((preset[5] * 10 + preset[4]) * 60 + preset[3] * 10 + preset[2]) * 60 +
                        preset[1] * 10 + preset[0];
    EXPECT_EQ(apply(), "");
    Seen fromOptions = seen();
    EXPECT_EQ(fromOptions.shown, GetParam().preset);
    EXPECT_EQ(fromOptions.title, "Counting: DOWN");
    EXPECT_TRUE(fromOptions.stopped);

    // Begins a second run inside the same test. Only the base fixture is taken down and set up
    // again, since this fixture's own TearDown would remove the state folder. The ticks go back to
    // NOW because `lastTick` is part of what is compared.
    resetProgramState();
    RunningProgram::TearDown();
    RunningProgram::SetUp();
    fake::ticks = NOW;
    setByHand(GetParam().preset, false);
    EXPECT_EQ(fromOptions, seen());
}

TEST_P(StartTimer, RememberedIsTheStateAUserSetsByHand)
{
    std::string direction = GetParam().countingUp ? "up" : "down";
    writeFile(std::string("brindle-alarm-clock timer 1\npreset ") + GetParam().preset +
              "\ncounting " + direction + "\n");
    options.remember = true;
    EXPECT_EQ(apply(), "");
    Seen remembered = seen();
    EXPECT_EQ(remembered.preset, GetParam().preset);
    // Counting up begins at zero whatever the preset is; counting down begins at the preset.
    EXPECT_EQ(remembered.shown, GetParam().countingUp ? "00:00:00" : GetParam().preset);

    // Also turns `remember` off again, so the run by hand neither reads the file written above nor
    // changes it.
    resetProgramState();
    RunningProgram::TearDown();
    RunningProgram::SetUp();
    fake::ticks = NOW;
    setByHand(GetParam().preset, GetParam().countingUp);
    EXPECT_EQ(remembered, seen());
}

const ByHand countDowns[] = {
    {"TwentyFiveMinutes", "00:25:00", false},
    {"EveryDigitDifferent", "12:34:57", false},
    {"TheLongest", "99:59:59", false},
};

INSTANTIATE_TEST_SUITE_P(QuickTimer, CountDownTimer, ::testing::ValuesIn(countDowns),
                         [](const auto &info) { return std::string(info.param.name); });

// Two rows are shared with the count-downs, and two are states only a kept file can bring: a
// preset with the count going up, and a preset of zero.
INSTANTIATE_TEST_SUITE_P(QuickTimer, StartTimer,
                         ::testing::Values(countDowns[0], countDowns[1],
                                           ByHand{"PresetCountingUp", "00:10:30", true},
                                           ByHand{"ZeroCountingDown", "00:00:00", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StartOptions, StartAloneCountsUpAsSpaceWouldFromTheFirstFrame)
{
    options.start = true;
    EXPECT_EQ(apply(), "");
    EXPECT_FALSE(digiClock.stopped);
    EXPECT_FALSE(secondHand.frozen) << "the hand follows";
    EXPECT_EQ(digiClock.lastTick, NOW);
    // Exactly 1000 ms after the start is still the first second; the step comes with the next
    // millisecond, as the second frame shows.
    fake::ticks = NOW + 1000;
    captureOutput([] { runFrame(); });
    EXPECT_EQ(shownTime(), "00:00:00");
    fake::ticks = NOW + 1001;
    captureOutput([] { runFrame(); });
    EXPECT_EQ(shownTime(), "00:00:01");
    // One step moves the hand by 360 / 60 = 6 degrees, held as a negative angle.
    EXPECT_EQ(secondHand.angle, -6.0);
    press(SDLK_SPACE);
    EXPECT_TRUE(digiClock.stopped);
    EXPECT_TRUE(secondHand.frozen) << "Space stops both, as after its own start";
}

TEST_F(StartOptions, CountDownWithStartRingsOneStepAfterZero)
{
    options.countDown = 3;
    options.start = true;
    EXPECT_EQ(apply(), "");
    // The display is at zero after the third step already. The fourth finds nothing left to count,
    // so the time stays and the bell rings.
    const char *shows[] = {"00:00:02", "00:00:01", "00:00:00", "00:00:00"};
    for (Uint32 step = 1; step <= 4; step++) {
        // The frames come at 8001, 9001, 10001 and 11001, each one millisecond past a full second
        // since NOW, because a step is not yet due at exactly 1000 ms.
        fake::ticks = NOW + 1000 * step + 1;
        captureOutput([] { runFrame(); });
        EXPECT_EQ(shownTime(), shows[step - 1]) << "step " << step;
        EXPECT_EQ(fake::plays.size(), step == 4 ? 1u : 0u) << "step " << step;
    }
    EXPECT_TRUE(digiClock.stopped);
    EXPECT_TRUE(secondHand.frozen);
    EXPECT_STREQ(note.lines[0], "Timer has reached 0.");
    EXPECT_EQ(fake::plays[0].chunk, ringSound);
}

// --- the timer kept between runs ------------------------------------------------------------

TEST_F(StartOptions, CountDownWinsOverTheKeptTimerAndIsNotWrittenByItself)
{
    const std::string keptText = "brindle-alarm-clock timer 1\npreset 00:10:00\ncounting up\n";
    writeFile(keptText);
    options.remember = true;
    options.countDown = 300;
    EXPECT_EQ(apply(), "");
    EXPECT_EQ(shownTime(), "00:05:00");
    EXPECT_FALSE(digiClock.countingUp);
    // Starting and resetting change neither the preset nor the direction, so there is nothing to
    // write. The Enter below turns the direction round, and then the preset of 300 seconds is
    // written along with it.
    press(SDLK_SPACE);
    press(SDLK_r);
    EXPECT_EQ(fileText(file), keptText);
    press(SDLK_RETURN);
    EXPECT_EQ(fileText(file), "brindle-alarm-clock timer 1\npreset 00:05:00\ncounting up\n");
}

// An alarm is the command line's too, and so is the next day's count of --daily: neither is
// written; Enter, the user's own change, writes the clock's timer as it does after --count-down.
TEST_F(StartOptions, AnAlarmIsNeverWrittenByItself)
{
    const std::string keptText = "brindle-alarm-clock timer 1\npreset 00:10:00\ncounting up\n";
    writeFile(keptText);
    setenv("TZ", "UTC", 1);
    // Makes the C library read TZ again, so that 7:30 means the same moment on any machine. The
    // same pair at the end undoes it for the tests that follow.
    tzset();
    // A year ahead of any machine running this: the kept timer's final wait is timed on the
    // same wall clock.
    fake::wallTime = 1812612588000LL; // 2027-06-10 07:29:48 UTC
    options.remember = true;
    options.at = "7:30";
    options.daily = true;
    EXPECT_EQ(apply(), "");
    EXPECT_EQ(shownTime(), "00:00:12");
    // Two presses leave the clock running or stopped as it was, and are no change to keep.
    press(SDLK_SPACE);
    press(SDLK_SPACE);
    // Ticks and wall clock move on together, as in a real run: the ticks drive the count, the wall
    // clock says how far away the next alarm is.
    fake::ticks += 12001;
    fake::wallTime += 12001;
    press(SDLK_f);
    press(SDLK_f); // the next day's count begins
    // The wall clock now stands at 07:30:00.001, so the next 7:30 is 23:59:59.999 away, shown
    // without its fraction.
    EXPECT_EQ(shownTime(), "23:59:59");
    EXPECT_FALSE(digiClock.stopped);
    EXPECT_EQ(fileText(file), keptText);
    press(SDLK_RETURN);
    EXPECT_EQ(fileText(file), "brindle-alarm-clock timer 1\npreset 23:59:59\ncounting up\n");
    unsetenv("TZ");
    tzset();
}

TEST_F(StartOptions, TheLastLinesNewlineIsOptional)
{
    // All three lines are whole here and only the last line end is absent. A last word cut short
    // is refused, as a row of the damaged files shows.
    writeFile("brindle-alarm-clock timer 1\npreset 00:10:00\ncounting down");
    options.remember = true;
    EXPECT_EQ(apply(), "");
    EXPECT_FALSE(digiClock.countingUp);
    EXPECT_EQ(shownTime(), "00:10:00");
}

// A kept file the user made a symbolic link is followed: the file it points to is replaced
// whole (a temporary file beside it, renamed over it), and the link stays. A link to nothing
// and a loop of links are left as they are, with one line on standard error.
TEST_F(StartOptions, AKeptFileThatIsALinkIsFollowedAndKept)
{
    const std::string kept = "brindle-alarm-clock timer 1\npreset 00:10:00\ncounting down\n";
    const std::string changed = "brindle-alarm-clock timer 1\npreset 00:10:00\ncounting up\n";
    const std::string dotfiles = stateHome + "/dotfiles";
    const struct {
        const char *name;
        std::string pointsTo; // the link's text
        bool targetExists;
        // Errors expected from reading and from writing. A link to nothing reads like a missing
        // file, which is no error, and is reported at the first change; a loop is reported when it
        // is read and not again.
        size_t linesAtStart, linesAtChange;
        const char *why; // what the one line says
    } links[] = {
        {"absolute", dotfiles + "/timer", true, 0, 0, ""},
        {"relative", "../dotfiles/timer", true, 0, 0, ""},
        {"dangling", dotfiles + "/nowhere/timer", false, 0, 1, "a symbolic link to nothing"},
        {"loop", "timer", false, 1, 0, "Too many levels of symbolic links"},
    };
    ASSERT_EQ(mkdir(dotfiles.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((stateHome + "/brindle-alarm-clock").c_str(), 0700), 0);
    for (const auto &link : links) {
        SCOPED_TRACE(link.name);
        // Written anew for each link, because a row whose link works has changed it. For the other
        // two it is the bystander that must stay as it is.
        std::ofstream(dotfiles + "/timer", std::ios::binary) << kept;
        ASSERT_EQ(symlink(link.pointsTo.c_str(), file.c_str()), 0);
        options.remember = true;
        std::string atStart = apply();
        EXPECT_EQ(size_t(std::count(atStart.begin(), atStart.end(), '\n')), link.linesAtStart)
            << atStart;
        std::string atChange = press(SDLK_RETURN);
        EXPECT_EQ(size_t(std::count(atChange.begin(), atChange.end(), '\n')), link.linesAtChange)
            << atChange;
        if (link.linesAtChange != 0) {
            // The message names the link at the usual place, not the path it points to.
            EXPECT_NE(atChange.find(file), std::string::npos) << atChange;
        }
        EXPECT_NE((atStart + atChange).find(link.why), std::string::npos) << atStart + atChange;
        waitForKeptTimer();
        // readlink does not end its text with a null. The zeroed array and the size reduced by one
        // do that here.
        char text[PATH_MAX] = {};
        ASSERT_GT(readlink(file.c_str(), text, sizeof text - 1), 0) << "the link was replaced";
        EXPECT_EQ(std::string(text), link.pointsTo);
        EXPECT_EQ(fileText(dotfiles + "/timer"), link.targetExists ? changed : kept);
        EXPECT_FALSE(exists(dotfiles + "/nowhere")) << "a folder made at the link's end";
        // Nothing but the file itself may remain, neither beside the target nor beside the link,
        // so no temporary file was left in either folder.
        EXPECT_EQ(entries(dotfiles), std::vector<std::string>{"timer"});
        EXPECT_EQ(entries(stateHome + "/brindle-alarm-clock"), std::vector<std::string>{"timer"});
        // Clears the place for the next row, as symlink fails where a name already exists.
        ASSERT_EQ(unlink(file.c_str()), 0);
    }
}

TEST_F(StartOptions, StartAloneIsTheStopwatchAlsoAfterAKeptCountDown)
{
    const std::string keptText = "brindle-alarm-clock timer 1\npreset 00:10:00\ncounting down\n";
    writeFile(keptText);
    options.remember = true;
    options.start = true;
    EXPECT_EQ(apply(), "");
    EXPECT_EQ(shownTime(), "00:00:00");
    // --start alone means a stopwatch from zero, so the kept direction gives way while the kept
    // preset stays, ready for the next count-down.
    EXPECT_TRUE(digiClock.countingUp);
    EXPECT_EQ(timeOf(digiClock.preset), "00:10:00") << "the kept preset stays the preset";
    EXPECT_FALSE(digiClock.stopped);
    EXPECT_FALSE(secondHand.frozen);
    EXPECT_STREQ(note.title, "Counting: UP");
    fake::ticks = NOW + 1001;
    captureOutput([] { runFrame(); });
    EXPECT_EQ(shownTime(), "00:00:01");
    EXPECT_EQ(fileText(file), keptText) << "the command line is not kept by itself";
}

TEST_F(StartOptions, KeepsWhatTheUserChangesOnceOutOfSetMode)
{
    options.remember = true;
    EXPECT_EQ(apply(), "");
    EXPECT_FALSE(exists(stateHome + "/brindle-alarm-clock")) << "nothing written at start";
    // Start, stop, reset and the f key leave preset and direction alone, so together they must not
    // even create the file.
    press(SDLK_SPACE);
    press(SDLK_SPACE);
    press(SDLK_r);
    press(SDLK_f);
    EXPECT_FALSE(exists(file)) << "written with no change";
    clickSet();
    // Two clicks on the tens of the minutes and five on the units make 00:25:00. The file must
    // wait until set mode is left, so that half-set times are not kept.
    raise(3, 2);
    raise(2, 5);
    EXPECT_FALSE(exists(file)) << "written in set mode";
    clickSet();
    EXPECT_EQ(fileText(file), "brindle-alarm-clock timer 1\npreset 00:25:00\ncounting up\n");
    struct stat folder;
    ASSERT_EQ(stat((stateHome + "/brindle-alarm-clock").c_str(), &folder), 0);
    // Owner only: the folder the program makes is closed to other users.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    press(SDLK_RETURN);
    EXPECT_EQ(fileText(file), "brindle-alarm-clock timer 1\npreset 00:25:00\ncounting down\n");
    press(SDLK_SPACE);
    // A single frame that comes 5000 ms late takes all five steps at once, from 00:25:00 to
    // 00:24:55.
    fake::ticks = NOW + 5000;
    captureOutput([] { runFrame(); });
    EXPECT_EQ(shownTime(), "00:24:55");
    press(SDLK_r);
    // The file holds the preset and not the running count, so the 00:24:55 reached in between
    // leaves no trace in it.
    EXPECT_EQ(fileText(file), "brindle-alarm-clock timer 1\npreset 00:25:00\ncounting down\n");
    EXPECT_EQ(entries(stateHome + "/brindle-alarm-clock"), std::vector<std::string>{"timer"})
        << "a temporary file was left behind";
}

// A file this program did not write, or cannot read: one line on standard error, the clock as
// without --remember, and the file as it was until the user changes the timer.
struct Damage {
    const char *name;
    const char *text;   // the file's content; null: see `kind`
    const char *kind;   // "folder", "fifo", "huge": what stands at the file's place instead
    const char *reason; // in the line on standard error
};

void PrintTo(const Damage &d, std::ostream *os) { *os << d.name; }

// Text of the wrong form counts as damaged, while a well-formed time with a field above 59, such
// as 00:60:00, is out of range. The last three rows have no text and put something else in the
// file's place.
const Damage damages[] = {
    {"Garbage", "\x7f\x45\x4c\x46 garbage\n", nullptr, "damaged"},
    {"Empty", "", nullptr, "damaged"},
    {"NewerVersion", "brindle-alarm-clock timer 2\npreset 00:25:00\ncounting down\n", nullptr, "damaged"},
    {"NoVersionLine", "preset 00:25:00\ncounting down\n", nullptr, "damaged"},
    {"CutShort", "brindle-alarm-clock timer 1\npreset 00:2", nullptr, "damaged"},
    {"LastLineCutShort", "brindle-alarm-clock timer 1\npreset 00:25:00\ncounting dow", nullptr, "damaged"},
    {"TwoLastLineEnds", "brindle-alarm-clock timer 1\npreset 00:25:00\ncounting down\n\n", nullptr, "damaged"},
    {"ExtraLine", "brindle-alarm-clock timer 1\npreset 00:25:00\ncounting down\nmore\n", nullptr, "damaged"},
    {"NulInside", "brindle-alarm-clock timer 1\npreset 00:25:00\ncounting down\n\0", nullptr, "damaged"},
    {"PresetNotATime", "brindle-alarm-clock timer 1\npreset 0:25:00\ncounting down\n", nullptr, "damaged"},
    {"DirectionUnknown", "brindle-alarm-clock timer 1\npreset 00:25:00\ncounting sideways\n", nullptr, "damaged"},
    {"MinutesOutOfRange", "brindle-alarm-clock timer 1\npreset 00:60:00\ncounting down\n", nullptr, "out of range"},
    {"SecondsOutOfRange", "brindle-alarm-clock timer 1\npreset 00:00:99\ncounting up\n", nullptr, "out of range"},
    {"TenMegabytes", nullptr, "huge", "too large"},
    {"Folder", nullptr, "folder", "not a regular file"},
    {"NamedPipe", nullptr, "fifo", "not a regular file"},
};

class DamagedFile : public StartOptions, public ::testing::WithParamInterface<Damage> {
protected:
    // The file's content and time, or what stands in its place.
    std::string fingerprint()
    {
        struct stat info;
        // Looks at the entry itself without opening it, so it works for a folder and a pipe as
        // well.
        if (lstat(file.c_str(), &info) != 0)
            return "gone";
        // The time goes down to the nanosecond, so a rewrite with the very same bytes still shows
        // as a change.
        std::string mark = std::to_string(info.st_mode) + " " + std::to_string(info.st_size) +
                           " " + std::to_string(info.st_mtim.tv_sec) + "." +
                           std::to_string(info.st_mtim.tv_nsec);
        // Only a regular file is read. Opening a pipe for reading would wait for a writer that
        // never comes.
        return S_ISREG(info.st_mode) ? mark + " " + fileText(file) : mark;
    }
};

TEST_P(DamagedFile, OneLineTodaysStartAndTheFileKept)
{
    const Damage &row = GetParam();
    if (row.text != nullptr) {
        // strlen stops at the first null, so the row with a null inside is made one character
        // longer to take that null into the file.
        writeFile(std::string(row.text, row.text + strlen(row.text) + (std::string(row.name) == "NulInside")));
    } else {
        // Called for the folder it makes; the empty file is removed at once so that something else
        // can stand in its place.
        writeFile("");
        ASSERT_EQ(unlink(file.c_str()), 0);
        std::string kind = row.kind;
        if (kind == "folder") {
            ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
        } else if (kind == "fifo") {
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        } else {
            std::ofstream(file) << std::string(10 * 1024 * 1024, 'x');
        }
    }
    std::string before = fingerprint();
    options.remember = true;
    // Taken before the options are applied: the state the clock must still have after a file it
    // refused.
    Seen todays = seen();
    std::string err = apply();
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    EXPECT_NE(err.find(row.reason), std::string::npos) << err;
    EXPECT_NE(err.find(file), std::string::npos) << "names the file: " << err;
    EXPECT_EQ(seen(), todays) << "today's start";

    // Keys that leave the timer as it was change nothing either.
    press(SDLK_SPACE);
    press(SDLK_SPACE);
    press(SDLK_r);
    press(SDLK_f);
    // Into set mode and out again with no digit changed, which is no change to keep.
    clickSet();
    clickSet();
    EXPECT_EQ(fingerprint(), before);

    // The user's change replaces a damaged file, or a pipe, whole; a folder stays the user's.
    std::string failure = press(SDLK_RETURN);
    if (row.kind == nullptr || std::string(row.kind) != "folder") {
        EXPECT_EQ(failure, "");
        EXPECT_EQ(fileText(file), "brindle-alarm-clock timer 1\npreset 00:00:00\ncounting down\n");
    } else {
        EXPECT_EQ(failure.find('\n'), failure.size() - 1) << "one line: " << failure;
        // The fingerprint includes the folder's own time, so this also shows that no entry was
        // made inside it.
        EXPECT_EQ(fingerprint(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(QuickTimer, DamagedFile, ::testing::ValuesIn(damages),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StartOptions, FolderThatCannotBeWrittenSaysSoOnceAndTheRunGoesOn)
{
    // A state folder under a regular file cannot be made, not even by root.
    std::ofstream(stateHome + "/plain") << "a file\n";
    // The path goes through a regular file, so making folders below it fails whatever rights the
    // user has.
    setenv("XDG_STATE_HOME", (stateHome + "/plain/state").c_str(), 1);
    options.remember = true;
    EXPECT_EQ(apply(), "") << "nothing to read is no failure";
    std::string first = press(SDLK_RETURN);
    EXPECT_EQ(first.find('\n'), first.size() - 1) << "one line: " << first;
    EXPECT_NE(first.find(stateHome + "/plain/state/brindle-alarm-clock/timer"), std::string::npos)
        << first;
    // This second change fails to be written just like the first, but stays silent, and so does
    // the one made in set mode below.
    EXPECT_EQ(press(SDLK_RETURN), "");
    clickSet();
    raise(0, 3);
    EXPECT_EQ(clickSet(), "") << "said once only";
    press(SDLK_SPACE);
    fake::ticks = NOW + 1001;
    captureOutput([] { runFrame(); });
    // Two presses of Enter have brought the direction back to up. The three clicks set 00:00:03,
    // and one step later the clock shows 4.
    EXPECT_EQ(shownTime(), "00:00:04") << "the clock goes on";
}

TEST_F(StartOptions, RelativeStateHomeIsIgnoredForTheHomeFolder)
{
    std::string home = stateHome + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    const char *realHome = getenv("HOME");
    // Copied before HOME is set, since setenv may overwrite or move the text getenv pointed to.
    std::string savedHome = realHome != nullptr ? realHome : "";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_STATE_HOME", "relative/state", 1);
    options.remember = true;
    EXPECT_EQ(apply(), "");
    press(SDLK_RETURN);
    // Put back only now because press returns after the file is written, so the write still used
    // the test's home folder.
    setenv("HOME", savedHome.c_str(), 1);
    EXPECT_EQ(fileText(home + "/.local/state/brindle-alarm-clock/timer"),
              "brindle-alarm-clock timer 1\npreset 00:00:00\ncounting down\n");
    EXPECT_FALSE(exists("relative")) << "written relative to the working directory";
}

TEST_F(StartOptions, WithoutRememberNothingIsReadNorWritten)
{
    writeFile("brindle-alarm-clock timer 1\npreset 00:25:00\ncounting down\n");
    EXPECT_EQ(apply(), "");
    EXPECT_EQ(shownTime(), "00:00:00");
    // Turns the direction round, a change that would be written with --remember, so the unchanged
    // file shows that the option is what allows writing.
    press(SDLK_RETURN);
    EXPECT_EQ(fileText(file), "brindle-alarm-clock timer 1\npreset 00:25:00\ncounting down\n");
}

} // namespace
