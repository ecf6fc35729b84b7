// The files the program reads: its data files and the user's, opened only when they are
// regular files and never waited on.
#include "base/base.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// The same words SDL uses when it cannot open a file, so a missing file reads as it always has.
static SDL_RWops *cannotOpen(const char *path)
{
    SDL_SetError("Couldn't open %s", path);
    return nullptr;
}

static SDL_RWops *notRegular(const char *path)
{
    SDL_SetError("Couldn't open %s: not a regular file", path);
    return nullptr;
}

// A FIFO would hold the open until some writer came, a device may act on being opened, and a
// folder is no picture: only a regular file is opened, without waiting, and it is checked again
// once open in case something else was put in its place meanwhile. *error tells why a file was
// not opened: the errno of the step that failed, or NOT_REGULAR.
static const int NOT_REGULAR = -1;
static int openRegularDescriptor(const char *path, int *error)
{
    struct stat info;
    *error = NOT_REGULAR;
    if (stat(path, &info) != 0) {
        *error = errno;
        cannotOpen(path);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        notRegular(path);
        return -1;
    }
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        cannotOpen(path);
        return -1;
    }
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        notRegular(path);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

static SDL_RWops *openRegularFile(const char *path, int *error)
{
    int fd = openRegularDescriptor(path, error);
    if (fd < 0)
        return nullptr;
    FILE *file = fdopen(fd, "rb");
    if (file == nullptr) {
        *error = errno;
        close(fd);
        return cannotOpen(path);
    }
    SDL_RWops *stream = SDL_RWFromFP(file, 1);
    if (stream == nullptr)
        fclose(file);
    return stream;
}

// Data files are named as the log names them, relative to the data folder.
SDL_RWops *openDataFile(const char *name)
{
    int error;
    if (options.dataDir == nullptr)
        return openRegularFile(name, &error);
    char path[PATH_MAX];
    if (snprintf(path, sizeof path, "%s/%s", options.dataDir, name) >= int(sizeof path))
        return cannotOpen(name);
    return openRegularFile(path, &error);
}

// A file the user named is theirs to find: the error says why in the system's words.
int openUserFileDescriptor(const char *path)
{
    int error;
    int fd = openRegularDescriptor(path, &error);
    if (fd < 0)
        SDL_SetError("%s", error == NOT_REGULAR ? "not a regular file" : strerror(error));
    return fd;
}
