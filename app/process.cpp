// How the process meets what started it: its standard streams, and the signals of a terminal
// or a session that goes away.
#include "app/app.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <unistd.h>

static volatile sig_atomic_t hangUp = 0; // SIGHUP arrived; the frame loop ends the run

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

static void noteHangUp(int)
{
    hangUp = 1;
}

// No SA_RESTART: a wait between paced frames returns at once to let the loop see the flag.
void watchForHangUp()
{
    struct sigaction action = {};
    action.sa_handler = noteHangUp;
    sigemptyset(&action.sa_mask);
    sigaction(SIGHUP, &action, nullptr);
}

// The background clock ends on SIGTERM too, as a session that logs out or systemd asks: the
// window it may show closes as on a hang-up, and the process ends cleanly.
void watchForTermination()
{
    struct sigaction action = {};
    action.sa_handler = noteHangUp;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
}

bool hangUpReceived()
{
    return hangUp != 0;
}
