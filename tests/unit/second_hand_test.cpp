// The second hand: the angle it turns to, staying on its pivot at every angle, and following
// the seconds only while released.
#include "support/harness.h"

#include "app/app.h"
#include "clock/clock.h"
#include "engine/engine.h"

#include <cmath>

namespace {

class Hand : public RunningProgram {};

TEST_F(Hand, StartsFrozenAtAFullTurn)
{
    EXPECT_TRUE(secondHand.frozen);
    EXPECT_DOUBLE_EQ(secondHand.angle, 360.0);
    ASSERT_NE(secondHandRotated, nullptr);
    // The pointer itself is compared later, so even an identical image made anew would fail the
    // test.
    SDL_Surface *first = secondHandRotated;
    secondHand.update(15);
    EXPECT_DOUBLE_EQ(secondHand.angle, 360.0);
    EXPECT_EQ(secondHandRotated, first);
}

TEST_F(Hand, ReleasingDoesNotTurnUntilTheNextUpdate)
{
    SDL_Surface *first = secondHandRotated;
    secondHand.toggleFreeze();
    EXPECT_FALSE(secondHand.frozen);
    EXPECT_EQ(secondHandRotated, first);
    EXPECT_DOUBLE_EQ(secondHand.angle, 360.0);
}

// The farthest point of the hand from the pivot, as drawn on an empty screen.
struct Tip {
    double distance;
    double degrees; // clockwise from straight up
};

Tip drawnTip()
{
    const Uint32 empty = SDL_MapRGB(screen->format, 255, 0, 255);
    // Colours are compared, not pixel words: a blit may set the bits of a format without alpha
    // that no colour uses (SDL 3 sets them all).
    const Uint32 colour = screen->format->Rmask | screen->format->Gmask | screen->format->Bmask;
    SDL_FillRect(screen, nullptr, empty);
    SDL_Surface *cap = secondHandCover;
    secondHandCover = nullptr; // the cap would hide the hand's middle
    secondHand.draw();
    secondHandCover = cap;
    Tip tip = {0, 0};
    SDL_LockSurface(screen);
    for (int y = 0; y < 250; y++) {
        for (int x = 0; x < 200; x++) {
            Uint32 pixel = *reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(screen->pixels) +
                                                      y * screen->pitch + x * 4);
            if ((pixel & colour) == (empty & colour))
                continue;
            double dx = x + 0.5 - 95.0;
            double dy = y + 0.5 - 125.0;
            double d = std::sqrt(dx * dx + dy * dy);
            if (d > tip.distance)
                tip = {d, std::fmod(std::atan2(dx, -dy) * 180.0 / M_PI + 360.0, 360.0)};
        }
    }
    SDL_UnlockSurface(screen);
    return tip;
}

TEST_F(Hand, TurnsSixDegreesASecondClockwiseAboutThePivot)
{
    ASSERT_EQ(screen->format->BytesPerPixel, 4);
    secondHand.toggleFreeze();
    secondHand.update(0);
    const double length = drawnTip().distance;
    // An undrawn hand would measure 0 every time and pass the distance checks below.
    ASSERT_GT(length, 20.0);
    for (int seconds : {0, 7, 15, 22, 30, 38, 45, 53, 59}) {
        secondHand.update(seconds);
        EXPECT_DOUBLE_EQ(secondHand.angle, -6.0 * seconds);
        Tip tip = drawnTip();
        // A hand that slipped off its pivot while turning would reach farther or less far than at
        // 0 s.
        EXPECT_NEAR(tip.distance, length, 1.5) << seconds << " s";
        // The difference can wrap: a tip read at 359 degrees for 0 s is off by 359, which fmin
        // turns into 1.
        double off = std::fabs(tip.degrees - 6.0 * seconds);
        EXPECT_LT(std::fmin(off, 360.0 - off), 4.0) << seconds << " s";
    }
}

TEST_F(Hand, MissingTurnedImageIsLeftOutOfTheFrame)
{
    ASSERT_EQ(screen->format->BytesPerPixel, 4);
    fake::rotozoomFails = true;
    secondHand.toggleFreeze();
    secondHand.update(10);
    EXPECT_EQ(secondHandRotated, nullptr);
    EXPECT_EQ(drawnTip().distance, 0.0) << "something of a hand is drawn";
}

} // namespace
