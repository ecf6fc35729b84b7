// The user's sound file as the mixer plays it (--sound): read by libsndfile, whatever its
// form (WAV of every sample type, AIFF, FLAC, Ogg Vorbis, Opus, MP3), its channels mapped to
// the mixer's, resampled to the mixer's rate by libsamplerate and written in the mixer's
// sample format. SDL_mixer 1.2 reads fewer forms and changes rates only by factors of two, so
// that a 48 kHz file would play 8 % low; here every file plays at its own pitch and length.
//
// One file at a time, read piece by piece into fixed buffers: whatever its length, it costs
// the same memory. The main thread opens it; from then on one thread at a time reads it.
#include "sound/sound.h"
#include "base/base.h"

#include <math.h>
#include <samplerate.h>
#include <sndfile.h>
#include <stdio.h>
#include <string.h>

static const int MOST_FILE_CHANNELS = 32; // more is no sound file a person has
static const int READ_SAMPLES = 8192;     // samples read from the file at a time
static const int PIECE_FRAMES = 1024;     // frames resampled and converted at a time
// A sinc resampler: its passband reaches 80 % of the lower Nyquist frequency, far above what an
// alarm holds, and it costs a small part of the "medium" one's time.
static const int RESAMPLER = SRC_SINC_FASTEST;

static SNDFILE *file;
static SF_INFO info;
static MixSpec mixer;   // the rate, format and channels the mixer plays at
static bool looping;
static SRC_STATE *resampler; // null while the rates are the same
static int resamplerChannels;

static float fileSamples[READ_SAMPLES];
static float mapped[PIECE_FRAMES * MOST_MIX_CHANNELS];    // at the file's rate
static float resampled[PIECE_FRAMES * MOST_MIX_CHANNELS]; // at the mixer's rate
static long mappedFrames;  // frames in `mapped`
static long mappedUsed;    // of which the resampler has taken these
static bool inputEnded;    // the file has no more frames (without looping)

int frameBytes(const MixSpec &mix)
{
    return (mix.format & 0xFF) / 8 * mix.channels;
}

// libsndfile's words, without their full stop: the message goes on after them.
static void setDecoderError(SNDFILE *from)
{
    char why[256];
    snprintf(why, sizeof why, "%s", sf_strerror(from));
    size_t length = strlen(why);
    if (length > 0 && why[length - 1] == '.')
        why[length - 1] = '\0';
    SDL_SetError("%s", why);
}

// The file's channels onto the mixer's: a mono file on every channel; on a mono mixer the
// average of all; otherwise channel by channel, a file with fewer channels repeated over the
// mixer's (stereo on four: L R L R), one with more giving its first ones (5.1 on stereo: its
// front left and right).
static void mapChannels(const float *from, long frames, float *to)
{
    int in = info.channels, out = mixer.channels;
    for (long f = 0; f < frames; f++, from += in, to += out) {
        if (out == 1) {
            float sum = 0;
            for (int c = 0; c < in; c++)
                sum += from[c];
            to[0] = sum / float(in);
            continue;
        }
        for (int c = 0; c < out; c++)
            to[c] = from[c % in];
    }
}

// Up to `most` frames of the file, mapped to the mixer's channels; 0 at its end. A looping
// file goes on from its start; one whose start yields nothing ends.
static long readMapped(float *to, long most)
{
    long frames = READ_SAMPLES / info.channels;
    if (frames > most)
        frames = most;
    sf_count_t got = sf_readf_float(file, fileSamples, frames);
    if (got <= 0 && looping && sf_seek(file, 0, SEEK_SET) == 0)
        got = sf_readf_float(file, fileSamples, frames);
    if (got <= 0)
        return 0;
    mapChannels(fileSamples, long(got), to);
    return long(got);
}

// Up to `most` frames at the mixer's rate, as floats; 0 at the end of the sound.
static long nextFrames(long most)
{
    if (resampler == nullptr)
        return readMapped(resampled, most);
    for (;;) {
        if (mappedUsed == mappedFrames && !inputEnded) {
            mappedFrames = readMapped(mapped, PIECE_FRAMES);
            mappedUsed = 0;
            inputEnded = mappedFrames == 0;
        }
        SRC_DATA data = {};
        data.data_in = mapped + mappedUsed * mixer.channels;
        data.input_frames = mappedFrames - mappedUsed;
        data.data_out = resampled;
        data.output_frames = most;
        data.end_of_input = inputEnded;
        data.src_ratio = double(mixer.rate) / info.samplerate;
        if (src_process(resampler, &data) != 0)
            return 0;
        mappedUsed += data.input_frames_used;
        if (data.output_frames_gen > 0)
            return data.output_frames_gen;
        if (inputEnded)
            return 0;
    }
}

static int clamped(float sample, int scale)
{
    long value = lrintf(sample * float(scale));
    return value < -scale ? -scale : value > scale - 1 ? scale - 1 : int(value);
}

// The mixer's formats: 8 or 16 bits, signed or not, either byte order.
static void convert(const float *from, long samples, Uint8 *to)
{
    bool wide = (mixer.format & 0xFF) == 16;
    bool isSigned = (mixer.format & 0x8000) != 0;
    bool bigEndian = (mixer.format & 0x1000) != 0;
    for (long i = 0; i < samples; i++) {
        if (!wide) {
            *to++ = Uint8(clamped(from[i], 128) + (isSigned ? 0 : 128));
            continue;
        }
        Uint16 value = Uint16(clamped(from[i], 32768) + (isSigned ? 0 : 32768));
        *to++ = Uint8(bigEndian ? value >> 8 : value);
        *to++ = Uint8(bigEndian ? value : value >> 8);
    }
}

static bool useResampler()
{
    if (mixer.rate == info.samplerate) {
        src_delete(resampler);
        resampler = nullptr;
        return true;
    }
    if (!src_is_valid_ratio(double(mixer.rate) / info.samplerate)) {
        SDL_SetError("its rate of %d Hz is too far from the sound device's %d Hz",
                     info.samplerate, mixer.rate);
        return false;
    }
    if (resampler != nullptr && resamplerChannels == mixer.channels)
        return src_reset(resampler) == 0;
    src_delete(resampler);
    int error = 0;
    resampler = src_new(RESAMPLER, mixer.channels, &error);
    resamplerChannels = mixer.channels;
    if (resampler == nullptr)
        SDL_SetError("%s", src_strerror(error));
    return resampler != nullptr;
}

bool restartSoundFile(const MixSpec &mix)
{
    mixer = mix;
    mappedFrames = mappedUsed = 0;
    inputEnded = false;
    if (mixer.channels < 1 || mixer.channels > MOST_MIX_CHANNELS || frameBytes(mixer) == 0) {
        SDL_SetError("the sound device's format is not one the clock writes");
        return false;
    }
    if (sf_seek(file, 0, SEEK_SET) != 0) {
        setDecoderError(file);
        return false;
    }
    return useResampler();
}

bool openSoundFile(int fd, const MixSpec &mix, bool loop)
{
    closeSoundFile();
    info = SF_INFO();
    file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (file == nullptr) {
        setDecoderError(nullptr);
        return false;
    }
    looping = loop;
    if (info.frames <= 0 || info.samplerate <= 0 || info.channels < 1) {
        SDL_SetError("it holds no sound");
    } else if (info.channels > MOST_FILE_CHANNELS) {
        SDL_SetError("it has %d channels; a sound of at most %d is played", info.channels,
                     MOST_FILE_CHANNELS);
    } else if (restartSoundFile(mix)) {
        return true;
    }
    closeSoundFile();
    return false;
}

long readSoundFrames(Uint8 *to, long frames)
{
    long done = 0;
    while (done < frames) {
        long most = frames - done < PIECE_FRAMES ? frames - done : PIECE_FRAMES;
        long got = nextFrames(most);
        if (got == 0)
            break;
        convert(resampled, got * mixer.channels, to + done * frameBytes(mixer));
        done += got;
    }
    return done;
}

void closeSoundFile()
{
    if (file != nullptr)
        sf_close(file);
    file = nullptr;
    src_delete(resampler);
    resampler = nullptr;
}
