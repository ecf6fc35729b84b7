// Pointer controls: the set button, and in set mode the twelve arrows that step the preset
// one digit at a time, never past a digit's range and never into its neighbour.
#include "controls/controls.h"

#include "base/base.h"
#include "clock/clock.h"
#include "display/display.h"

// Strict on all four sides: the picture's leftmost column and top row are outside the box.
static bool holdsPress(Place corner, const SDL_Surface *picture)
{
    int x = event.button.x;
    int y = event.button.y;
    return corner.x < x && x < corner.x + picture->w && corner.y < y && y < corner.y + picture->h;
}

static void stepPresetDigit(int digit, int step)
{
    Sint8 &value = digiClock.preset[digit];
    bool atLimit = step > 0 ? value >= DIGIT_BASE[digit] - 1 : value <= 0;
    if (atLimit)
        return;
    value = Sint8(value + step);
    digiClock.renderDigits();
}

void handleClick()
{
    if (event.type != SDL_MOUSEBUTTONDOWN || event.button.button != SDL_BUTTON_LEFT)
        return;
    // The box keeps the raised button's size while the pressed one is shown.
    if (holdsPress(SET_BUTTON_PLACE, buttonOff))
        digiClock.toggleSetMode();
    handleArrows();
}

// Every box is tested: a press where two boxes overlap steps both digits.
void handleArrows()
{
    if (!digiClock.setMode)
        return;
    for (const auto &column : ARROW_COLUMNS)
        if (holdsPress(column.up, arrowUp))
            stepPresetDigit(column.digit, +1);
    for (const auto &column : ARROW_COLUMNS)
        if (holdsPress(column.down, arrowDown))
            stepPresetDigit(column.digit, -1);
}
