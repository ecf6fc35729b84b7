// The command line: every accepted form sets the option it names; anything else ends the run
// with status 64 and one line on standard error, before anything is started.
#include "support/harness.h"

#include "app/app.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Which fields count depends on runs. A row that runs has maxFps and dataDir compared with the
// options and must leave standard error empty. A row that does not run has exitStatus and error
// compared, and its maxFps and dataDir are not looked at.
struct CommandLine {
    const char *name;
    std::vector<std::string> arguments;
    bool runs;           // the clock is to start
    int exitStatus;      // when it is not
    int maxFps;          // what the options hold afterwards
    const char *dataDir;
    const char *error;   // a text the one line on standard error holds; "" for none
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CommandLine. A failing row is then reported by its name.
void PrintTo(const CommandLine &c, std::ostream *os) { *os << c.name; }

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. Around the limits, 1 and 1000 pass while 0 and 1001 fail, and leading zeros do not
// change that: 0001 is read as 1, 0001001 is refused. The folder rows use the real file system:
// /tmp must be a folder and /etc/hostname a plain file.
const CommandLine commandLines[] = {
    {"NoArguments", {}, true, 0, 0, nullptr, ""},
    {"MaxFpsSeparate", {"--max-fps", "30"}, true, 0, 30, nullptr, ""},
    {"MaxFpsJoined", {"--max-fps=60"}, true, 0, 60, nullptr, ""},
    {"MaxFpsLowest", {"--max-fps", "1"}, true, 0, 1, nullptr, ""},
    {"MaxFpsHighest", {"--max-fps=1000"}, true, 0, 1000, nullptr, ""},
    {"MaxFpsLastWins", {"--max-fps=5", "--max-fps", "7"}, true, 0, 7, nullptr, ""},
    {"MaxFpsLeadingZeros", {"--max-fps", "0001"}, true, 0, 1, nullptr, ""},
    {"MaxFpsManyLeadingZeros", {"--max-fps=00001"}, true, 0, 1, nullptr, ""},
    {"MaxFpsHighestWithZeros", {"--max-fps=0000000001000"}, true, 0, 1000, nullptr, ""},
    {"DataDirSeparate", {"--data-dir", "/tmp"}, true, 0, 0, "/tmp", ""},
    {"DataDirJoined", {"--data-dir=/", "--max-fps=2"}, true, 0, 2, "/", ""},
    {"MaxFpsZero", {"--max-fps", "0"}, false, 64, 0, nullptr, "--max-fps takes a whole number from 1 to 1000, not '0'"},
    {"MaxFpsZeros", {"--max-fps", "0000"}, false, 64, 0, nullptr, "not '0000'"},
    {"MaxFpsTooHighWithZeros", {"--max-fps=0001001"}, false, 64, 0, nullptr, "not '0001001'"},
    {"MaxFpsFiveDigitsAfterZeros", {"--max-fps=0010000"}, false, 64, 0, nullptr, "not '0010000'"},
    {"MaxFpsTooHigh", {"--max-fps=1001"}, false, 64, 0, nullptr, "not '1001'"},
    {"MaxFpsHuge", {"--max-fps=99999999999"}, false, 64, 0, nullptr, "not '99999999999'"},
    {"MaxFpsNegative", {"--max-fps", "-5"}, false, 64, 0, nullptr, "not '-5'"},
    {"MaxFpsSigned", {"--max-fps=+5"}, false, 64, 0, nullptr, "not '+5'"},
    {"MaxFpsFraction", {"--max-fps=2.5"}, false, 64, 0, nullptr, "not '2.5'"},
    {"MaxFpsWord", {"--max-fps", "fast"}, false, 64, 0, nullptr, "not 'fast'"},
    {"MaxFpsEmpty", {"--max-fps="}, false, 64, 0, nullptr, "not ''"},
    {"MaxFpsMissing", {"--max-fps"}, false, 64, 0, nullptr, "missing value for '--max-fps'"},
    {"DataDirMissingValue", {"--data-dir"}, false, 64, 0, nullptr, "missing value for '--data-dir'"},
    {"DataDirNoSuchFolder", {"--data-dir", "/nonexistent/clock"}, false, 64, 0, nullptr, "no such folder: '/nonexistent/clock'"},
    {"DataDirIsAFile", {"--data-dir=/etc/hostname"}, false, 64, 0, nullptr, "not a folder: '/etc/hostname'"},
    {"UnknownOption", {"--fullscreen"}, false, 64, 0, nullptr, "unknown option '--fullscreen'"},
    {"UnknownShortOption", {"-H"}, false, 64, 0, nullptr, "unknown option '-H'"},
    {"AmbiguousAbbreviation", {"--count", "5m"}, false, 64, 0, nullptr, "ambiguous option '--count'"},
    {"AmbiguousAbbreviationWithValue", {"--co=5m"}, false, 64, 0, nullptr, "ambiguous option '--co=5m'"},
    {"AbbreviationOfOneOption", {"--max=5"}, true, 0, 5, nullptr, ""},
    {"UnknownLongerThanAName", {"--count-downs", "5m"}, false, 64, 0, nullptr, "unknown option '--count-downs'"},
    {"GroupedShortOptions", {"-xy"}, false, 64, 0, nullptr, "unknown option '-x'"},
    {"GroupedAfterAValue", {"--max-fps", "5", "-ab"}, false, 64, 5, nullptr, "unknown option '-a'"},
    {"GroupedAfterAFlagValue", {"--max-fps=5", "-vh"}, false, 64, 5, nullptr, "unknown option '-v'"},
    {"HelpLetterGroupedAfterAnUnknownOne", {"-xh"}, false, 64, 0, nullptr, "unknown option '-x'"},
    {"ShortOptionThatLooksLikeALongOnesNumber", {"-\x01"}, false, 64, 0, nullptr, "unknown option '-\x01'"},
    {"ValueForAFlag", {"--help=yes"}, false, 64, 0, nullptr, "no value is taken by '--help=yes'"},
    {"StrayArgument", {"--max-fps", "5", "10"}, false, 64, 5, nullptr, "unexpected argument '10'"},
    {"ArgumentAfterDashes", {"--", "--help"}, false, 64, 0, nullptr, "unexpected argument '--help'"},
};

// Serves both the table's TEST_P and the TEST_F cases below. GetParam() has a row only in the
// former, so a TEST_F must pass its own arguments to read().
class ReadCommandLine : public ::testing::TestWithParam<CommandLine> {
protected:
    // The words of the last command line: the options point into them, as the program's
    // options point into its argv.
    std::vector<std::string> words;

    void SetUp() override { resetProgramState(); }
    // Runs before the fixture's members are destroyed, so the reset happens while any option that
    // points into words still points at live text.
    void TearDown() override { resetProgramState(); }

    // Runs the reader on "brindle-alarm-clock ARGUMENTS..." and returns what it printed.
    bool read(const std::vector<std::string> &arguments, int *status, std::string *out,
              std::string *err)
    {
        // Replaces the words of the previous call, so a pointer option set by an earlier read()
        // must be checked before the next one.
        words = {"brindle-alarm-clock"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char *> argv;
        // The pointers are taken once all words are in place: adding a word later could move the
        // strings and leave argv pointing at freed memory.
        for (auto &word : words)
            argv.push_back(&word[0]);
        // As in main, a null pointer follows the last argument. The count passed on is
        // words.size(), which leaves it out: for "--max-fps 30" that is 3, with four entries in
        // argv.
        argv.push_back(nullptr);
        bool runs = false;
        ::testing::internal::CaptureStderr();
        *out = captureOutput([&] { runs = readCommandLine(int(words.size()), argv.data(), status); });
        *err = ::testing::internal::GetCapturedStderr();
        return runs;
    }
};

TEST_P(ReadCommandLine, SetsTheOptionsOrEndsTheRun)
{
    const CommandLine &row = GetParam();
    // -1 is none of the statuses expected here, so a reader that ends the run without setting one
    // is noticed.
    int status = -1;
    std::string out, err;
    bool runs = read(row.arguments, &status, &out, &err);
    EXPECT_EQ(runs, row.runs);
    if (!row.runs) {
        EXPECT_EQ(status, row.exitStatus);
    }
    EXPECT_EQ(out, "");
    if (row.runs) {
        EXPECT_EQ(err, "");
        EXPECT_EQ(options.maxFps, row.maxFps);
        // Compares the text, not the pointers. A null pointer equals only another null pointer, so
        // a row with nullptr also refuses an empty string.
        EXPECT_STREQ(options.dataDir, row.dataDir);
    } else {
        EXPECT_NE(err.find(row.error), std::string::npos) << err;
        // The first newline must be the last character, which rules out a second line and an
        // unfinished one. Empty output would pass here, as find() gives npos and 0 - 1 wraps to
        // the same value, but the search for the help hint below fails on it.
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
        EXPECT_NE(err.find("brindle-alarm-clock --help"), std::string::npos) << err;
    }
    // With this mask SDL_WasInit returns the set of subsystems already initialised, so 0 means
    // none is. It is checked for accepted lines as well as refused ones.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u) << "nothing is started";
}

INSTANTIATE_TEST_SUITE_P(Options, ReadCommandLine, ::testing::ValuesIn(commandLines),
                         [](const auto &info) { return std::string(info.param.name); });

// The alert options are flags of their own: each sets its field only, and takes no value.
TEST_F(ReadCommandLine, AlertOptionsAreFlags)
{
    // Both flags are compared in each case, so an option that also set the other one would fail.
    // The last case has them together, after an option that takes a value.
    const struct {
        std::vector<std::string> arguments;
        bool notify, keepRinging;
    } cases[] = {
        {{"--notify"}, true, false},
        {{"--keep-ringing"}, false, true},
        {{"--max-fps", "1", "--notify", "--keep-ringing"}, true, true},
    };
    for (const auto &c : cases) {
        int status = -1;
        std::string out, err;
        EXPECT_TRUE(read(c.arguments, &status, &out, &err)) << err;
        EXPECT_EQ(options.notify, c.notify);
        EXPECT_EQ(options.keepRinging, c.keepRinging);
        // Without this the notify set by the first case would still be true in the second, which
        // expects false.
        resetProgramState();
    }
    int status = -1;
    std::string out, err;
    EXPECT_FALSE(read({"--keep-ringing=10"}, &status, &out, &err));
    EXPECT_EQ(status, 64);
    EXPECT_NE(err.find("no value is taken by '--keep-ringing=10'"), std::string::npos) << err;
}

// --desktop is the menu entry's options in one word; a frame rate or a scale typed beside it,
// before or after, is the user's.
TEST_F(ReadCommandLine, DesktopIsTheMenuEntrysOptionsInOneWord)
{
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1); // no clock runs to hand the start to
    const struct {
        std::vector<std::string> arguments;
        int maxFps, scale;
    } cases[] = {
        {{"--desktop"}, 1, SCALE_AUTO},
        {{"--max-fps", "5", "--desktop"}, 5, SCALE_AUTO},
        {{"--desktop", "--scale", "2", "--max-fps=30"}, 30, 2},
        {{"--scale=1.5", "--desktop"}, 1, SCALE_ONE_AND_A_HALF},
    };
    for (const auto &c : cases) {
        // The word counts of the four cases are 1, 3, 4 and 2, so the number alone tells which
        // case failed.
        SCOPED_TRACE(c.arguments.size());
        int status = -1;
        std::string out, err;
        EXPECT_TRUE(read(c.arguments, &status, &out, &err)) << err; // says it has no bus
        EXPECT_EQ(options.maxFps, c.maxFps);
        EXPECT_EQ(options.scale, c.scale);
        for (bool flag : {options.notify, options.keepRinging, options.remember,
                          options.countSuspend, options.progress, options.unique})
            EXPECT_TRUE(flag);
        EXPECT_FALSE(options.background || options.start || options.wakeUp);
        resetProgramState();
    }
    // The checks in the loop are EXPECTs, which do not leave the function, so this line is reached
    // after a failed case too and later tests do not inherit the address.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST_F(ReadCommandLine, HelpAndVersionPrintAndEndWithZero)
{
    int status = -1;
    std::string out, err;
    EXPECT_FALSE(read({"--help"}, &status, &out, &err));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err, "");
    // rfind with position 0 can match only at the very start, so this asks whether the output
    // begins with the usage line.
    EXPECT_EQ(out.rfind("Usage: brindle-alarm-clock [OPTION]...\n", 0), 0u) << out;
    for (const char *mention : {"--max-fps N", "--data-dir DIR", "--notify", "--keep-ringing",
                                "--help", "--version", "Space",
                                "Enter", "F12", "Escape", "set mode", "64"})
        EXPECT_NE(out.find(mention), std::string::npos) << mention;

    // Kept as a copy because the next read() overwrites out.
    std::string help = out;
    EXPECT_FALSE(read({"-h"}, &status, &out, &err));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, help) << "-h is --help";
    EXPECT_EQ(err, "");

    EXPECT_FALSE(read({"--max-fps=3", "--version"}, &status, &out, &err));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "brindle-alarm-clock " BRINDLE_PROJECT_VERSION "\n");
    EXPECT_EQ(err, "");
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
}

// The help names the folder the clock reads without --data-dir, whatever the same line says.
TEST_F(ReadCommandLine, HelpNamesTheDefaultDataFolder)
{
    int status = -1;
    std::string out, err;
    // /tmp is a folder the reader accepts, so the line gets as far as --help with the data folder
    // already set. The help text must still show the default.
    EXPECT_FALSE(read({"--data-dir", "/tmp", "--help"}, &status, &out, &err));
    EXPECT_EQ(out.find("/tmp"), std::string::npos) << out;
    EXPECT_NE(out.find("(default: the working directory)"), std::string::npos) << out;
}

// As `--help > /dev/full`: a script must not take a help or version it never got for one.
TEST_F(ReadCommandLine, HelpOrVersionThatCannotBeWrittenEndsWithOne)
{
    for (const char *option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        // Text still buffered from earlier output would otherwise be flushed into /dev/full and
        // lost, and its failure mistaken for that of the help.
        fflush(stdout);
        int saved = dup(STDOUT_FILENO);
        int full = open("/dev/full", O_WRONLY);
        // An ASSERT returns from the test at once, so it stands before standard output is
        // redirected. From the dup2 below until the descriptor is restored, nothing may return
        // early.
        ASSERT_GE(full, 0);
        dup2(full, STDOUT_FILENO);
        close(full);
        // Calls the reader directly instead of through read(), whose capture of standard output
        // would take the place of /dev/full.
        std::vector<std::string> words = {"brindle-alarm-clock", option};
        char *argv[] = {&words[0][0], &words[1][0], nullptr};
        int status = -1;
        ::testing::internal::CaptureStderr();
        bool runs = readCommandLine(2, argv, &status);
        std::string err = ::testing::internal::GetCapturedStderr();
        // Standard output is put back before the checks, so that what they report can be seen.
        dup2(saved, STDOUT_FILENO);
        close(saved);
        // The failed write leaves the error flag set on stdout. Unless cleared, it would still be
        // there for the second option and for later tests.
        clearerr(stdout);
        EXPECT_FALSE(runs);
        // 1 tells a failed write apart from the 64 of a wrong command line and the 0 of help that
        // was delivered.
        EXPECT_EQ(status, 1);
        EXPECT_EQ(err, "brindle-alarm-clock: write error: No space left on device\n");
    }
}

} // namespace
