// What the ring channel mixes of the user's sound (--sound): the tests hear it through the
// effect the program registers on the channel, called as the mixer calls it, piece by piece,
// until the program halts the ring.
#ifndef BRINDLE_TEST_MIXED_SOUND_H
#define BRINDLE_TEST_MIXED_SOUND_H

#include "support/harness.h"

#include "app/app.h"
#include "engine/engine.h"
#include "sound/sound.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <vector>

const int MIXED_PIECE_BYTES = 1024; // a piece of a mixer's buffer: 256 frames of 16-bit stereo
const int MIXED_WAIT_MS = 10000;    // for the decoder thread, before the test gives up on it

// Plays the ring and hears it out: the frames mixed until the program halted the ring
// channel, at most `most` bytes of them, without the silent ones. Silence is where the decoder
// thread was not yet there, which the mixer would play as a gap: the test, which calls the
// effect far faster than a sound device, waits for the thread instead, so that what it hears
// does not depend on how busy the machine is. (A sine at full frames loses the rare frame that
// is exactly zero with it.) The mixer's removal of the effect at the end of the ring follows,
// as for any ring.
inline std::vector<Uint8> mixRing(size_t most, const std::vector<Uint8> &silentFrame = {0, 0, 0, 0})
{
    fake::effects.clear();
    fake::haltedChannels.clear();
    playRing();
    std::vector<Uint8> heard;
    if (fake::effects.empty())
        return heard;
    fake::Effect effect = fake::effects.back();
    EXPECT_EQ(effect.channel, RING_CHANNEL);
    size_t frame = silentFrame.size();
    std::vector<Uint8> piece(MIXED_PIECE_BYTES / 24 * 24); // whole frames of every size
    int waited = 0;
    while (heard.size() < most) {
        std::fill(piece.begin(), piece.end(), Uint8(0x55)); // the silent chunk: replaced
        effect.mix(effect.channel, piece.data(), int(piece.size()), effect.data);
        tendSoundStream();
        bool ended = std::find(fake::haltedChannels.begin(), fake::haltedChannels.end(),
                               RING_CHANNEL) != fake::haltedChannels.end();
        size_t before = heard.size();
        for (size_t at = 0; at < piece.size(); at += frame)
            if (!std::equal(silentFrame.begin(), silentFrame.end(), piece.begin() + long(at)))
                heard.insert(heard.end(), piece.begin() + long(at), piece.begin() + long(at + frame));
        if (ended)
            break;
        if (heard.size() == before && ++waited > MIXED_WAIT_MS) {
            ADD_FAILURE() << "no sound from the decoder for " << MIXED_WAIT_MS << " ms";
            break;
        }
        if (heard.size() == before)
            usleep(1000);
    }
    if (effect.done != nullptr)
        effect.done(effect.channel, effect.data);
    heard.resize(std::min(heard.size(), most));
    return heard;
}

// 16-bit little-endian samples, interleaved as mixed.
inline std::vector<Sint16> samples16(const std::vector<Uint8> &bytes)
{
    std::vector<Sint16> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = Sint16(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
}

// Frames from the first to the last that is not silent.
inline long soundingFrames(const std::vector<Sint16> &samples, int channels)
{
    long first = -1, last = -1;
    for (size_t i = 0; i < samples.size(); i++)
        if (samples[i] != 0) {
            if (first < 0)
                first = long(i) / channels;
            last = long(i) / channels;
        }
    return first < 0 ? 0 : last - first + 1;
}

// The frequency of a sine in channel `channel`, by its rising crossings of zero (with a
// margin, so that a lossy codec's noise at the crossing is not counted twice), in Hz.
inline double sineFrequency(const std::vector<Sint16> &samples, int channels, int channel,
                            int rate)
{
    int peak = 0;
    for (size_t i = channel; i < samples.size(); i += channels)
        peak = std::max(peak, std::abs(int(samples[i])));
    int margin = peak / 4;
    long firstRise = -1, lastRise = -1, rises = 0;
    bool low = false;
    for (size_t i = channel, frame = 0; i < samples.size(); i += channels, frame++) {
        if (samples[i] < -margin)
            low = true;
        else if (low && samples[i] > margin) {
            low = false;
            if (firstRise < 0)
                firstRise = long(frame);
            lastRise = long(frame);
            rises++;
        }
    }
    if (rises < 2)
        return 0;
    return double(rises - 1) * rate / double(lastRise - firstRise);
}

#endif
