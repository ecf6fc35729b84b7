// The sound of the timer's end and the volume of both ends (--sound, --volume). Without them
// the timer rings media/ring.wav and the counter beeps media/beep.wav, at the mixer's full
// volume.
#include "app/app.h"

#include <stdio.h>
#include <string.h>

static const int PERCENT = 100;
static const int RIFF_HEADER = 12; // "RIFF", the size, "WAVE"

// A WAV file's samples are its "data" chunk. SDL 1.2 refuses one that stops short of the size
// its header gives, while SDL 2 (under sdl12-compat) plays what there is, which may be a blip:
// the clock refuses it on both. Other files, and WAV files it cannot walk, are the decoder's.
static bool wavCutShort(SDL_RWops *stream)
{
    int end = SDL_RWseek(stream, 0, RW_SEEK_END);
    char header[RIFF_HEADER];
    bool cut = false;
    SDL_RWseek(stream, 0, RW_SEEK_SET);
    if (SDL_RWread(stream, header, RIFF_HEADER, 1) == 1 && memcmp(header, "RIFF", 4) == 0 &&
        memcmp(header + 8, "WAVE", 4) == 0) {
        char id[4];
        while (SDL_RWread(stream, id, sizeof id, 1) == 1) {
            Uint32 size = SDL_ReadLE32(stream);
            int at = SDL_RWtell(stream);
            if (memcmp(id, "data", 4) == 0) {
                cut = at < 0 || Uint32(end - at) < size;
                break;
            }
            if (SDL_RWseek(stream, int(size + (size & 1)), RW_SEEK_CUR) < 0)
                break;
        }
    }
    SDL_RWseek(stream, 0, RW_SEEK_SET);
    return cut;
}

// Whatever the installed mixer decodes: WAV, Ogg Vorbis, FLAC, AIFF, VOC. Decoded whole, once,
// before the first frame.
static Mix_Chunk *loadChosenSound(const char *path)
{
    SDL_RWops *stream = openUserFile(path);
    if (stream != nullptr && wavCutShort(stream)) {
        SDL_RWclose(stream);
        SDL_SetError("the WAV file is cut short: its samples end before its header says");
        return nullptr;
    }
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
