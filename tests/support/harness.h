// Test harness: the library functions the tests take over through the linker's --wrap, the
// captured log, and a fixture that runs the program's start-up on SDL's dummy drivers.
#ifndef BRINDLE_TEST_HARNESS_H
#define BRINDLE_TEST_HARNESS_H

#include "support/fake_sdl.h"

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace fake {

// SDL's ticks and the video mode: see fake_sdl.h.

// What clock_gettime(CLOCK_BOOTTIME) returns to the program, in ms; it goes on while the machine
// is suspended, where `ticks` stands still. Every other clock is the real one.
extern Uint64 bootTime;
// What clock_gettime(CLOCK_REALTIME) and time() return, in ms since 1970, while not 0: the wall
// clock, which SDL_Delay moves on with the others and a test sets as a user or NTP sets it.
extern long long wallTime;

struct Play {
    int channel;
    Mix_Chunk *chunk;
    int loops;
    int limit;
};
extern std::vector<Play> plays; // every Mix_PlayChannelTimed call

// The last effect registered on a channel with Mix_RegisterEffect (which registers it too):
// a test calls it as the mixer would, to hear what the channel mixes.
struct Effect {
    int channel;
    Mix_EffectFunc_t mix;
    Mix_EffectDone_t done;
    void *data;
};
extern std::vector<Effect> effects;

extern int closeAudioCalls;
extern bool openAudioFails; // Mix_OpenAudio fails, as a device that has gone away does
extern std::vector<int> haltedChannels; // every Mix_HaltChannel call
extern int allocateChannelsResult; // < 0: the real mixer answers
extern bool ttfInitFails;
extern bool threadsRefused; // pthread_create fails (EAGAIN), as at the limit of threads
// While set, every sf_readf_float outside the main thread waits, as a read of a file that no
// longer answers does; decoderReadHeld tells that one is waiting. Never reset by reset(): a
// test that holds the reads lets them go itself.
extern std::atomic<bool> decoderReadsHeld;
extern std::atomic<bool> decoderReadHeld;
extern int desktopWidth;     // the desktop's size SDL_GetVideoInfo reports; 0: SDL's own answer
extern int desktopHeight;
extern int displayFormatAlphaFailsAt; // the n-th call (1-based) fails; 0: none
extern bool solidRenderFails;
extern bool rotozoomFails;
extern std::vector<void *> freedSurfaces; // non-null surfaces passed to SDL_FreeSurface
extern std::vector<void *> closedFonts;
extern std::vector<void *> freedChunks;   // non-null chunks passed to Mix_FreeChunk

// What Mix_QuerySpec reports while `active`: the device's settings and times opened.
struct QuerySpec {
    bool active;
    int rate;
    Uint16 format;
    int channels;
    int timesOpened;
};
extern QuerySpec querySpec;

// Events SDL_PollEvent hands out before any real one, oldest first.
extern std::vector<SDL_Event> queuedEvents;
extern int polls; // SDL_PollEvent calls: the frame loop makes one a frame

// SDL_Delay sleeps in the tests' own time: it records each delay, moves `ticks` and `bootTime`
// on by it, and then pushes into SDL's real queue every scheduled event whose tick has come.
extern std::vector<Uint32> delays;
struct Scheduled {
    Uint32 tick;
    SDL_Event event;
};
extern std::vector<Scheduled> scheduledEvents;
SDL_Event keyDown(SDLKey key);
SDL_Event buttonDown(Uint8 button, int x, int y);

// The waking timer (CLOCK_BOOTTIME_ALARM): timerfd_create hands out a real timer on the plain
// boot clock, which timerfd_settime never arms; both record what the program asked for.
// Every other timer is real.
struct AlarmCall {
    enum Kind { CREATE, ARM, DISARM } kind;
    Uint64 at; // ARM: the boot-clock ms asked for, as an absolute time
};
extern std::vector<AlarmCall> alarmCalls;
extern int alarmCreateError; // errno timerfd_create fails with for the waking clock; 0: none
extern int alarmArmError;    // errno timerfd_settime fails with on it; 0: none
// The same for the waking wall clock (CLOCK_REALTIME_ALARM): `at` in wall-clock ms, and the
// flags of the last arming.
extern std::vector<AlarmCall> wallAlarmCalls;
extern int wallAlarmFlags;

// The window's title at each push of the picture (SDL_UpdateRect), as the window system was
// given it: SDL 1.2's caption, or SDL 2's title where SDL 1.2 runs over SDL 2.
extern std::vector<std::string> titlesAtPushes;

void reset();

} // namespace fake

// Runs fn with standard output captured and returns what it printed.
std::string captureOutput(const std::function<void()> &fn);

// Compares a captured log line by line with the expected lines; "%s" in an expected line
// stands for any text (a library's error message).
void expectLog(const std::string &actual, const std::vector<std::string> &expected);

// Joins lines with a line end after each, for comparing whole logs.
std::string lines(const std::vector<std::string> &text);

// Forgets every resource handle, run-time surfaces included, after stopEngine freed them, and
// gives the four global objects, the shared flags and what the run kept (the alarm, the waking
// timers, the bus connection, the desktop's commands, the kept timer's writer) their starting
// values.
void resetProgramState();

// Ends a run the test started itself as runAlarmClock ends it: a waiting end is answered while
// the mixer is still open (a kept ring is stopped on it), then the engine stops.
void stopProgram();

// Every test starts as the binary did: in its environment and its working folder, with the
// program and the fakes at rest. Called once by main.
void startEveryTestAtRest();

// Runs `test` in a child process and fails when it failed there, where its failures were
// printed: for what the program keeps until its process ends, as a hang-up.
void inChildProcess(const std::function<void()> &test);

// The program as it is before main: nothing started, every handle empty, the fakes at rest.
// For tests that run the whole program through runAlarmClock.
class ProgramAtRest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// The program as main leaves it just before the first frame: engine started on the dummy
// drivers, media loaded, first texts rendered. Stops the engine afterwards.
class RunningProgram : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Where the tests find media/ and docs/.
std::string sourceDir();

// The screen's pixel at (x, y), as its format holds it (4 bytes a pixel).
Uint32 screenPixel(int x, int y);

#endif
