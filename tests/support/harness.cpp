/*
 * Stands between the program and its libraries: the __wrap_ functions record calls, answer from
 * variables in the namespace fake, or pass on to the __real_ functions. A test sets those
 * variables, runs the program and then reads the recorded lists. resetProgramState() clears the
 * program's globals and fake::reset() the fakes, in that order, so that whatever the first one
 * records is wiped by the second. The fixtures do this on both sides of a test, and the listener
 * does it before each test starts.
 */
#include "support/harness.h"

#include "alarm/alarm.h"
#include "app/app.h"
#include "clock/clock.h"
#include "desktop/desktop.h"
#include "display/display.h"
#include "engine/engine.h"
#include "timer/timer.h"

#include <SDL/SDL_rotozoom.h>
#include <SDL/SDL_ttf.h>
#include <dlfcn.h>
#include <sndfile.h>
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace fake {
Uint64 bootTime;
long long wallTime;
std::vector<Play> plays;
std::vector<Effect> effects;
int closeAudioCalls;
bool openAudioFails;
std::vector<int> haltedChannels;
int allocateChannelsResult = -1;
bool ttfInitFails;
bool threadsRefused;
std::atomic<bool> decoderReadsHeld;
std::atomic<bool> decoderReadHeld;
int desktopWidth;
int desktopHeight;
int displayFormatAlphaFailsAt;
static int displayFormatAlphaCalls;
bool solidRenderFails;
bool rotozoomFails;
std::vector<void *> freedSurfaces;
std::vector<void *> closedFonts;
std::vector<void *> freedChunks;
QuerySpec querySpec;
std::vector<SDL_Event> queuedEvents;
int polls = 0;
std::vector<Uint32> delays;
std::vector<Scheduled> scheduledEvents;
std::vector<AlarmCall> alarmCalls;
int alarmCreateError;
int alarmArmError;
// The boot-clock alarm last handed out, by which isAlarm tells it from ordinary timers; -1 while
// there is none.
static int alarmFd = -1;
std::vector<AlarmCall> wallAlarmCalls;
int wallAlarmFlags;
static int wallAlarmFd = -1;
std::vector<std::string> titlesAtPushes;

SDL_Event keyDown(SDLKey key)
{
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    return e;
}

SDL_Event buttonDown(Uint8 button, int x, int y)
{
    SDL_Event e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = button;
    e.button.state = SDL_PRESSED;
    e.button.x = Uint16(x);
    e.button.y = Uint16(y);
    return e;
}

void reset()
{
    ticks = 0;
    bootTime = 0;
    wallTime = 0;
    plays.clear();
    effects.clear();
    closeAudioCalls = 0;
    openAudioFails = false;
    haltedChannels.clear();
    allocateChannelsResult = -1;
    ttfInitFails = false;
    threadsRefused = false;
    videoModeFails = false;
    videoDepth = 32;
    desktopWidth = desktopHeight = 0;
    displayFormatAlphaFailsAt = 0;
    displayFormatAlphaCalls = 0;
    solidRenderFails = false;
    rotozoomFails = false;
    freedSurfaces.clear();
    closedFonts.clear();
    freedChunks.clear();
    querySpec = QuerySpec{};
    queuedEvents.clear();
    polls = 0;
    delays.clear();
    scheduledEvents.clear();
    alarmCalls.clear();
    alarmCreateError = 0;
    alarmArmError = 0;
    alarmFd = -1;
    wallAlarmCalls.clear();
    wallAlarmFlags = 0;
    wallAlarmFd = -1;
    titlesAtPushes.clear();
}

int createAlarm(int clock, int flags);
// The attempt is recorded before the failure is decided, so a refused creation still leaves a
// CREATE. The timer handed out uses CLOCK_BOOTTIME, which needs no privilege to wake the machine,
// and which __wrap_timerfd_create passes on to the real call instead of coming back here.
int createAlarm(int clock, int flags)
{
    bool wall = clock == CLOCK_REALTIME_ALARM;
    (wall ? wallAlarmCalls : alarmCalls).push_back({AlarmCall::CREATE, 0});
    if (alarmCreateError != 0) {
        errno = alarmCreateError;
        return -1;
    }
    (wall ? wallAlarmFd : alarmFd) = timerfd_create(CLOCK_BOOTTIME, flags);
    return wall ? wallAlarmFd : alarmFd;
}

bool isAlarm(int fd);
// Both descriptors are -1 before an alarm exists, so without the check for fd >= 0 a failed
// descriptor would pass for an alarm.
bool isAlarm(int fd) { return fd >= 0 && (fd == alarmFd || fd == wallAlarmFd); }

int armAlarm(int fd, int flags, const struct itimerspec *value);
int armAlarm(int fd, int flags, const struct itimerspec *value)
{
    // Nanoseconds are cut down to whole milliseconds: 12 s and 345678901 ns are recorded as 12345.
    Uint64 at = Uint64(value->it_value.tv_sec) * 1000 + Uint64(value->it_value.tv_nsec / 1000000);
    // timerfd_settime takes a value of zero as "disarm". The test is on the seconds and
    // nanoseconds themselves, since an arming for less than 1 ms also gives 0 in `at`.
    bool disarm = value->it_value.tv_sec == 0 && value->it_value.tv_nsec == 0;
    EXPECT_TRUE(disarm || (flags & TFD_TIMER_ABSTIME)) << "armed for a time relative to now";
    if (fd == wallAlarmFd && !disarm)
        wallAlarmFlags = flags;
    (fd == wallAlarmFd ? wallAlarmCalls : alarmCalls)
        .push_back({disarm ? AlarmCall::DISARM : AlarmCall::ARM, disarm ? 0 : at});
    // The call is already recorded here, so a test sees what was asked for even when the arming is
    // refused.
    if (alarmArmError != 0) {
        errno = alarmArmError;
        return -1;
    }
    return 0;
}
} // namespace fake

extern "C" {
int __real_Mix_PlayChannelTimed(int, Mix_Chunk *, int, int);
void __real_Mix_CloseAudio(void);
int __real_Mix_OpenAudio(int, Uint16, int, int);
int __real_Mix_AllocateChannels(int);
int __real_Mix_QuerySpec(int *, Uint16 *, int *);
int __real_TTF_Init(void);
SDL_Surface *__real_SDL_DisplayFormatAlpha(SDL_Surface *);
const SDL_VideoInfo *__real_SDL_GetVideoInfo(void);

const SDL_VideoInfo *__wrap_SDL_GetVideoInfo(void)
{
    // Static because the caller gets a pointer to it, as it does from SDL. The real answer is
    // copied and only the copy changed; the next call overwrites it.
    static SDL_VideoInfo desktop;
    const SDL_VideoInfo *real = __real_SDL_GetVideoInfo();
    // The width alone switches the fake on: a height set without it has no effect.
    if (fake::desktopWidth == 0 || real == nullptr)
        return real;
    desktop = *real;
    desktop.current_w = fake::desktopWidth;
    desktop.current_h = fake::desktopHeight;
    return &desktop;
}
SDL_Surface *__real_TTF_RenderText_Solid(TTF_Font *, const char *, SDL_Color);
SDL_Surface *__real_rotozoomSurface(SDL_Surface *, double, double, int);
void __real_SDL_FreeSurface(SDL_Surface *);
void __real_TTF_CloseFont(TTF_Font *);
void __real_Mix_FreeChunk(Mix_Chunk *);
int __real_SDL_PollEvent(SDL_Event *);

int __wrap_SDL_PollEvent(SDL_Event *event)
{
    fake::polls++;
    if (fake::queuedEvents.empty())
        return __real_SDL_PollEvent(event);
    *event = fake::queuedEvents.front();
    fake::queuedEvents.erase(fake::queuedEvents.begin());
    return 1;
}

// Returns at once: time passes only in the variables. The wall clock moves only while it is set,
// because 0 there means the real clock, and adding to 0 would switch the fake on.
void __wrap_SDL_Delay(Uint32 ms)
{
    fake::delays.push_back(ms);
    fake::ticks += ms;
    fake::bootTime += ms;
    if (fake::wallTime != 0)
        fake::wallTime += ms;
    auto &scheduled = fake::scheduledEvents;
    // The signed difference keeps the order right when the ticks wrap. With ticks at 0xFFFFFFFE,
    // an event for tick 5 is 7 ms ahead; after a delay of 10 the ticks are 8, the difference is 3,
    // and it is due. The loop stops at the first event not yet due, so scheduledEvents must be
    // filled in tick order.
    while (!scheduled.empty() && Sint32(fake::ticks - scheduled.front().tick) >= 0) {
        SDL_PushEvent(&scheduled.front().event);
        scheduled.erase(scheduled.begin());
    }
}

int __real_timerfd_create(int, int);
int __wrap_timerfd_create(int clock, int flags)
{
    if (clock == CLOCK_BOOTTIME_ALARM || clock == CLOCK_REALTIME_ALARM)
        return fake::createAlarm(clock, flags);
    return __real_timerfd_create(clock, flags);
}

int __real_timerfd_settime(int, int, const struct itimerspec *, struct itimerspec *);
int __wrap_timerfd_settime(int fd, int flags, const struct itimerspec *value,
                           struct itimerspec *old)
{
    if (fake::isAlarm(fd))
        return fake::armAlarm(fd, flags, value);
    return __real_timerfd_settime(fd, flags, value, old);
}

int __real_pthread_create(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
int __wrap_pthread_create(pthread_t *thread, const pthread_attr_t *attributes,
                          void *(*run)(void *), void *argument)
{
    // pthread_create returns its error number and does not report through errno.
    if (fake::threadsRefused)
        return EAGAIN;
    return __real_pthread_create(thread, attributes, run, argument);
}

// The main thread's reads go through: only the decoder's are held, as a network folder gone holds
// them, until the test lets them go.
static const pthread_t mainThread = pthread_self();
sf_count_t __real_sf_readf_float(SNDFILE *, float *, sf_count_t);
sf_count_t __wrap_sf_readf_float(SNDFILE *file, float *to, sf_count_t frames)
{
    // Waits in steps of 1 ms until the test clears decoderReadsHeld. mainThread is set while the
    // statics are initialised, before main runs. Nothing here sets decoderReadHeld back to false,
    // so a test that waits for a second held read must clear it first.
    while (fake::decoderReadsHeld.load() && !pthread_equal(pthread_self(), mainThread)) {
        fake::decoderReadHeld.store(true);
        usleep(1000);
    }
    return __real_sf_readf_float(file, to, frames);
}

int __real_clock_gettime(clockid_t, struct timespec *);
int __wrap_clock_gettime(clockid_t clock, struct timespec *now)
{
    // A wallTime of 1234567 gives 1234 s and 567000000 ns. At 0 the call falls through to the real
    // clock below.
    if (clock == CLOCK_REALTIME && fake::wallTime != 0) {
        now->tv_sec = time_t(fake::wallTime / 1000);
        now->tv_nsec = long(fake::wallTime % 1000) * 1000000;
        return 0;
    }
    // The boot clock has no such "off" value: a bootTime of 0 is answered as 0.
    if (clock != CLOCK_BOOTTIME)
        return __real_clock_gettime(clock, now);
    now->tv_sec = time_t(fake::bootTime / 1000);
    now->tv_nsec = long(fake::bootTime % 1000) * 1000000;
    return 0;
}

time_t __real_time(time_t *);
time_t __wrap_time(time_t *t)
{
    if (fake::wallTime == 0)
        return __real_time(t);
    time_t now = time_t(fake::wallTime / 1000);
    if (t)
        *t = now;
    return now;
}

// Nothing is played. Returning the channel is the mixer's sign of success, so the program has to
// name a channel: -1, "the first free one", would come back as a failure.
int __wrap_Mix_PlayChannelTimed(int channel, Mix_Chunk *chunk, int loops, int limit)
{
    fake::plays.push_back({channel, chunk, loops, limit});
    return channel;
}

int __real_Mix_RegisterEffect(int, Mix_EffectFunc_t, Mix_EffectDone_t, void *);
int __wrap_Mix_RegisterEffect(int channel, Mix_EffectFunc_t mix, Mix_EffectDone_t done, void *data)
{
    fake::effects.push_back({channel, mix, done, data});
    return __real_Mix_RegisterEffect(channel, mix, done, data);
}

int __real_Mix_HaltChannel(int);
int __wrap_Mix_HaltChannel(int channel)
{
    fake::haltedChannels.push_back(channel);
    return __real_Mix_HaltChannel(channel);
}

int __wrap_Mix_OpenAudio(int rate, Uint16 format, int channels, int chunkSize)
{
    if (!fake::openAudioFails)
        return __real_Mix_OpenAudio(rate, format, channels, chunkSize);
    // SDL_mixer and SDL_ttf report errors through SDL's own error text, so SDL_SetError serves for
    // the fakes of both.
    SDL_SetError("fake device failure");
    return -1;
}

void __wrap_Mix_CloseAudio(void)
{
    fake::closeAudioCalls++;
    __real_Mix_CloseAudio();
}

int __wrap_Mix_AllocateChannels(int count)
{
    // The real mixer allocates the channels even when a shortage is reported. The switch is a
    // negative number because 0 channels is itself an answer a test may want.
    int real = __real_Mix_AllocateChannels(count);
    if (fake::allocateChannelsResult < 0)
        return real;
    SDL_SetError("fake channel shortage");
    return fake::allocateChannelsResult;
}

int __wrap_Mix_QuerySpec(int *rate, Uint16 *format, int *channels)
{
    if (!fake::querySpec.active)
        return __real_Mix_QuerySpec(rate, format, channels);
    // Mix_QuerySpec reports failure by returning 0, and the caller's variables then stay as they
    // were.
    if (fake::querySpec.timesOpened == 0)
        SDL_SetError("fake query failure");
    else {
        *rate = fake::querySpec.rate;
        *format = fake::querySpec.format;
        *channels = fake::querySpec.channels;
    }
    return fake::querySpec.timesOpened;
}

int __wrap_TTF_Init(void)
{
    if (!fake::ttfInitFails)
        return __real_TTF_Init();
    SDL_SetError("fake text engine failure");
    return -1;
}

SDL_Surface *__wrap_SDL_DisplayFormatAlpha(SDL_Surface *surface)
{
    // The comparison is for equality, so one call fails and later ones work again: with
    // displayFormatAlphaFailsAt at 2, the first and third calls reach SDL and the second returns
    // null.
    if (++fake::displayFormatAlphaCalls == fake::displayFormatAlphaFailsAt)
        return nullptr;
    return __real_SDL_DisplayFormatAlpha(surface);
}

SDL_Surface *__wrap_TTF_RenderText_Solid(TTF_Font *font, const char *text, SDL_Color color)
{
    return fake::solidRenderFails ? nullptr : __real_TTF_RenderText_Solid(font, text, color);
}

SDL_Surface *__wrap_rotozoomSurface(SDL_Surface *source, double angle, double zoom, int smooth)
{
    return fake::rotozoomFails ? nullptr : __real_rotozoomSurface(source, angle, zoom, smooth);
}

void __wrap_SDL_FreeSurface(SDL_Surface *surface)
{
    // Recorded before the surface is gone. The pointers serve for comparison only, and one address
    // can appear twice when a later surface reuses the memory.
    if (surface != nullptr)
        fake::freedSurfaces.push_back(surface);
    __real_SDL_FreeSurface(surface);
}

void __wrap_TTF_CloseFont(TTF_Font *font)
{
    // A null font is recorded too, unlike null surfaces and chunks.
    fake::closedFonts.push_back(font);
    __real_TTF_CloseFont(font);
}

// sdl12-compat hands a title set through SDL 2 to SDL 2's window alone.
static std::string windowTitleNow()
{
    // RTLD_NOLOAD gives a handle only when SDL 2 is already in the process. Under a plain SDL 1.2
    // it yields null, the loop below does not run, and the caption is used.
    void *sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    typedef void *(*WindowFromId)(Uint32);
    typedef const char *(*WindowTitle)(void *);
    WindowFromId fromId = sdl2 ? reinterpret_cast<WindowFromId>(dlsym(sdl2, "SDL_GetWindowFromID"))
                               : nullptr;
    WindowTitle title = sdl2 ? reinterpret_cast<WindowTitle>(dlsym(sdl2, "SDL_GetWindowTitle"))
                             : nullptr;
    // SDL 2 numbers its windows upward from 1, and a window opened again gets a new number, so the
    // first 256 are tried for one that exists.
    for (Uint32 id = 1; fromId && title && id <= 256; id++)
        if (void *window = fromId(id))
            return title(window);
    char *caption = nullptr;
    SDL_WM_GetCaption(&caption, nullptr);
    return caption ? caption : "";
}

void __real_SDL_UpdateRect(SDL_Surface *, Sint32, Sint32, Uint32, Uint32);
void __wrap_SDL_UpdateRect(SDL_Surface *surface, Sint32 x, Sint32 y, Uint32 w, Uint32 h)
{
    // Read before the push, so the entry is the title that stood when the picture went out.
    fake::titlesAtPushes.push_back(windowTitleNow());
    __real_SDL_UpdateRect(surface, x, y, w, h);
}

void __wrap_Mix_FreeChunk(Mix_Chunk *chunk)
{
    if (chunk != nullptr)
        fake::freedChunks.push_back(chunk);
    __real_Mix_FreeChunk(chunk);
}
}

// The first flush sends text already buffered to the real output, and the second brings what fn
// printed into the capture. GoogleTest allows one capture of standard output at a time, so fn must
// not call captureOutput again, nor resetProgramState, which uses it.
std::string captureOutput(const std::function<void()> &fn)
{
    fflush(stdout);
    ::testing::internal::CaptureStdout();
    fn();
    fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

static bool lineMatches(const std::string &actual, const std::string &expected)
{
    size_t hole = expected.find("%s");
    if (hole == std::string::npos)
        return actual == expected;
    std::string head = expected.substr(0, hole);
    std::string tail = expected.substr(hole + 2);
    // The length check keeps head and tail from sharing characters: "aba" begins with "ab" and
    // ends with "ba", but is too short for "ab%sba". Only the first "%s" is a hole; a second one
    // is compared as plain text.
    return actual.size() >= head.size() + tail.size() && actual.compare(0, head.size(), head) == 0 &&
           actual.compare(actual.size() - tail.size(), tail.size(), tail) == 0;
}

void expectLog(const std::string &actual, const std::vector<std::string> &expected)
{
    std::vector<std::string> got;
    size_t start = 0;
    while (start < actual.size()) {
        size_t end = actual.find('\n', start);
        if (end == std::string::npos) {
            // The marker makes a last line without its line end differ from the same line written
            // in full.
            got.push_back(actual.substr(start) + "<no line end>");
            break;
        }
        got.push_back(actual.substr(start, end - start));
        start = end + 1;
    }
    // Compared first, so that the loop never indexes past the expected lines.
    bool same = got.size() == expected.size();
    for (size_t i = 0; same && i < got.size(); i++)
        same = lineMatches(got[i], expected[i]);
    EXPECT_TRUE(same) << "log was:\n" << actual << "expected:\n" << lines(expected);
}

std::string lines(const std::vector<std::string> &text)
{
    std::string joined;
    for (const auto &line : text)
        joined += line + "\n";
    return joined;
}

std::string sourceDir()
{
    // Must not depend on the working folder, since chdir is called with it again and again in one
    // process.
    return BRINDLE_SOURCE_DIR;
}

void resetProgramState()
{
    // A global surface missing from this list would carry a stale pointer into the next test.
    SDL_Surface **surfaces[] = {
        &background, &fpsText, &colon, &cover, &secondHandRotated, &secondHandImage,
        &secondHandCover, &noteTitle, &arrowUp, &arrowDown, &lightOn, &buttonOn, &buttonOff,
        &creditText, &logo,
    };
    for (auto handle : surfaces)
        *handle = nullptr;
    for (auto &surface : digitSurface)
        surface = nullptr;
    for (auto &surface : noteLine)
        surface = nullptr;
    digitFont = boldFont = regularFont = nullptr;
    ringSound = beepSound = nullptr;
    screen = nullptr;
    quit = false;
    showInfo = false;
    engineStatus = 0;
    options = Options(); // frames back to back, files relative to the working folder, no option
    event = SDL_Event{};
    leaveAlarm();
    leaveWakeAlarm();
    leaveApplication();
    closeSessionBus();
    waitForKeptTimer();
    // Captured and dropped, so that anything printed while these objects are built stays out of
    // the test's output.
    captureOutput([] {
        fps = FPS();
        digiClock = DigiClock();
        secondHand = SecondHand();
        note = Note();
    });
}

void stopProgram()
{
    endAlerts();
    stopEngine();
}

namespace {

// Takes a copy of the environment when it is built and restores it before each test, ahead of the
// fixture's SetUp. GoogleTest owns the listener once it is appended, which keeps the strings alive
// that putenv points to.
class StartAtRest : public ::testing::EmptyTestEventListener {
public:
    StartAtRest()
    {
        for (char **entry = environ; *entry != nullptr; entry++)
            environment.push_back(*entry);
    }

    void OnTestStart(const ::testing::TestInfo &) override
    {
        // Emptied first, so that variables an earlier test added disappear as well as those it
        // changed.
        clearenv();
        for (auto &entry : environment)
            putenv(entry.data()); // kept, never changed: the environment may point into it
        // The C library keeps the time zone it last read, so a restored TZ counts only after this
        // call.
        tzset();
        ASSERT_EQ(chdir(sourceDir().c_str()), 0);
        resetProgramState();
        fake::reset();
    }

private:
    std::vector<std::string> environment; // as the binary started
};

} // namespace

void startEveryTestAtRest()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new StartAtRest);
}

void inChildProcess(const std::function<void()> &test)
{
    // Text still buffered at the fork would exist in both processes and be printed twice.
    fflush(stdout);
    fflush(stderr);
    pid_t child = fork();
    ASSERT_NE(child, -1) << strerror(errno);
    if (child == 0) {
        test();
        fflush(stdout);
        fflush(stderr);
        // _exit skips the exit handlers and static destructors copied from the parent, and also
        // the flushing of stdio, hence the two calls above. A failure the test already had before
        // the fork makes the child report 1 too.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status, and counts as failed.
    bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    EXPECT_TRUE(passed) << "failed in its own process, as printed above";
}

void ProgramAtRest::SetUp()
{
    resetProgramState();
    fake::reset();
}

void ProgramAtRest::TearDown()
{
    resetProgramState();
    fake::reset();
}

void RunningProgram::SetUp()
{
    resetProgramState();
    fake::reset();
    // The program's files are named relative to the working folder, so this comes before
    // loadResources().
    ASSERT_EQ(chdir(sourceDir().c_str()), 0);
    std::string log = captureOutput([] {
        ASSERT_EQ(startEngine(), 0);
        ASSERT_TRUE(loadResources());
        renderFirstTexts();
    });
    // An ASSERT inside the lambda returns from the lambda alone. This check is what stops SetUp,
    // and it shows the captured log.
    ASSERT_FALSE(HasFatalFailure()) << log;
    ASSERT_NE(screen, nullptr) << log;
}

void RunningProgram::TearDown()
{
    // The engine stops while the handles are still set; only then are they forgotten, and the
    // fakes are cleared last because stopping records freed surfaces, fonts and chunks.
    captureOutput(stopProgram);
    resetProgramState();
    fake::reset();
}

Uint32 screenPixel(int x, int y)
{
    SDL_LockSurface(screen);
    // The pitch is the length of a row in bytes and may include padding, so it is used instead of
    // the width. With a pitch of 1280 and 4 bytes a pixel, (3, 2) lies at 2 * 1280 + 12 = 2572.
    // Nothing checks the range: x and y must lie on the screen.
    Uint8 *row = static_cast<Uint8 *>(screen->pixels) + y * screen->pitch;
    Uint32 value = *reinterpret_cast<Uint32 *>(row + x * screen->format->BytesPerPixel);
    SDL_UnlockSurface(screen);
    return value;
}
