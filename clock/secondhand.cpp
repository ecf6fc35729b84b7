// The analog second hand: second.png turned about the pivot, -6 degrees a second shown,
// with the hub cap drawn over it. It follows the seconds only while the clock runs.
#include "clock/clock.h"

#include <SDL/SDL_rotozoom.h>

// Pivot of the hand on the dial, and where the hub cap over it goes.
static const int PIVOT_X = 95;
static const int PIVOT_Y = 125;
static const int HUB_CAP_X = 53;
static const int HUB_CAP_Y = 78;
static const int DEGREES_PER_SECOND = -6; // clockwise, one turn a minute
static const double ZOOM = 1.0;
static const int NO_SMOOTHING = 0;

SecondHand::SecondHand() : x(PIVOT_X), y(PIVOT_Y), angle(360.0), frozen(true) {}

// Run-length encoded, the turned image's blit touches only the hand, not the clear square
// around it.
static SDL_Surface *turnedHand(double angle)
{
    SDL_Surface *turned = rotozoomSurface(secondHandImage, angle, ZOOM, NO_SMOOTHING);
    if (turned != nullptr)
        SDL_SetAlpha(turned, SDL_SRCALPHA | SDL_RLEACCEL, SDL_ALPHA_OPAQUE);
    return turned;
}

// The first image, at the constructed angle, frozen or not.
void SecondHand::rotate()
{
    secondHandRotated = turnedHand(angle);
}

void SecondHand::update(int seconds)
{
    if (frozen)
        return;
    angle = double(DEGREES_PER_SECOND * seconds);
    // Freed before the new one is made, so only one turned image exists at a time.
    SDL_FreeSurface(secondHandRotated);
    secondHandRotated = turnedHand(angle);
}

void SecondHand::toggleFreeze()
{
    frozen = !frozen;
}

// The turned image grows and shrinks with the angle; its centre stays on the pivot.
void SecondHand::draw()
{
    if (secondHandRotated != nullptr)
        blitAt(secondHandRotated, x - secondHandRotated->w / 2, y - secondHandRotated->h / 2);
    blitAt(secondHandCover, HUB_CAP_X, HUB_CAP_Y);
}
