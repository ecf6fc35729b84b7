// Start-up and shut-down of the engine: the exact log of each outcome, the mixer's report of
// what the device obtained, and closing the mixer however often it was opened.
#include "support/harness.h"

#include "app/app.h"
#include "engine/engine.h"

#include <optional>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each string is one log line without its line end, and an empty string is the blank line that
// opens a step. Tests join these pieces in the order the engine runs its steps, so a changed
// message needs changing here once.
const std::vector<std::string> startSdl = {
    "", "Starting the engine. Vroom, vroom.",
    "", "Starting SDL.", "SDL initalized.",
};
const std::vector<std::string> startMixer = {
    "", "Starting the audio system.", "SDL_mixer initalized.",
    "Freq=44100", "Frmt=AUDIO_S16LSB", "Channels=2", "All channels allocated successfully.",
};
const std::vector<std::string> startTtf = {"", "Starting SDL_ttf.", "SDL_ttf initalized."};
const std::vector<std::string> engineStarted = {"", "Engine started."};
// What the shut-down logs between its SDL_ttf line and "SDL_mix closed." when the mixer counts no
// open at all. The failed starts that end before the mixer opens expect it too.
const std::vector<std::string> mixerNeverOpened = {
    "***Error getting number of times audio opened.***", "***SDL_mix not even open.***",
};

// The left side is taken by value, so joining never alters the shared pieces. A bare braced list
// cannot be an operand of +, which is why the calls spell out std::vector<std::string>{...}.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Base of every fixture here. The fakes, the program's globals, SDL and the environment belong to
// the whole process, so each test starts from a reset and leaves one behind.
class Engine : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        resetProgramState();
    }
    void TearDown() override
    {
        fake::reset();
        resetProgramState();
        // Some tests start SDL's audio themselves and never run stopEngine; this shuts down
        // whatever they left running.
        SDL_Quit();
        // The failed starts and the driver tests change these variables, and the next test's SDL
        // would read them. Back to the dummy drivers, with no file named for the disk driver.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_DISKAUDIOFILE");
    }
};

TEST_F(Engine, NormalStartAndStopLogEveryStepInOrder)
{
    std::string started = captureOutput([] { EXPECT_EQ(startEngine(), 0); });
    // Fatal, because the next line reads through screen.
    ASSERT_NE(screen, nullptr);
    // The depth is read from the surface obtained, since the test does not fix what the video
    // driver gives; the size is checked against fixed numbers.
    std::string depth = std::to_string(screen->format->BitsPerPixel);
    expectLog(started, startSdl + startMixer + startTtf + engineStarted +
                           std::vector<std::string>{
                               "", "Setting up video...", "Video setup.",
                               "Width=640,Height=480,BPP=" + depth, ""});
    EXPECT_EQ(screen->w, SCREEN_WIDTH);
    EXPECT_EQ(screen->h, SCREEN_HEIGHT);
    // SDL keeps ownership of both strings, so they are read while it still runs and are not freed.
    char *title = nullptr;
    char *iconTitle = nullptr;
    SDL_WM_GetCaption(&title, &iconTitle);
    EXPECT_STREQ(title, "Brindle Alarm Clock");
    EXPECT_STREQ(iconTitle, "Brindle Alarm Clock");

    std::string stopped = captureOutput(stopEngine);
    expectLog(stopped, {"", "SDL_ttf shutdown.", "SDL_mix closed.", "SDL closed."});
    // SDL_WasInit returns a mask of the running subsystems; zero for all of them means none was
    // left on.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
    EXPECT_EQ(TTF_WasInit(), 0);
}

// The program's own end leaves the sound device to the process's end: the mixing thread is held
// and the device stays open, the window goes, the log is that of a normal stop, and the process
// ends with the status given. In a child process, which this ends.
TEST_F(Engine, AnEndLeftToTheProcessHoldsTheSoundAndClosesTheWindow)
{
    // A failed expectation in the child would not reach the parent, so the child prints its
    // findings to standard error as numbers. The parent then matches that text and the exit
    // status.
    EXPECT_EXIT(
        {
            leaveSoundToProcessEnd();
            captureOutput([] { startEngine(); });
            std::string log = captureOutput(stopEngine);
            bool logged = log == "\nSDL_ttf shutdown.\nSDL_mix closed.\nSDL closed.\n";
            bool held = SDL_WasInit(SDL_INIT_AUDIO) != 0 && fake::closeAudioCalls == 0;
            bool windowGone = SDL_WasInit(SDL_INIT_VIDEO) == 0;
            fprintf(stderr, "logged %d, held %d, window gone %d\n", logged, held, windowGone);
            endProcess(7);
        },
        ::testing::ExitedWithCode(7), "logged 1, held 1, window gone 1");
}

// Each way start-up can fail, run as main runs it: status line, shut-down lines, exit 1.
struct FailedStart {
    const char *name;
    // Puts the fault in place; runs in the test body, after SetUp, whose reset would clear it.
    void (*arrange)();
    // The value engineStatus must hold afterwards. The process exits with the same code for every
    // failure, so this is what tells the steps apart.
    int status;
    // The whole output, from the first start-up line to the last shut-down line.
    std::vector<std::string> log;
};

// googletest finds this by the argument's type and prints the name in its messages; without it a
// failing case would show as raw bytes. It has to stay in the namespace of the type.
void PrintTo(const FailedStart &s, std::ostream *os) { *os << s.name; }

void noVideoDriver() { setenv("SDL_VIDEODRIVER", "no-such-driver", 1); }
// The disk driver writes its sound to a file, so SDL itself starts, but opening the device fails
// because the file's folder does not exist. That places the failure in the mixer's step and not in
// SDL's.
void mixerCannotOpen()
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/nonexistent-folder/audio.raw", 1);
}
// Zero channels ends the start; one channel, fewer than asked for, only brings a warning, as a
// later test shows.
void noMixingChannels() { fake::allocateChannelsResult = 0; }
void textEngineFails() { fake::ttfInitFails = true; }
void videoModeFails() { fake::videoModeFails = true; }

// Shut-down after any failure that comes once the mixer is open: the lines of a normal stop,
// without the two errors of mixerNeverOpened.
const std::vector<std::string> stopAfterMixerOpened = {
    "", "SDL_ttf shutdown.", "SDL_mix closed.", "SDL closed."};

// One row for each step, in start-up order. The second and third share Mix_Init_Fail but stop
// differently: in MixerDoesNotOpen nothing was opened, so the stop reports that, while
// MixerGetsNoChannels fails with the device open and closes it without complaint. The rows are
// built from the constants above when the program loads, in order of definition, so those must
// stay above this table.
const FailedStart failedStarts[] = {
    {"SdlCore", noVideoDriver, SDL_Init_Fail,
     std::vector<std::string>{"", "Starting the engine. Vroom, vroom.", "", "Starting SDL.",
                              "***SDL failed to init: %s***", "***SDL_Init_Fail***",
                              "", "SDL_ttf shutdown."} + mixerNeverOpened +
         std::vector<std::string>{"SDL_mix closed.", "SDL closed."}},
    {"MixerDoesNotOpen", mixerCannotOpen, Mix_Init_Fail,
     startSdl + std::vector<std::string>{"", "Starting the audio system.",
                                         "***SDL_mixer failed to init: %s***",
                                         "***Quitting because of failed SDL_mix init.***",
                                         "***Mix_Init_Fail***", "", "SDL_ttf shutdown."} +
         mixerNeverOpened + std::vector<std::string>{"SDL_mix closed.", "SDL closed."}},
    {"MixerGetsNoChannels", noMixingChannels, Mix_Init_Fail,
     startSdl + std::vector<std::string>{"", "Starting the audio system.",
                                         "SDL_mixer initalized.", "Freq=44100",
                                         "Frmt=AUDIO_S16LSB", "Channels=2",
                                         "***No audio channels allocated: fake channel shortage***",
                                         "***Quitting because of failed SDL_mix init.***",
                                         "***Mix_Init_Fail***"} +
         stopAfterMixerOpened},
    {"TextEngine", textEngineFails, TTF_Init_Fail,
     startSdl + startMixer +
         std::vector<std::string>{"", "Starting SDL_ttf.",
                                  "***SDL_ttf failed to init: fake text engine failure***",
                                  "***TTF_Init_Fail***"} +
         stopAfterMixerOpened},
    {"VideoMode", videoModeFails, VideoSetup_Fail,
     startSdl + startMixer + startTtf + engineStarted +
         std::vector<std::string>{"", "Setting up video...",
                                  "***The video was not set: fake video mode failure***",
                                  "***VideoSetup_Fail***"} +
         stopAfterMixerOpened},
};

// Taking Engine as a base gives each row its SetUp and TearDown, which undo the fault that arrange
// put in place.
class FailedStartTest : public Engine, public ::testing::WithParamInterface<FailedStart> {};

TEST_P(FailedStartTest, ReportsTheStepStopsWhatRunsAndExitsWithOne)
{
    GetParam().arrange();
    int exitStatus = -1;
    std::string log = captureOutput([&] { exitStatus = runAlarmClock(); });
    EXPECT_EQ(exitStatus, EXIT_ENGINE_FAILED);
    EXPECT_EQ(engineStatus, GetParam().status);
    expectLog(log, GetParam().log);
    EXPECT_EQ(background, nullptr) << "nothing is loaded after a failed start";
    EXPECT_EQ(TTF_WasInit(), 0);
    int rate;
    Uint16 format;
    int channels;
    // Mix_QuerySpec returns how many times the device is open, so zero means closed; the three
    // values it would fill in are not looked at.
    EXPECT_EQ(Mix_QuerySpec(&rate, &format, &channels), 0) << "the mixer is closed";
}

// The row's name ends the test's name, as in .../SdlCore. googletest wants such names unique and
// made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Engine, FailedStartTest, ::testing::ValuesIn(failedStarts),
                         [](const auto &info) { return std::string(info.param.name); });

// The icon is looked up relative to the working folder, so starting from an empty temporary folder
// makes it missing.
TEST_F(Engine, MissingIconIsNoError)
{
    std::string here = sourceDir();
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/brindle-no-icon-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    ASSERT_EQ(chdir(folder), 0);
    std::string log = captureOutput([] { EXPECT_EQ(startEngine(), 0); });
    // Error lines are framed in asterisks, so their absence means that nothing was reported.
    EXPECT_EQ(log.find("***"), std::string::npos) << log;
    captureOutput(stopEngine);
    // The working folder belongs to the whole process; later tests would look for their files in
    // the wrong place if it stayed changed.
    ASSERT_EQ(chdir(here.c_str()), 0);
    rmdir(folder);
}

// An icon that is a named pipe would hold the start for good; like a missing one, it is left out.
TEST_F(Engine, IconThatIsNoRegularFileIsLeftOut)
{
    std::string here = sourceDir();
    // The plus turns each lambda into a plain function pointer. Two lambdas have two types, and
    // the list in this loop needs a single one.
    for (auto make : {+[](const char *path) { return mkfifo(path, 0644); },
                      +[](const char *path) { return mkdir(path, 0755); }}) {
        char folder[] = "/tmp/brindle-odd-icon-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        ASSERT_EQ(chdir(folder), 0);
        ASSERT_EQ(mkdir("docs", 0755), 0);
        ASSERT_EQ(make("docs/icon.bmp"), 0);
        std::string log = captureOutput([] { EXPECT_EQ(startEngine(), 0); });
        EXPECT_EQ(log.find("***"), std::string::npos) << log;
        captureOutput(stopEngine);
        ASSERT_EQ(chdir(here.c_str()), 0);
        // The folder now holds docs and the odd icon, so rmdir would refuse it.
        std::string remove = std::string("rm -rf '") + folder + "'";
        EXPECT_EQ(system(remove.c_str()), 0);
    }
}

// The "Frmt=" line names the format the device runs at, whatever was asked for.
struct ObtainedFormat {
    Uint16 format;
    const char *printed;
};

void PrintTo(const ObtainedFormat &s, std::ostream *os) { *os << s.printed; }

class FormatName : public Engine, public ::testing::WithParamInterface<ObtainedFormat> {};

TEST_P(FormatName, CompletesTheFormatLine)
{
    // Starts just the audio part, as this test calls initAudio directly and skips the steps before
    // it.
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0);
    // The faked answer has 22050 and one channel where a normal start logs 44100 and two, so the
    // expected lines can only come from what the query returns.
    fake::querySpec = {true, 22050, GetParam().format, 1, 1};
    std::string log = captureOutput([] { EXPECT_TRUE(initAudio()); });
    expectLog(log, {"", "Starting the audio system.", "SDL_mixer initalized.", "Freq=22050",
                    std::string("Frmt=") + GetParam().printed, "Channels=1",
                    "All channels allocated successfully."});
    // initAudio left the mixer open and no stopEngine follows, so the test ends the faked answer
    // and closes the device itself.
    fake::querySpec.active = false;
    Mix_CloseAudio();
}

// In SDL's format codes the low byte is the sample size in bits, 0x1000 marks big-endian and
// 0x8000 signed: 0x1010 is unsigned, 16 bits, big-endian. The last two rows are codes that get the
// problem line in place of a name.
INSTANTIATE_TEST_SUITE_P(Engine, FormatName,
                         ::testing::Values(ObtainedFormat{0x0008, "AUDIO_U8"},
                                           ObtainedFormat{0x0010, "AUDIO_U16LSB"},
                                           ObtainedFormat{0x1010, "AUDIO_U16MSB"},
                                           ObtainedFormat{0x8008, "AUDIO_S8"},
                                           ObtainedFormat{0x8010, "AUDIO_S16LSB"},
                                           ObtainedFormat{0x9010, "***Problem getting audio format info.***"},
                                           ObtainedFormat{0x8020, "***Problem getting audio format info.***"}));

TEST_F(Engine, FailedQueryIsReportedAndChannelsAreStillAllocated)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0);
    // With zeros the query counts as failed: one error line replaces the Freq, Frmt and Channels
    // lines, yet initAudio goes on and returns true.
    fake::querySpec = {true, 0, 0, 0, 0};
    std::string log = captureOutput([] { EXPECT_TRUE(initAudio()); });
    expectLog(log, {"", "Starting the audio system.", "SDL_mixer initalized.",
                    "***Error querying audio specs: fake query failure***",
                    "All channels allocated successfully."});
    fake::querySpec.active = false;
    Mix_CloseAudio();
}

TEST_F(Engine, FewerChannelsThanAskedAreWarnedAboutAndStartUpGoesOn)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0);
    ASSERT_EQ(Mix_OpenAudio(audioRate, audioFormat, audioChannels, audioChunkSize), 0);
    // One is more than none, so allocateChannels still returns true, but it logs the shortfall and
    // the number it got.
    fake::allocateChannelsResult = 1;
    std::string log = captureOutput([] { EXPECT_TRUE(allocateChannels()); });
    expectLog(log, {"***Specified number of channels not allocated.***",
                    "***Number of allocated channels: 1***"});
    Mix_CloseAudio();
}

// closeAudio closes the device once for every open the mixer counts.
struct OpenCount {
    int opens;
    std::vector<std::string> log;
};

void PrintTo(const OpenCount &s, std::ostream *os) { *os << "opened " << s.opens << " times"; }

class CloseAudio : public Engine, public ::testing::WithParamInterface<OpenCount> {};

TEST_P(CloseAudio, ClosesOnceForEveryOpen)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0);
    // SDL_mixer counts repeated opens of the device and wants a close for each one; two opens
    // followed by one close would leave it open.
    for (int i = 0; i < GetParam().opens; i++)
        ASSERT_EQ(Mix_OpenAudio(audioRate, audioFormat, audioChannels, audioChunkSize), 0);
    std::string log = captureOutput(closeAudio);
    // The log cannot show the number of closes, since two opens give the same single line as one.
    // The fake's count does.
    EXPECT_EQ(fake::closeAudioCalls, GetParam().opens);
    expectLog(log, GetParam().log);
    int rate;
    Uint16 format;
    int channels;
    EXPECT_EQ(Mix_QuerySpec(&rate, &format, &channels), 0);
}

// With no open the mixer's two error lines come first, and "SDL_mix closed." follows all the same.
INSTANTIATE_TEST_SUITE_P(
    Engine, CloseAudio,
    ::testing::Values(OpenCount{0, mixerNeverOpened + std::vector<std::string>{"SDL_mix closed."}},
                      OpenCount{1, {"SDL_mix closed."}}, OpenCount{2, {"SDL_mix closed."}}));

// Before SDL starts, SDL 2's way to the screen for a software-drawn window is chosen where the
// user chose none, in the environment, where SDL 3 reads it too: the dummy driver of these tests
// draws without OpenGL. A variable the user set, even to nothing, is left as it is; classic SDL
// 1.2, which reads none of them, gets none.
// Where nothing asks for OpenGL, SDL's OpenGL library is named as none, so that sdl12-compat
// makes its window without OpenGL too.
struct PresentChoice {
    const char *name;
    // Entry i belongs to presentVariables[i], here and in overSdl2, so the three lists must keep
    // one order.
    const char *user[4];   // SDL_RENDER_DRIVER, SDL_FRAMEBUFFER_ACCELERATION, LP_NUM_THREADS,
                           // SDL_OPENGL_LIBRARY before the start; null: unset
    const char *overSdl2[4]; // after it, where SDL 1.2 runs over SDL 2
};

void PrintTo(const PresentChoice &s, std::ostream *os) { *os << s.name; }

static const char *const presentVariables[] = {"SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION",
                                               "LP_NUM_THREADS", "SDL_OPENGL_LIBRARY"};

class PresentPath : public Engine, public ::testing::WithParamInterface<PresentChoice> {
protected:
    // The variables are removed so that later tests do not start SDL with them. The base has to be
    // called by hand, since this override replaces it.
    void TearDown() override
    {
        for (const char *name : presentVariables)
            unsetenv(name);
        Engine::TearDown();
    }
};

// Null and the empty string differ: null removes the variable, "" leaves it set with no value. The
// tables below rely on telling the two apart.
static void setOrUnset(const char *name, const char *value)
{
    if (value == nullptr)
        unsetenv(name);
    else
        setenv(name, value, 1);
}

TEST_P(PresentPath, DefaultsOnlyWhatTheUserLeftUnset)
{
    const PresentChoice &choice = GetParam();
    for (int i = 0; i < 4; i++)
        setOrUnset(presentVariables[i], choice.user[i]);
    std::string log = captureOutput([] { EXPECT_TRUE(initSDL()); });
    expectLog(log, {"", "Starting SDL.", "SDL initalized."});
    // sdl12-compat numbers itself from 1.2.50 up, while classic SDL ended at 1.2.15, so the patch
    // number tells which library is loaded.
    bool overSdl2 = SDL_Linked_Version()->patch >= 50; // sdl12-compat's versions
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(presentVariables[i]);
        // Over classic SDL nothing may change, so what the user had is what must be found.
        const char *expected = overSdl2 ? choice.overSdl2[i] : choice.user[i];
        if (expected == nullptr)
            EXPECT_EQ(getenv(presentVariables[i]), nullptr);
        else
            EXPECT_STREQ(getenv(presentVariables[i]), expected);
    }
}

// The library becomes /dev/null only if nothing points to OpenGL. In UsersRenderer the user's
// "opengl" leaves it unset though the other two get their defaults; in UsersAccelerationAndThreads
// the renderer becomes "software", yet the library stays unset; with "software" named by the user
// it is /dev/null again.
INSTANTIATE_TEST_SUITE_P(
    Engine, PresentPath,
    ::testing::Values(
        PresentChoice{"NoneSet", {nullptr, nullptr, nullptr, nullptr},
                      {"software", "0", "0", "/dev/null"}},
        PresentChoice{"UsersRenderer", {"opengl", nullptr, nullptr, nullptr},
                      {"opengl", "0", "0", nullptr}},
        PresentChoice{"UsersAccelerationAndThreads", {nullptr, "1", "4", nullptr},
                      {"software", "1", "4", nullptr}},
        PresentChoice{"UsersSoftwareRenderer", {"software", nullptr, nullptr, nullptr},
                      {"software", "0", "0", "/dev/null"}},
        PresentChoice{"UsersOpenGlLibrary", {nullptr, nullptr, nullptr, "/opt/gl/libGL.so.1"},
                      {"software", "0", "0", "/opt/gl/libGL.so.1"}},
        PresentChoice{"AllSetEmpty", {"", "", "", ""}, {"", "", "", ""}}),
    [](const auto &info) { return std::string(info.param.name); });

// The video driver, chosen before SDL starts: X11's where an X server is named and no Wayland
// compositor (SDL 3 would try Wayland there and have libwayland complain on standard error);
// otherwise SDL's own choice, and a driver the user named always.
struct DriverChoice {
    const char *name;
    const char *display;        // DISPLAY; null: unset
    const char *waylandDisplay; // WAYLAND_DISPLAY
    const char *userDriver;     // SDL_VIDEODRIVER before the choice
    const char *chosen;         // SDL_VIDEODRIVER after it; null: unset
};

void PrintTo(const DriverChoice &s, std::ostream *os) { *os << s.name; }

static const char *const displayVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};

// Unlike the variables of PresentPath, these may carry values from the session the tests run in,
// so they are saved and put back.
class VideoDriver : public Engine, public ::testing::WithParamInterface<DriverChoice> {
protected:
    void SetUp() override
    {
        Engine::SetUp();
        for (int i = 0; i < 3; i++) {
            const char *value = getenv(displayVariables[i]);
            // An optional keeps unset apart from empty, and the string is a copy, since the
            // pointer from getenv need not survive a later setenv.
            saved[i] = value ? std::optional<std::string>(value) : std::nullopt;
        }
    }
    void TearDown() override
    {
        for (int i = 0; i < 3; i++)
            setOrUnset(displayVariables[i], saved[i] ? saved[i]->c_str() : nullptr);
        // Comes last, so the dummy driver it sets is what the next test finds, whatever was saved
        // for SDL_VIDEODRIVER.
        Engine::TearDown();
    }
    std::optional<std::string> saved[3];
};

TEST_P(VideoDriver, X11IsChosenForAnXServerAloneUnlessTheUserChose)
{
    const DriverChoice &choice = GetParam();
    setOrUnset("DISPLAY", choice.display);
    setOrUnset("WAYLAND_DISPLAY", choice.waylandDisplay);
    setOrUnset("SDL_VIDEODRIVER", choice.userDriver);
    // Called alone, without starting SDL, so no row needs a real X server or compositor.
    chooseVideoDriver();
    if (choice.chosen == nullptr)
        EXPECT_EQ(getenv("SDL_VIDEODRIVER"), nullptr);
    else
        EXPECT_STREQ(getenv("SDL_VIDEODRIVER"), choice.chosen);
}

// Empty counts as unset in all three variables: an empty WAYLAND_DISPLAY does not prevent "x11",
// an empty DISPLAY names no server, and an empty SDL_VIDEODRIVER is no choice. PresentPath treats
// an empty value the other way, as the user's choice.
INSTANTIATE_TEST_SUITE_P(
    Engine, VideoDriver,
    ::testing::Values(
        // name, DISPLAY, WAYLAND_DISPLAY, SDL_VIDEODRIVER before, after
        DriverChoice{"XServerAlone",           ":7",    nullptr,     nullptr,       "x11"},
        DriverChoice{"XServerAndEmptyWayland", ":7",    "",          nullptr,       "x11"},
        DriverChoice{"XServerAndEmptyChoice",  ":7",    nullptr,     "",            "x11"},
        DriverChoice{"DesktopSession",         ":7",    "wayland-1", nullptr,       nullptr},
        DriverChoice{"CompositorAlone",        nullptr, "wayland-1", nullptr,       nullptr},
        DriverChoice{"NoDisplay",              nullptr, nullptr,     nullptr,       nullptr},
        DriverChoice{"EmptyDisplay",           "",      nullptr,     nullptr,       nullptr},
        DriverChoice{"UsersWaylandOnX",        ":7",    nullptr,     "wayland",     "wayland"},
        DriverChoice{"UsersListOnX",           ":7",    nullptr,     "wayland,x11", "wayland,x11"},
        DriverChoice{"UsersX11InSession",      ":7",    "wayland-1", "x11",         "x11"},
        DriverChoice{"UsersDummy",             nullptr, nullptr,     "dummy",       "dummy"}),
    [](const auto &info) { return std::string(info.param.name); });

// The window's name for the desktop, set before SDL starts in each SDL's own variable; a name
// the user gave is left as it is.
static const char *const identityVariables[] = {"SDL_VIDEO_X11_WMCLASS",
                                                "SDL_VIDEO_WAYLAND_WMCLASS", "SDL_APP_ID"};

TEST_F(Engine, TheWindowBearsTheMenuEntrysIdUnlessTheUserNamedAnother)
{
    // An empty name is replaced like a missing one; only a name with text in it is kept.
    const struct {
        const char *user; // before; null: unset
        const char *after;
    } rows[] = {
        {nullptr, "io.github.brindle.AlarmClock"},
        {"", "io.github.brindle.AlarmClock"},
        {"my-clock", "my-clock"},
    };
    for (const auto &row : rows) {
        for (const char *name : identityVariables) {
            SCOPED_TRACE(std::string(name) + " " + (row.user ? row.user : "unset"));
            // Set or removed anew for every pass, because the call made for one variable may have
            // filled in the others.
            setOrUnset(name, row.user);
            nameWindowForTheDesktop();
            EXPECT_STREQ(getenv(name), row.after);
            unsetenv(name);
        }
    }
}

// The same shut-down lines as after a failed SDL start. The fakes' lists of freed things must stay
// empty, as nothing was loaded that could be freed.
TEST_F(Engine, StopAfterNothingStartedReleasesNothing)
{
    std::string log = captureOutput(stopEngine);
    expectLog(log, std::vector<std::string>{"", "SDL_ttf shutdown."} + mixerNeverOpened +
                       std::vector<std::string>{"SDL_mix closed.", "SDL closed."});
    EXPECT_TRUE(fake::freedSurfaces.empty());
    EXPECT_TRUE(fake::closedFonts.empty());
    EXPECT_TRUE(fake::freedChunks.empty());
}

} // namespace
