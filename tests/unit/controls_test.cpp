// The pointer controls: the thirteen hit boxes at their strict edges, the digit limits, and
// the presses that must do nothing.
#include "support/harness.h"
#include "support/clock_helpers.h"

#include "app/app.h"
#include "controls/controls.h"
#include "display/display.h"

namespace {

// Sends presses through the event queue, so they pass the same dispatch as in the running program
// before they reach the hit boxes.
class Pointer : public RunningProgram {
protected:
    void press(Uint8 button, int x, int y)
    {
        fake::queuedEvents.push_back(fake::buttonDown(button, x, y));
        handleEvent();
    }
};

// A box and which preset digit a hit on it steps; digit -1 is the set button.
struct Box {
    const char *name;
    Place corner;
    // The address of the surface variable, not the surface: the parameters are built before the
    // fixture's SetUp runs, so the picture's size is read only inside the test.
    SDL_Surface *const *picture;
    int digit;
    int step;
};

void PrintTo(const Box &s, std::ostream *os) { *os << s.name; }

// One set button and six arrows each way make thirteen. The names follow ARROW_COLUMNS from left
// to right, and the digit to expect comes from the column itself.
std::vector<Box> boxes()
{
    std::vector<Box> all = {{"SetButton", SET_BUTTON_PLACE, &buttonOff, -1, 0}};
    const char *names[] = {"HoursTens", "HoursOnes", "MinutesTens", "MinutesOnes", "SecondsTens", "SecondsOnes"};
    for (int i = 0; i < 6; i++)
        all.push_back({names[i], ARROW_COLUMNS[i].up, &arrowUp, ARROW_COLUMNS[i].digit, +1});
    for (int i = 0; i < 6; i++)
        all.push_back({names[i], ARROW_COLUMNS[i].down, &arrowDown, ARROW_COLUMNS[i].digit, -1});
    return all;
}

class HitBox : public Pointer, public ::testing::WithParamInterface<Box> {};

// The edges themselves miss on all four sides: x must be from L + 1 to L + w - 1, and y likewise
// with T and h. The two hits are the opposite corners of that area, the four misses lie one pixel
// outside it.
TEST_P(HitBox, HoldsPressesStrictlyInsideThePicture)
{
    const Box &box = GetParam();
    const int w = (*box.picture)->w, h = (*box.picture)->h;
    const int L = box.corner.x, T = box.corner.y;
    const struct {
        int x, y;
        bool hit;
    } presses[] = {
        {L, T + 1, false}, {L + 1, T, false}, {L + 1, T + 1, true}, {L + w - 1, T + h - 1, true},
        {L + w, T + 1, false}, {L + 1, T + h, false},
    };
    for (const auto &p : presses) {
        SCOPED_TRACE(testing::Message() << "press at " << p.x << "," << p.y);
        // A 4 in each place leaves room for a step either way below every digit's limit.
        setTime(digiClock.preset, "44:44:44");
        bool wasSet = box.digit >= 0;
        // The set button is tried from normal mode and the arrows from set mode. A hit on the set
        // button changes the mode, so it is put back before each press.
        if (wasSet != digiClock.setMode)
            digiClock.toggleSetMode();
        digiClock.renderDigits();
        press(SDL_BUTTON_LEFT, p.x, p.y);
        if (box.digit < 0) {
            EXPECT_EQ(digiClock.setMode, p.hit);
            continue;
        }
        // Only the box's own digit may move, to 5 or 3; a miss leaves all at 4.
        for (int d = 0; d < DIGIT_COUNT; d++)
            EXPECT_EQ(digiClock.preset[d], 4 + (p.hit && d == box.digit ? box.step : 0)) << "digit " << d;
        EXPECT_EQ(shownTime(), timeOf(digiClock.preset));
    }
}

INSTANTIATE_TEST_SUITE_P(Controls, HitBox, ::testing::ValuesIn(boxes()),
                         [](const auto &info) {
                             // Each column name occurs twice, once for each arrow, and GoogleTest
                             // needs unique test names, so the direction goes in front.
                             return std::string(info.param.step > 0 ? "Up" : info.param.step < 0 ? "Down" : "") +
                                    info.param.name;
                         });

// A hit box takes its size from the picture, so a larger arrow picture would also widen the area
// that answers a press.
TEST_F(Pointer, ArrowsAreSmallEnoughNotToOverlap)
{
    EXPECT_LE(arrowUp->w, 32);
    EXPECT_LE(arrowDown->w, 32);
    EXPECT_LE(arrowUp->h, 52);
}

struct Limit {
    const char *name;
    int column; // in ARROW_COLUMNS, left to right
    bool up;
    Sint8 from;
    Sint8 to;
};

void PrintTo(const Limit &s, std::ostream *os) { *os << s.name; }

// The tens of minutes and seconds stop at 5, the tens of hours at 9, as the count runs up to
// 99:59:59.
const Limit limits[] = {
    {"MinutesTensUpToFive", 2, true, 4, 5},
    {"MinutesTensStopsAtFive", 2, true, 5, 5},
    {"SecondsTensStopsAtFive", 4, true, 5, 5},
    {"HoursTensStopsAtNine", 0, true, 9, 9},
    {"SecondsOnesUpToNine", 5, true, 8, 9},
    {"SecondsOnesStopsAtNine", 5, true, 9, 9},
    {"HoursOnesDownToZero", 1, false, 1, 0},
    {"HoursOnesStopsAtZero", 1, false, 0, 0},
    {"SecondsTensStopsAtZero", 4, false, 0, 0},
};

class DigitLimit : public Pointer, public ::testing::WithParamInterface<Limit> {};

TEST_P(DigitLimit, NeverWrapsNorCarries)
{
    const Limit &l = GetParam();
    const ArrowColumn &column = ARROW_COLUMNS[l.column];
    // Arrows act only in set mode, so this must come before the press.
    digiClock.toggleSetMode();
    digiClock.preset[column.digit] = l.from;
    Place at = l.up ? column.up : column.down;
    press(SDL_BUTTON_LEFT, at.x + 5, at.y + 5);
    EXPECT_EQ(digiClock.preset[column.digit], l.to);
    // The other digits start at 0, so a carry out of a 9 or a borrow below 0 would show up here.
    for (int d = 0; d < DIGIT_COUNT; d++) {
        if (d != column.digit) {
            EXPECT_EQ(digiClock.preset[d], 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Controls, DigitLimit, ::testing::ValuesIn(limits),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Pointer, OnlyALeftPressActs)
{
    const int x = SET_BUTTON_PLACE.x + 5, y = SET_BUTTON_PLACE.y + 5;
    for (Uint8 button : {SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_WHEELUP, SDL_BUTTON_WHEELDOWN})
        press(button, x, y);
    SDL_Event release = fake::buttonDown(SDL_BUTTON_LEFT, x, y);
    // The helper builds a press, so the type is changed to a release. Both names refer to the same
    // first byte of the SDL_Event union.
    release.type = release.button.type = SDL_MOUSEBUTTONUP;
    fake::queuedEvents.push_back(release);
    handleEvent();
    EXPECT_FALSE(digiClock.setMode);
    // handleClick checks the event itself too.
    event = release;
    // Called directly on the global event, past the dispatch in handleEvent.
    handleClick();
    EXPECT_FALSE(digiClock.setMode);
    // The same spot with a left press does act, which proves that the earlier presses were inside
    // the box and were refused for their kind.
    press(SDL_BUTTON_LEFT, x, y);
    EXPECT_TRUE(digiClock.setMode);
}

// Outside set mode a press on an arrow must reach neither the preset nor the face.
TEST_F(Pointer, ArrowsDoNothingOutsideSetMode)
{
    for (const auto &column : ARROW_COLUMNS) {
        press(SDL_BUTTON_LEFT, column.up.x + 5, column.up.y + 5);
        press(SDL_BUTTON_LEFT, column.down.x + 5, column.down.y + 5);
    }
    EXPECT_EQ(timeOf(digiClock.preset), "00:00:00");
    EXPECT_EQ(shownTime(), "00:00:00");
}

} // namespace
