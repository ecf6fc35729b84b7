// The timer kept between runs (--remember): the preset and the direction, in a small text file
// under the user's state folder ($XDG_STATE_HOME, by default ~/.local/state):
//
//     brindle-alarm-clock timer 1
//     preset 00:25:00
//     counting down
//
// It is read once before the first frame and written only when the user changes the timer,
// to a file of this process's own that is then renamed into place: a reader, another clock or
// a crash never meets a half-written file, and of two clocks the last to write wins. The
// writing is the kept files' worker's, so that a slow disk or a home folder on a server that
// does not answer never holds up a frame; the frame loop only hands it the newest timer.
#include "timer/timer.h"
#include "base/base.h"
#include "clock/clock.h"
#include "keep/keep.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const char *const PROGRAM = "brindle-alarm-clock";
static const char *const FILE_NAME = "timer";
static const char *const VERSION_LINE = "brindle-alarm-clock timer 1\n";
static const char *const COUNTING_UP = "counting up\n";
static const char *const COUNTING_DOWN = "counting down\n";
// Far more than the three lines take: a larger file was not written by this program.
static const size_t LARGEST_FILE = 256;
static const KeptWords FILE_WORDS = {
    "the kept timer", "is not a regular file", "is too large to be one", "is damaged",
    "; starting as usual",
};
// Where each digit of "hh:mm:ss" stands, least significant first.
static const int TIME_AT[DIGIT_COUNT] = {7, 6, 4, 3, 1, 0};
static const int TIME_LENGTH = 8;

static char folder[PATH_MAX]; // the program's own state folder; empty: it has none
static char path[PATH_MAX];   // the file in it
static KeptTimer kept;        // what the file holds, or will once the writer is done with it
static bool watching;         // --remember is on and the first frame's timer is set
// How long the end of the run waits for a write still under way.
static const int FINAL_WAIT_SECONDS = 2;

// The writing job's own, touched elsewhere only while no write waits or runs.
static bool writeFailed;      // a write failed and said so; later failures are silent
static int recallError;       // why the kept file could not be read at the start, already said

// The XDG base directory convention: an absolute $XDG_STATE_HOME, else ~/.local/state.
static bool findStateFolder()
{
    if (!userFolder("XDG_STATE_HOME", ".local/state", folder, sizeof folder) ||
        snprintf(path, sizeof path, "%s/%s", folder, FILE_NAME) >= int(sizeof path)) {
        folder[0] = '\0';
        return false;
    }
    return true;
}

static bool ignored(const char *why)
{
    fprintf(stderr, "%s: the kept timer in '%s' %s; starting as usual\n", PROGRAM, path, why);
    return false;
}

static bool readTime(const char *text, Sint8 preset[DIGIT_COUNT], bool *inRange)
{
    static const char PATTERN[] = "00:00:00";
    for (int i = 0; i < TIME_LENGTH; i++) {
        bool wantDigit = PATTERN[i] == '0';
        bool isDigit = text[i] >= '0' && text[i] <= '9';
        if (wantDigit != isDigit || (!wantDigit && text[i] != ':'))
            return false;
    }
    *inRange = true;
    for (int i = 0; i < DIGIT_COUNT; i++) {
        preset[i] = Sint8(text[TIME_AT[i]] - '0');
        if (preset[i] >= DIGIT_BASE[i])
            *inRange = false;
    }
    return true;
}

// The last line, its newline optional: an editor may have saved the file without it.
static bool lastLineIs(const char *text, const char *line)
{
    size_t length = strlen(line) - 1;
    return strncmp(text, line, length) == 0 &&
           (text[length] == '\0' || strcmp(text + length, "\n") == 0);
}

// The three lines exactly: anything else was not written by this program.
static bool readTimer(const char *text, KeptTimer *timer)
{
    size_t versionLength = strlen(VERSION_LINE);
    if (strncmp(text, VERSION_LINE, versionLength) != 0)
        return ignored("is damaged (no version line this program knows)");
    text += versionLength;
    bool inRange = false;
    if (strncmp(text, "preset ", 7) != 0 || !readTime(text + 7, timer->preset, &inRange) ||
        text[7 + TIME_LENGTH] != '\n')
        return ignored("is damaged");
    text += 7 + TIME_LENGTH + 1;
    bool up = lastLineIs(text, COUNTING_UP);
    if (!up && !lastLineIs(text, COUNTING_DOWN))
        return ignored("is damaged");
    if (!inRange)
        return ignored("holds a preset out of range");
    timer->countingUp = up;
    return true;
}

// Without ever waiting: a named pipe or a device is turned down, never opened to wait on.
bool recallTimer(KeptTimer *timer)
{
    recallError = 0;
    if (!findStateFolder()) {
        fprintf(stderr, "%s: --remember: no folder to keep the timer in (no home folder)\n",
                PROGRAM);
        return false;
    }
    char text[LARGEST_FILE + 2];
    size_t length = 0;
    int error = 0;
    if (readKeptText(path, text, LARGEST_FILE, &length, &error, FILE_WORDS) != KEPT_READ) {
        recallError = error;
        return false;
    }
    return readTimer(text, timer);
}

static KeptTimer clockTimer()
{
    KeptTimer timer;
    for (int i = 0; i < DIGIT_COUNT; i++)
        timer.preset[i] = digiClock.preset[i];
    timer.countingUp = digiClock.countingUp;
    return timer;
}

static bool sameTimer(const KeptTimer &a, const KeptTimer &b)
{
    return memcmp(a.preset, b.preset, sizeof a.preset) == 0 && a.countingUp == b.countingUp;
}

void watchTimer()
{
    waitForKeptTimer();
    kept = clockTimer();
    watching = findStateFolder();
    writeFailed = false;
}

static int formatTimer(const KeptTimer &timer, char *text, size_t size)
{
    char time[COUNT_TEXT_SIZE];
    countText(secondsOfDigits(timer.preset), time, sizeof time);
    return snprintf(text, size, "%spreset %s\n%s", VERSION_LINE, time,
                    timer.countingUp ? COUNTING_UP : COUNTING_DOWN);
}

static bool writeTimer(const KeptTimer &timer)
{
    char text[LARGEST_FILE];
    int length = formatTimer(timer, text, sizeof text);
    return writeKeptFile(folder, path, text, size_t(length));
}

// The worker's job: each timer handed over is tried once, the newest only when several came
// during one write, so a folder that cannot be written costs nothing after its one line.
static_assert(sizeof(KeptTimer) <= KEEP_JOB_DATA, "a timer is handed over whole");
static void writeHandedOver(void *data)
{
    if (writeTimer(*static_cast<const KeptTimer *>(data)) || writeFailed)
        return;
    writeFailed = true;
    int error = errno;
    // A loop of links said so at the start already: one line for one fault.
    if (error != recallError)
        fprintf(stderr, "%s: cannot keep the timer in '%s': %s\n", PROGRAM, path,
                whyNotKept(error));
}

void keepTimerChanges()
{
    if (!watching || !options.remember || digiClock.setMode)
        return;
    KeptTimer now = clockTimer();
    if (sameTimer(now, kept))
        return;
    kept = now;
    keepApart(writeHandedOver, &now, sizeof now, true);
}

bool waitForKeptTimer()
{
    return waitForKeptWork(writeHandedOver, FINAL_WAIT_SECONDS * 1000);
}
