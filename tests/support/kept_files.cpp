// What the tests of the kept files share.
#include "support/kept_files.h"
#include "support/harness.h"

#include "app/app.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

std::string fileText(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void writeFileText(const std::string &folder, const std::string &path, const std::string &text)
{
    // Makes the last folder of the path only; one that already exists keeps its mode.
    mkdir(folder.c_str(), 0700);
    std::ofstream(path, std::ios::binary) << text;
}

// A line end at the very end adds no empty line, but empty lines between others are kept:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

int runCommandLine(const std::vector<std::string> &arguments, std::string *out, std::string *err)
{
    std::vector<std::string> words = {"brindle-alarm-clock"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    // The pointers lead into `words`, which must not grow or change from here on. The null at the
    // end matches what main receives.
    for (auto &word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    int status = -1;
    bool runs = true;
    ::testing::internal::CaptureStderr();
    *out = captureOutput([&] { runs = readCommandLine(int(words.size()), argv.data(), &status); });
    *err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(runs) << "a command started the clock";
    // Still -1 when readCommandLine set no status.
    return status;
}

std::string saidReading(const std::function<bool()> &read, bool *result)
{
    ::testing::internal::CaptureStderr();
    bool returned = read();
    if (result)
        *result = returned;
    return ::testing::internal::GetCapturedStderr();
}

void removeHome(const std::string &home)
{
    // A file cannot be removed from a read-only folder, so write permission comes back first. The
    // path stands in single quotes and must contain none itself.
    EXPECT_EQ(system(("chmod -R u+w '" + home + "'; rm -rf '" + home + "'").c_str()), 0);
}

bool readsWithoutWaiting(const std::function<bool()> &read)
{
    pid_t child = fork();
    if (child == 0) {
        // SIGALRM kills a child that is still waiting, so WIFEXITED below is false.
        alarm(5);
        int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDERR_FILENO);
        _exit(read() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
