// --sound with the files people have: every form libsndfile reads, any rate, mono or stereo,
// mixed at the file's own pitch and length, whatever the mixer runs at; a file cut short
// plays what it holds, or is refused with one line where its header tells. The files are
// made by the test with sox, lame, opusenc and oggenc.
#include "support/harness.h"
#include "support/mixed_sound.h"

#include "app/app.h"
#include "engine/engine.h"
#include "sound/sound.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

const double SECONDS = 1.5; // longer than what is decoded before the first frame
// How far the pitch may be off: a file played at another rate is 8 % off, or more; the test
// loses the rare frame that is exactly zero, more often at 8 bits.
const double PITCH = 0.005;

enum Cut {
    HEADER_SAYS,  // its header gives its length: refused, in the clock's words
    REFUSED,      // libsndfile finds it damaged: refused, in its words
    PLAYS,        // what it holds plays, to where it was cut
};

struct Format {
    const char *name;
    const char *file;    // the name, whose suffix tells sox the container
    const char *sox;     // sox's options for the file, or for the WAV an encoder reads
    const char *encoder; // null: sox writes the file; else "ENCODER %s %s" from WAV to file
    double frequency;
    double lengthError;  // seconds the length may be off: a lossy codec's frames
    Cut cut;             // what the clock does with the file cut short
};

void PrintTo(const Format &f, std::ostream *os) { *os << f.name; }

const Format formats[] = {
    {"Wav16Bit", "a.wav", "-r 44100 -c 2 -b 16", nullptr, 440, 0.001, HEADER_SAYS},
    {"Wav24Bit", "a.wav", "-r 44100 -c 2 -b 24", nullptr, 523.25, 0.001, HEADER_SAYS},
    {"Wav32BitInteger", "a.wav", "-r 44100 -c 2 -b 32", nullptr, 554.37, 0.001, HEADER_SAYS},
    {"WavFloat", "a.wav", "-r 44100 -c 2 -e floating-point -b 32", nullptr, 587.33, 0.001, HEADER_SAYS},
    {"Wav8BitUnsigned", "a.wav", "-r 44100 -c 2 -b 8", nullptr, 622.25, 0.01, HEADER_SAYS},
    {"Wav48kHz", "a.wav", "-r 48000 -c 2 -b 16", nullptr, 880, 0.002, HEADER_SAYS},
    {"Wav32kHz", "a.wav", "-r 32000 -c 2 -b 16", nullptr, 659.26, 0.002, HEADER_SAYS},
    {"Wav22kHzMono", "a.wav", "-r 22050 -c 1 -b 16", nullptr, 698.46, 0.002, HEADER_SAYS},
    {"Mono48kHz", "a.wav", "-r 48000 -c 1 -b 24", nullptr, 739.99, 0.002, HEADER_SAYS},
    {"Mp3", "a.mp3", "-r 44100 -c 2 -b 16", "lame --quiet %s %s", 783.99, 0.06, PLAYS},
    {"Mp3At48kHzMono", "a.mp3", "-r 48000 -c 1 -b 16", "lame --quiet %s %s", 830.61, 0.06,
     PLAYS},
    {"Opus", "a.opus", "-r 48000 -c 2 -b 16", "opusenc --quiet %s %s", 932.33, 0.03, REFUSED},
    {"OggVorbis", "a.ogg", "-r 44100 -c 2 -b 16", "oggenc -Q -o %2$s %1$s", 987.77, 0.03,
     REFUSED},
    {"Flac", "a.flac", "-r 48000 -c 2 -b 24", nullptr, 1046.5, 0.002, PLAYS},
    {"Aiff", "a.aiff", "-r 44100 -c 2 -b 16", nullptr, 1174.66, 0.001, HEADER_SAYS},
};

class SoundFiles : public ProgramAtRest, public ::testing::WithParamInterface<Format> {
protected:
    std::string folder;

    void SetUp() override
    {
        ProgramAtRest::SetUp();
        char name[] = "/tmp/brindle-formats-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        ASSERT_EQ(chdir(sourceDir().c_str()), 0);
    }
    void TearDown() override
    {
        captureOutput(stopProgram);
        std::string remove = "rm -rf '" + folder + "'";
        EXPECT_EQ(system(remove.c_str()), 0);
        ProgramAtRest::TearDown();
    }
    // The row's file: a sine at half of full scale.
    std::string make(const Format &f)
    {
        std::string path = folder + "/" + f.file;
        std::string wav = f.encoder ? folder + "/source.wav" : path;
        char synth[160];
        snprintf(synth, sizeof synth, "synth %g sine %g vol 0.5", SECONDS, f.frequency);
        std::string command = "sox -n " + std::string(f.sox) + " '" + wav + "' " + synth;
        EXPECT_EQ(system(command.c_str()), 0) << command;
        if (f.encoder) {
            char encode[512];
            snprintf(encode, sizeof encode, f.encoder, ("'" + wav + "'").c_str(),
                     ("'" + path + "'").c_str());
            EXPECT_EQ(system(encode), 0) << encode;
        }
        return path;
    }
    std::string load(const std::string &path)
    {
        options.sound = path.c_str();
        ::testing::internal::CaptureStderr();
        captureOutput([] {
            EXPECT_EQ(startEngine(), 0);
            EXPECT_TRUE(loadResources());
        });
        return ::testing::internal::GetCapturedStderr();
    }
};

const int RATE = 44100; // the mixer's
const int CHANNELS = 2;

TEST_P(SoundFiles, MixedAtItsOwnPitchAndLength)
{
    const Format &f = GetParam();
    std::string path = make(f);
    EXPECT_EQ(load(path), "");
    std::vector<Sint16> mixed = samples16(mixRing(size_t(RATE) * 4 * 10));
    double seconds = double(soundingFrames(mixed, CHANNELS)) / RATE;
    EXPECT_NEAR(seconds, SECONDS, f.lengthError);
    for (int channel = 0; channel < CHANNELS; channel++)
        EXPECT_NEAR(sineFrequency(mixed, CHANNELS, channel, RATE), f.frequency,
                    f.frequency * PITCH)
            << "channel " << channel;
}

// A file cut to 60 %: a WAV or AIFF header tells its full size, and the file is refused as
// before; an Ogg stream that ends in the middle of a page is damaged for libsndfile; an MP3 or
// FLAC plays what it holds, at its pitch, and the ring ends there. (mpg123 may warn about the
// size on standard error in its own words.)
TEST_P(SoundFiles, CutShortPlaysWhatItHoldsOrIsRefused)
{
    const Format &f = GetParam();
    std::string path = make(f);
    struct stat whole;
    ASSERT_EQ(stat(path.c_str(), &whole), 0);
    ASSERT_EQ(truncate(path.c_str(), whole.st_size * 6 / 10), 0);
    std::string errors = load(path);
    std::string line = "brindle-alarm-clock: --sound '" + path + "': ";
    std::string ring = "; the clock's own ring plays instead\n";
    if (f.cut == PLAYS) {
        EXPECT_EQ(errors.find(line), std::string::npos) << errors;
        std::vector<Sint16> mixed = samples16(mixRing(size_t(RATE) * 4 * 10));
        double seconds = double(soundingFrames(mixed, CHANNELS)) / RATE;
        EXPECT_GT(seconds, SECONDS * 0.4);
        EXPECT_LT(seconds, SECONDS * 0.75);
        EXPECT_NEAR(sineFrequency(mixed, CHANNELS, 0, RATE), f.frequency, f.frequency * PITCH);
        return;
    }
    if (f.cut == HEADER_SAYS)
        EXPECT_EQ(errors, line + "the " + (f.file[2] == 'w' ? "WAV" : "AIFF") +
                              " file is cut short: its samples end before its header says" + ring);
    else
        EXPECT_TRUE(errors.size() > line.size() + ring.size() && errors.find(line) == 0 &&
                    errors.substr(errors.size() - ring.size()) == ring)
            << errors;
    fake::plays.clear();
    fake::effects.clear();
    playRing();
    ASSERT_EQ(fake::plays.size(), 1u);
    EXPECT_EQ(fake::plays[0].chunk, ringSound);
    EXPECT_EQ(ringSound->alen, Uint32(123479 * 4)) << "media/ring.wav";
    EXPECT_TRUE(fake::effects.empty());
}

INSTANTIATE_TEST_SUITE_P(SoundFile, SoundFiles, ::testing::ValuesIn(formats),
                         [](const auto &info) { return std::string(info.param.name); });

// The mixer may run at another rate, format and channel count than it asked for: the sound is
// written in what it runs at, at the file's pitch.
TEST(SoundFileMixer, WrittenInTheFormatTheMixerRunsAt)
{
    const struct {
        const char *name;
        int rate;
        Uint16 format;
        int channels;
    } mixers[] = {
        {"48 kHz mono unsigned 8-bit", 48000, AUDIO_U8, 1},
        {"22.05 kHz stereo big-endian 16-bit", 22050, AUDIO_S16MSB, 2},
        {"32 kHz stereo unsigned 16-bit", 32000, AUDIO_U16LSB, 2},
    };
    char name[] = "/tmp/brindle-mixer-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    std::string path = std::string(name) + "/a.wav";
    std::string make = "sox -n -r 44100 -c 2 -b 16 '" + path + "' synth 1 sine 440 vol 0.5";
    ASSERT_EQ(system(make.c_str()), 0);
    ASSERT_EQ(chdir(sourceDir().c_str()), 0);
    for (const auto &m : mixers) {
        SCOPED_TRACE(m.name);
        fake::reset();
        resetProgramState();
        fake::querySpec = {true, m.rate, m.format, m.channels, 1};
        options.sound = path.c_str();
        captureOutput([] {
            EXPECT_EQ(startEngine(), 0);
            EXPECT_TRUE(loadResources());
        });
        int width = (m.format & 0xFF) / 8;
        bool isSigned = (m.format & 0x8000) != 0;
        std::vector<Uint8> silentFrame;
        for (int c = 0; c < m.channels; c++) {
            if (width == 1)
                silentFrame.push_back(isSigned ? 0 : 0x80);
            else
                silentFrame.insert(silentFrame.end(), {0, Uint8(isSigned ? 0 : 0x80)});
        }
        std::vector<Uint8> bytes = mixRing(size_t(m.rate) * width * m.channels * 4, silentFrame);
        std::vector<Sint16> mixed(bytes.size() / width);
        for (size_t i = 0; i < mixed.size(); i++) {
            int value = width == 1 ? bytes[i] : (m.format & 0x1000)
                                                    ? bytes[2 * i] << 8 | bytes[2 * i + 1]
                                                    : bytes[2 * i] | bytes[2 * i + 1] << 8;
            if (!isSigned)
                value -= width == 1 ? 0x80 : 0x8000;
            mixed[i] = Sint16(width == 1 ? value * 256 : value);
        }
        EXPECT_NEAR(double(soundingFrames(mixed, m.channels)) / m.rate, 1.0, 0.01);
        // At 8 bits many frames at the crossings are exactly zero, and lost to the test.
        EXPECT_NEAR(sineFrequency(mixed, m.channels, m.channels - 1, m.rate), 440, 440 * 0.01);
        captureOutput([] { stopEngine(); });
    }
    resetProgramState();
    fake::reset();
    std::string remove = "rm -rf '" + std::string(name) + "'";
    EXPECT_EQ(system(remove.c_str()), 0);
}

// A sound device opened again (after a rest) may run at another rate: the next ring is made
// anew for it, at the file's pitch, and the one after that again for the first.
TEST(SoundFileMixer, ADeviceOpenedAgainAtAnotherRateGetsTheSoundAtItsRate)
{
    char name[] = "/tmp/brindle-reopen-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    std::string path = std::string(name) + "/a.flac";
    std::string make = "sox -n -r 48000 -c 2 -b 16 '" + path + "' synth 1 sine 440 vol 0.5";
    ASSERT_EQ(system(make.c_str()), 0);
    ASSERT_EQ(chdir(sourceDir().c_str()), 0);
    fake::reset();
    resetProgramState();
    fake::querySpec = {true, RATE, AUDIO_S16LSB, CHANNELS, 1};
    options.sound = path.c_str();
    captureOutput([] {
        EXPECT_EQ(startEngine(), 0);
        EXPECT_TRUE(loadResources());
    });
    for (int rate : {22050, 11025, RATE}) {
        SCOPED_TRACE(rate);
        fake::querySpec.rate = rate;
        std::vector<Sint16> mixed = samples16(mixRing(size_t(rate) * 4 * 4));
        EXPECT_NEAR(double(soundingFrames(mixed, CHANNELS)) / rate, 1.0, 0.003);
        EXPECT_NEAR(sineFrequency(mixed, CHANNELS, 0, rate), 440, 440 * PITCH);
    }
    captureOutput([] { stopEngine(); });
    resetProgramState();
    fake::reset();
    std::string remove = "rm -rf '" + std::string(name) + "'";
    EXPECT_EQ(system(remove.c_str()), 0);
}

} // namespace
