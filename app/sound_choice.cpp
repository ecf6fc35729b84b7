// The sound of the timer's end and the volume of both ends (--sound, --volume). Without them
// the timer rings media/ring.wav and the counter beeps media/beep.wav, at the mixer's full
// volume.
#include "app/app.h"

#include <stdio.h>

static const int PERCENT = 100;

// Whatever the installed mixer decodes: WAV, Ogg Vorbis, FLAC, AIFF, VOC. Decoded whole, once,
// before the first frame.
static Mix_Chunk *loadChosenSound(const char *path)
{
    SDL_RWops *stream = openUserFile(path);
    Mix_Chunk *chunk = stream ? Mix_LoadWAV_RW(stream, 1) : nullptr;
    if (chunk != nullptr && chunk->alen == 0) {
        Mix_FreeChunk(chunk);
        SDL_SetError("it holds no sound");
        return nullptr;
    }
    return chunk;
}

// An alarm never goes silent because of its sound file: one that cannot be played is said on
// standard error, and the clock's own ring stays.
void chooseRingSound()
{
    if (options.sound == nullptr)
        return;
    Mix_Chunk *chosen = loadChosenSound(options.sound);
    if (chosen == nullptr) {
        fprintf(stderr, "%s: --sound '%s': %s; the clock's own ring plays instead\n",
                PROGRAM_NAME, options.sound, SDL_GetError());
        return;
    }
    Mix_FreeChunk(ringSound);
    ringSound = chosen;
}

// The chunk's own volume, which stays with it when a resting device is opened again (the
// channels' volumes do not).
void setSoundVolume()
{
    int volume = (MIX_MAX_VOLUME * options.volume + PERCENT / 2) / PERCENT;
    Mix_VolumeChunk(ringSound, volume);
    Mix_VolumeChunk(beepSound, volume);
}
