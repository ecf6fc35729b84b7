// The sound of the timer's end and the volume of both ends (--sound, --volume). Without them
// the timer rings media/ring.wav and the counter beeps media/beep.wav, at the mixer's full
// volume.
#include "sound/sound.h"
#include "base/config.h"
#include "base/base.h"
#include "engine/engine.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const int PERCENT = 100;
static const int FORM_HEADER = 12; // "RIFF" or "FORM", the size, "WAVE" or "AIFF"
static const int CHUNK_HEADER = 8; // the chunk's name and size
// An Ogg page's header: "OggS", the version, the flags, the granule position (8 bytes), the
// stream's serial number, the page's sequence number and checksum (4 bytes each), the number
// of segments; then a byte of length for each segment, and the segments.
static const int OGG_FLAGS = 5;
static const int OGG_SERIAL = 14;
static const int OGG_SEGMENTS = 26;
static const int OGG_HEADER = 27;
static const int OGG_MOST_SEGMENTS = 255;
static const unsigned char OGG_BEGINS = 0x02; // the flag of a stream's first page
static const long OGG_TAIL = 64 * 1024;       // the file's last bytes a chain is looked for in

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

static Uint32 littleEndian32(const unsigned char *bytes)
{
    return readSize(bytes, false);
}

// The length of the Ogg page at `page` (its header and body), when the `got` bytes there hold
// a whole header that begins one; 0 otherwise.
static long oggPageLength(const unsigned char *page, long got)
{
    if (got < OGG_HEADER || memcmp(page, "OggS", 4) != 0 || page[4] != 0 ||
        got < OGG_HEADER + page[OGG_SEGMENTS])
        return 0;
    long length = OGG_HEADER + page[OGG_SEGMENTS];
    for (int i = 0; i < page[OGG_SEGMENTS]; i++)
        length += page[OGG_HEADER + i];
    return length;
}

static unsigned char oggBytes[OGG_TAIL]; // read by the main thread, at start-up

// Whether the file opens with one stream alone: a first page that begins a stream, and a second
// that does not (streams grouped side by side begin together). Then its serial number, and
// where its second page begins.
static bool oneStreamOpens(int fd, Uint32 *serial, long *second)
{
    long got = long(pread(fd, oggBytes, OGG_HEADER + OGG_MOST_SEGMENTS, 0));
    *second = oggPageLength(oggBytes, got);
    if (*second == 0 || !(oggBytes[OGG_FLAGS] & OGG_BEGINS))
        return false;
    *serial = littleEndian32(oggBytes + OGG_SERIAL);
    got = long(pread(fd, oggBytes, OGG_HEADER + OGG_MOST_SEGMENTS, *second));
    return oggPageLength(oggBytes, got) != 0 && !(oggBytes[OGG_FLAGS] & OGG_BEGINS);
}

// The length of a whole page at `at` of the `got` bytes, which ends where they or the next
// page end: bytes of compressed sound may read "OggS" too. 0: none.
static long oggPageAt(long at, long got)
{
    long length = oggPageLength(oggBytes + at, got - at);
    long end = at + length;
    bool followed = end == got || (end + 4 <= got && memcmp(oggBytes + end, "OggS", 4) == 0);
    return length > 0 && followed ? length : 0;
}

// Sound tools that join Ogg files write one whole stream after the other: a chained Ogg.
// libsndfile (1.2) reads its first stream alone. Told from the file's first two pages and its
// last bytes only, so that a long file costs the start no more than a short one: there, a
// stream that begins after the first one's opening pages, or a page of another serial number.
// A chain of one stream with itself whose join lies further from the end is not seen.
static bool chainedOgg(int fd)
{
    struct stat file;
    Uint32 serial;
    long second;
    if (fstat(fd, &file) != 0 || !oneStreamOpens(fd, &serial, &second))
        return false;
    off_t from = file.st_size > OGG_TAIL ? file.st_size - OGG_TAIL : 0;
    long got = long(pread(fd, oggBytes, OGG_TAIL, from));
    for (long at = 0; at + OGG_HEADER <= got; at++) {
        if (from + at <= second || oggPageAt(at, got) == 0)
            continue;
        if ((oggBytes[at + OGG_FLAGS] & OGG_BEGINS) ||
            littleEndian32(oggBytes + at + OGG_SERIAL) != serial)
            return true;
    }
    return false;
}

// Whatever libsndfile reads, streamed: decoded as it plays, from a first second decoded
// before the first frame. *chained: it is a chained Ogg, of which the first stream plays.
static Mix_Chunk *loadChosenSound(const char *path, bool *chained)
{
    int fd = openUserFileDescriptor(path);
    if (fd < 0)
        return nullptr;
    if (const char *kind = cutShort(fd)) {
        close(fd);
        SDL_SetError("the %s file is cut short: its samples end before its header says", kind);
        return nullptr;
    }
    *chained = chainedOgg(fd);
    return startSoundStream(fd, options.keepRinging);
}

// An alarm never goes silent because of its sound file: one that cannot be played is said on
// standard error, and the clock's own ring stays. One that plays only in part is said too.
void chooseRingSound()
{
    if (options.sound == nullptr)
        return;
    bool chained = false;
    Mix_Chunk *chosen = loadChosenSound(options.sound, &chained);
    if (chosen == nullptr) {
        fprintf(stderr, "%s: --sound '%s': %s; the clock's own ring plays instead\n",
                PROGRAM_NAME, options.sound, SDL_GetError());
        return;
    }
    if (chained)
        fprintf(stderr, "%s: --sound '%s': it is a chained Ogg, several sounds one after "
                        "another; only its first part will play\n", PROGRAM_NAME, options.sound);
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
