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
// writing is done by a thread of its own, so that a slow disk or a home folder on a server
// that does not answer never holds up a frame; the frame loop only hands it the newest timer.
#include "timer/timer.h"
#include "base/base.h"
#include "clock/clock.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static const char *const PROGRAM = "brindle-alarm-clock";
static const char *const FOLDER = "brindle-alarm-clock";
static const char *const FILE_NAME = "timer";
static const char *const VERSION_LINE = "brindle-alarm-clock timer 1\n";
static const char *const COUNTING_UP = "counting up\n";
static const char *const COUNTING_DOWN = "counting down\n";
// Far more than the three lines take: a larger file was not written by this program.
static const ssize_t LARGEST_FILE = 256;
// Where each digit of "hh:mm:ss" stands, least significant first.
static const int TIME_AT[DIGIT_COUNT] = {7, 6, 4, 3, 1, 0};
static const int TIME_LENGTH = 8;

static char folder[PATH_MAX]; // the program's own state folder; empty: it has none
static char path[PATH_MAX];   // the file in it
static KeptTimer kept;        // what the file holds, or will once the writer is done with it
static bool watching;         // --remember is on and the first frame's timer is set
// How long the end of the run waits for a write still under way.
static const int FINAL_WAIT_SECONDS = 2;

// Shared with the writer thread, under `lock`, which is never held during a file operation.
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t work = PTHREAD_COND_INITIALIZER;  // a timer is handed over
static pthread_cond_t done = PTHREAD_COND_INITIALIZER;  // the writer has nothing left to do
static KeptTimer handedOver;  // the newest timer to write
static bool waiting;          // handedOver is not written yet
static bool writing;          // the writer is writing
static bool writerRuns;       // the thread was started
// Only while the writer is idle does anything but the writer touch this.
static bool writeFailed;      // a write failed and said so; later failures are silent
static int recallError;       // why the kept file could not be read at the start, already said

// The XDG base directory convention: an absolute $XDG_STATE_HOME, else ~/.local/state; a
// relative value is ignored.
static bool findStateFolder()
{
    const char *state = getenv("XDG_STATE_HOME");
    const char *home = getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const struct passwd *user = getpwuid(getuid());
        home = user != nullptr && user->pw_dir[0] == '/' ? user->pw_dir : nullptr;
    }
    int length;
    if (state != nullptr && state[0] == '/')
        length = snprintf(folder, sizeof folder, "%s/%s", state, FOLDER);
    else if (home != nullptr)
        length = snprintf(folder, sizeof folder, "%s/.local/state/%s", home, FOLDER);
    else
        length = -1;
    if (length < 0 || length >= int(sizeof folder) ||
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

static bool unreadable(int error)
{
    recallError = error;
    fprintf(stderr, "%s: cannot read the kept timer in '%s': %s; starting as usual\n", PROGRAM,
            path, strerror(error));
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

// Without ever waiting: a named pipe or a device is turned down before it is opened, and
// opened without blocking in case one was put in the file's place meanwhile.
bool recallTimer(KeptTimer *timer)
{
    recallError = 0;
    if (!findStateFolder()) {
        fprintf(stderr, "%s: --remember: no folder to keep the timer in (no home folder)\n",
                PROGRAM);
        return false;
    }
    struct stat info;
    if (stat(path, &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? false : unreadable(errno);
    if (!S_ISREG(info.st_mode))
        return ignored("is not a regular file");
    if (info.st_size > LARGEST_FILE)
        return ignored("is too large to be one");
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return unreadable(errno);
    char text[LARGEST_FILE + 2];
    ssize_t length = -1;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        length = read(fd, text, LARGEST_FILE + 1);
    else
        errno = EINVAL;
    int readError = errno;
    close(fd);
    if (length < 0)
        return readError == EINVAL ? ignored("is not a regular file") : unreadable(readError);
    if (length > LARGEST_FILE)
        return ignored("is too large to be one");
    text[length] = '\0';
    if (strlen(text) != size_t(length))
        return ignored("is damaged");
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
    char time[TIME_LENGTH + 1] = "00:00:00";
    for (int i = 0; i < DIGIT_COUNT; i++)
        time[TIME_AT[i]] = char('0' + timer.preset[i]);
    return snprintf(text, size, "%spreset %s\n%s", VERSION_LINE, time,
                    timer.countingUp ? COUNTING_UP : COUNTING_DOWN);
}

// Each missing folder on the way is made as the convention asks, for the user alone.
static bool makeFolders()
{
    char partial[PATH_MAX];
    snprintf(partial, sizeof partial, "%s", folder);
    for (char *slash = strchr(partial + 1, '/');; slash = strchr(slash + 1, '/')) {
        if (slash != nullptr)
            *slash = '\0';
        if (mkdir(partial, 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == nullptr)
            return true;
        *slash = '/';
    }
}

static bool writeAll(int fd, const char *text, size_t length)
{
    while (length > 0) {
        ssize_t written = write(fd, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        text += written;
        length -= size_t(written);
    }
    return true;
}

// The file the timer goes to: the kept file itself, or, when the user made it a symbolic link
// (say into a folder of dotfiles), the file it points to, so that the link stays. A link to
// nothing or a loop of links is not followed into a file made somewhere: the write fails, and
// says so once, and the link is left as it is.
static bool writtenFile(char *target, size_t size)
{
    struct stat info;
    if (lstat(path, &info) != 0 || !S_ISLNK(info.st_mode))
        return snprintf(target, size, "%s", path) < int(size);
    char resolved[PATH_MAX];
    if (realpath(path, resolved) == nullptr) {
        if (errno == ENOENT)
            errno = ENOLINK; // the link points at nothing; said in the user's words below
        return false;
    }
    return snprintf(target, size, "%s", resolved) < int(size);
}

// Beside the file, so that the rename stays on one file system. A leftover of an earlier
// process with the same number is replaced. Synced before the rename, so that the new name
// never points at data still in memory when the machine loses power.
static bool writeTimer(const KeptTimer &timer)
{
    char text[LARGEST_FILE];
    int length = formatTimer(timer, text, sizeof text);
    if (!makeFolders())
        return false;
    char target[PATH_MAX], temp[PATH_MAX];
    if (!writtenFile(target, sizeof target))
        return false;
    if (snprintf(temp, sizeof temp, "%s.%ld.tmp", target, long(getpid())) >= int(sizeof temp)) {
        errno = ENAMETOOLONG;
        return false;
    }
    int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST && unlink(temp) == 0)
        fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool written = writeAll(fd, text, size_t(length)) && fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && rename(temp, target) == 0)
        return true;
    if (written)
        error = errno;
    unlink(temp);
    errno = error;
    return false;
}

static const char *whyNotWritten(int error)
{
    return error == ENOLINK ? "it is a symbolic link to nothing" : strerror(error);
}

// Writes whatever timer is handed over, the newest only when several came during one write;
// each is tried once, so a folder that cannot be written costs nothing after its one line.
static void *writeHandedOver(void *)
{
    pthread_mutex_lock(&lock);
    for (;;) {
        while (!waiting)
            pthread_cond_wait(&work, &lock);
        KeptTimer timer = handedOver;
        waiting = false;
        writing = true;
        pthread_mutex_unlock(&lock);
        if (!writeTimer(timer) && !writeFailed) {
            writeFailed = true;
            int error = errno;
            // A loop of links said so at the start already: one line for one fault.
            if (error != recallError)
                fprintf(stderr, "%s: cannot keep the timer in '%s': %s\n", PROGRAM, path,
                        whyNotWritten(error));
        }
        pthread_mutex_lock(&lock);
        writing = false;
        if (!waiting)
            pthread_cond_broadcast(&done);
    }
    return nullptr;
}

// The signals the run listens for (a hang-up, the close request) stay the frame loop's.
static bool startWriter()
{
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    pthread_t thread;
    bool started = pthread_create(&thread, nullptr, writeHandedOver, nullptr) == 0;
    if (started)
        pthread_detach(thread);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}

void keepTimerChanges()
{
    if (!watching || !options.remember || digiClock.setMode)
        return;
    KeptTimer now = clockTimer();
    if (sameTimer(now, kept))
        return;
    kept = now;
    pthread_mutex_lock(&lock);
    if (!writerRuns)
        writerRuns = startWriter();
    handedOver = now;
    waiting = true;
    pthread_cond_signal(&work);
    pthread_mutex_unlock(&lock);
    if (!writerRuns)
        fprintf(stderr, "%s: cannot keep the timer: no thread to write it\n", PROGRAM);
}

bool waitForKeptTimer()
{
    timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += FINAL_WAIT_SECONDS;
    pthread_mutex_lock(&lock);
    int result = 0;
    while (writerRuns && (waiting || writing) && result == 0)
        result = pthread_cond_timedwait(&done, &lock, &until);
    bool settled = !(writerRuns && (waiting || writing));
    pthread_mutex_unlock(&lock);
    return settled;
}
