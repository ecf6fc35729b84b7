// --scale: every frame drawn on a 640 x 480 picture and enlarged into the window when the screen
// is pushed, by whole pixels or smoothed at 1.5; clicks in the window mapped back onto the
// picture.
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
    // What the start and the load printed, kept for checks and for the message when the start
    // fails.
    std::string log;
    // Lets a test call stop() itself without TearDown stopping the engine a second time.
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
    // At scale 1 the program draws straight into the window; at any larger scale screen is a
    // separate surface.
    EXPECT_EQ(screen == window, n == 1);
    // The picture must share the window's pixel format, as the loop below compares raw pixel
    // bytes.
    EXPECT_EQ(screen->format->BitsPerPixel, window->format->BitsPerPixel);
    EXPECT_EQ(screen->format->Rmask, window->format->Rmask);
    EXPECT_EQ(screen->format->Bmask, window->format->Bmask);
    // The log gives the size of the picture at every scale, not that of the enlarged window.
    std::string size = "\nSetting up video...\nVideo setup.\nWidth=640,Height=480,BPP=" +
                       std::to_string(depth) + "\n";
    EXPECT_NE(log.find(size), std::string::npos) << log;
    // Error lines are marked with "***", so none may appear during the start.
    EXPECT_EQ(log.find("***"), std::string::npos) << log;

    fps.toggleInfo(); // text, a logo and the hand: many colours, many edges
    runFrame();
    // Mismatches are counted and reported once; at scale 4 the loop visits 2560 x 1920 pixels, too
    // many for a message each.
    int wrong = 0;
    // Integer division leads from a window pixel back to its source: at n = 3, columns 6, 7 and 8
    // must all equal picture column 2.
    for (int y = 0; y < window->h; y++)
        for (int x = 0; x < window->w; x++)
            wrong += pixelAt(window, x, y) != pixelAt(screen, x / n, y / n);
    EXPECT_EQ(wrong, 0);
}

// Every scale from 1 to 4 is tried at 32 bits, and the other depths cover pixels of 3, 2 and 1
// bytes, each of which has to be copied whole.
INSTANTIATE_TEST_SUITE_P(Scale, ScaledFrame,
                         ::testing::Values(Enlargement{1, 32}, Enlargement{2, 32},
                                           Enlargement{3, 32}, Enlargement{4, 32},
                                           Enlargement{2, 24}, Enlargement{3, 16},
                                           Enlargement{3, 8}),
                         [](const auto &info) {
                             return "By" + std::to_string(info.param.scale) + "At" +
                                    std::to_string(info.param.depth) + "Bits";
                         });

// --- 1.5: three window pixels for two of the picture ------------------------------------------

// Colours as the format keeps them, and their means, colour by colour, rounded down.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

void PrintTo(const Rgb &c, std::ostream *os) { *os << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

Rgb mean(Rgb a, Rgb b) { return {(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2}; }

class OneAndAHalf : public Scaled {
protected:
    Uint32 mapped(Rgb c) const { return SDL_MapRGB(screen->format, Uint8(c.r), Uint8(c.g), Uint8(c.b)); }
    void paint(int x, int y, Rgb c)
    {
        SDL_Rect pixel = {Sint16(x), Sint16(y), 1, 1};
        SDL_FillRect(screen, &pixel, mapped(c));
    }
    Rgb windowAt(int x, int y) const
    {
        SDL_Surface *window = SDL_GetVideoSurface();
        Uint8 r, g, b;
        SDL_GetRGB(rawPixel(window, x, y), window->format, &r, &g, &b);
        return {r, g, b};
    }
    // The pixel's value as the surface stores it, in the machine's order.
    static Uint32 rawPixel(const SDL_Surface *surface, int x, int y)
    {
        const Uint8 *p = static_cast<const Uint8 *>(surface->pixels) + y * surface->pitch +
                         x * surface->format->BytesPerPixel;
        Uint32 value = 0;
        switch (surface->format->BytesPerPixel) {
        case 1: value = *p; break;
        case 2: value = *reinterpret_cast<const Uint16 *>(p); break;
        case 3: memcpy(&value, p, 3); break;
        default: value = *reinterpret_cast<const Uint32 *>(p); break;
        }
        return value;
    }
};

// A plain picture with a few pixels of other colours, each sum even, so that every mean is
// exact at 24 and 32 bits: where each lands in the 960 x 720 window, and how far it spreads.
struct Spread {
    int depth;
};

class SpreadPixels : public OneAndAHalf, public ::testing::WithParamInterface<Spread> {};

TEST_P(SpreadPixels, EachWindowPixelShowsThePictureItCovers)
{
    startAt(SCALE_ONE_AND_A_HALF, GetParam().depth);
    SDL_Surface *window = SDL_GetVideoSurface();
    ASSERT_EQ(window->w, 960);
    ASSERT_EQ(window->h, 720);
    ASSERT_NE(screen, window);
    ASSERT_EQ(screen->w, SCREEN_WIDTH);
    ASSERT_EQ(screen->h, SCREEN_HEIGHT);

    const Rgb plain = {40, 80, 120}, first = {240, 20, 200}, second = {0, 250, 60},
              lastColumn = {200, 200, 0}, lastRow = {0, 100, 220}, corner = {250, 250, 250};
    SDL_FillRect(screen, nullptr, mapped(plain));
    paint(2, 2, first);   // the first of its pair across and down: window pixel (3, 3)
    paint(11, 7, second); // the second of its pair across and down: window pixel (17, 11)
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        paint(SCREEN_WIDTH - 1, y, lastColumn);
    for (int x = 0; x < SCREEN_WIDTH; x++)
        paint(x, SCREEN_HEIGHT - 1, lastRow);
    paint(SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1, corner);
    pushScreen();

    const struct {
        int x, y; // in the window
        Rgb shown;
    } expected[] = {
        {0, 0, plain},
        {2, 2, plain},
        {3, 3, first},
        {4, 3, mean(first, plain)},
        {3, 4, mean(first, plain)},
        {4, 4, mean(mean(first, plain), plain)},
        {5, 3, plain},
        {3, 5, plain},
        {5, 5, plain},
        {17, 11, second},
        {16, 11, mean(plain, second)},
        {17, 10, mean(plain, second)},
        {16, 10, mean(plain, mean(plain, second))},
        {15, 11, plain},
        {17, 9, plain},
        {18, 11, plain},
        {17, 12, plain},
        {959, 0, lastColumn},
        {958, 0, mean(plain, lastColumn)},
        {957, 0, plain},
        {959, 716, lastColumn},
        {0, 719, lastRow},
        {0, 718, mean(plain, lastRow)},
        {0, 717, plain},
        {956, 719, lastRow},
        {959, 719, corner},
        {958, 719, mean(lastRow, corner)},
        {959, 718, mean(lastColumn, corner)},
        {958, 718, mean(mean(plain, lastColumn), mean(lastRow, corner))},
        {957, 717, plain},
    };
    for (const auto &e : expected)
        EXPECT_EQ(windowAt(e.x, e.y), e.shown) << "window pixel (" << e.x << ", " << e.y << ")";

    // Nothing spreads further: the rest of the window is the plain colour.
    int others = 0;
    for (int y = 0; y < window->h; y++)
        for (int x = 0; x < window->w; x++)
            others += !(windowAt(x, y) == plain);
    const int spreadOfOne = 4; // its pixel, two edges' middles and a centre
    // Two window columns and two rows, the four pixels they share counted once.
    const int lastColumnAndRow = 2 * window->h + 2 * window->w - 4;
    EXPECT_EQ(others, 2 * spreadOfOne + lastColumnAndRow);
}

INSTANTIATE_TEST_SUITE_P(Scale, SpreadPixels, ::testing::Values(Spread{32}, Spread{24}),
                         [](const auto &info) {
                             return "At" + std::to_string(info.param.depth) + "Bits";
                         });

// A whole frame at every depth: each colour of each window pixel is the mean, rounded down, of
// that colour in the picture pixels it covers (at 8 bits, whose palette has no means, the first
// of them), never mixed with the colour beside it in the pixel's bits.
class SmoothedFrame : public OneAndAHalf, public ::testing::WithParamInterface<Spread> {
protected:
    // The picture's columns (or rows) that window column (or row) w covers.
    static int firstCovered(int w) { return 2 * (w / 3) + (w % 3 == 2); }
    static int lastCovered(int w) { return 2 * (w / 3) + (w % 3 != 0); }
    static Uint32 meanField(Uint32 a, Uint32 b, Uint32 mask)
    {
        int shift = 0;
        while (mask != 0 && !(mask >> shift & 1))
            shift++;
        return (((a & mask) >> shift) + ((b & mask) >> shift)) / 2 << shift;
    }
    static Uint32 meanPixel(Uint32 a, Uint32 b, const SDL_PixelFormat *f)
    {
        if (f->BytesPerPixel == 1)
            return a;
        return meanField(a, b, f->Rmask) | meanField(a, b, f->Gmask) | meanField(a, b, f->Bmask);
    }
};

TEST_P(SmoothedFrame, MixesOnlyThePixelsUnderEachWindowPixel)
{
    startAt(SCALE_ONE_AND_A_HALF, GetParam().depth);
    SDL_Surface *window = SDL_GetVideoSurface();
    const SDL_PixelFormat *f = window->format;
    const Uint32 colours = f->Rmask | f->Gmask | f->Bmask;
    fps.toggleInfo(); // text, a logo and the hand: many colours, many edges
    runFrame();
    int wrong = 0;
    for (int y = 0; y < window->h; y++) {
        int top = firstCovered(y), bottom = lastCovered(y);
        for (int x = 0; x < window->w; x++) {
            int left = firstCovered(x), right = lastCovered(x);
            Uint32 above = meanPixel(rawPixel(screen, left, top), rawPixel(screen, right, top), f);
            Uint32 below =
                meanPixel(rawPixel(screen, left, bottom), rawPixel(screen, right, bottom), f);
            Uint32 shown = rawPixel(window, x, y);
            Uint32 expected = meanPixel(above, below, f);
            wrong += f->BytesPerPixel == 1 ? shown != expected
                                           : (shown & colours) != (expected & colours);
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Scale, SmoothedFrame,
                         ::testing::Values(Spread{32}, Spread{24}, Spread{16}, Spread{8}),
                         [](const auto &info) {
                             return "At" + std::to_string(info.param.depth) + "Bits";
                         });

// Window columns 3k and 3k + 1 land on picture column 2k, 3k + 2 on 2k + 1: the last window
// column landing on picture column c is (3c + 2) / 2, rounded down. Rows likewise.
int lastOver(int c) { return (3 * c + 2) / 2; }

// At 1.5 a click lands on the picture's pixel it lies on, and on a window pixel that straddles
// two, on the first. The set button's box holds the picture's columns from L + 1 to R - 1, R
// = L + the picture's width, and its rows likewise: each edge from both sides.
TEST_F(Scaled, AtOneAndAHalfAClickLandsOnThePicturesPixel)
{
    startAt(SCALE_ONE_AND_A_HALF);
    const int l = SET_BUTTON_PLACE.x, t = SET_BUTTON_PLACE.y;
    const int r = l + buttonOff->w, b = t + buttonOff->h;
    const int middleX = lastOver((l + r) / 2), middleY = lastOver((t + b) / 2);
    const struct {
        const char *name;
        int x, y;
        bool toggles;
    } clicks[] = {
        {"LastWindowColumnOverTheLeftEdge", lastOver(l), middleY, false},
        {"FirstWindowColumnInside", lastOver(l) + 1, middleY, true},
        {"LastWindowColumnInside", lastOver(r - 1), middleY, true},
        {"FirstWindowColumnOverTheRightEdge", lastOver(r - 1) + 1, middleY, false},
        {"LastWindowRowOverTheTopEdge", middleX, lastOver(t), false},
        {"FirstWindowRowInside", middleX, lastOver(t) + 1, true},
        {"LastWindowRowInside", middleX, lastOver(b - 1), true},
        {"FirstWindowRowOverTheBottomEdge", middleX, lastOver(b - 1) + 1, false},
        {"UnscaledPositionOfTheButtonMisses", (l + r) / 2, (t + b) / 2, false},
    };
    for (const auto &click : clicks) {
        SCOPED_TRACE(click.name);
        bool before = digiClock.setMode;
        fake::queuedEvents.push_back(fake::buttonDown(SDL_BUTTON_LEFT, click.x, click.y));
        handleEvent();
        EXPECT_EQ(digiClock.setMode != before, click.toggles);
    }
}

// A click in the window at scale 3 counts for the picture's pixel under it. The set button's
// box holds the picture's columns from L + 1 on, L the left edge of its picture.
struct WindowClick {
    const char *name;
    int x, y; // in the window
    // Whether the click is expected to turn set mode on.
    bool toggles;
};

void PrintTo(const WindowClick &c, std::ostream *os) { *os << c.name; }

const int L = SET_BUTTON_PLACE.x;
const int T = SET_BUTTON_PLACE.y;
// The rows sit on both sides of the box's edge. Window column 3 * L + 2 is the last that divides
// down to L, just outside, and 3 * (L + 1) is the first that gives L + 1, inside; the rows use T
// in the same way. The last entry would hit the button if window positions were used without
// dividing.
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
    // The click is queued after the start, so handleEvent() is what takes it from the queue.
    fake::queuedEvents.push_back(fake::buttonDown(SDL_BUTTON_LEFT, GetParam().x, GetParam().y));
    handleEvent();
    EXPECT_EQ(digiClock.setMode, GetParam().toggles);
}

INSTANTIATE_TEST_SUITE_P(Scale, ScaledClick, ::testing::ValuesIn(windowClicks),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Scaled, AnArrowClickedInTheEnlargedWindowStepsItsDigit)
{
    startAt(2);
    // The arrow is clicked with set mode on, entered here directly and not by a click on the set
    // button.
    digiClock.toggleSetMode();
    // The column names the digit it changes, so the check below reads preset through
    // ARROW_COLUMNS[0].digit and does not assume that column and digit share an index.
    const Place up = ARROW_COLUMNS[0].up; // the hours' tens
    // The bottom right window pixel of a picture pixel inside the arrow's box.
    fake::queuedEvents.push_back(
        fake::buttonDown(SDL_BUTTON_LEFT, 2 * (up.x + 5) + 1, 2 * (up.y + 5) + 1));
    // The added 1 must be lost in the division: (2 * (up.x + 5) + 1) / 2 is up.x + 5 again.
    handleEvent();
    EXPECT_EQ(digiClock.preset[ARROW_COLUMNS[0].digit], 1);
}

TEST_F(Scaled, TheStopReleasesThePictureAndNeverTheWindow)
{
    startAt(2);
    // Both pointers are noted before the stop, since afterwards they can no longer be asked for
    // reliably.
    SDL_Surface *picture = screen;
    SDL_Surface *window = SDL_GetVideoSurface();
    fake::freedSurfaces.clear(); // the icon, freed before the picture was made, had its place
    stop();
    // Exactly one: 0 would be a leak and 2 a double free.
    EXPECT_EQ(std::count(fake::freedSurfaces.begin(), fake::freedSurfaces.end(), picture), 1);
    // The surface from SDL_GetVideoSurface() belongs to SDL, which releases it on quitting; the
    // program must not free it.
    EXPECT_EQ(std::count(fake::freedSurfaces.begin(), fake::freedSurfaces.end(), window), 0);
}

TEST_F(Scaled, WithoutAScaleTheStopReleasesNoScreen)
{
    // 0 is what the options hold when no --scale was given. screen is then the window itself, so
    // the release that a separate picture needs must be left out.
    startAt(0);
    SDL_Surface *window = screen;
    EXPECT_EQ(window, SDL_GetVideoSurface());
    fake::freedSurfaces.clear();
    stop();
    EXPECT_EQ(std::count(fake::freedSurfaces.begin(), fake::freedSurfaces.end(), window), 0);
}

// --scale auto: the largest of 1, 1.5, 2, 3 and 4 whose window takes at most 3/4 of the desktop
// across and down.
struct Desktop {
    const char *name;
    int width, height;
    int windowWidth, windowHeight;
};

void PrintTo(const Desktop &d, std::ostream *os) { *os << d.name; }

const Desktop desktops[] = {
    {"Xga", 1024, 768, 640, 480},
    {"LaptopHd", 1366, 768, 640, 480},
    {"HdPlusIsTooLowForOneAndAHalf", 1600, 900, 640, 480},
    {"FullHd", 1920, 1080, 960, 720},
    {"JustWideAndHighEnoughForOneAndAHalf", 1280, 960, 960, 720},
    {"OnePixelTooNarrowForOneAndAHalf", 1279, 960, 640, 480},
    {"OnePixelTooLowForOneAndAHalf", 1280, 959, 640, 480},
    {"Wuxga", 1920, 1200, 960, 720},
    {"JustWideAndHighEnoughForTwo", 1707, 1280, 1280, 960},
    {"OnePixelTooNarrowForTwo", 1706, 1280, 960, 720},
    {"OnePixelTooLowForTwo", 1707, 1279, 960, 720},
    {"Qhd", 2560, 1440, 1280, 960},
    {"UltraHd", 3840, 2160, 1920, 1440},
    {"EightKStopsAtFour", 7680, 4320, 2560, 1920},
    {"SmallerThanTheWindow", 800, 600, 640, 480},
    {"PortraitFullHd", 1080, 1920, 640, 480},
};

class AutoScale : public Scaled, public ::testing::WithParamInterface<Desktop> {};

TEST_P(AutoScale, TakesTheLargestThatFits)
{
    fake::desktopWidth = GetParam().width;
    fake::desktopHeight = GetParam().height;
    startAt(SCALE_AUTO);
    EXPECT_EQ(SDL_GetVideoSurface()->w, GetParam().windowWidth);
    EXPECT_EQ(SDL_GetVideoSurface()->h, GetParam().windowHeight);
    EXPECT_EQ(screen->w, SCREEN_WIDTH);
    EXPECT_EQ(screen->h, SCREEN_HEIGHT);
}

INSTANTIATE_TEST_SUITE_P(Scale, AutoScale, ::testing::ValuesIn(desktops),
                         [](const auto &info) { return std::string(info.param.name); });

// The two options on the command line.
struct Words {
    const char *name;
    std::vector<std::string> arguments;
    int status;        // -1: the clock runs
    // This and countSuspend are compared only in rows with status -1; a refused command line ends
    // the test before them.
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
    {"ScaleOneAndAHalf", {"--scale", "1.5"}, -1, SCALE_ONE_AND_A_HALF, false},
    {"ScaleOneAndAHalfLeadingZero", {"--scale=01.5"}, -1, SCALE_ONE_AND_A_HALF, false},
    {"ScaleFraction", {"--scale=2.5"}, 64, 0, false},
    {"ScaleHalf", {"--scale", "0.5"}, 64, 0, false},
    {"ScaleOneAndAHalfWithAZero", {"--scale", "1.50"}, 64, 0, false},
    {"ScaleOneAndAHalfWithAComma", {"--scale", "1,5"}, 64, 0, false},
    {"ScaleOneAndAHalfUnfinished", {"--scale", "1."}, 64, 0, false},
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
    // Pointers are taken only once kept is complete, because a growing vector can move its strings
    // and leave earlier pointers dangling.
    std::vector<char *> argv;
    for (auto &word : kept)
        argv.push_back(&word[0]);
    // Ends the array with a null pointer as main's argv does; the count passed below leaves it
    // out.
    argv.push_back(nullptr);
    int status = -1;
    bool runs = false;
    ::testing::internal::CaptureStderr();
    captureOutput([&] { runs = readCommandLine(int(kept.size()), argv.data(), &status); });
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(runs, GetParam().status < 0);
    if (!runs) {
        EXPECT_EQ(status, GetParam().status);
        // find() gives the first line break, so a second one, or text after the first, makes this
        // fail.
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
    for (const char *mention : {"--count-suspend", "--scale N|auto", "1 to 4", "1.5", "auto:"})
        EXPECT_NE(out.find(mention), std::string::npos) << mention << " in:\n" << out;
}

INSTANTIATE_TEST_SUITE_P(Options, ScaleAndSuspendOptions, ::testing::ValuesIn(words),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
