// What the tests of the kept files share: a file's text as a user's editor leaves it or the
// program wrote it, its lines, a command line run as the program runs it, and a read that
// must never wait.
#ifndef BRINDLE_TEST_KEPT_FILES_H
#define BRINDLE_TEST_KEPT_FILES_H

#include <functional>
#include <string>
#include <vector>

// The whole file at `path`, as bytes; "" when there is none.
std::string fileText(const std::string &path);
// Writes `text` as the file at `path`, in `folder` (made for the user alone if need be).
void writeFileText(const std::string &folder, const std::string &path, const std::string &text);
// The lines of `text`, without their line ends.
std::vector<std::string> splitLines(const std::string &text);
// "brindle-alarm-clock ARGUMENTS..." through readCommandLine: the exit status, what it printed
// and what it said on standard error. Fails the test when the clock was to run.
int runCommandLine(const std::vector<std::string> &arguments, std::string *out, std::string *err);
// Runs `read` in a child process that an alarm ends after 5 s: true when it ended by itself
// and `read` said true (its standard error goes nowhere).
bool readsWithoutWaiting(const std::function<bool()> &read);

#endif
