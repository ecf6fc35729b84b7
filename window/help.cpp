// The help: F1 or ? shows a card over the face naming every key and control, and F1, ?,
// Escape or a click anywhere puts it away (Escape then closes the help only, not the clock).
// Other keys act as ever under it, F12 too, which saves the face with the card on it.
// The card is media/help_card.png; its words are rendered here, once a window, the first
// time it is shown.
#include "window/parts.h"
#include "base/base.h"
#include "display/display.h"

#include <SDL/SDL_ttf.h>

static const Place CARD_PLACE = {24, 18};
static const Place TITLE_PLACE = {46, 32};
static const Place FOOTER_PLACE = {46, 428};
// Two columns, each a key's name and, beside it, what it does.
static const int COLUMN_X[2] = {46, 330};
static const int WHAT_DX = 88; // from a column's key to its words
static const int ROWS_TOP_Y = 76;
static const int ROW_HEIGHT = 19;
static const int SECTION_GAP = 8; // above a heading below the first
static const int KEY_POINTS = 12; // the keys' names, bold as the panel's title
static const SDL_Color HEADING_COLOR = {122, 70, 38, 0}; // the copper's brown, on the ivory

static const char *const TITLE = "Keys and controls";
static const char *const FOOTER = "F1, ? or Escape, or a click: back to the clock";

// A row with no key is a heading over the rows below it.
static const struct HelpRow {
    int column;
    const char *key;
    const char *what;
} ROWS[] = {
    {0, nullptr, "The clock"},
    {0, "Space", "start or stop the count"},
    {0, "Enter", "count up or count down"},
    {0, "r", "reset the count"},
    {0, "0-9", "type the time in set mode"},
    {0, "Backspace", "take the last digit back"},
    {0, "Tab", "show the next running count"},
    {0, "Delete", "remove the timer shown"},
    {0, "l", "a lap of the stopwatch"},
    {0, "f", "frame rate and credits"},
    {0, "F12", "save a screenshot"},
    {0, "F1, ?", "this help"},
    {0, "Escape", "close the window"},
    {1, nullptr, "Alarms and timers"},
    {1, "a", "the alarms page, and back"},
    {1, "n", "a new timer"},
    {1, "d", "an alarm's days: weekdays"},
    {1, "t", "a label for the alarm or timer"},
    {1, nullptr, "In the alarms page"},
    {1, "Up, Down", "choose an alarm"},
    {1, "n", "a new alarm"},
    {1, "Enter", "keep the alarm being set"},
    {1, "Space", "switch it on or off"},
    {1, "Delete", "remove it"},
    {1, nullptr, "The mouse"},
    {1, "SET", "set mode, and back"},
    {1, "arrows", "a digit up or down"},
    {1, "buttons", "as their labels say"},
    {1, "a ring", "any key or a click stops it"},
};
const int ROW_COUNT = sizeof ROWS / sizeof ROWS[0];

static bool shown;
static SDL_Surface *card;
static TTF_Font *keyFont;
// Rendered the first time the card is shown in a window.
static SDL_Surface *titleText, *footerText;
static SDL_Surface *keyText[ROW_COUNT], *whatText[ROW_COUNT];

bool helpShown()
{
    return shown;
}

static bool isQuestionMark(const SDL_keysym &key)
{
    return key.unicode == '?' || key.sym == SDLK_QUESTION;
}

bool helpKey(const SDL_keysym &key, bool act)
{
    bool toggles = key.sym == SDLK_F1 || isQuestionMark(key) ||
                   (shown && key.sym == SDLK_ESCAPE);
    if (!toggles)
        return false;
    if (act)
        toggleHelp();
    return true;
}

static void renderTexts()
{
    if (titleText != nullptr)
        return;
    titleText = renderBlendedText(boldFont, TITLE, noteColor);
    footerText = renderBlendedText(regularFont, FOOTER, noteColor);
    for (int i = 0; i < ROW_COUNT; i++) {
        const HelpRow &row = ROWS[i];
        if (row.key) {
            keyText[i] = renderBlendedText(keyFont, row.key, noteColor);
            whatText[i] = renderBlendedText(regularFont, row.what, noteColor);
        } else {
            whatText[i] = renderBlendedText(keyFont, row.what, HEADING_COLOR);
        }
    }
}

// Without its card the help cannot be read: it stays away (its loading said why).
void toggleHelp()
{
    shown = !shown && card != nullptr;
    if (shown)
        renderTexts();
}

void drawHelp()
{
    if (!shown || card == nullptr)
        return;
    blitAt(card, CARD_PLACE.x, CARD_PLACE.y);
    blitAt(titleText, TITLE_PLACE.x, TITLE_PLACE.y);
    blitAt(footerText, FOOTER_PLACE.x, FOOTER_PLACE.y);
    int y[2] = {ROWS_TOP_Y, ROWS_TOP_Y};
    for (int i = 0; i < ROW_COUNT; i++) {
        const HelpRow &row = ROWS[i];
        int &rowY = y[row.column];
        if (!row.key && rowY != ROWS_TOP_Y)
            rowY += SECTION_GAP;
        int x = COLUMN_X[row.column];
        if (row.key)
            blitAt(keyText[i], x, rowY);
        blitAt(whatText[i], row.key ? x + WHAT_DX : x, rowY);
        rowY += ROW_HEIGHT;
    }
}

// The card and the keys' font come with the window; ? is told from the character typed, as
// keyboards put it on different keys.
void openHelp()
{
    SDL_EnableUNICODE(1);
    card = loadWindowPicture("media/help_card.png", true);
    SDL_RWops *stream = openDataFile("media/LiberationSans-Bold.ttf");
    keyFont = stream ? TTF_OpenFontRW(stream, 1, KEY_POINTS) : nullptr;
    if (keyFont == nullptr)
        keyFont = regularFont;
}

void closeHelp()
{
    SDL_FreeSurface(titleText);
    SDL_FreeSurface(footerText);
    titleText = footerText = nullptr;
    for (int i = 0; i < ROW_COUNT; i++) {
        SDL_FreeSurface(keyText[i]);
        SDL_FreeSurface(whatText[i]);
        keyText[i] = whatText[i] = nullptr;
    }
    SDL_FreeSurface(card);
    card = nullptr;
    if (keyFont != regularFont)
        TTF_CloseFont(keyFont);
    keyFont = nullptr;
    shown = false;
}
