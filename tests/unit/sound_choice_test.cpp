// --sound and --volume: the timer's end plays the user's file when it can be played, else the
// clock's own ring with one line on standard error; both ends' sounds at the volume asked for.
// The log is the same in every case.
#include "support/clock_helpers.h"
#include "support/harness.h"
#include "support/mixed_sound.h"

#include "app/app.h"
#include "engine/engine.h"
#include "timer/timer.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

const int RATE = 44100;
const Uint32 RING_BYTES = 123479 * 4; // media/ring.wav: 2.8 s of 16-bit stereo, whole frames
// What the chosen sound mixes to may differ by a few frames: the resampler's, and the rare
// frame of the sine that is exactly zero, which the test loses.
const double MIXED_SLACK = 32 * 4;

// A 16-bit PCM WAV of a sine: `frames` frames at `rate`, `channels` channels; the header says
// `claimed` frames (a truncated file claims more than it holds). `before` is a chunk of its own
// ahead of the samples.
std::string wav(int frames, int claimed, int rate = RATE, int channels = 2,
                const std::string &before = "")
{
    auto le = [](std::string &s, Uint32 v, int bytes) {
        for (int i = 0; i < bytes; i++)
            s += char((v >> (8 * i)) & 0xFF);
    };
    Uint32 dataBytes = Uint32(claimed * channels * 2);
    std::string s = "RIFF";
    le(s, Uint32(36 + before.size()) + dataBytes, 4);
    s += "WAVEfmt ";
    le(s, 16, 4);
    le(s, 1, 2);
    le(s, Uint32(channels), 2);
    le(s, Uint32(rate), 4);
    le(s, Uint32(rate * channels * 2), 4);
    le(s, Uint32(channels * 2), 2);
    le(s, 16, 2);
    s += before;
    s += "data";
    le(s, dataBytes, 4);
    for (int i = 0; i < frames; i++) {
        Sint16 v = Sint16(12000 * std::sin(2 * M_PI * 440.0 * i / rate));
        for (int c = 0; c < channels; c++)
            le(s, Uint16(v), 2);
    }
    return s;
}

void write(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// What a sound file of the table is.
enum Kind {
    NONE, FOLDER, FIFO, BYTES,
    OGG,          // the WAV encoded
    CHAINED_OGG,  // the WAV encoded, and a quarter of a second of another joined to it
    SELF_CHAINED, // the WAV encoded, and the same file joined to it
};

struct Choice {
    const char *name;
    Kind kind;
    std::string bytes;  // BYTES: the file's content; the Ogg kinds: the WAV encoded
    const char *why;    // the reason in the line on standard error; "%s": the decoder's words
    Uint32 chosenBytes; // the bytes the chosen sound mixes to; 0: the ring stays
};

const char *const FIRST_PART_ONLY =
    "it is a chained Ogg, several sounds one after another; only its first part will play";

void PrintTo(const Choice &c, std::ostream *os) { *os << c.name; }

const Choice choices[] = {
    {"AWav", BYTES, wav(RATE / 2, RATE / 2), "", Uint32(RATE / 2 * 4)},
    {"AMonoWavAtAnotherRate", BYTES, wav(11025, 11025, 22050, 1), "", Uint32(RATE / 2 * 4)},
    {"AWavWithAChunkBeforeItsSamples", BYTES,
     wav(RATE / 2, RATE / 2, RATE, 2, std::string("LIST\x06\0\0\0abcdef", 14)), "",
     Uint32(RATE / 2 * 4)},
    {"AnOgg", OGG, wav(RATE / 2, RATE / 2), "", Uint32(RATE / 2 * 4)},
    {"AChainedOggPlaysItsFirstPartAndSaysSo", CHAINED_OGG, wav(RATE / 2, RATE / 2),
     FIRST_PART_ONLY, Uint32(RATE / 2 * 4)},
    {"AnOggJoinedToItself", SELF_CHAINED, wav(RATE / 2, RATE / 2), FIRST_PART_ONLY,
     Uint32(RATE / 2 * 4)},
    // Longer than the bytes looked at for a chain at the end: a stream of its own, whole.
    {"ALongOgg", OGG, wav(RATE * 20, RATE * 20), "", Uint32(RATE * 20 * 4)},
    {"AChainedOggWhoseFirstPartIsLong", CHAINED_OGG, wav(RATE * 20, RATE * 20), FIRST_PART_ONLY,
     Uint32(RATE * 20 * 4)},
    {"Missing", NONE, "", "No such file or directory", 0},
    {"AFolder", FOLDER, "", "not a regular file", 0},
    {"ANamedPipeNobodyWrites", FIFO, "", "not a regular file", 0},
    {"ZeroBytes", BYTES, "", "%s", 0},
    {"Text", BYTES, "ring ring ring, this is no sound at all\n", "%s", 0},
    {"ATruncatedWav", BYTES, wav(100, RATE),
     "the WAV file is cut short: its samples end before its header says", 0},
    {"AWavWithoutSamples", BYTES, wav(0, 0), "%s", 0}, // SDL 2 loads it empty: "it holds no sound"
};

class SoundChoice : public ProgramAtRest {
protected:
    std::string folder;

    void SetUp() override
    {
        ProgramAtRest::SetUp();
        char name[] = "/tmp/brindle-sound-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        options.dataDir = nullptr;
    }
    void TearDown() override
    {
        captureOutput(stopProgram);
        ASSERT_EQ(chdir(sourceDir().c_str()), 0);
        std::string remove = "rm -rf '" + folder + "'";
        EXPECT_EQ(system(remove.c_str()), 0);
        ProgramAtRest::TearDown();
    }
    // Starts the engine and loads the media with the options set; returns the log, and what
    // was said on standard error in *errors.
    std::string load(std::string *errors)
    {
        std::string log;
        ::testing::internal::CaptureStderr();
        log = captureOutput([] {
            EXPECT_EQ(startEngine(), 0);
            EXPECT_TRUE(loadResources());
        });
        *errors = ::testing::internal::GetCapturedStderr();
        return log;
    }
    std::string make(const Choice &c)
    {
        std::string path = folder + "/alarm";
        switch (c.kind) {
        case NONE:
            break;
        case FOLDER:
            EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
            break;
        case FIFO:
            EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
            break;
        case BYTES:
            write(path, c.bytes);
            break;
        case OGG:
        case CHAINED_OGG:
        case SELF_CHAINED: {
            encode(c.bytes, path + ".ogg");
            std::string second = c.kind == CHAINED_OGG ? path + ".second.ogg" : path + ".ogg";
            if (c.kind == CHAINED_OGG)
                encode(wav(RATE / 4, RATE / 4, 22050, 1), second);
            std::string join = "cat '" + path + ".ogg'" +
                               (c.kind == OGG ? std::string() : " '" + second + "'") + " > '" +
                               path + "'";
            EXPECT_EQ(system(join.c_str()), 0) << join;
            break;
        }
        }
        return path;
    }
    void encode(const std::string &wavBytes, const std::string &ogg)
    {
        write(ogg + ".wav", wavBytes);
        std::string command = "oggenc -Q -o '" + ogg + "' '" + ogg + ".wav'";
        EXPECT_EQ(system(command.c_str()), 0) << "oggenc (vorbis-tools) is needed";
    }
};

std::vector<std::string> loadLog()
{
    std::vector<std::string> log;
    for (const char *name : {"BG", "colon", "cover", "second", "secondhand_cover", "arrow_up",
                             "arrow_down", "light_on", "button_on", "button_off", "logo"})
        log.push_back(std::string("Loaded media/") + name + ".png.");
    for (const char *line : {"All textures loaded.", "Loaded fonts.", "All resources loaded."})
        log.push_back(line);
    return log;
}

class SoundChoices : public SoundChoice, public ::testing::WithParamInterface<Choice> {};

TEST_P(SoundChoices, TheUsersSoundOrTheRingWithOneLine)
{
    const Choice &row = GetParam();
    ASSERT_EQ(chdir(sourceDir().c_str()), 0);
    std::string path = make(row);
    options.sound = path.c_str();
    std::string errors;
    std::string log = load(&errors);
    std::vector<std::string> expected = loadLog();
    // The engine's lines come first; the loading lines are the same as without the option.
    std::string loading = log.substr(log.find("Loaded media/BG.png."));
    expectLog(loading, expected);
    ASSERT_NE(ringSound, nullptr);
    if (row.chosenBytes != 0) {
        if (row.why[0] == '\0')
            EXPECT_EQ(errors, "");
        else
            expectLog(errors, {"brindle-alarm-clock: --sound '" + path + "': " + row.why});
        EXPECT_NEAR(double(mixRing(row.chosenBytes * 2).size()), row.chosenBytes, MIXED_SLACK);
    } else {
        expectLog(errors, {"brindle-alarm-clock: --sound '" + path + "': " + row.why +
                           "; the clock's own ring plays instead"});
        EXPECT_EQ(ringSound->alen, RING_BYTES);
    }
}

INSTANTIATE_TEST_SUITE_P(SoundChoice, SoundChoices, ::testing::ValuesIn(choices),
                         [](const auto &info) { return std::string(info.param.name); });

// As typed: relative to the working directory, whatever folder the media come from.
TEST_F(SoundChoice, ARelativePathIsTheWorkingDirectorysNotTheDataFolders)
{
    write(folder + "/alarm.wav", wav(RATE / 4, RATE / 4));
    ASSERT_EQ(chdir(folder.c_str()), 0);
    std::string data = sourceDir();
    options.dataDir = data.c_str();
    options.sound = "alarm.wav";
    std::string errors;
    load(&errors);
    EXPECT_EQ(errors, "");
    EXPECT_NEAR(double(mixRing(RATE * 4).size()), RATE / 4 * 4, MIXED_SLACK);
}

// An unreadable file is said like a missing one, in the system's words.
TEST_F(SoundChoice, AnUnreadableFileLeavesTheRing)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    std::string path = folder + "/alarm.wav";
    write(path, wav(RATE / 4, RATE / 4));
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    ASSERT_EQ(chdir(sourceDir().c_str()), 0);
    options.sound = path.c_str();
    std::string errors;
    load(&errors);
    EXPECT_EQ(errors, "brindle-alarm-clock: --sound '" + path +
                          "': Permission denied; the clock's own ring plays instead\n");
    EXPECT_EQ(ringSound->alen, RING_BYTES);
}

// A decoder held in a read past the run's end (a network folder gone) keeps its file and its
// state: the next window's sound waits for it first, and while it is still held the clock's own
// ring plays, said once. Once it lets go the user's sound plays again, whole.
TEST_F(SoundChoice, ADecoderHeldInAReadIsWaitedForBeforeTheNextSoundStarts)
{
    ASSERT_EQ(chdir(sourceDir().c_str()), 0);
    std::string path = folder + "/long.wav";
    write(path, wav(RATE * 20, RATE * 20)); // longer than the ring: the thread reads on
    options.sound = path.c_str();
    fake::decoderReadHeld = false;
    fake::decoderReadsHeld = true;
    std::string errors;
    load(&errors);
    EXPECT_EQ(errors, "");
    for (int waited = 0; !fake::decoderReadHeld && waited < MIXED_WAIT_MS; waited++)
        usleep(1000);
    ASSERT_TRUE(fake::decoderReadHeld) << "the decoder never read on";
    captureOutput(stopProgram); // the decoder does not end: it is left holding the file
    load(&errors);
    expectLog(errors, {"brindle-alarm-clock: --sound '" + path + "': the sound file played "
                       "last does not answer; its decoder is still waiting for it; the clock's "
                       "own ring plays instead"});
    EXPECT_EQ(ringSound->alen, RING_BYTES);
    captureOutput(stopProgram);
    fake::decoderReadsHeld = false;
    load(&errors);
    EXPECT_EQ(errors, "");
    EXPECT_NEAR(double(mixRing(RATE * 4).size()), RATE * 4, MIXED_SLACK);
}

// The chosen sound is the timer's: played at the end, looped by --keep-ringing as the ring is,
// released once at the end of the run; the counter keeps its beep.
TEST_F(SoundChoice, TheTimersEndPlaysItAndKeepRingingLoopsIt)
{
    std::string path = folder + "/alarm.wav";
    write(path, wav(RATE / 2, RATE / 2));
    ASSERT_EQ(chdir(sourceDir().c_str()), 0);
    options.sound = path.c_str();
    options.keepRinging = true;
    std::string errors;
    load(&errors);
    ASSERT_EQ(errors, "");
    Mix_Chunk *chosen = ringSound;
    EXPECT_EQ(fake::freedChunks.size(), 1u) << "the ring it replaces is released at once";
    captureOutput([] {
        renderFirstTexts();
        digiClock.toggleDirection();
        digiClock.toggleRun();
        fake::ticks += 1001;
        advanceClock();
    });
    ASSERT_EQ(fake::plays.size(), 1u);
    EXPECT_EQ(fake::plays[0].channel, RING_CHANNEL);
    EXPECT_EQ(fake::plays[0].chunk, chosen);
    EXPECT_EQ(fake::plays[0].loops, -1);
    EXPECT_EQ(fake::plays[0].limit, 10 * 60 * 1000);
    // Three times the file's length, and it goes on: the file again from its start.
    std::vector<Sint16> mixed = samples16(mixRing(RATE / 2 * 4 * 3));
    EXPECT_EQ(mixed.size(), size_t(RATE / 2 * 2 * 3));
    EXPECT_TRUE(fake::haltedChannels.empty()) << "the kept ring ended by itself";
    EXPECT_NEAR(sineFrequency(mixed, 2, 0, RATE), 440, 1);
    captureOutput(stopProgram); // the kept ring is answered as the run's end answers it
    EXPECT_EQ(fake::freedChunks.size(), 3u);
    EXPECT_EQ(fake::freedChunks.back(), chosen);
    resetProgramState();
}

// The mixer's volume of each chunk: 128 is full; 25 % is a quarter of it exactly.
TEST_F(SoundChoice, BothEndsSoundAtTheVolumeAskedFor)
{
    const struct {
        int percent;
        int volume;
        bool chosen;
    } cases[] = {{100, 128, false}, {25, 32, false}, {25, 32, true}, {1, 1, false},
                 {0, 0, false},     {50, 64, true},  {99, 127, false}};
    std::string path = folder + "/alarm.wav";
    write(path, wav(RATE / 4, RATE / 4));
    ASSERT_EQ(chdir(sourceDir().c_str()), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.percent);
        options.volume = c.percent;
        options.sound = c.chosen ? path.c_str() : nullptr;
        std::string errors;
        load(&errors);
        EXPECT_EQ(ringSound->alen == RING_BYTES, !c.chosen);
        EXPECT_EQ(Mix_VolumeChunk(ringSound, -1), c.volume);
        EXPECT_EQ(Mix_VolumeChunk(beepSound, -1), c.volume);
        captureOutput([] { stopEngine(); });
        resetProgramState();
    }
}

// Without --keep-ringing the ring ends with the file, and the next end plays it again from
// its start, as the thread makes it ready anew after each ring.
TEST_F(SoundChoice, EachEndPlaysTheFileOnceFromItsStart)
{
    std::string path = folder + "/alarm.wav";
    write(path, wav(RATE / 2, RATE / 2));
    ASSERT_EQ(chdir(sourceDir().c_str()), 0);
    options.sound = path.c_str();
    std::string errors;
    load(&errors);
    ASSERT_EQ(errors, "");
    for (int end = 1; end <= 3; end++) {
        SCOPED_TRACE(end);
        std::vector<Sint16> mixed = samples16(mixRing(RATE * 4 * 2));
        EXPECT_NEAR(double(mixed.size()) / 2, RATE / 2, MIXED_SLACK / 4);
        EXPECT_EQ(fake::haltedChannels, std::vector<int>{RING_CHANNEL}) << "ended with the file";
        EXPECT_EQ(fake::plays.back().loops, -1);
        EXPECT_EQ(fake::plays.back().limit, -1);
        ASSERT_GE(mixed.size(), 2u);
        // The sine's first frame is zero, which the test does not hear: then its second.
        EXPECT_EQ(mixed[0], Sint16(12000 * std::sin(2 * M_PI * 440.0 / RATE)))
            << "from the start of the file";
    }
}

// A file far longer than what is decoded ahead plays whole, at its pitch: the thread decodes
// it as it is played, through the ring many times over.
TEST_F(SoundChoice, ALongFileIsDecodedAsItPlays)
{
    const int seconds = 20;
    std::string path = folder + "/long.ogg";
    std::string make = "sox -n -r 8000 -c 1 '" + path + "' synth " + std::to_string(seconds) +
                       " sine 880 vol 0.5";
    ASSERT_EQ(system(make.c_str()), 0) << make;
    ASSERT_EQ(chdir(sourceDir().c_str()), 0);
    options.sound = path.c_str();
    std::string errors;
    load(&errors);
    ASSERT_EQ(errors, "");
    std::vector<Sint16> mixed = samples16(mixRing(size_t(RATE) * 4 * (seconds + 5)));
    EXPECT_NEAR(double(soundingFrames(mixed, 2)) / RATE, seconds, 0.05);
    EXPECT_NEAR(sineFrequency(mixed, 2, 1, RATE), 880, 880 * 0.005);
}

// --volume is read as --max-fps is: digits, leading zeros welcome; anything else ends the run
// with status 64.
TEST(VolumeOption, ZeroToAHundredOrTheRunEnds)
{
    const struct {
        const char *value;
        int volume; // -1: refused
    } cases[] = {{"100", 100}, {"25", 25}, {"0", 0}, {"000", 0}, {"0025", 25}, {"0000100", 100},
                 {"101", -1}, {"1000", -1}, {"-1", -1}, {"+5", -1}, {"2.5", -1}, {"", -1},
                 {"loud", -1}, {"50%", -1}, {" 50", -1}, {"99999999999999999999", -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        resetProgramState();
        std::string words[] = {"brindle-alarm-clock", std::string("--volume=") + c.value};
        char *argv[] = {&words[0][0], &words[1][0], nullptr};
        int status = -1;
        ::testing::internal::CaptureStderr();
        bool runs = readCommandLine(2, argv, &status);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(runs, c.volume >= 0);
        if (runs) {
            EXPECT_EQ(options.volume, c.volume);
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(status, 64);
            EXPECT_EQ(err, std::string("brindle-alarm-clock: --volume takes a whole number from 0 "
                                       "to 100, not '") + c.value +
                               "'; see 'brindle-alarm-clock --help'.\n");
        }
    }
    resetProgramState();
    EXPECT_EQ(options.volume, 100) << "full volume without the option";
}

// The file is named as typed and read later: the command line only keeps it.
TEST(SoundOption, KeepsThePathAsTyped)
{
    resetProgramState();
    std::string words[] = {"brindle-alarm-clock", "--sound", "no/such/file.ogg"};
    char *argv[] = {&words[0][0], &words[1][0], &words[2][0], nullptr};
    int status = -1;
    ASSERT_TRUE(readCommandLine(3, argv, &status));
    EXPECT_STREQ(options.sound, "no/such/file.ogg");
    resetProgramState();
    EXPECT_EQ(options.sound, nullptr);
}

} // namespace
