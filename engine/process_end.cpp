// The end of the run is instant. Closing the sound device waits for its stream: classic SDL 1.2
// drains what the sound server holds (half a second on PulseAudio, seconds on a loaded
// machine), SDL 2 sleeps two buffers' time (0.19 s) before it lets the device go, and either
// disk writer sleeps out its delay. The program's own process leaves it instead: the mixing
// thread is held at once, the window goes, the log is written out and the process ends, and
// with it the stream, dropped rather than drained.
#include "engine/engine.h"

#include <SDL/SDL_mixer.h>
#include <stdio.h>
#include <unistd.h>

static bool leftToProcessEnd; // main ends the process right after the run
static bool held;             // the mixing thread is held; the device stays open to the end

void leaveSoundToProcessEnd()
{
    leftToProcessEnd = true;
}

bool holdSoundForProcessEnd()
{
    if (!leftToProcessEnd)
        return false;
    // The thread mixes each buffer under this lock: held, it writes nothing more, and nothing
    // here waits for the stream.
    SDL_LockAudio();
    held = true;
    return true;
}

bool soundHeldForProcessEnd()
{
    return held;
}

void endProcess(int status)
{
    fflush(stdout);
    fflush(stderr);
    // No exit handlers: the held mixing thread must not be joined, nor its library unloaded
    // under it.
    _exit(status);
}
