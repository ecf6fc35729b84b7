// Running timers: what is left of one on the boot clock and the wall clock, the list of them
// as the file holds it (read as a hand or a crash may leave it, written as the clock leaves
// it, aimed again after a restart on the same boot or after a reboot), and the one-shot
// commands. Both clocks are the test's (clock_gettime wrapped); the file lives in a state
// folder of the test's own.
#include "support/harness.h"
#include "support/kept_files.h"
#include "support/wall_clock.h"

#include "app/app.h"
#include "base/config.h"
#include "clock/clock.h"
#include "schedule/timers.h"

#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const long long MINUTE = 60 * 1000;
const char *const OTHER_BOOT = "11111111-2222-3333-4444-555555555555";

RunningTimer runningTimer(long seconds, long long endsAtBoot, long long endsAtWall)
{
    RunningTimer timer = {};
    timer.lengthSeconds = seconds;
    timer.state = TIMER_RUNNING;
    timer.endsAtBoot = endsAtBoot;
    timer.endsAtWall = endsAtWall;
    return timer;
}

// --- what is left ----------------------------------------------------------------------------

// A 10-minute timer started when the boot clock read 1 000 000 and the wall clock 5 000 000 000.
const long long BOOT_START = 1000000, WALL_START = 5000000000LL;

struct Left {
    const char *name;
    TimerState state;
    long long bootNow, wallNow;
    bool sameBoot;
    long long left;
};

void PrintTo(const Left &l, std::ostream *os) { *os << l.name; }

const Left lefts[] = {
    {"JustStarted", TIMER_RUNNING, BOOT_START, WALL_START, true, 10 * MINUTE},
    {"HalfWay", TIMER_RUNNING, BOOT_START + 5 * MINUTE, WALL_START + 5 * MINUTE, true,
     5 * MINUTE},
    // On the same boot the boot clock holds: the wall clock set an hour on moves no end...
    {"WallClockSetForward", TIMER_RUNNING, BOOT_START + MINUTE, WALL_START + 61 * MINUTE, true,
     9 * MINUTE},
    {"WallClockSetBack", TIMER_RUNNING, BOOT_START + MINUTE, WALL_START - 59 * MINUTE, true,
     9 * MINUTE},
    // ...and a suspend counts: the boot clock went on while the wall clock was not read.
    {"SuspendedFourMinutes", TIMER_RUNNING, BOOT_START + 4 * MINUTE, WALL_START, true,
     6 * MINUTE},
    {"SuspendedPastTheEnd", TIMER_RUNNING, BOOT_START + 30 * MINUTE, WALL_START, true, 0},
    {"EndCameExactly", TIMER_RUNNING, BOOT_START + 10 * MINUTE, WALL_START, true, 0},
    {"OneMsBeforeTheEnd", TIMER_RUNNING, BOOT_START + 10 * MINUTE - 1, WALL_START, true, 1},
    // After a reboot the boot clock started again from 0: the wall clock holds.
    {"AfterARebootTheWallClock", TIMER_RUNNING, 20000, WALL_START + 3 * MINUTE, false,
     7 * MINUTE},
    {"AfterARebootPastTheEnd", TIMER_RUNNING, 20000, WALL_START + 11 * MINUTE, false, 0},
    {"AfterARebootTheWallClockSetBackNeverAddsTime", TIMER_RUNNING, 20000,
     WALL_START - 60 * MINUTE, false, 10 * MINUTE},
    {"PausedKeepsWhatWasLeft", TIMER_PAUSED, BOOT_START + 60 * MINUTE, WALL_START, true,
     4 * MINUTE},
    {"PausedAfterAReboot", TIMER_PAUSED, 20000, WALL_START + 60 * MINUTE, false, 4 * MINUTE},
    {"EndedHasNothing", TIMER_ENDED, BOOT_START, WALL_START, true, 0},
};

class TimerLeft : public ::testing::TestWithParam<Left> {};

TEST_P(TimerLeft, IsTakenFromTheClockTheTimersBootMakesRight)
{
    const Left &row = GetParam();
    RunningTimer timer = runningTimer(600, BOOT_START + 10 * MINUTE, WALL_START + 10 * MINUTE);
    timer.state = row.state;
    if (row.state == TIMER_PAUSED) {
        timer.leftMs = 4 * MINUTE;
        timer.endsAtBoot = timer.endsAtWall = 0;
    }
    EXPECT_EQ(timerLeftMs(timer, row.bootNow, row.wallNow, row.sameBoot), row.left);
}

INSTANTIATE_TEST_SUITE_P(RunningTimers, TimerLeft, ::testing::ValuesIn(lefts),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RunningTimers, PausedResumedAndEnded)
{
    RunningTimer timer = runningTimer(600, BOOT_START + 10 * MINUTE, WALL_START + 10 * MINUTE);
    pauseTimer(&timer, BOOT_START + 3 * MINUTE, WALL_START + 3 * MINUTE);
    EXPECT_EQ(timer.state, TIMER_PAUSED);
    EXPECT_EQ(timer.leftMs, 7 * MINUTE);
    // An hour later on both clocks: it runs again with the seven minutes it had.
    resumeTimer(&timer, BOOT_START + 63 * MINUTE, WALL_START + 63 * MINUTE);
    EXPECT_EQ(timer.state, TIMER_RUNNING);
    EXPECT_EQ(timer.endsAtBoot, BOOT_START + 70 * MINUTE);
    EXPECT_EQ(timer.endsAtWall, WALL_START + 70 * MINUTE);
    EXPECT_EQ(timerLeftMs(timer, BOOT_START + 65 * MINUTE, 0, true), 5 * MINUTE);
    resumeTimer(&timer, BOOT_START + 66 * MINUTE, 0); // running already: nothing
    EXPECT_EQ(timer.endsAtBoot, BOOT_START + 70 * MINUTE);
    endTimer(&timer);
    EXPECT_EQ(timer.state, TIMER_ENDED);
    pauseTimer(&timer, BOOT_START + 71 * MINUTE, 0); // ended: nothing to pause
    EXPECT_EQ(timer.state, TIMER_ENDED);
}

TEST(RunningTimers, ThirtyTwoAtMostAndNumberedFromOne)
{
    TimerList *list = new TimerList{};
    for (int i = 0; i < MOST_TIMERS; i++)
        ASSERT_TRUE(addTimer(list, 60 + i, "", BOOT_START, WALL_START)) << i;
    EXPECT_FALSE(addTimer(list, 60, "The 33rd", BOOT_START, WALL_START));
    EXPECT_EQ(list->count, MOST_TIMERS);
    EXPECT_EQ(timerNumber(*list, 1)->lengthSeconds, 60);
    EXPECT_EQ(timerNumber(*list, 32)->lengthSeconds, 91);
    EXPECT_EQ(timerNumber(*list, 0), nullptr);
    EXPECT_EQ(timerNumber(*list, 33), nullptr);
    // The later ones move up a number.
    EXPECT_TRUE(removeTimer(list, 2));
    EXPECT_EQ(timerNumber(*list, 2)->lengthSeconds, 62);
    EXPECT_EQ(list->count, MOST_TIMERS - 1);
    EXPECT_FALSE(removeTimer(list, 32));
    EXPECT_TRUE(addTimer(list, 60, "Room again", BOOT_START, WALL_START));
    delete list;
}

TEST(RunningTimers, ALabelIsAKeptAlarmsAndNotSpacesAlone)
{
    const struct {
        std::string label;
        bool fits;
    } labels[] = {
        {"", true},          {"Pasta", true},           {" Pasta ", true},
        {" ", false},        {"      ", false},         {std::string(64, 'x'), true},
        {std::string(65, 'x'), false}, {"a\tb", false}, {"\x1b[2J", false},
    };
    for (const auto &row : labels)
        EXPECT_EQ(timerLabelFits(row.label.c_str()), row.fits) << "'" << row.label << "'";
}

// --- the file --------------------------------------------------------------------------------

// A state folder of the test's own, both clocks the test's, and standard error captured.
class TimerListFile : public ::testing::Test {
protected:
    std::string home, folder, path;
    char thisBoot[BOOT_ID_SIZE];
    TimerList *list = new TimerList{};

    void SetUp() override
    {
        fake::reset();
        char name[] = "/tmp/brindle-timers-XXXXXX";
        home = mkdtemp(name);
        folder = home + "/brindle-alarm-clock";
        path = folder + "/timers";
        setenv("XDG_STATE_HOME", home.c_str(), 1);
        // No bus: a timer added here starts no background clock.
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        useZone("Europe/Berlin");
        fake::bootTime = BOOT_START;
        fake::wallTime = WALL_START;
        readBootId(thisBoot);
        ASSERT_NE(thisBoot[0], '\0') << "the kernel names no boot";
    }
    void TearDown() override
    {
        delete list;
        useZone("UTC");
        fake::reset();
        removeHome(home);
    }

    void writeFile(const std::string &text) { writeFileText(folder, path, text); }
    std::string readFile() { return fileText(path); }
    // Reads the list; returns what it said on standard error.
    std::string readList(bool *whole = nullptr)
    {
        return saidReading([this] { return readTimerList(list); }, whole);
    }
    // "running 600 left 540000 Pasta": each timer as the test reads it.
    std::vector<std::string> timerLines()
    {
        std::vector<std::string> shown;
        static const char *const STATES[] = {"running", "paused", "ended"};
        for (int n = 1; n <= list->count; n++) {
            const RunningTimer &timer = *timerNumber(*list, n);
            shown.push_back(std::string(STATES[timer.state]) + " " +
                            std::to_string(timer.lengthSeconds) + " left " +
                            std::to_string(timerLeftMs(timer, (long long)fake::bootTime,
                                                       fake::wallTime, true)) +
                            "|" + timer.label);
        }
        return shown;
    }
    std::string line(const std::string &fields, const std::string &boot, const char *label = "")
    {
        return fields + " " + boot + (label[0] ? " " : "") + label + "\n";
    }
};

const std::string VERSION = "brindle-alarm-clock timers 1\n";

TEST_F(TimerListFile, AMissingFileIsAnEmptyListAndAnEmptyFileToo)
{
    for (bool there : {false, true}) {
        if (there)
            writeFile("");
        bool whole = false;
        EXPECT_EQ(readList(&whole), "");
        EXPECT_TRUE(whole);
        EXPECT_EQ(list->count, 0);
        EXPECT_TRUE(list->writable);
        EXPECT_STREQ(list->bootId, thisBoot);
    }
}

TEST_F(TimerListFile, WrittenAsOneLineATimerAndReadBackTheSame)
{
    list->writable = true;
    snprintf(list->bootId, sizeof list->bootId, "%s", thisBoot);
    addTimer(list, 540, "Pasta", BOOT_START, WALL_START);
    addTimer(list, 2400, "Oven: 200 °C", BOOT_START, WALL_START);
    pauseTimer(&list->timers[1], BOOT_START + 18 * MINUTE, WALL_START + 18 * MINUTE);
    addTimer(list, 300, "", BOOT_START - 5 * MINUTE, WALL_START - 5 * MINUTE);
    endTimer(&list->timers[2]);
    ASSERT_TRUE(writeTimerList(*list));
    std::string boot = thisBoot;
    EXPECT_EQ(readFile(), VERSION +
                              line("running 540 1540000 5000540000 -", boot, "Pasta") +
                              line("paused 2400 - - 1320000", boot, "Oven: 200 °C") +
                              line("ended 300 1000000 5000000000 -", boot));
    EXPECT_EQ(readList(), "");
    EXPECT_EQ(timerLines(), (std::vector<std::string>{"running 540 left 540000|Pasta",
                                                      "paused 2400 left 1320000|Oven: 200 °C",
                                                      "ended 300 left 0|"}));
    EXPECT_EQ(list->timers[2].endsAtBoot, BOOT_START) << "the moment it ended is kept";
}

TEST_F(TimerListFile, AnEditorsHabitsAreReadToo)
{
    std::string boot = thisBoot;
    writeFile("brindle-alarm-clock timers 1\r\n"
              "# my timers\r\n"
              "\r\n"
              "running\t600   1600000 5000600000\t- " + boot + " Tea \r\n"
              "paused 60 - - 30000 " + boot + "  two spaces\r\n"
              "paused 60 - - 30000 " + boot + "    \r\n"  // a label of spaces alone: none
              "running 120 1120000 5000120000 - " + boot); // no line end
    EXPECT_EQ(readList(), "");
    EXPECT_EQ(timerLines(), (std::vector<std::string>{"running 600 left 600000|Tea ",
                                                      "paused 60 left 30000| two spaces",
                                                      "paused 60 left 30000|",
                                                      "running 120 left 120000|"}));
    EXPECT_TRUE(list->writable);
}

// A line it cannot read is named, without its text (it may hold what a terminal takes for
// commands), and dropped at the next write; the rest is read.
TEST_F(TimerListFile, BadAndForeignLinesAreNamedOnceEachAndDropped)
{
    std::string boot = thisBoot;
    const struct {
        const char *why;
        std::string text;
    } bad[] = {
        {"an unknown state", "stopped 600 1600000 5000600000 - " + boot},
        {"no length", "running 0 1600000 5000600000 - " + boot},
        {"too long", "running 360000 1600000 5000600000 - " + boot},
        {"a length in words", "running ten 1600000 5000600000 - " + boot},
        {"a running one without an end", "running 600 - - 600000 " + boot},
        {"a running one with time left", "running 600 1600000 5000600000 5000 " + boot},
        {"a paused one with an end", "paused 600 1600000 5000600000 5000 " + boot},
        {"a paused one with more left than its length", "paused 60 - - 60001 " + boot},
        {"a paused one with less than nothing", "paused 60 - - -1 " + boot},
        {"a fraction", "running 600 1600000.5 5000600000 - " + boot},
        {"a number past any clock", "running 600 99999999999999999999 5000600000 - " + boot},
        {"no boot", "running 600 1600000 5000600000 -"},
        {"a label too long", "running 600 1600000 5000600000 - " + boot + " " +
                                 std::string(65, 'y')},
        {"a control character", "running 600 1600000 5000600000 - " + boot + " \x1b]0;x\x07"},
        {"a kept alarm's line", "07:30 weekdays on Stand-up"},
        {"a line over 512 bytes", "running 600 1600000 5000600000 - " + boot + " " +
                                      std::string(600, 'z')},
        {"a second version line", "brindle-alarm-clock timers 1"},
    };
    std::string text = VERSION + line("running 60 1060000 5000060000 -", boot, "First");
    for (const auto &row : bad)
        text += row.text + "\n";
    text += line("paused 60 - - 1000", boot, "Last");
    writeFile(text);
    std::vector<std::string> said = splitLines(readList());
    ASSERT_EQ(said.size(), sizeof bad / sizeof bad[0]);
    for (size_t i = 0; i < said.size(); i++) {
        SCOPED_TRACE(bad[i].why);
        EXPECT_EQ(said[i], "brindle-alarm-clock: line " + std::to_string(i + 3) + " of '" +
                               path + "' is no timer this clock can read; it is dropped");
    }
    EXPECT_EQ(timerLines(),
              (std::vector<std::string>{"running 60 left 60000|First", "paused 60 left 1000|Last"}));
    EXPECT_TRUE(list->writable);
    ASSERT_TRUE(writeTimerList(*list));
    EXPECT_EQ(readFile(), VERSION + line("running 60 1060000 5000060000 -", boot, "First") +
                              line("paused 60 - - 1000", boot, "Last"));
}

// What the program may not write over is left as it is, and said once.
TEST_F(TimerListFile, FilesItMayNotWriteOverAreSaidAndLeft)
{
    std::string boot = thisBoot;
    std::string many = VERSION;
    for (int i = 0; i < MOST_TIMERS + 1; i++)
        many += line("running 60 1060000 5000060000 -", boot);
    const struct {
        const char *name;
        std::string text;
        const char *said;
        int read; // the timers read all the same
    } files[] = {
        {"AnotherVersion", "brindle-alarm-clock timers 2\n" +
                               line("running 60 1060000 5000060000 -", boot),
         "another version", 0},
        {"AnotherVersionWithCRLF", "brindle-alarm-clock timers 2\r\n", "another version", 0},
        {"TooLarge", VERSION + std::string(17 * 1024, '#') + "\n", "over 16 KiB", 0},
        {"AZeroByte", VERSION + std::string(1, '\0') + "\n", "zero byte", 0},
        {"MoreThanThirtyTwo", many, "more than 32; the first 32 are read", 32},
    };
    for (const auto &file : files) {
        SCOPED_TRACE(file.name);
        writeFile(file.text);
        bool whole = true;
        std::vector<std::string> said = splitLines(readList(&whole));
        EXPECT_FALSE(whole);
        EXPECT_FALSE(list->writable);
        EXPECT_EQ(list->count, file.read);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find(file.said), std::string::npos) << said[0];
        EXPECT_NE(said[0].find("left as it is"), std::string::npos) << said[0];
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(changeTimerList(
            list, [](TimerList *changed, void *) { return removeTimer(changed, 1); }, nullptr));
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(readFile(), file.text);
    }
}

// A folder or a named pipe where the file should be: said, never opened to wait on.
TEST_F(TimerListFile, AFolderOrANamedPipeIsNoList)
{
    for (bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "named pipe" : "folder");
        ASSERT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0);
        mkdir(folder.c_str(), 0700);
        ASSERT_EQ(pipe ? mkfifo(path.c_str(), 0600) : mkdir(path.c_str(), 0700), 0);
        EXPECT_TRUE(readsWithoutWaiting([] {
            TimerList *childList = new TimerList;
            return !readTimerList(childList) && !childList->writable && childList->count == 0;
        })) << "the read waited on it, or read something";
        std::vector<std::string> said = splitLines(readList());
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("not in a regular file"), std::string::npos) << said[0];
    }
}

// A clock killed and started again: on the same boot each end is the boot clock's, which a
// suspend moved on and a wall clock set meanwhile did not; after a reboot (another boot's id,
// or none named) it is the wall clock's, and it is aimed on this boot's clock from there.
TEST_F(TimerListFile, ReadAgainOnTheSameBootOrAfterAReboot)
{
    // The boot clock reads 1 000 000 and the wall clock 5 000 000 000. Each 10-minute timer
    // was written with its boot-clock end 5 minutes ahead and its wall-clock end 3 minutes
    // ahead: the two clocks disagree by two minutes, as after a suspend or a clock set.
    std::string ends = "1300000 5000180000 -";
    const struct {
        const char *name;
        std::string boot;
        long long left;
    } rows[] = {
        {"SameBoot", thisBoot, 5 * MINUTE},
        {"AnotherBoot", OTHER_BOOT, 3 * MINUTE},
        {"NoBootNamed", "-", 3 * MINUTE},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(VERSION + line("running 600 " + ends, row.boot, "Soup") +
                  line("ended 600 900000 4999900000 -", row.boot) +
                  line("paused 600 - - 240000", row.boot));
        ASSERT_EQ(readList(), "");
        const RunningTimer &running = list->timers[0];
        EXPECT_EQ(timerLeftMs(running, BOOT_START, WALL_START, true), row.left);
        // Both ends now agree, on the clocks as they read now.
        EXPECT_EQ(running.endsAtBoot, BOOT_START + row.left);
        EXPECT_EQ(running.endsAtWall, WALL_START + row.left);
        EXPECT_EQ(list->timers[1].state, TIMER_ENDED);
        EXPECT_LE(list->timers[1].endsAtBoot, BOOT_START) << "an ended one ended in the past";
        EXPECT_EQ(timerLeftMs(list->timers[2], BOOT_START, WALL_START, true), 4 * MINUTE);
        // Written again, every line is this boot's.
        ASSERT_TRUE(writeTimerList(*list));
        EXPECT_NE(readFile().find(line("running 600 " + std::to_string(BOOT_START + row.left) +
                                           " " + std::to_string(WALL_START + row.left) + " -",
                                       thisBoot, "Soup")),
                  std::string::npos)
            << readFile();
    }
}

// After a reboot, with the wall clock set back meanwhile, a timer never has more left than
// its length; one whose end passed while the machine was off is there with nothing left, for
// the clock to say it was missed.
TEST_F(TimerListFile, AfterARebootNoTimerGainsTimeAndAPassedOneStays)
{
    writeFile(VERSION + line("running 600 1600000 5001000000 -", OTHER_BOOT, "Ahead") +
              line("running 600 1600000 4999000000 -", OTHER_BOOT, "Passed"));
    ASSERT_EQ(readList(), "");
    EXPECT_EQ(timerLines(), (std::vector<std::string>{"running 600 left 600000|Ahead",
                                                      "running 600 left 0|Passed"}));
    EXPECT_EQ(list->timers[0].endsAtBoot, BOOT_START + 10 * MINUTE) << "the end waited for";
    EXPECT_EQ(list->timers[0].endsAtWall, WALL_START + 10 * MINUTE);
    EXPECT_EQ(list->timers[1].endsAtWall, 4999000000LL) << "how late it is, kept";
}

// Whole or not at all, with every other writer held off: a change finds the file as the
// last writer left it, and a 33rd timer is refused without touching it.
TEST_F(TimerListFile, ChangedUnderTheLockAndTheThirtyThirdRefused)
{
    for (int i = 0; i < MOST_TIMERS; i++) {
        long seconds = 60 + i;
        ASSERT_TRUE(changeTimerList(list, [](TimerList *changed, void *data) {
            return addTimer(changed, *static_cast<long *>(data), "", BOOT_START, WALL_START);
        }, &seconds));
    }
    std::string full = readFile();
    EXPECT_EQ(splitLines(full).size(), size_t(MOST_TIMERS + 1));
    EXPECT_FALSE(changeTimerList(list, [](TimerList *changed, void *) {
        return addTimer(changed, 60, "", BOOT_START, WALL_START);
    }, nullptr));
    EXPECT_EQ(readFile(), full);
    EXPECT_EQ(system(("test -z \"$(ls '" + folder + "' | grep -v '^timers$')\"").c_str()), 0)
        << "a temporary file was left";
}

// Two writers at once (two commands, or a command and the clock): each reads the list only
// once the other has written it, so that neither's timers are lost.
TEST_F(TimerListFile, TwoWritersAtOnceLoseNothing)
{
    const int EACH = MOST_TIMERS / 2;
    pid_t writers[2];
    for (int w = 0; w < 2; w++) {
        writers[w] = fork();
        if (writers[w] != 0)
            continue;
        TimerList *own = new TimerList;
        for (int i = 0; i < EACH; i++) {
            long seconds = 1 + w * EACH + i;
            if (!changeTimerList(own, [](TimerList *changed, void *data) {
                    return addTimer(changed, *static_cast<long *>(data), "", BOOT_START,
                                    WALL_START);
                }, &seconds))
                _exit(1);
        }
        _exit(0);
    }
    for (pid_t writer : writers) {
        int status = 0;
        waitpid(writer, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(readList(), "");
    ASSERT_EQ(list->count, 2 * EACH);
    std::vector<bool> seen(2 * EACH);
    for (int n = 1; n <= list->count; n++)
        seen[size_t(timerNumber(*list, n)->lengthSeconds - 1)] = true;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 2 * EACH);
}

// --- the commands ----------------------------------------------------------------------------

// Friday 1 January 2027, 18:33:10 in Berlin.
const long long FRIDAY_EVENING = (long long)utc("2027-01-01 17:33:10") * 1000;

class TimerCommands : public TimerListFile {
protected:
    void SetUp() override
    {
        TimerListFile::SetUp();
        resetProgramState();
        fake::wallTime = FRIDAY_EVENING;
    }
    void TearDown() override
    {
        resetProgramState();
        TimerListFile::TearDown();
    }
    // Both clocks move on by `ms`.
    void wait(long long ms)
    {
        fake::bootTime += Uint64(ms);
        fake::wallTime += ms;
    }
    int run(const std::vector<std::string> &arguments, std::string *out, std::string *err)
    {
        return runCommandLine(arguments, out, err);
    }
};

// Where the session has no bus, no clock can be started to ring a timer: said, and kept.
const std::string NO_BUS = "brindle-alarm-clock: the timer rings only in a clock that runs, and "
                           "this session has no bus to start one on: start "
                           "'brindle-alarm-clock --desktop'\n";

TEST_F(TimerCommands, AddListAndRemove)
{
    const struct {
        long long waited; // ms on both clocks before the command
        std::vector<std::string> arguments;
        std::string printed;
        std::string said = ""; // on standard error
    } steps[] = {
        {0, {"--timers"}, "No timer runs.\n"},
        {0, {"--add-timer", "9m", "--label", "Pasta"},
         "Timer 1 started: 00:09:00 Pasta, ends at 18:42:10.\n", NO_BUS},
        {0, {"--label=Oven 200 °C", "--add-timer=40:00"},
         "Timer 2 started: 00:40:00 Oven 200 °C, ends at 19:13:10.\n", NO_BUS},
        {0, {"--add-timer", "1:30"}, "Timer 3 started: 00:01:30, ends at 18:34:40.\n", NO_BUS},
        // Past midnight and days ahead: the day is named.
        {0, {"--add-timer", "99:59:59", "--label", "Long"},
         "Timer 4 started: 99:59:59 Long, ends Tue 22:33:09.\n", NO_BUS},
        {19 * 1000 + 400, {"--timers"},
         " 1  00:08:41  ends 18:42:10      Pasta\n"
         " 2  00:39:41  ends 19:13:10      Oven 200 °C\n"
         " 3  00:01:11  ends 18:34:40\n"
         " 4  99:59:40  ends Tue 22:33:09  Long\n"},
        {2 * MINUTE, {"--timers"},
         " 1  00:06:41  ends 18:42:10      Pasta\n"
         " 2  00:37:41  ends 19:13:10      Oven 200 °C\n"
         " 3  ended\n"
         " 4  99:57:40  ends Tue 22:33:09  Long\n"},
        {0, {"--remove-timer", "2"}, "Timer 2 removed: 00:40:00 Oven 200 °C.\n"},
        {0, {"--remove-timer", "02"}, "Timer 2 removed: 00:01:30.\n"},
        {0, {"--timers"},
         " 1  00:06:41  ends 18:42:10      Pasta\n"
         " 2  99:57:40  ends Tue 22:33:09  Long\n"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.arguments[0]);
        wait(step.waited);
        std::string out, err;
        EXPECT_EQ(run(step.arguments, &out, &err), 0);
        EXPECT_EQ(out, step.printed);
        EXPECT_EQ(err, step.said);
    }
    EXPECT_EQ(splitLines(readFile()).size(), 3u);
}

TEST_F(TimerCommands, APausedTimerIsListedWithWhatIsLeft)
{
    std::string out, err;
    run({"--add-timer", "25m", "--label", "Oven"}, &out, &err);
    ASSERT_TRUE(changeTimerList(list, [](TimerList *changed, void *) {
        pauseTimer(&changed->timers[0], BOOT_START + 5 * MINUTE, FRIDAY_EVENING + 5 * MINUTE);
        return true;
    }, nullptr));
    wait(60 * MINUTE);
    EXPECT_EQ(run({"--timers"}, &out, &err), 0);
    EXPECT_EQ(out, " 1  00:20:00  paused             Oven\n");
}

TEST_F(TimerCommands, WrongValuesAreOneLineAndSixtyFour)
{
    std::string out, err;
    ASSERT_EQ(run({"--add-timer", "5m"}, &out, &err), 0);
    std::string before = readFile();
    const struct {
        std::vector<std::string> arguments;
        const char *said;
    } wrong[] = {
        {{"--add-timer", "0"}, "--add-timer takes a duration from 0:01 to 99:59:59"},
        {{"--add-timer", "100:00:00"}, "not '100:00:00'"},
        {{"--add-timer", "5 min"}, "not '5 min'"},
        {{"--add-timer"}, "missing value for '--add-timer'"},
        {{"--add-timer", "5m", "--label", std::string(65, 'x')}, "up to 64 characters"},
        {{"--add-timer", "5m", "--label", "\x1b[2J"}, "without control characters"},
        {{"--add-timer", "5m", "--label", "   "}, "not spaces alone"},
        {{"--add-timer", "5m", "--days", "daily"}, "a timer has no days: --add-timer cannot go with '--days'"},
        {{"--label", "Pasta"}, "there is no alarm or timer to add for '--label'"},
        {{"--remove-timer", "0"}, "--remove-timer takes the number of a timer as --timers lists it, not '0'"},
        {{"--remove-timer", "two"}, "not 'two'"},
        {{"--remove-timer", "-1"}, "not '-1'"},
        {{"--remove-timer", "9999"}, "not '9999'"},
        {{"--remove-timer", "2"}, "there is no timer 2 (1 kept); see 'brindle-alarm-clock --timers'."},
        {{"--remove-timer", "1", "--label", "x"}, "--remove-timer changes no timer's '--label'"},
        {{"--timers", "--label", "x"}, "--timers changes no timer's '--label'"},
        {{"--timers", "--add-timer", "5m"}, "one command at a time: it cannot go with '--add-timer'"},
        {{"--add-timer", "5m", "--alarms"}, "one command at a time: it cannot go with '--alarms'"},
        {{"--add-alarm", "7:00", "--remove-timer", "1"}, "one command at a time"},
        {{"--add-timer", "5m", "--start"}, "--add-timer is a command of its own: it cannot go with '--start'"},
        {{"--count-down", "5m", "--add-timer", "5m"}, "cannot go with '--count-down'"},
        {{"--timers", "extra"}, "unexpected argument 'extra'"},
    };
    for (const auto &row : wrong) {
        SCOPED_TRACE(row.said);
        EXPECT_EQ(run(row.arguments, &out, &err), 64);
        EXPECT_EQ(out, "");
        EXPECT_EQ(splitLines(err).size(), 1u) << err;
        EXPECT_NE(err.find(row.said), std::string::npos) << err;
        EXPECT_EQ(err.find('\x1b'), std::string::npos) << "the label reached the terminal";
    }
    EXPECT_EQ(readFile(), before);
}

TEST_F(TimerCommands, TheThirtyThirdIsRefusedInOneLine)
{
    std::string out, err;
    for (int i = 1; i <= MOST_TIMERS; i++)
        ASSERT_EQ(run({"--add-timer", std::to_string(i) + "m"}, &out, &err), 0) << err;
    EXPECT_EQ(out, "Timer 32 started: 00:32:00, ends at 19:05:10.\n");
    std::string full = readFile();
    EXPECT_EQ(run({"--add-timer", "5m", "--label", "\x1b[2J"}, &out, &err), 64)
        << "a bad label is said before the list is read";
    EXPECT_EQ(run({"--add-timer", "5m", "--label", "Tea"}, &out, &err), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "brindle-alarm-clock: 32 timers run already, as many as the clock keeps; "
                   "remove one first (see 'brindle-alarm-clock --timers')\n");
    EXPECT_EQ(readFile(), full);
    EXPECT_EQ(run({"--remove-timer", "32"}, &out, &err), 0);
    EXPECT_EQ(run({"--add-timer", "5m", "--label", "Tea"}, &out, &err), 0);
    EXPECT_EQ(out, "Timer 32 started: 00:05:00 Tea, ends at 18:38:10.\n");
}

TEST_F(TimerCommands, AListThatCannotBeReadOrWrittenIsOneLineAndOne)
{
    std::string out, err;
    writeFile("brindle-alarm-clock timers 2\nrunning 60 1060000 5000060000 - x\n");
    EXPECT_EQ(run({"--add-timer", "8m"}, &out, &err), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(splitLines(err).size(), 1u) << err;
    EXPECT_EQ(run({"--timers"}, &out, &err), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(run({"--remove-timer", "1"}, &out, &err), 1);
    EXPECT_EQ(splitLines(err).size(), 1u) << err;
    // A state folder that is a file: the list has nowhere to go.
    std::string file = home + "/file";
    writeFileText(home, file, "");
    setenv("XDG_STATE_HOME", file.c_str(), 1);
    EXPECT_EQ(run({"--add-timer", "8m"}, &out, &err), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(splitLines(err).size(), 1u) << err;
    EXPECT_NE(err.find("cannot keep the timers in"), std::string::npos) << err;
}

// --- the session's clock ---------------------------------------------------------------------

// A timer added while the window's last look at the list was still being read ends on time in
// the wait that follows the window: the wait's timer is aimed at the list the read left. Run
// in a process of its own, which keeps the list's watch and the worker's thread.
TEST_F(TimerCommands, TheWaitAfterTheWindowAimsAtATimerItsLastLookWasReading)
{
    inChildProcess([this] {
        fake::bootTime = 1000; // the end falls long before the real boot clock's now
        beginBesideTimers();
        std::string out, err;
        ASSERT_EQ(run({"--add-timer", "4s", "--label", "Tea"}, &out, &err), 0) << err;
        wait(WINDOW_CHECK_MS);
        tendBesideFile(true); // the window's look: the read goes to the worker
        endBesideWork();      // the window closed: the wait takes what the read left
        struct pollfd wake = {besideTimerDescriptor(), POLLIN, 0};
        EXPECT_EQ(poll(&wake, 1, 5000), 1) << "the wait would sleep through Tea's end";
        EXPECT_TRUE(besideDue(bootClockMs() + 4000));
    });
}

} // namespace
