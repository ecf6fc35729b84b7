// What an end sounds like, from the device woken to the device at rest again: the ring (or the
// user's sound, streamed) or the beep, the ring kept going until answered (--keep-ringing,
// KEPT_RING_MS at most), and the device let rest once everything has played.
#include "sound/sound.h"
#include "base/config.h"
#include "engine/engine.h"

#include <SDL/SDL_mixer.h>

static bool ringKept;        // the ring repeats until answered
static Uint32 ringKeptSince; // the tick the last kept ring began

bool soundTheEnd(CountEnd end)
{
    if (!wakeSoundDevice())
        return false;
    if (end != TIMER_END) {
        Mix_PlayChannelTimed(BEEP_CHANNEL, beepSound, 0, -1);
        return true;
    }
    if (options.keepRinging) {
        ringKeptSince = SDL_GetTicks();
        ringKept = true;
    }
    playRing();
    return true;
}

void silenceEnd()
{
    if (ringKept)
        Mix_HaltChannel(RING_CHANNEL);
    ringKept = false;
}

bool endRingGoesOn()
{
    return ringKept;
}

void tendEndSound(bool soundDueSoon)
{
    // SDL_mixer 1.2 reports a channel that loops for ever as silent at the instant it wraps
    // the sound: the kept ring is timed here, never read back from the mixer.
    if (ringKept && SDL_GetTicks() - ringKeptSince >= Uint32(KEPT_RING_MS))
        ringKept = false;
    tendSoundStream();
    if (options.maxFps != 0)
        tendSoundDevice(soundDueSoon || ringKept);
}
