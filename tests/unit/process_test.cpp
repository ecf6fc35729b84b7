// How the program meets what started it: closed standard streams, a hang-up, and the
// screenshot file when the disk is full.
#include "support/harness.h"

#include "app/app.h"
#include "engine/engine.h"

#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

// In a child process: the given standard streams are closed, the program prepares its streams,
// and every one of 0, 1 and 2 must then be open, the closed ones on /dev/null.
bool streamsEndOnDevNull(std::initializer_list<int> closed)
{
    pid_t child = fork();
    if (child == 0) {
        for (int fd : closed)
            close(fd);
        prepareStandardStreams();
        struct stat null, stream;
        bool ok = stat("/dev/null", &null) == 0;
        for (int fd : closed)
            ok = ok && fstat(fd, &stream) == 0 && stream.st_rdev == null.st_rdev;
        for (int fd = 0; fd <= 2; fd++)
            ok = ok && fstat(fd, &stream) == 0;
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(StandardStreams, ClosedOnesAreOpenedOnDevNull)
{
    EXPECT_TRUE(streamsEndOnDevNull({STDOUT_FILENO}));
    EXPECT_TRUE(streamsEndOnDevNull({STDIN_FILENO}));
    EXPECT_TRUE(streamsEndOnDevNull({STDERR_FILENO}));
    EXPECT_TRUE(streamsEndOnDevNull({STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}));
    EXPECT_TRUE(streamsEndOnDevNull({}));
}

std::string contents(const char *path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream all;
    all << file.rdbuf();
    return all.str();
}

int filesIn(const char *folder)
{
    DIR *listing = opendir(folder);
    if (listing == nullptr)
        return -1;
    int count = 0;
    while (const dirent *entry = readdir(listing))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            count++;
    closedir(listing);
    return count;
}

// A 24-bit picture of the 640 x 480 screen: the header and rows padded to four bytes.
const size_t SCREENSHOT_BYTES = 54 + 480 * (640 * 3);

class Screenshot : public RunningProgram {
protected:
    char folder[32] = "/tmp/brindle-shot-XXXXXX";

    void SetUp() override
    {
        RunningProgram::SetUp();
        ASSERT_NE(mkdtemp(folder), nullptr);
        ASSERT_EQ(chdir(folder), 0);
        runFrame();
    }
    void TearDown() override
    {
        ASSERT_EQ(chdir(sourceDir().c_str()), 0);
        std::string remove = std::string("rm -rf '") + folder + "'";
        EXPECT_EQ(system(remove.c_str()), 0);
        RunningProgram::TearDown();
    }
    void writeEarlier(const char *path, const std::string &bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

TEST_F(Screenshot, ReplacesTheEarlierOneWithACompletePicture)
{
    writeEarlier("screenshot.bmp", "an earlier screenshot");
    // A temporary file left by an earlier process with this one's number is no obstacle.
    writeEarlier(("screenshot.bmp." + std::to_string(getpid()) + ".tmp").c_str(), "left over");
    std::string log = captureOutput(saveScreenshot);
    EXPECT_EQ(log, "");
    std::string saved = contents("screenshot.bmp");
    EXPECT_EQ(saved.size(), SCREENSHOT_BYTES);
    EXPECT_EQ(saved.substr(0, 2), "BM");
    EXPECT_EQ(filesIn(folder), 1);
}

// The program itself ignores the signal a file-size limit sends, so the write fails instead
// of the process ending; the user is told on standard error, the log stays as it is.
TEST_F(Screenshot, SizeLimitKeepsTheEarlierOneAndLeavesNoTemporaryFile)
{
    struct sigaction disposition;
    ASSERT_EQ(sigaction(SIGXFSZ, nullptr, &disposition), 0);
    EXPECT_EQ(disposition.sa_handler, SIG_IGN) << "SIGXFSZ would end the clock";
    writeEarlier("screenshot.bmp", "an earlier screenshot");
    struct rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit half = before;
    half.rlim_cur = SCREENSHOT_BYTES / 2;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &half), 0);
    ::testing::internal::CaptureStderr();
    std::string log = captureOutput(saveScreenshot);
    std::string err = ::testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_EQ(log, "");
    EXPECT_EQ(err, "brindle-alarm-clock: screenshot.bmp was not saved: File too large\n");
    EXPECT_EQ(contents("screenshot.bmp"), "an earlier screenshot");
    EXPECT_EQ(filesIn(folder), 1);
}

TEST_F(Screenshot, FolderThatCannotBeWrittenIsSaidOnStandardError)
{
    ASSERT_EQ(chdir("/proc"), 0); // no file can be made there, not even by root
    ::testing::internal::CaptureStderr();
    std::string log = captureOutput(saveScreenshot);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "");
    EXPECT_EQ(err.rfind("brindle-alarm-clock: screenshot.bmp was not saved: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

using HangUp = ProgramAtRest;

// The hang-up stays with the process, which it ends: the run is one of a child process's own.
TEST_F(HangUp, EndsTheRunAfterTheFrameThatNoticesItWithTheFullLog)
{
    inChildProcess([] {
        fake::queuedEvents = {fake::keyDown(SDLK_f), fake::keyDown(SDLK_f)};
        watchForHangUp();
        raise(SIGHUP); // before the run: the first frame is the one that notices it
        int status = -1;
        std::string log = captureOutput([&] { status = runAlarmClock(); });
        EXPECT_EQ(status, EXIT_NORMAL);
        EXPECT_NE(log.find("All resources loaded.\n\nSDL_ttf shutdown.\nSDL_mix closed.\nSDL closed.\n"),
                  std::string::npos) << log;
        EXPECT_TRUE(showInfo) << "the first frame ran";
        EXPECT_EQ(fake::queuedEvents.size(), 1u) << "no frame ran after it";
    });
}

// The kB of the process's memory resident in the mapping that begins at `at`, from smaps.
long residentKb(const void *at)
{
    char wanted[32];
    snprintf(wanted, sizeof wanted, "%lx-", reinterpret_cast<unsigned long>(at));
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(maps, line)) {
        if (line.find('-') != std::string::npos && line.find(' ') > line.find('-') &&
            line.find(':') > line.find(' '))
            inside = line.compare(0, strlen(wanted), wanted) == 0;
        else if (inside && line.compare(0, 4, "Rss:") == 0)
            return atol(line.c_str() + 4);
    }
    return -1;
}

// A file's pages mapped twice, privately: one mapping only read, one written before it was made
// read-only, as the loader makes a library's relocated data. The first is handed back, every
// page still reading as the file has it; the second keeps what was written.
TEST(IdlePages, ReadOnlyFilePagesAreHandedBackAndWrittenOnesKept)
{
    pid_t child = fork();
    if (child == 0) {
        const size_t size = 64 * 4096;
        char path[] = "/tmp/brindle-idle-pages-XXXXXX";
        int fd = mkstemp(path);
        std::string text(size, 'f');
        bool ok = fd >= 0 && write(fd, text.data(), size) == ssize_t(size);
        unlink(path);
        char *onlyRead = static_cast<char *>(mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
        char *written = static_cast<char *>(
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0));
        ok = ok && onlyRead != MAP_FAILED && written != MAP_FAILED;
        long sum = 0;
        for (size_t at = 0; ok && at < size; at += 4096)
            sum += onlyRead[at];
        written[4096] = 'w';
        ok = ok && mprotect(written, size, PROT_READ) == 0;
        ok = ok && residentKb(onlyRead) == 256;
        handBackIdlePages();
        ok = ok && residentKb(onlyRead) == 0 && residentKb(written) > 0;
        ok = ok && written[4096] == 'w' && written[0] == 'f' && onlyRead[4096] == 'f' && sum > 0;
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

} // namespace
