// The clock face: digits of any width ending on their right edges, and what shows in and out
// of set mode. Pictures are swapped for plain coloured blocks so each can be found by colour.
#include "support/harness.h"

#include "app/app.h"
#include "clock/clock.h"
#include "display/display.h"
#include "engine/engine.h"

namespace {

// Puts a plain block of one colour in a picture's place for the length of a test.
class Block {
public:
    // slot refers to the program's own pointer, so the drawing code picks up the block without
    // knowing of it. The alpha mask is zero, which makes the block opaque: its pixels reach the
    // screen in exactly the given colour.
    Block(SDL_Surface *&slot, int w, int h, Uint8 r, Uint8 g, Uint8 b) : slot(slot), kept(slot)
    {
        block = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0);
        SDL_FillRect(block, nullptr, SDL_MapRGB(block->format, r, g, b));
        slot = block;
    }
    // The picture goes back before the block is freed, so the program's pointer never refers to a
    // freed surface.
    ~Block()
    {
        slot = kept;
        SDL_FreeSurface(block);
    }

private:
    SDL_Surface *&slot;
    SDL_Surface *kept;
    SDL_Surface *block;
};

class Face : public RunningProgram {
protected:
    Uint32 pixel(int x, int y) { return screenPixel(x, y); }
    bool is(int x, int y, Uint8 r, Uint8 g, Uint8 b)
    {
        // The colour is mapped to the screen's own format first, so both sides of the comparison
        // are pixel values of one kind.
        return pixel(x, y) == SDL_MapRGB(screen->format, r, g, b);
    }
    void drawOnBlack()
    {
        // Clears what the last drawing left, so a colour that is found comes from this draw.
        SDL_FillRect(screen, nullptr, 0);
        digiClock.draw();
    }
};

TEST_F(Face, DigitsOfAnyWidthEndOnTheirRightEdges)
{
    ASSERT_EQ(screen->format->BytesPerPixel, 4);
    // The real colon and cover would paint over the pixels under test; one black pixel each keeps
    // them out of the way.
    Block hideColon(colon, 1, 1, 0, 0, 0), hideCover(cover, 1, 1, 0, 0, 0);
    // Surface 5 is the leftmost digit and 0 the rightmost. The right edge is the first column
    // after the digit.
    const struct {
        int digit;
        int rightEdge;
        int width;
    } digits[] = {{5, 255, 12}, {4, 286, 25}, {3, 321, 8}, {2, 352, 20}, {1, 387, 28}, {0, 418, 16}};
    Block d5(digitSurface[5], 12, 40, 0, 0, 250), d4(digitSurface[4], 25, 40, 0, 0, 250),
        d3(digitSurface[3], 8, 40, 0, 0, 250), d2(digitSurface[2], 20, 40, 0, 0, 250),
        d1(digitSurface[1], 28, 40, 0, 0, 250), d0(digitSurface[0], 16, 40, 0, 0, 250);
    drawOnBlack();
    for (const auto &d : digits) {
        SCOPED_TRACE(d.digit);
        // Digit 5, 12 wide and ending at 255, fills columns 243 to 254 and rows 208 to 247.
        // Columns 254 and 243 must be lit; 255, 242 and row 207 must not.
        EXPECT_TRUE(is(d.rightEdge - 1, 208, 0, 0, 250));
        EXPECT_TRUE(is(d.rightEdge - d.width, 208 + 39, 0, 0, 250));
        EXPECT_FALSE(is(d.rightEdge, 220, 0, 0, 250));
        EXPECT_FALSE(is(d.rightEdge - d.width - 1, 220, 0, 0, 250));
        EXPECT_FALSE(is(d.rightEdge - 1, 207, 0, 0, 250));
    }
}

TEST_F(Face, SetModeShowsLampPressedButtonAndTwelveArrows)
{
    Block up(arrowUp, 10, 10, 0, 250, 0), down(arrowDown, 10, 10, 0, 0, 250),
        lamp(lightOn, 10, 10, 250, 250, 0), on(buttonOn, 10, 10, 250, 0, 250),
        off(buttonOff, 10, 10, 0, 250, 250), glass(cover, 1, 1, 0, 0, 0);
    const int upX[] = {233, 264, 299, 330, 365, 396};
    // The first two entries, the hours, are one more than in upX; the other four are equal.
    const int downX[] = {234, 265, 299, 330, 365, 396};

    drawOnBlack();
    EXPECT_TRUE(is(463, 227, 0, 250, 250)) << "the raised button";
    EXPECT_FALSE(is(446, 138, 250, 250, 0)) << "no lamp";
    for (int i = 0; i < 6; i++) {
        EXPECT_FALSE(is(upX[i], 212, 0, 250, 0));
        EXPECT_FALSE(is(downX[i], 263, 0, 0, 250));
    }

    // The same places are checked again after the switch, so each difference is due to set mode.
    digiClock.toggleSetMode();
    drawOnBlack();
    EXPECT_TRUE(is(463, 227, 250, 0, 250)) << "the pressed button";
    EXPECT_TRUE(is(446, 138, 250, 250, 0)) << "the lamp";
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(is(upX[i], 212, 0, 250, 0));
        EXPECT_TRUE(is(downX[i], 263, 0, 0, 250));
    }
    EXPECT_FALSE(is(233, 263, 0, 0, 250)) << "hours down arrows stand one pixel right";
    EXPECT_FALSE(is(264, 263, 0, 0, 250));
}

TEST_F(Face, CoverLiesOverDigitsAndArrows)
{
    Block glass(cover, 220, 80, 9, 9, 9), up(arrowUp, 10, 10, 0, 250, 0);
    digiClock.toggleSetMode();
    drawOnBlack();
    // An up arrow has its corner here, so green would mean that the cover was drawn too early.
    EXPECT_TRUE(is(233, 212, 9, 9, 9));
    EXPECT_TRUE(is(400, 240, 9, 9, 9));
}

TEST_F(Face, MissingDigitIsLeftOut)
{
    // The minutes' tens (surface 3, ending at 321) between the hours' ones (ending at 286)
    // and the minutes' ones (from 332): nothing of it is drawn, its neighbours are.
    ASSERT_EQ(screen->format->BytesPerPixel, 4);
    Block hideColon(colon, 1, 1, 0, 0, 0), hideCover(cover, 1, 1, 0, 0, 0);
    Block d5(digitSurface[5], 20, 40, 0, 0, 250), d4(digitSurface[4], 20, 40, 0, 0, 250),
        d2(digitSurface[2], 20, 40, 0, 0, 250), d1(digitSurface[1], 20, 40, 0, 0, 250),
        d0(digitSurface[0], 20, 40, 0, 0, 250);
    SDL_FreeSurface(digitSurface[3]);
    // Null is what marks a digit as missing; the freed pointer left in place would have draw()
    // read a dead surface.
    digitSurface[3] = nullptr;
    drawOnBlack();
    for (int rightEdge : {255, 286, 352, 387, 418}) {
        SCOPED_TRACE(rightEdge);
        EXPECT_TRUE(is(rightEdge - 1, 208, 0, 0, 250));
    }
    // ASSERT ends the test at the first wrong pixel instead of reporting up to 1800 of them.
    for (int y = 208; y < 248; y++)
        for (int x = 287; x < 332; x++)
            ASSERT_TRUE(is(x, y, 0, 0, 0)) << "drawn at " << x << "," << y;
}

} // namespace
