// The clock face: colons, six digits on fixed right edges, the set button with its lamp,
// the twelve digit arrows in set mode, and the glass cover over all of them.
#include "clock/clock.h"
#include "display/display.h"

// Digits, pair by pair from seconds to hours: each ends on its right edge, whatever its width.
static const int DIGIT_TOP = 208;
static const int SECONDS_TENS_EDGE = 387;
static const int SECONDS_ONES_EDGE = 418;
static const int PAIR_SPACING = 66;
static const struct {
    int digit;     // index into digitSurface
    int rightEdge;
} digitPlaces[DIGIT_COUNT] = {
    {1, SECONDS_TENS_EDGE},
    {0, SECONDS_ONES_EDGE},
    {3, SECONDS_TENS_EDGE - PAIR_SPACING},
    {2, SECONDS_ONES_EDGE - PAIR_SPACING},
    {5, SECONDS_TENS_EDGE - 2 * PAIR_SPACING},
    {4, SECONDS_ONES_EDGE - 2 * PAIR_SPACING},
};

// Colons between hours and minutes, and between minutes and seconds.
static const Place colonPlaces[] = {{284, 225}, {351, 225}};
// The set-mode lamp above the button, and the glass over the digit window.
static const Place LAMP_PLACE = {446, 138};
static const Place COVER_PLACE = {216, 212};

static void blitAt(SDL_Surface *surface, Place place)
{
    ::blitAt(surface, place.x, place.y);
}

static void drawDigits()
{
    for (const auto &d : digitPlaces) {
        SDL_Surface *digit = digitSurface[d.digit];
        // A digit that failed to render has no width to place it by: it is left out.
        if (digit != nullptr)
            ::blitAt(digit, d.rightEdge - digit->w, DIGIT_TOP);
    }
}

static void drawSetControls()
{
    blitAt(lightOn, LAMP_PLACE);
    blitAt(buttonOn, SET_BUTTON_PLACE);
    for (const auto &column : ARROW_COLUMNS)
        blitAt(arrowUp, column.up);
    for (const auto &column : ARROW_COLUMNS)
        blitAt(arrowDown, column.down);
}

void DigiClock::draw()
{
    for (const auto &place : colonPlaces)
        blitAt(colon, place);
    drawDigits();
    if (setMode)
        drawSetControls();
    else
        blitAt(buttonOff, SET_BUTTON_PLACE);
    blitAt(cover, COVER_PLACE);
}
