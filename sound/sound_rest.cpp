// The sound device at rest: a clock that sleeps between frames also lets the sound device
// sleep. It is closed while nothing plays and opened again for each ring or beep, so that the
// sound server mixes no silence all day and a laptop's sound card can power down.
#include "sound/sound.h"
#include "base/config.h"
#include "engine/engine.h"

#include <SDL/SDL_mixer.h>
#include <stdio.h>
#include <string.h>

// Opened again only to play a sound: a short chunk brings the sound out sooner than the
// start-up's long one, yet long enough for a busy machine to keep it fed without a gap.
static const int WAKE_CHUNK_SIZE = 2048; // 46 ms at 44.1 kHz

static bool resting;          // the device was closed here and is not open
static bool wakeFailReported; // the one line on standard error has been printed
static bool quiet;            // nothing played at the last look
static Uint32 quietFrom;      // the tick it was first seen so

// The disk writer is no device: opening it again would start its file anew and lose what it
// recorded, so it never rests.
static bool driverMayRest()
{
    char name[32];
    return SDL_AudioDriverName(name, sizeof name) != nullptr && strcmp(name, "disk") != 0;
}

static int timesOpen()
{
    int rate = 0, channels = 0;
    Uint16 format = 0;
    return Mix_QuerySpec(&rate, &format, &channels);
}

// The device closes for good: the next one opened starts with nothing said and no quiet timed.
// True when the device rests, which it then no longer does.
static bool endSoundRest()
{
    bool wasResting = resting;
    resting = false;
    wakeFailReported = false;
    quiet = false;
    return wasResting;
}
// Handed to the engine before main, so that every close of the device ends a rest.
static const bool restEndsOnClose = (endRestOnClose(endSoundRest), true);

static void rest()
{
    if (!driverMayRest())
        return;
    closeSoundDevice();
    resting = timesOpen() == 0;
}

// A failed start can leave SDL 1.2's audio subsystem marked as started with no driver behind
// it, which every later open then fails on: it is stopped, so that the next try starts it
// afresh and finds the sound server that came back.
static bool openAgain()
{
    if ((SDL_WasInit(SDL_INIT_AUDIO) != 0 || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) &&
        Mix_OpenAudio(audioRate, audioFormat, audioChannels, WAKE_CHUNK_SIZE) == 0)
        return true;
    char why[256];
    snprintf(why, sizeof why, "%s", SDL_GetError());
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (!wakeFailReported)
        fprintf(stderr, PROGRAM ": the sound device could not be opened again: %s\n",
                why);
    wakeFailReported = true;
    return false;
}

// Tried again at every sound due, and said once until the device opens again.
bool wakeSoundDevice()
{
    if (!resting)
        return true;
    // Closing the device stopped SDL's audio subsystem with it.
    if (!openAgain())
        return false;
    wakeFailReported = false;
    Mix_AllocateChannels(mixChannels);
    resting = false;
    return true;
}

// The quiet that closes the device: a sound's last samples are still on their way through the
// device and the sound server when the mixer has mixed them, and closing the stream drops them.
static bool playedOut()
{
    if (Mix_Playing(-1) != 0) {
        quiet = false;
        return false;
    }
    Uint32 now = SDL_GetTicks();
    if (!quiet) {
        quiet = true;
        quietFrom = now;
    }
    return now - quietFrom > PLAYED_OUT;
}

// A closed mixer has no channels to ask about.
bool soundDeviceBusy()
{
    if (resting || timesOpen() == 0)
        return false;
    return Mix_Playing(-1) != 0 || driverMayRest();
}

void tendSoundDevice(bool soundDue)
{
    if (soundDue)
        wakeSoundDevice();
    else if (!resting && playedOut())
        rest();
}
