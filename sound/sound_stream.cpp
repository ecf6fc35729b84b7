// The user's sound streamed (--sound): a file of any length rings at once and costs no more
// memory than a short one, and neither the frame loop nor the mixer ever waits for it.
//
// A thread of its own decodes the file (sound_file.cpp) into a ring of a few seconds, ahead of
// what is played. The ring channel plays a short silent chunk over and over, with its volume,
// its time limit and its halt as for any sound; an effect on the channel puts the decoded
// sound in place of each piece of it as the mixer mixes. Before the first frame, the file is
// opened and checked and its first second decoded, so that the first end rings at once; the
// rest is the thread's. After each ring the thread makes the start of the file ready again.
//
// The ring has one writer, the thread, and one reader, the effect, which shares nothing with
// the thread but the atomic counts below: when the thread falls behind, the effect plays
// silence rather than wait. The ring is emptied and filled anew only while no effect reads
// it: each ring's end (the effect's removal, by the mixer's own lock apart from its reading)
// asks for a fresh start, and the effect reads only once the thread says that the start it
// last made is the one last asked for.
#include "sound/sound.h"
#include "base/config.h"
#include "base/base.h"
#include "engine/engine.h"

#include <errno.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

// Bytes of a multiple of every frame size the mixer may use (1, 2, 4, 6, 8 or 12 bytes), so
// that the ring and the silent chunk always hold whole frames.
static const int FRAME_MULTIPLE = 24;
static const int RING_BYTES = FRAME_MULTIPLE * 32768;  // 4.5 s of 16-bit stereo at 44.1 kHz
static const int SILENT_BYTES = FRAME_MULTIPLE * 1024; // 0.14 s of the same
static const int AHEAD_SECONDS = 1;     // decoded before a ring may start
static const long FILL_FRAMES = 4096;   // decoded at a time, between looks at what is asked
static const Uint64 UNKNOWN_END = ~Uint64(0);

static Uint8 ring[RING_BYTES];
static Uint8 silent[SILENT_BYTES];
static Mix_Chunk *chunk;
static bool streaming; // the ring channel plays the user's file through the effect
static pthread_t thread;
static bool threadLeft; // stopped, but held in a read: it still has the file
static sem_t wake; // the thread has something to do: space in the ring, a start, the end

// Written by the thread, read by the effect.
static std::atomic<Uint64> written;      // bytes put in the ring since its start
static std::atomic<Uint64> soundEnd;     // `written` at the end of the sound; UNKNOWN_END
static std::atomic<unsigned> startsMade; // the last start the thread made ready
// Written by the effect, read by the thread.
static std::atomic<Uint64> consumed;     // bytes taken from the ring since its start
// Written under the mixer's lock (the main thread, the effect's removal).
static std::atomic<unsigned> startsAsked;
static std::atomic<int> askedRate, askedFormat, askedChannels;
// The main thread's look at the effect's progress.
static std::atomic<bool> playedOut; // the effect has played the whole sound
static std::atomic<bool> stopAsked;

static MixSpec askedSpec()
{
    return {askedRate.load(), Uint16(askedFormat.load()), askedChannels.load()};
}

static void ask(const MixSpec &mix)
{
    askedRate = mix.rate;
    askedFormat = mix.format;
    askedChannels = mix.channels;
}

static void wakeThread()
{
    sem_post(&wake);
}

static MixSpec madeSpec; // the thread's: the format of what is in the ring

// Decodes into the free part of the ring, up to `most` frames; false once the sound has ended
// or the ring is full.
static bool fill(long most)
{
    const MixSpec &mix = madeSpec;
    if (soundEnd.load() != UNKNOWN_END)
        return false;
    Uint64 at = written.load();
    Uint64 space = RING_BYTES - (at - consumed.load());
    Uint64 until = RING_BYTES - at % RING_BYTES; // to the ring's wrap
    long frames = long((space < until ? space : until) / Uint64(frameBytes(mix)));
    if (frames > most)
        frames = most;
    if (frames == 0)
        return false;
    long got = readSoundFrames(ring + at % RING_BYTES, frames);
    written.store(at + Uint64(got) * Uint64(frameBytes(mix)));
    if (got < frames)
        soundEnd.store(written.load());
    return got > 0;
}

// The start of the sound in the ring, in the format the mixer now runs at; nobody reads the
// ring meanwhile.
static void makeStart(unsigned asked)
{
    madeSpec = askedSpec();
    const MixSpec &mix = madeSpec;
    consumed.store(0);
    written.store(0);
    soundEnd.store(UNKNOWN_END);
    if (!restartSoundFile(mix))
        soundEnd.store(0); // an end with nothing in it: the ring stops at once
    long ahead = long(AHEAD_SECONDS) * mix.rate;
    while (ahead > 0 && fill(ahead))
        ahead = long(AHEAD_SECONDS) * mix.rate - long(written.load() / Uint64(frameBytes(mix)));
    startsMade.store(asked);
}

static void *decode(void *)
{
    while (!stopAsked.load()) {
        unsigned asked = startsAsked.load();
        if (asked != startsMade.load())
            makeStart(asked);
        else if (!fill(FILL_FRAMES))
            while (sem_wait(&wake) != 0 && errno == EINTR) {
            }
    }
    return nullptr;
}

// Silence in the mixer's format: zero, or the middle of an unsigned range.
static void fillSilence(Uint8 *to, int bytes, Uint16 format)
{
    if (format & 0x8000) {
        memset(to, 0, size_t(bytes));
    } else if ((format & 0xFF) == 8) {
        memset(to, 0x80, size_t(bytes));
    } else {
        bool bigEndian = (format & 0x1000) != 0;
        for (int i = 0; i + 1 < bytes; i += 2) {
            to[i] = bigEndian ? 0x80 : 0;
            to[i + 1] = bigEndian ? 0 : 0x80;
        }
    }
}

// The effect: the ring's bytes in place of the silent chunk's, whole frames only, silence
// where the thread has not yet decoded them or the sound has ended.
static void playStream(int, void *stream, int length, void *)
{
    Uint8 *to = static_cast<Uint8 *>(stream);
    MixSpec mix = askedSpec();
    int taken = 0;
    if (startsMade.load() == startsAsked.load()) {
        int bytes = frameBytes(mix);
        Uint64 from = consumed.load();
        Uint64 ready = written.load() - from;
        taken = int(ready < Uint64(length) ? ready : Uint64(length)) / bytes * bytes;
        for (int done = 0; done < taken;) {
            int at = int((from + Uint64(done)) % RING_BYTES);
            int piece = taken - done < RING_BYTES - at ? taken - done : RING_BYTES - at;
            memcpy(to + done, ring + at, size_t(piece));
            done += piece;
        }
        consumed.store(from + Uint64(taken));
        if (from + Uint64(taken) == soundEnd.load())
            playedOut.store(true);
        wakeThread();
    }
    fillSilence(to + taken, length - taken, mix.format);
}

// The ring has ended, however it ended: the next one starts from the start of the file.
static void streamPlayed(int, void *)
{
    startsAsked.fetch_add(1);
    wakeThread();
}

static bool queryMixer(MixSpec *mix)
{
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&rate, &format, &channels) == 0)
        return false;
    *mix = {rate, format, channels};
    return true;
}

// The stopped thread ends within STOP_WAIT_MS, and its file is closed; one held in a read past
// that is left with the file, to be waited for again before another starts. The wait is on the
// monotonic clock, which no setting of the wall clock makes shorter or longer.
static bool endThread()
{
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += STOP_WAIT_MS / ONE_SECOND;
    threadLeft = pthread_clockjoin_np(thread, nullptr, CLOCK_MONOTONIC, &until) != 0;
    if (!threadLeft)
        closeSoundFile();
    return !threadLeft;
}

// The signals the run listens for (a hang-up, the close request) stay the frame loop's.
static bool startThread()
{
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    bool started = pthread_create(&thread, nullptr, decode, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!started)
        SDL_SetError("no thread to decode it");
    return started;
}

Mix_Chunk *startSoundStream(int fd, bool loop)
{
    // One decoder at a time: the state here is the one thread's.
    if (threadLeft && !endThread()) {
        close(fd);
        SDL_SetError("the sound file played last does not answer; its decoder is still waiting "
                     "for it");
        return nullptr;
    }
    MixSpec mix;
    if (!queryMixer(&mix)) {
        close(fd);
        return nullptr;
    }
    if (!openSoundFile(fd, mix, loop))
        return nullptr;
    ask(mix);
    sem_init(&wake, 0, 0);
    startsAsked.store(1);
    makeStart(1);
    if (written.load() == 0) {
        SDL_SetError("it holds no sound");
    } else if ((chunk = Mix_QuickLoad_RAW(silent, SILENT_BYTES)) != nullptr) {
        stopAsked.store(false);
        if (startThread()) {
            streaming = true;
            return chunk;
        }
        Mix_FreeChunk(chunk);
        chunk = nullptr;
    }
    closeSoundFile();
    return nullptr;
}

static bool sameSpec(const MixSpec &a, const MixSpec &b)
{
    return a.rate == b.rate && a.format == b.format && a.channels == b.channels;
}

// Played for ever, or until the time limit: the ring ends when the effect has played the
// whole file (tendSoundStream), or when it is halted. The mixer is held while the ring starts,
// so that it mixes no piece of the silent chunk without the effect.
bool playSoundStream(Mix_Chunk *sound, int timeLimit)
{
    if (!streaming || sound != chunk)
        return false;
    SDL_LockAudio();
    // The ring that still plays ends here, and its effect goes with it.
    if (Mix_PlayChannelTimed(RING_CHANNEL, chunk, -1, timeLimit) == RING_CHANNEL) {
        // A sound device opened again may run at another rate or format: the thread then
        // makes the start anew for it.
        MixSpec mix;
        if (queryMixer(&mix) && !sameSpec(mix, askedSpec())) {
            ask(mix);
            startsAsked.fetch_add(1);
        }
        playedOut.store(false);
        Mix_RegisterEffect(RING_CHANNEL, playStream, streamPlayed, nullptr);
    }
    SDL_UnlockAudio();
    wakeThread();
    return true;
}

void tendSoundStream()
{
    if (streaming && playedOut.exchange(false))
        Mix_HaltChannel(RING_CHANNEL);
}

// The thread may be held in a read of a file that no longer answers (a network folder gone):
// the run ends without it, leaving it the file.
void stopSoundStream()
{
    if (!streaming)
        return;
    streaming = false;
    stopAsked.store(true);
    wakeThread();
    endThread();
}
