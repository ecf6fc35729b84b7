// The window's own controls with the desktop options: the six keys' boxes at their edges and
// what a press on each does, the stopwatch's laps as the panel says them, the help's keys, and
// the end's line on how its ring stops.
#include "support/harness.h"
#include "support/clock_helpers.h"

#include "alarm/alarm.h"
#include "app/app.h"
#include "desktop/desktop.h"
#include "display/display.h"
#include "window/parts.h"
#include "window/window.h"

#include <SDL/SDL_image.h>

#include <algorithm>
#include <string>

namespace {

// The program as the menu runs it, its window's parts open.
class DesktopWindow : public RunningProgram {
protected:
    void SetUp() override
    {
        // The base class is set up first and the option set next, so that openWindowParts already
        // finds it on. Whatever opening prints is captured and dropped.
        RunningProgram::SetUp();
        options.unique = true;
        captureOutput(openWindowParts);
    }
    void TearDown() override
    {
        // The parts are closed before the base class takes down the program they were opened in.
        closeWindowParts();
        RunningProgram::TearDown();
    }
    // Queues one event and has handleEvent take it at once, without drawing a frame. The result is
    // what was printed meanwhile, which is how the lap tests read their lines; a test that looks
    // at pixels has to call drawButtons itself.
    std::string event(const SDL_Event &e)
    {
        fake::queuedEvents.push_back(e);
        return captureOutput(handleEvent);
    }
    std::string press(int x, int y) { return event(fake::buttonDown(SDL_BUTTON_LEFT, x, y)); }
    // Turns a button-down event into a button-up one. The position stays at 0,0, away from the
    // keys, so a held key has to come up wherever the button is let go.
    void release()
    {
        SDL_Event e = fake::buttonDown(SDL_BUTTON_LEFT, 0, 0);
        e.type = e.button.type = SDL_MOUSEBUTTONUP;
        event(e);
    }
    // `unicode` is the character the key press yields, apart from the key itself; 0 means none is
    // given.
    std::string key(SDLKey sym, Uint16 unicode = 0)
    {
        SDL_Event e = fake::keyDown(sym);
        e.key.keysym.unicode = unicode;
        return event(e);
    }
    // The stopwatch from 00:00:00, set going at `tick`.
    void startStopwatch(Uint32 tick)
    {
        // The tick is set before the start, because the count is measured from it: started at
        // 1000, the clock stands at 1.234 s when the tick is 2234.
        fake::ticks = tick;
        resetCount();
        pressStartStop();
    }
    // The clock's steps up to `tick`, as the frames take them.
    void stepTo(Uint32 tick)
    {
        // One update may cover several seconds: from 1000 to 3500 it takes two whole steps and
        // leaves 500 ms of the next.
        fake::ticks = tick;
        digiClock.update();
    }
};

// --- the keys' boxes --------------------------------------------------------------------------

const char *const NAMES[CONTROL_COUNT] = {"StartStop", "Reset", "Lap", "New", "Alarms", "Help"};

class ControlBoxes : public ::testing::TestWithParam<int> {};

// A box holds x from b.x up to but not including b.x + b.w, and y likewise. The four corner pixels
// must hit; the points one pixel beyond an edge must give NO_CONTROL, so a neighbouring key may
// not cover them either.
TEST_P(ControlBoxes, HoldEveryPixelOfTheirBoxAndNoneBeside)
{
    const ControlBox &b = CONTROLS[GetParam()];
    const struct {
        int x, y;
        bool hit;
    } points[] = {
        {b.x, b.y, true},          {b.x + b.w - 1, b.y + b.h - 1, true},
        {b.x + b.w - 1, b.y, true}, {b.x, b.y + b.h - 1, true},
        {b.x - 1, b.y, false},      {b.x, b.y - 1, false},
        {b.x + b.w, b.y + b.h - 1, false}, {b.x + b.w - 1, b.y + b.h, false},
    };
    for (const auto &p : points) {
        SCOPED_TRACE(testing::Message() << "at " << p.x << "," << p.y);
        EXPECT_EQ(controlAt(p.x, p.y), p.hit ? GetParam() : NO_CONTROL);
    }
}

// The parameter indexes both CONTROLS and NAMES, so the two have to keep the same order for a
// failure to name the right key.
INSTANTIATE_TEST_SUITE_P(Grille, ControlBoxes, ::testing::Range(0, int(CONTROL_COUNT)),
                         [](const auto &info) { return std::string(NAMES[info.param]); });

// The deck picture covers the speaker grille: every key lies on it, clear of the face's own
// controls above, and the picture is the size of the grille.
TEST(ControlDeck, TheKeysLieOnTheGrilleApartFromEachOtherAndFromTheFace)
{
    // The corner 340,305 is also what deckPixel subtracts; if the deck moves, both places change.
    const SDL_Rect grille = {340, 305, 246, 140};
    SDL_Surface *deck = IMG_Load((sourceDir() + "/media/controls.png").c_str());
    ASSERT_NE(deck, nullptr);
    EXPECT_EQ(deck->w, grille.w);
    EXPECT_EQ(deck->h, grille.h);
    SDL_FreeSurface(deck);
    const int setBottom = SET_BUTTON_PLACE.y + 44 + 14; // under the button, its "SET" label
    for (int i = 0; i < CONTROL_COUNT; i++) {
        const ControlBox &b = CONTROLS[i];
        SCOPED_TRACE(NAMES[i]);
        EXPECT_GE(b.x, grille.x);
        // The type is spelled out because grille.y is a 16-bit SDL field and setBottom an int,
        // from which std::max can't deduce one type.
        EXPECT_GE(b.y, std::max<int>(grille.y, setBottom));
        EXPECT_LE(b.x + b.w, grille.x + grille.w);
        EXPECT_LE(b.y + b.h, grille.y + grille.h);
        // Counting j only up to i compares each pair once and no key with itself.
        for (int j = 0; j < i; j++) {
            const ControlBox &o = CONTROLS[j];
            // Two boxes are apart if, on either axis, one ends where the other begins or earlier.
            EXPECT_TRUE(b.x >= o.x + o.w || o.x >= b.x + b.w || b.y >= o.y + o.h ||
                        o.y >= b.y + b.h) << "overlaps " << NAMES[j];
        }
    }
}

// Holds only for surfaces of four bytes a pixel. The pitch is a row's length in bytes, padding
// included, so the sum is done on a byte pointer before the cast.
Uint32 pixelAt(SDL_Surface *surface, int x, int y)
{
    return *reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(surface->pixels) +
                                       y * surface->pitch + x * 4);
}

// A deck picture's pixel at (x, y) of the window, as the screen holds it.
Uint32 deckPixel(const char *name, int x, int y)
{
    SDL_Surface *loaded = IMG_Load((sourceDir() + "/media/" + name).c_str());
    // Converted to the screen's pixel format, so that the raw value can be compared with one read
    // from `screen`. This needs the video mode to be set already.
    SDL_Surface *deck = SDL_DisplayFormat(loaded);
    // From window to picture coordinates: window 350,320 is the picture's 10,15.
    Uint32 pixel = pixelAt(deck, x - 340, y - 305);
    SDL_FreeSurface(loaded);
    SDL_FreeSurface(deck);
    return pixel;
}

TEST_F(DesktopWindow, StartStopAndResetActAsSpaceAndR)
{
    const ControlBox &start = CONTROLS[START_STOP], &reset = CONTROLS[RESET];
    fake::ticks = 1000;
    press(start.x, start.y);
    EXPECT_FALSE(digiClock.stopped);
    // 2500 ms after the start two whole seconds have passed, hence 00:00:02.
    stepTo(3500);
    EXPECT_EQ(shownTime(), "00:00:02");
    press(start.x + start.w - 1, start.y + start.h - 1);
    EXPECT_TRUE(digiClock.stopped);
    press(reset.x + reset.w, reset.y); // in the gap beside it
    EXPECT_EQ(shownTime(), "00:00:02");
    press(reset.x + reset.w - 1, reset.y);
    EXPECT_EQ(shownTime(), "00:00:00");
}

TEST_F(DesktopWindow, AKeyShowsPressedWhileTheButtonIsHeldOnIt)
{
    const ControlBox &b = CONTROLS[RESET];
    const int x = b.x + b.w / 2, y = b.y + 8; // on the cap, above the label
    // If the two pictures had the same colour here, the checks below could not tell pressed from
    // released.
    ASSERT_NE(deckPixel("controls.png", x, y), deckPixel("controls_pressed.png", x, y));
    press(x, y);
    drawButtons();
    EXPECT_EQ(pixelAt(screen, x, y), deckPixel("controls_pressed.png", x, y));
    release();
    drawButtons();
    EXPECT_EQ(pixelAt(screen, x, y), deckPixel("controls.png", x, y));
}

TEST_F(DesktopWindow, LapIsDimmedAndTakesNoPressWhileNoStopwatchRuns)
{
    const ControlBox &lap = CONTROLS[LAP];
    const int x = lap.x + lap.w / 2, y = lap.y + 8;
    EXPECT_FALSE(windowTakesEvent(fake::buttonDown(SDL_BUTTON_LEFT, x, y)));
    drawButtons();
    EXPECT_EQ(pixelAt(screen, x, y), deckPixel("controls_dimmed.png", x, y));
    // The dimming follows the clock's state: no press on the key comes between the two drawings.
    startStopwatch(1000);
    EXPECT_TRUE(windowTakesEvent(fake::buttonDown(SDL_BUTTON_LEFT, x, y)));
    drawButtons();
    EXPECT_EQ(pixelAt(screen, x, y), deckPixel("controls.png", x, y));
}

TEST_F(DesktopWindow, WithoutTheDesktopOptionsNoPressIsTheWindowsAndTheDeckIsNotDrawn)
{
    // SetUp opened the parts with the option on, so they are closed and opened again with it off.
    // TearDown closes this second opening.
    closeWindowParts();
    options.unique = false;
    captureOutput(openWindowParts);
    const ControlBox &start = CONTROLS[START_STOP];
    EXPECT_FALSE(windowTakesEvent(fake::buttonDown(SDL_BUTTON_LEFT, start.x, start.y)));
    press(start.x, start.y);
    EXPECT_TRUE(digiClock.stopped);
    EXPECT_FALSE(windowTakesEvent(fake::keyDown(SDLK_F1)));
    EXPECT_FALSE(windowTakesEvent(fake::keyDown(SDLK_l)));
}

// --- the laps ---------------------------------------------------------------------------------

TEST(LapTenths, AreTheTenthsPassedOfTheSecondUnderWay)
{
    // Ten per whole second plus one per full 100 ms since the step, which counts as 999 at most:
    // 65 s and 350 ms give 650 + 3 = 653. The limit keeps a late step from showing a tenth of the
    // next second, so 5 s and 4000 ms stay at 59.
    const struct {
        long seconds;
        Uint32 sinceStep;
        long tenths;
    } cases[] = {
        {0, 0, 0},       {0, 99, 0},     {0, 100, 1},      {5, 999, 59},
        {5, 1000, 59},   {5, 4000, 59},  {65, 350, 653},   {359999, 999, 3599999},
    };
    for (const auto &c : cases)
        EXPECT_EQ(stopwatchTenths(c.seconds, c.sinceStep), c.tenths)
            << c.seconds << " s and " << c.sinceStep << " ms";
}

TEST(LapLine, SaysTheNumberTheTimeAndTheSplitInTenths)
{
    // Times come in as tenths of a second: 653 is 65.3 s, written 00:01:05.3, and 36009 is 3600.9
    // s, written 01:00:00.9.
    const struct {
        int number;
        long tenths, split;
        const char *line;
    } cases[] = {
        {1, 0, 0, "Lap 1  00:00:00.0  +00:00:00.0"},
        {2, 653, 312, "Lap 2  00:01:05.3  +00:00:31.2"},
        {12, 36009, 35999, "Lap 12  01:00:00.9  +00:59:59.9"},
        {99999, 3599999, 3599999, "Lap 99999  99:59:59.9  +99:59:59.9"},
    };
    for (const auto &c : cases) {
        char line[NOTE_LINE_SIZE];
        lapLine(c.number, c.tenths, c.split, line, sizeof line);
        EXPECT_STREQ(line, c.line);
    }
    // The longest fits the panel's line whole.
    EXPECT_EQ(std::string(cases[3].line).size(), size_t(NOTE_LINE_SIZE - 1));
}

TEST_F(DesktopWindow, LTakesLapsWithTheirSplitsAndTheyBeginAgainAfterAReset)
{
    // The first lap falls 1234 ms after the start, at 12 tenths, and the second after 2999 ms, at
    // 29. Tenths are cut, not rounded, and the split is the difference of the cut values, 29 - 12
    // = 17.
    startStopwatch(1000);
    stepTo(2234);
    EXPECT_EQ(key(SDLK_l), "Lap 1  00:00:01.2  +00:00:01.2\n");
    stepTo(3999);
    EXPECT_EQ(key(SDLK_l), "Lap 2  00:00:02.9  +00:00:01.7\n");
    // The newest line stands at the top of the panel and pushes the older ones down.
    EXPECT_STREQ(note.lines[0], "Lap 2  00:00:02.9  +00:00:01.7");
    EXPECT_STREQ(note.lines[1], "Lap 1  00:00:01.2  +00:00:01.2");
    // The reset comes while the stopwatch runs and leaves it running from tick 3999, so 5100 gives
    // 1101 ms, or 1.1 s. Both the lap number and the base of the split start over.
    key(SDLK_r);
    stepTo(5100);
    EXPECT_EQ(key(SDLK_l), "Lap 1  00:00:01.1  +00:00:01.1\n");
}

TEST_F(DesktopWindow, LDoesNothingWithoutARunningStopwatch)
{
    startStopwatch(1000);
    stepTo(2500);
    pressStartStop(); // stopped
    EXPECT_FALSE(windowTakesEvent(fake::keyDown(SDLK_l)));
    EXPECT_EQ(key(SDLK_l), "");
    EXPECT_STREQ(note.lines[0], "---");
    // Now the clock runs but counts down, so a lap needs the direction to be up as well as the
    // clock to be going.
    digiClock.toggleDirection(); // a timer that runs
    pressStartStop();
    EXPECT_EQ(key(SDLK_l), "");
    EXPECT_STREQ(note.lines[0], "---");
}

// --- the help ---------------------------------------------------------------------------------

TEST_F(DesktopWindow, F1AndTheQuestionMarkShowAndHideTheHelp)
{
    // F1 and SDLK_QUESTION count by the key alone; the slash key counts by its character, as on
    // layouts where the question mark is a shifted slash.
    const struct {
        SDLKey sym;
        Uint16 unicode;
    } keys[] = {{SDLK_F1, 0}, {SDLK_SLASH, '?'}, {SDLK_QUESTION, 0}};
    for (const auto &k : keys) {
        SCOPED_TRACE(k.sym);
        key(k.sym, k.unicode);
        EXPECT_TRUE(helpShown());
        key(k.sym, k.unicode);
        EXPECT_FALSE(helpShown());
    }
    key(SDLK_SLASH); // "/" itself is no question mark
    EXPECT_FALSE(helpShown());
}

TEST_F(DesktopWindow, EscapeClosesTheHelpOnlyAndThenTheWindow)
{
    key(SDLK_F1);
    key(SDLK_ESCAPE);
    EXPECT_FALSE(helpShown());
    EXPECT_FALSE(quit);
    key(SDLK_ESCAPE);
    EXPECT_TRUE(quit);
}

TEST_F(DesktopWindow, AClickAnywhereClosesTheHelpAndDoesNothingElse)
{
    const ControlBox &start = CONTROLS[START_STOP];
    press(CONTROLS[HELP].x, CONTROLS[HELP].y);
    EXPECT_TRUE(helpShown());
    // This press lands on the start key, yet the clock must stay stopped: the open help uses the
    // click up.
    press(start.x, start.y);
    EXPECT_FALSE(helpShown());
    EXPECT_TRUE(digiClock.stopped);
    press(SET_BUTTON_PLACE.x + 20, SET_BUTTON_PLACE.y + 20);
    EXPECT_TRUE(digiClock.setMode); // the help is away: the face takes presses again
}

// --- the end's ring ---------------------------------------------------------------------------

TEST_F(DesktopWindow, AKeptRingSaysInThePanelHowItStops)
{
    options.keepRinging = true;
    alertEnd(TIMER_END);
    EXPECT_STREQ(note.lines[0], "Any key or a click stops the ring.");
    alertEnd(TIMER_END); // a second end while it rings: said once
    // New lines enter at the top, so a repeated message would have pushed the first one down to
    // this line.
    EXPECT_STREQ(note.lines[1], "---");
    answerAlert();
}

TEST_F(DesktopWindow, WithoutTheDesktopOptionsTheRingSaysNothingInThePanel)
{
    // The parts stay open as SetUp left them; just the option changes, so the panel's line depends
    // on its value when the end comes.
    options.unique = false;
    options.keepRinging = true;
    alertEnd(TIMER_END);
    EXPECT_STREQ(note.lines[0], "---");
    answerAlert();
}

} // namespace
