// What the tests of the kept files share: a file's text as a user's editor leaves it or the
// program wrote it, its lines, a command line run as the program runs it, what a read says,
// a read that must never wait, and the test's folder removed.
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
// What `read` said on standard error; *result, when asked, what it returned.
std::string saidReading(const std::function<bool()> &read, bool *result = nullptr);
// Removes the folder `home` and all in it, what was made read-only too.
void removeHome(const std::string &home);
// Runs `read` in a child process that an alarm ends after 5 s: true when it ended by itself
// and `read` said true (its standard error goes nowhere).
bool readsWithoutWaiting(const std::function<bool()> &read);

#endif
