// The frame counter's window, and the info overlay it draws.
#include "support/harness.h"

#include "app/app.h"
#include "display/display.h"
#include "engine/engine.h"

namespace {

class FrameCounter : public RunningProgram {
protected:
    // Frames as the loop counts them: one frame, then the window check, at each tick given.
    void framesAt(std::initializer_list<Uint32> ticks)
    {
        for (Uint32 tick : ticks) {
            fake::ticks = tick;
            fps.countFrame();
            fps.update(1000);
        }
    }
};

TEST_F(FrameCounter, ShowsZeroUntilTheFirstWindowCloses)
{
    EXPECT_STREQ(fps.text, "0");
    ASSERT_NE(fpsText, nullptr);
}

struct Window {
    const char *name;
    Uint32 start;
    std::vector<Uint32> frames; // ms after the start
    const char *shows;
    int countingNow;
};

void PrintTo(const Window &s, std::ostream *os) { *os << s.name; }

const Window windows[] = {
    {"ExactlyTheIntervalStaysOpen", 1000, {1000}, "0", 1},
    {"OneMillisecondMoreClosesIt", 1000, {1001}, "1", 0},
    {"FourHundredMsFramesCloseAtTheThird", 1000, {400, 800, 1200}, "3", 0},
    {"NextWindowCountsFromTheNextFrame", 1000, {400, 800, 1200, 1300, 2201}, "2", 0},
    {"WrapOfTheTickCountKeepsTheWindow", 0xFFFFFE00u, {400, 800, 1000}, "0", 3},
    {"WrapOfTheTickCountClosesOnTime", 0xFFFFFE00u, {400, 800, 1001}, "3", 0},
};

class FrameWindow : public FrameCounter, public ::testing::WithParamInterface<Window> {};

TEST_P(FrameWindow, ClosesOnlyWhenMoreThanTheIntervalPassed)
{
    fake::ticks = GetParam().start;
    fps.start();
    for (Uint32 after : GetParam().frames)
        framesAt({GetParam().start + after});
    EXPECT_STREQ(fps.text, GetParam().shows);
    EXPECT_EQ(fps.frames, GetParam().countingNow);
}

INSTANTIATE_TEST_SUITE_P(FPS, FrameWindow, ::testing::ValuesIn(windows),
                         [](const auto &info) { return std::string(info.param.name); });

// Paced, the overlay shows frames a second over the window: one frame a second closes a
// window two seconds long with two frames in it, which is a rate of 1, not a count of 2.
struct PacedWindow {
    const char *name;
    int maxFps;
    std::vector<Uint32> frames; // ms after the window opened
    const char *shows;
};

void PrintTo(const PacedWindow &s, std::ostream *os) { *os << s.name; }

const PacedWindow pacedWindows[] = {
    {"OneFrameASecond", 1, {1001, 2002}, "1"},
    {"OneFrameASecondAndAKey", 1, {700, 701, 1401}, "2"},
    {"FiveFramesASecond", 5, {200, 400, 600, 800, 1000, 1200}, "5"},
    {"ThirtyFramesASecond", 30, {34, 68, 102, 136, 170, 204, 238, 272, 306, 340, 374, 408, 442,
                                 476, 510, 544, 578, 612, 646, 680, 714, 748, 782, 816, 850,
                                 884, 918, 952, 986, 1020}, "29"},
};

class PacedFrameWindow : public FrameCounter, public ::testing::WithParamInterface<PacedWindow> {};

TEST_P(PacedFrameWindow, ShowsTheFramesASecond)
{
    options.maxFps = GetParam().maxFps;
    fake::ticks = 5000;
    fps.start();
    for (Uint32 after : GetParam().frames)
        framesAt({5000 + after});
    EXPECT_STREQ(fps.text, GetParam().shows);
    EXPECT_EQ(fps.frames, 0);
}

INSTANTIATE_TEST_SUITE_P(FPS, PacedFrameWindow, ::testing::ValuesIn(pacedWindows),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(FrameCounter, FKeyShowsAndHidesTheOverlay)
{
    EXPECT_FALSE(showInfo);
    fake::queuedEvents.push_back(fake::keyDown(SDLK_f));
    handleEvent();
    EXPECT_TRUE(showInfo);
    fake::queuedEvents.push_back(fake::keyDown(SDLK_f));
    handleEvent();
    EXPECT_FALSE(showInfo);
}

// The overlay on a plain screen: the count centred on its column, the credit line ending on
// its edge; items that failed to render are left out.
TEST_F(FrameCounter, OverlayPlacesItsItemsAndSkipsMissingOnes)
{
    showInfo = true;
    SDL_Surface *logoPicture = logo;
    logo = nullptr;
    SDL_FillRect(screen, nullptr, 0);
    fps.drawInfo();
    logo = logoPicture;

    int left = screen->w, right = -1, creditRight = -1;
    SDL_LockSurface(screen);
    auto lit = [](int x, int y) {
        return *reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(screen->pixels) + y * screen->pitch +
                                           x * screen->format->BytesPerPixel) != 0;
    };
    for (int y = 25; y < 50; y++)
        for (int x = 480; x < 640; x++)
            if (lit(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    for (int y = 95; y < 112; y++)
        for (int x = 400; x < 640; x++)
            if (lit(x, y))
                creditRight = std::max(creditRight, x);
    SDL_UnlockSurface(screen);
    EXPECT_NEAR((left + right) / 2.0, 595.0, 2.0);
    EXPECT_LE(creditRight, 615);
    EXPECT_GE(creditRight, 610);

    SDL_FreeSurface(fpsText);
    fpsText = nullptr;
    SDL_FreeSurface(creditText);
    creditText = nullptr;
    fps.drawInfo();
}

} // namespace
