// The sound of the timer's end and the volume of both ends (--sound, --volume). Without them
// the timer rings media/ring.wav and the counter beeps media/beep.wav, at the mixer's full
// volume.
#include "sound/sound.h"
#include "base/base.h"
#include "engine/engine.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const int PERCENT = 100;
static const int FORM_HEADER = 12; // "RIFF" or "FORM", the size, "WAVE" or "AIFF"
static const int CHUNK_HEADER = 8; // the chunk's name and size

static Uint32 readSize(const unsigned char *bytes, bool bigEndian)
{
    return bigEndian ? Uint32(bytes[0]) << 24 | Uint32(bytes[1]) << 16 | Uint32(bytes[2]) << 8 | bytes[3]
                     : Uint32(bytes[3]) << 24 | Uint32(bytes[2]) << 16 | Uint32(bytes[1]) << 8 | bytes[0];
}

// The samples of a WAV file are its "data" chunk, those of an AIFF its "SSND" chunk. A file
// whose samples stop short of the size its header gives would play a blip of what there is,
// where the user expects their sound: the clock refuses it. Null for a file that is whole, or
// that is no WAV or AIFF (for the decoder), or that it cannot walk; else what kind it is.
static const char *cutShort(int fd)
{
    struct stat file;
    unsigned char header[FORM_HEADER];
    if (fstat(fd, &file) != 0 || pread(fd, header, FORM_HEADER, 0) != FORM_HEADER)
        return nullptr;
    bool wav = memcmp(header, "RIFF", 4) == 0 && memcmp(header + 8, "WAVE", 4) == 0;
    bool aiff = memcmp(header, "FORM", 4) == 0 &&
                (memcmp(header + 8, "AIFF", 4) == 0 || memcmp(header + 8, "AIFC", 4) == 0);
    if (!wav && !aiff)
        return nullptr;
    off_t at = FORM_HEADER;
    unsigned char chunk[CHUNK_HEADER];
    while (pread(fd, chunk, CHUNK_HEADER, at) == CHUNK_HEADER) {
        Uint32 size = readSize(chunk + 4, aiff);
        at += CHUNK_HEADER;
        if (memcmp(chunk, wav ? "data" : "SSND", 4) == 0)
            return file.st_size - at < off_t(size) ? (wav ? "WAV" : "AIFF") : nullptr;
        at += off_t(size) + (size & 1);
    }
    return nullptr;
}

// Whatever libsndfile reads, streamed: decoded as it plays, from a first second decoded
// before the first frame.
static Mix_Chunk *loadChosenSound(const char *path)
{
    int fd = openUserFileDescriptor(path);
    if (fd < 0)
        return nullptr;
    if (const char *kind = cutShort(fd)) {
        close(fd);
        SDL_SetError("the %s file is cut short: its samples end before its header says", kind);
        return nullptr;
    }
    return startSoundStream(fd, options.keepRinging);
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

int ringLoops()
{
    return options.keepRinging ? -1 : 0;
}

int ringTimeLimit()
{
    return options.keepRinging ? KEPT_RING_MS : -1;
}

void playRing()
{
    if (!playSoundStream(ringSound, ringTimeLimit()))
        Mix_PlayChannelTimed(RING_CHANNEL, ringSound, ringLoops(), ringTimeLimit());
}

void releaseChosenSound()
{
    stopSoundStream();
}
