// The command line. Without options the clock runs as it always has: frames back to back, its
// files relative to the working directory. Options only add to that.
#include "app/app.h"
#include "clock/clock.h"

#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#ifndef BRINDLE_VERSION
#define BRINDLE_VERSION "unknown"
#endif
// An installed build knows where its data folder is; a repository build reads the working
// directory.
#ifndef BRINDLE_DATA_DIR
#define BRINDLE_DATA_DIR nullptr
#endif

static const char *const PROGRAM = "brindle-alarm-clock";
static const int MAX_FPS_LOWEST = 1;
static const int MAX_FPS_HIGHEST = 1000;

Options options = {0, BRINDLE_DATA_DIR, 0, false, false};

static const char *const USAGE =
    "Usage: brindle-alarm-clock [OPTION]...\n"
    "A count-down timer and count-up stopwatch with an audible alarm.\n"
    "\n"
    "Options:\n"
    "  --max-fps N     draw at most N frames a second (1 to 1000) and sleep between\n"
    "                  them, waking at once for input and for every second shown;\n"
    "                  without it the clock draws frames back to back\n"
    "  --data-dir DIR  read media/ and docs/icon.bmp under DIR\n"
    "                  (default: %s)\n"
    "  --count-down DURATION\n"
    "                  show DURATION counting down, stopped until Space: H:MM:SS,\n"
    "                  M:SS, or with units as 1h30m, 25m, 90s; 1 second to 99:59:59\n"
    "  --start         start the clock at once, as Space does; without --count-down\n"
    "                  it counts up from 00:00:00\n"
    "  --remember      keep the preset and the direction between runs, in\n"
    "                  $XDG_STATE_HOME/brindle-alarm-clock/ (~/.local/state/...)\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "Keys:\n"
    "  Space           start or stop the clock (not in set mode)\n"
    "  Enter           count up or count down\n"
    "  r               reset: 00:00:00 counting up, the preset counting down\n"
    "  f               show or hide the frame count, the logo and the credit line\n"
    "  F12             save the window as screenshot.bmp in the working directory\n"
    "  Escape          quit; so does closing the window\n"
    "Mouse: click SET to enter or leave set mode; there, click an arrow to raise or\n"
    "lower that digit of the time a count-down starts from.\n"
    "\n"
    "Exit status:\n"
    "  0   the clock was closed\n"
    "  1   SDL, the sound, the text engine or the window did not start\n"
    "  2   a media file did not load\n"
    "  64  the command line was wrong\n";

enum OptionId { MAX_FPS = 1, DATA_DIR, HELP, VERSION, COUNT_DOWN, START, REMEMBER, OPTION_END };

static const struct option longOptions[] = {
    {"max-fps", required_argument, nullptr, MAX_FPS},
    {"data-dir", required_argument, nullptr, DATA_DIR},
    {"help", no_argument, nullptr, HELP},
    {"version", no_argument, nullptr, VERSION},
    {"count-down", required_argument, nullptr, COUNT_DOWN},
    {"start", no_argument, nullptr, START},
    {"remember", no_argument, nullptr, REMEMBER},
    {nullptr, 0, nullptr, 0},
};

// One line on standard error, naming what was wrong and where to look.
static bool wrong(const char *what, const char *value)
{
    fprintf(stderr, "%s: %s '%s'; see '%s --help'.\n", PROGRAM, what, value, PROGRAM);
    return false;
}

// Digits only: no sign, no spaces, no fraction, nothing after; no more of them than the
// highest value has, so that the number read cannot overflow.
static bool readMaxFps(const char *text)
{
    size_t digits = strspn(text, "0123456789");
    bool number = digits > 0 && digits <= 4 && text[digits] == '\0';
    int value = number ? atoi(text) : 0;
    if (value < MAX_FPS_LOWEST || value > MAX_FPS_HIGHEST)
        return wrong("--max-fps takes a whole number from 1 to 1000, not", text);
    options.maxFps = value;
    return true;
}

static bool readCountDown(const char *text)
{
    long seconds = durationSeconds(text);
    if (seconds == 0)
        return wrong("--count-down takes a duration from 0:01 to 99:59:59 as H:MM:SS, M:SS, "
                     "1h30m, 25m or 90s, not", text);
    options.countDown = seconds;
    return true;
}

static bool readDataDir(const char *path)
{
    struct stat info;
    if (stat(path, &info) != 0)
        return wrong("--data-dir: no such folder:", path);
    if (!S_ISDIR(info.st_mode))
        return wrong("--data-dir: not a folder:", path);
    options.dataDir = path;
    return true;
}

// What getopt_long could not take: the option as typed, or its name when its value is missing.
static bool wrongOption(int result, char *argv[])
{
    const char *typed = argv[optind - 1];
    if (result == ':')
        return wrong("missing value for", typed);
    if (optopt >= MAX_FPS && optopt < OPTION_END)
        return wrong("no value is taken by", typed);
    return wrong("unknown option", typed);
}

bool readCommandLine(int argc, char *argv[], int *exitStatus)
{
    *exitStatus = EXIT_USAGE;
    optind = 0; // read from the start, also when called again
    opterr = 0;
    int result;
    while ((result = getopt_long(argc, argv, ":", longOptions, nullptr)) != -1) {
        switch (result) {
        case MAX_FPS:
            if (!readMaxFps(optarg))
                return false;
            break;
        case DATA_DIR:
            if (!readDataDir(optarg))
                return false;
            break;
        case COUNT_DOWN:
            if (!readCountDown(optarg))
                return false;
            break;
        case START:
            options.start = true;
            break;
        case REMEMBER:
            options.remember = true;
            break;
        case HELP:
            printf(USAGE, options.dataDir ? options.dataDir : "the working directory");
            *exitStatus = EXIT_NORMAL;
            return false;
        case VERSION:
            printf("%s %s\n", PROGRAM, BRINDLE_VERSION);
            *exitStatus = EXIT_NORMAL;
            return false;
        default:
            return wrongOption(result, argv);
        }
    }
    if (optind < argc)
        return wrong("unexpected argument", argv[optind]);
    return true;
}
