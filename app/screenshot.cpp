// F12: the screenshot, replaced only by a complete one.
#include "app/app.h"
#include "base/base.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static const char *const SCREENSHOT_FILE = "screenshot.bmp";
static const int SCREENSHOT_TEMP_SIZE = 64; // "screenshot.bmp.<pid>.tmp"

// Beside the screenshot, so that the rename stays on one file system. A leftover of an earlier
// process with the same number is replaced.
static FILE *createScreenshotTemp(char *name, size_t size)
{
    snprintf(name, size, "%s.%ld.tmp", SCREENSHOT_FILE, long(getpid()));
    int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST && unlink(name) == 0)
        fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    FILE *file = fdopen(fd, "wb");
    if (file == nullptr) {
        close(fd);
        unlink(name);
    }
    return file;
}

// SDL's own stream would drop the error of the last buffered write at close, so the program
// keeps the file and checks every write up to the system's buffers. It does not wait for the
// disk (no fsync): the frame loop runs this, and a disk busy with other work can take seconds
// to sync a picture, while the clock would stand still. A full disk or a size limit fails the
// write itself, and the rename shows readers the whole picture or the previous one.
static bool writeScreen(FILE *file)
{
    SDL_RWops *stream = SDL_RWFromFP(file, 0);
    if (stream == nullptr)
        return false;
    bool saved = SDL_SaveBMP_RW(screen, stream, 0) == 0;
    SDL_RWclose(stream);
    return saved && fflush(file) == 0 && ferror(file) == 0;
}

// The user pressed a key and expects a file: a screenshot that was not saved is said once, on
// standard error, so the log stays as it is. A failure of SDL's own leaves errno unset.
static void reportUnsaved(int error)
{
    fprintf(stderr, "%s: %s was not saved: %s\n", PROGRAM_NAME, SCREENSHOT_FILE,
            error != 0 ? strerror(error) : SDL_GetError());
}

// Writes the picture to a temporary file and renames it over the screenshot. On failure the
// temporary file is gone and *error holds the errno of the step that failed.
static bool replaceScreenshot(int *error)
{
    char temp[SCREENSHOT_TEMP_SIZE];
    errno = 0;
    FILE *file = createScreenshotTemp(temp, sizeof temp);
    if (file == nullptr) {
        *error = errno;
        return false;
    }
    bool written = writeScreen(file);
    *error = errno;
    if (fclose(file) != 0 && written) {
        written = false;
        *error = errno;
    }
    if (written && rename(temp, SCREENSHOT_FILE) != 0) {
        written = false;
        *error = errno;
    }
    if (!written)
        unlink(temp);
    return written;
}

// The picture pushed to the window just before this key. A full disk or a folder the program
// may not write leaves the previous screenshot as it was.
void saveScreenshot()
{
    int error = 0;
    if (!replaceScreenshot(&error))
        reportUnsaved(error);
}
