// Files kept in the user's folders: found by the XDG base directory convention, read without
// ever waiting, and written whole or not at all.
#include "keep/keep.h"
#include "base/base.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

static const char *const FOLDER = "brindle-alarm-clock";

bool userFolder(const char *variable, const char *fallback, char *folder, size_t size)
{
    const char *base = getenv(variable);
    const char *home = getenv("HOME");
    // The user database into a buffer of this call's own: the kept files' threads ask too.
    struct passwd entry, *user = nullptr;
    char entryText[4096];
    if (home == nullptr || home[0] != '/') {
        getpwuid_r(getuid(), &entry, entryText, sizeof entryText, &user);
        home = user != nullptr && user->pw_dir[0] == '/' ? user->pw_dir : nullptr;
    }
    int length;
    if (base != nullptr && base[0] == '/')
        length = snprintf(folder, size, "%s/%s", base, FOLDER);
    else if (home != nullptr)
        length = snprintf(folder, size, "%s/%s/%s", home, fallback, FOLDER);
    else
        length = -1;
    if (length < 0 || size_t(length) >= size) {
        folder[0] = '\0';
        return false;
    }
    return true;
}

static KeptRead unreadable(int error, int *saved)
{
    *saved = error;
    return KEPT_UNREADABLE;
}

// A regular file may still be read short: the reads go on to its end or past `largest`.
static ssize_t readUpTo(int fd, char *text, size_t most)
{
    size_t got = 0;
    while (got < most) {
        ssize_t part = read(fd, text + got, most - got);
        if (part < 0 && errno == EINTR)
            continue;
        if (part < 0)
            return -1;
        if (part == 0)
            break;
        got += size_t(part);
    }
    return ssize_t(got);
}

KeptRead readKeptFile(const char *path, char *text, size_t largest, size_t *length, int *error)
{
    struct stat info;
    if (stat(path, &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? KEPT_MISSING : unreadable(errno, error);
    if (!S_ISREG(info.st_mode))
        return KEPT_NOT_REGULAR;
    if (info.st_size > off_t(largest))
        return KEPT_TOO_LARGE;
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return unreadable(errno, error);
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return KEPT_NOT_REGULAR;
    }
    ssize_t got = readUpTo(fd, text, largest + 1);
    int readError = errno;
    close(fd);
    if (got < 0)
        return unreadable(readError, error);
    if (size_t(got) > largest)
        return KEPT_TOO_LARGE;
    text[got] = '\0';
    *length = size_t(got);
    return KEPT_READ;
}

KeptRead readKeptText(const char *path, char *text, size_t largest, size_t *length, int *error,
                      const KeptWords &words)
{
    KeptRead read = readKeptFile(path, text, largest, length, error);
    const char *why = nullptr;
    switch (read) {
    case KEPT_MISSING:
        return read;
    case KEPT_NOT_REGULAR:
        why = words.notRegular;
        break;
    case KEPT_TOO_LARGE:
        why = words.tooLarge;
        break;
    case KEPT_UNREADABLE:
        fprintf(stderr, "%s: cannot read %s in '%s': %s%s\n", PROGRAM_NAME, words.what, path,
                strerror(*error), words.after);
        return read;
    case KEPT_READ:
        if (strlen(text) == *length)
            return read;
        text[0] = '\0';
        read = KEPT_NOT_TEXT;
        why = words.zeroByte;
        break;
    case KEPT_NOT_TEXT:
        break;
    }
    fprintf(stderr, "%s: %s in '%s' %s%s\n", PROGRAM_NAME, words.what, path, why, words.after);
    return read;
}

// Each missing folder on the way is made as the convention asks, for the user alone.
bool makeKeptFolder(const char *folder)
{
    char partial[PATH_MAX];
    if (snprintf(partial, sizeof partial, "%s", folder) >= int(sizeof partial)) {
        errno = ENAMETOOLONG;
        return false;
    }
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

// The file written: the kept file itself, or, when the user made it a symbolic link (say into
// a folder of dotfiles), the file it points to. A link to nothing or a loop of links is not
// followed into a file made somewhere.
static bool writtenFile(const char *path, char *target, size_t size)
{
    struct stat info;
    if (lstat(path, &info) != 0 || !S_ISLNK(info.st_mode))
        return snprintf(target, size, "%s", path) < int(size);
    char resolved[PATH_MAX];
    if (realpath(path, resolved) == nullptr) {
        if (errno == ENOENT)
            errno = ENOLINK; // the link points at nothing; said in the user's words
        return false;
    }
    return snprintf(target, size, "%s", resolved) < int(size);
}

// Beside the file, so that the rename stays on one file system. A leftover of an earlier
// process with the same number is replaced. Synced before the rename, so that the new name
// never points at data still in memory when the machine loses power.
bool writeKeptFile(const char *folder, const char *path, const char *text, size_t length)
{
    if (!makeKeptFolder(folder))
        return false;
    char target[PATH_MAX], temp[PATH_MAX];
    if (!writtenFile(path, target, sizeof target))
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
    bool written = writeAll(fd, text, length) && fsync(fd) == 0;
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

int lockKeptFolder(const char *folder)
{
    if (!makeKeptFolder(folder))
        return -1;
    int lock = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0)
        return -1;
    while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
    return lock;
}

void unlockKeptFolder(int lock)
{
    if (lock >= 0)
        close(lock); // the lock goes with the last descriptor of it
}

const char *whyNotKept(int error)
{
    return error == ENOLINK ? "it is a symbolic link to nothing" : strerror(error);
}
