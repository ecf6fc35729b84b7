// --scale: every frame drawn on a 640 x 480 picture and enlarged by whole pixels into the
// window when the screen is pushed; clicks in the window mapped back onto the picture.
#include "support/harness.h"

#include "app/app.h"
#include "clock/clock.h"
#include "display/display.h"
#include "engine/engine.h"

#include <algorithm>
#include <string>
#include <unistd.h>

namespace {

// The program started at a scale and a display depth, as main leaves it before the first frame.
class Scaled : public ::testing::Test {
protected:
    std::string log;
    bool running = false;

    void SetUp() override
    {
        fake::reset();
        resetProgramState();
    }
    void startAt(int scale, int depth = 32)
    {
        options.scale = scale;
        fake::videoDepth = depth;
        ASSERT_EQ(chdir(sourceDir().c_str()), 0);
        log = captureOutput([] {
            ASSERT_EQ(startEngine(), 0);
            ASSERT_TRUE(loadResources());
            renderFirstTexts();
        });
        running = true;
        ASSERT_FALSE(HasFatalFailure()) << log;
    }
    void stop()
    {
        if (running)
            captureOutput(stopProgram);
        running = false;
    }
    void TearDown() override
    {
        stop();
        resetProgramState();
        fake::reset();
    }
    // One pixel's bytes as a number, whatever its size.
    static Uint32 pixelAt(const SDL_Surface *surface, int x, int y)
    {
        const Uint8 *p = static_cast<const Uint8 *>(surface->pixels) + y * surface->pitch +
                         x * surface->format->BytesPerPixel;
        Uint32 value = 0;
        for (int i = 0; i < surface->format->BytesPerPixel; i++)
            value = value << 8 | p[i];
        return value;
    }
};

struct Enlargement {
    int scale;
    int depth;
};

class ScaledFrame : public Scaled, public ::testing::WithParamInterface<Enlargement> {};

TEST_P(ScaledFrame, TheWindowIsThePictureEnlargedPixelForPixel)
{
    const int n = GetParam().scale;
    const int depth = GetParam().depth;
    startAt(n, depth);
    SDL_Surface *window = SDL_GetVideoSurface();
    ASSERT_EQ(window->w, SCREEN_WIDTH * n);
    ASSERT_EQ(window->h, SCREEN_HEIGHT * n);
    EXPECT_EQ(screen->w, SCREEN_WIDTH);
    EXPECT_EQ(screen->h, SCREEN_HEIGHT);
    EXPECT_EQ(screen == window, n == 1);
    EXPECT_EQ(screen->format->BitsPerPixel, window->format->BitsPerPixel);
    EXPECT_EQ(screen->format->Rmask, window->format->Rmask);
    EXPECT_EQ(screen->format->Bmask, window->format->Bmask);
    std::string size = "\nSetting up video...\nVideo setup.\nWidth=640,Height=480,BPP=" +
                       std::to_string(depth) + "\n";
    EXPECT_NE(log.find(size), std::string::npos) << log;
    EXPECT_EQ(log.find("***"), std::string::npos) << log;

    fps.toggleInfo(); // text, a logo and the hand: many colours, many edges
    runFrame();
    int wrong = 0;
    for (int y = 0; y < window->h; y++)
        for (int x = 0; x < window->w; x++)
            wrong += pixelAt(window, x, y) != pixelAt(screen, x / n, y / n);
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Scale, ScaledFrame,
                         ::testing::Values(Enlargement{1, 32}, Enlargement{2, 32},
                                           Enlargement{3, 32}, Enlargement{4, 32},
                                           Enlargement{2, 24}, Enlargement{3, 16},
                                           Enlargement{3, 8}),
                         [](const auto &info) {
                             return "By" + std::to_string(info.param.scale) + "At" +
                                    std::to_string(info.param.depth) + "Bits";
                         });

// A click in the window at scale 3 counts for the picture's pixel under it. The set button's
// box holds the picture's columns from L + 1 on, L the left edge of its picture.
struct WindowClick {
    const char *name;
    int x, y; // in the window
    bool toggles;
};

void PrintTo(const WindowClick &c, std::ostream *os) { *os << c.name; }

const int L = SET_BUTTON_PLACE.x;
const int T = SET_BUTTON_PLACE.y;
const WindowClick windowClicks[] = {
    {"LastWindowPixelOfTheEdgeColumn", 3 * L + 2, 3 * (T + 10), false},
    {"FirstWindowPixelInsideTheBox", 3 * (L + 1), 3 * (T + 10), true},
    {"LastWindowPixelOfTheEdgeRow", 3 * (L + 10), 3 * T + 2, false},
    {"FirstWindowPixelBelowTheEdgeRow", 3 * (L + 10), 3 * (T + 1), true},
    {"UnscaledPositionOfTheButtonMisses", L + 10, T + 10, false},
};

class ScaledClick : public Scaled, public ::testing::WithParamInterface<WindowClick> {};

TEST_P(ScaledClick, LandsOnThePicturesPixel)
{
    startAt(3);
    fake::queuedEvents.push_back(fake::buttonDown(SDL_BUTTON_LEFT, GetParam().x, GetParam().y));
    handleEvent();
    EXPECT_EQ(digiClock.setMode, GetParam().toggles);
}

INSTANTIATE_TEST_SUITE_P(Scale, ScaledClick, ::testing::ValuesIn(windowClicks),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Scaled, AnArrowClickedInTheEnlargedWindowStepsItsDigit)
{
    startAt(2);
    digiClock.toggleSetMode();
    const Place up = ARROW_COLUMNS[0].up; // the hours' tens
    // The bottom right window pixel of a picture pixel inside the arrow's box.
    fake::queuedEvents.push_back(
        fake::buttonDown(SDL_BUTTON_LEFT, 2 * (up.x + 5) + 1, 2 * (up.y + 5) + 1));
    handleEvent();
    EXPECT_EQ(digiClock.preset[ARROW_COLUMNS[0].digit], 1);
}

TEST_F(Scaled, TheStopReleasesThePictureAndNeverTheWindow)
{
    startAt(2);
    SDL_Surface *picture = screen;
    SDL_Surface *window = SDL_GetVideoSurface();
    fake::freedSurfaces.clear(); // the icon, freed before the picture was made, had its place
    stop();
    EXPECT_EQ(std::count(fake::freedSurfaces.begin(), fake::freedSurfaces.end(), picture), 1);
    EXPECT_EQ(std::count(fake::freedSurfaces.begin(), fake::freedSurfaces.end(), window), 0);
}

TEST_F(Scaled, WithoutAScaleTheStopReleasesNoScreen)
{
    startAt(0);
    SDL_Surface *window = screen;
    EXPECT_EQ(window, SDL_GetVideoSurface());
    fake::freedSurfaces.clear();
    stop();
    EXPECT_EQ(std::count(fake::freedSurfaces.begin(), fake::freedSurfaces.end(), window), 0);
}

// --scale auto: the largest N up to 4 whose window takes at most 3/4 of the desktop across
// and down.
struct Desktop {
    const char *name;
    int width, height;
    int scale;
};

void PrintTo(const Desktop &d, std::ostream *os) { *os << d.name; }

const Desktop desktops[] = {
    {"Xga", 1024, 768, 1},
    {"FullHdIsTooLowForTwo", 1920, 1080, 1},
    {"JustWideAndHighEnoughForTwo", 1707, 1280, 2},
    {"OnePixelTooNarrowForTwo", 1706, 1280, 1},
    {"OnePixelTooLowForTwo", 1707, 1279, 1},
    {"Qhd", 2560, 1440, 2},
    {"UltraHd", 3840, 2160, 3},
    {"EightKStopsAtFour", 7680, 4320, 4},
    {"SmallerThanTheWindow", 800, 600, 1},
};

class AutoScale : public Scaled, public ::testing::WithParamInterface<Desktop> {};

TEST_P(AutoScale, TakesTheLargestThatFits)
{
    fake::desktopWidth = GetParam().width;
    fake::desktopHeight = GetParam().height;
    startAt(SCALE_AUTO);
    EXPECT_EQ(SDL_GetVideoSurface()->w, SCREEN_WIDTH * GetParam().scale);
    EXPECT_EQ(SDL_GetVideoSurface()->h, SCREEN_HEIGHT * GetParam().scale);
}

INSTANTIATE_TEST_SUITE_P(Scale, AutoScale, ::testing::ValuesIn(desktops),
                         [](const auto &info) { return std::string(info.param.name); });

// The two options on the command line.
struct Words {
    const char *name;
    std::vector<std::string> arguments;
    int status;        // -1: the clock runs
    int scale;         // what the options hold when it runs
    bool countSuspend;
};

void PrintTo(const Words &w, std::ostream *os) { *os << w.name; }

const Words words[] = {
    {"NoOption", {}, -1, 0, false},
    {"ScaleOne", {"--scale", "1"}, -1, 1, false},
    {"ScaleFour", {"--scale=4"}, -1, 4, false},
    {"ScaleAuto", {"--scale", "auto"}, -1, SCALE_AUTO, false},
    {"CountSuspend", {"--count-suspend", "--max-fps", "1"}, -1, 0, true},
    {"Both", {"--count-suspend", "--scale=auto"}, -1, SCALE_AUTO, true},
    {"ScaleZero", {"--scale", "0"}, 64, 0, false},
    {"ScaleZeros", {"--scale", "000"}, 64, 0, false},
    {"ScaleLeadingZero", {"--scale=03"}, -1, 3, false},
    {"ScaleFive", {"--scale", "5"}, 64, 0, false},
    {"ScaleFraction", {"--scale=2.5"}, 64, 0, false},
    {"ScaleWord", {"--scale", "big"}, 64, 0, false},
    {"ScaleTwoDigits", {"--scale", "12"}, 64, 0, false},
    {"ScaleEmpty", {"--scale="}, 64, 0, false},
    {"ScaleAutoAndMore", {"--scale", "automatic"}, 64, 0, false},
    {"ScaleMissing", {"--scale"}, 64, 0, false},
    {"CountSuspendWithAValue", {"--count-suspend=yes"}, 64, 0, false},
};

class ScaleAndSuspendOptions : public ::testing::TestWithParam<Words> {
protected:
    std::vector<std::string> kept; // the options may point into the words
    void SetUp() override { resetProgramState(); }
    void TearDown() override { resetProgramState(); }
};

TEST_P(ScaleAndSuspendOptions, AreReadOrRefused)
{
    kept = {"brindle-alarm-clock"};
    kept.insert(kept.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    std::vector<char *> argv;
    for (auto &word : kept)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    int status = -1;
    bool runs = false;
    ::testing::internal::CaptureStderr();
    captureOutput([&] { runs = readCommandLine(int(kept.size()), argv.data(), &status); });
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(runs, GetParam().status < 0);
    if (!runs) {
        EXPECT_EQ(status, GetParam().status);
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
        return;
    }
    EXPECT_EQ(err, "");
    EXPECT_EQ(options.scale, GetParam().scale);
    EXPECT_EQ(options.countSuspend, GetParam().countSuspend);
}

TEST_F(ScaleAndSuspendOptions, HelpDescribesBoth)
{
    char program[] = "brindle-alarm-clock", help[] = "--help";
    char *argv[] = {program, help, nullptr};
    int status = -1;
    std::string out = captureOutput([&] { EXPECT_FALSE(readCommandLine(2, argv, &status)); });
    EXPECT_EQ(status, 0);
    for (const char *mention : {"--count-suspend", "--scale N|auto", "1 to 4", "auto:"})
        EXPECT_NE(out.find(mention), std::string::npos) << mention << " in:\n" << out;
}

INSTANTIATE_TEST_SUITE_P(Options, ScaleAndSuspendOptions, ::testing::ValuesIn(words),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
