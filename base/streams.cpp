// The standard streams, made safe before anything prints: the global objects' constructors
// write the first lines of the log, which are held until the command line says whether the
// clock runs.
#include "base/base.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <unistd.h>

// A stream the program was started without would lend its number to the next file opened,
// SDL's X connection among them, and the log would be written into it.
static void openOnDevNull(int fd)
{
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
        return;
    int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
        dup2(null, fd);
        close(null);
    }
}

bool prepareStandardStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++)
        openOnDevNull(fd);
    // A log reader that goes away costs the lines it would have read, not the run.
    signal(SIGPIPE, SIG_IGN);
    // A file-size limit makes a write fail with EFBIG instead of ending the process: the
    // screenshot that does not fit is given up, and the clock runs on.
    signal(SIGXFSZ, SIG_IGN);
    // The constructors' lines are held until the command line says whether the clock runs.
    setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
    return true;
}

// From here on each log line reaches a pipe or a file as it is printed.
void releaseHeldLog()
{
    fflush(stdout);
    setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
}

// Help, the version and a wrong command line print only their own text.
void dropHeldLog()
{
    __fpurge(stdout);
}
