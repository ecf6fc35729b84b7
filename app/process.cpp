// How the process meets what started it: the signals of a terminal or a session that goes
// away. Its standard streams are the ground's (base/streams.cpp).
#include "app/app.h"

#include <signal.h>

static volatile sig_atomic_t hangUp = 0; // SIGHUP arrived; the frame loop ends the run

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

// The session's clock ends on SIGTERM too, as a session that logs out or systemd asks, and on
// SIGINT, a terminal's Ctrl-C: the window it may show closes as on a hang-up, and the process
// ends cleanly, whatever it was waiting for.
void watchForTermination()
{
    struct sigaction action = {};
    action.sa_handler = noteHangUp;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool hangUpReceived()
{
    return hangUp != 0;
}
