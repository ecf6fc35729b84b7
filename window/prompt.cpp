// A line typed in the message panel under its question: an alarm's days, a label. It takes
// every key while it is open (the screenshot's F12 aside, which types nothing): printable
// characters as the keyboard types them, Backspace, Enter to hand the line over, Escape to
// cancel, which never quits the clock from here. The line is UTF-8 of 64 characters at most,
// with no control characters, as a kept alarm's label; the panel shows it in its own font.
#include "window/parts.h"

#include "base/base.h"
#include "display/display.h"

#include <stdio.h>
#include <string.h>

#include <initializer_list>

static const int LINE_BYTES = 4 * PROMPT_CHARACTERS; // UTF-8 takes up to 4 bytes a character
static const char *const TOO_LONG = "64 characters at most.";
static const char *const CONTROL = "Control characters are not taken.";
static const char *const HINT = "Enter keeps \xc2\xb7 Esc cancels";

static bool shown;
static char question[PANEL_TEXT_SIZE];
static char line[LINE_BYTES + 1];
static int characters;
static char reason[PANEL_TEXT_SIZE];
static const char *(*keepLine)(const char *text);
static unsigned opened; // counts the prompts opened, so that a keep that opens another is seen
static bool selected;   // the line is still the one it opened with, shown selected: the first
                        // character typed replaces it, Backspace clears it

// --- the line ----------------------------------------------------------------------------------

static void encode(unsigned code, char *bytes)
{
    if (code < 0x80) {
        bytes[0] = char(code);
        bytes[1] = '\0';
    } else if (code < 0x800) {
        bytes[0] = char(0xc0 | (code >> 6));
        bytes[1] = char(0x80 | (code & 0x3f));
        bytes[2] = '\0';
    } else {
        bytes[0] = char(0xe0 | (code >> 12));
        bytes[1] = char(0x80 | ((code >> 6) & 0x3f));
        bytes[2] = char(0x80 | (code & 0x3f));
        bytes[3] = '\0';
    }
}

// C0, DEL and C1: Tab, Ctrl+letter and the like type no text a label can keep.
static bool isControl(unsigned code)
{
    return code < 0x20 || (code >= 0x7f && code < 0xa0);
}

// False for a character refused: the selection stays.
static bool type(unsigned code)
{
    // Half a surrogate pair is no character: SDL 1.2 hands out 16 bits only.
    if (code >= 0xd800 && code < 0xe000)
        return false;
    if (isControl(code)) {
        snprintf(reason, sizeof reason, "%s", CONTROL);
        return false;
    }
    if (characters == PROMPT_CHARACTERS && !selected) {
        snprintf(reason, sizeof reason, "%s", TOO_LONG);
        return false;
    }
    if (selected) {
        line[0] = '\0';
        characters = 0;
    }
    char bytes[4];
    encode(code, bytes);
    strcat(line, bytes);
    characters++;
    reason[0] = '\0';
    return true;
}

static void backspace()
{
    reason[0] = '\0';
    if (selected) {
        line[0] = '\0';
        characters = 0;
    }
    size_t length = strlen(line);
    if (length == 0)
        return;
    do
        length--;
    while (length > 0 && (line[length] & 0xc0) == 0x80);
    line[length] = '\0';
    characters--;
}

static int charactersOf(const char *text)
{
    int count = 0;
    for (const char *at = text; *at != '\0'; at++)
        count += (*at & 0xc0) != 0x80;
    return count;
}

static void shut()
{
    shown = false;
    keepLine = nullptr;
}

static void keep()
{
    unsigned was = opened;
    const char *why = keepLine ? keepLine(line) : nullptr;
    if (opened != was)
        return; // the line's keeper asked the next question
    if (why == nullptr)
        shut();
    else
        snprintf(reason, sizeof reason, "%s", why);
}

// --- the keys ----------------------------------------------------------------------------------

bool promptKey(const SDL_keysym &key, bool act)
{
    if (!shown || key.sym == SDLK_F12)
        return false;
    if (!act)
        return true;
    switch (key.sym) {
    case SDLK_ESCAPE:
        shut();
        break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        keep(); // which may have asked the next question, with a line of its own
        return true;
    case SDLK_BACKSPACE:
        backspace();
        break;
    default:
        // Shift, the arrows and the like type nothing (0), and leave the selection.
        if (key.unicode == 0 || !type(key.unicode))
            return true;
        break;
    }
    selected = false;
    return true;
}

// SDL translates each key press into the text it types once asked, as it takes the press
// from the window system: a key taken before would come with none.
void openPromptTyping()
{
    SDL_EnableUNICODE(1);
}

void openPrompt(const char *asked, const char *initial, const char *(*keepIt)(const char *text))
{
    snprintf(question, sizeof question, "%s", asked);
    line[0] = '\0';
    characters = 0;
    if (initial != nullptr && charactersOf(initial) <= PROMPT_CHARACTERS &&
        strlen(initial) <= size_t(LINE_BYTES)) {
        snprintf(line, sizeof line, "%s", initial);
        characters = charactersOf(initial);
    }
    reason[0] = '\0';
    selected = line[0] != '\0';
    keepLine = keepIt;
    shown = true;
    opened++;
}

bool promptOpen() { return shown; }
const char *promptText() { return line; }
const char *promptReason() { return reason; }

// --- on screen ---------------------------------------------------------------------------------

// The question, a field holding the line with its cursor at the end, the reason it refused
// the last key or the line, and how to keep or cancel.
static const SDL_Color QUESTION_COLOR = {40, 38, 34, 0};
static const SDL_Color REASON_COLOR = {164, 36, 22, 0};
static const SDL_Color HINT_COLOR = {112, 108, 98, 0};
static const int QUESTION_LINE = 0;
static const int FIELD_LINE = 2;
static const int REASON_LINE = 4;
static const int HINT_LINE = 7;
static const int FIELD_PAD = 4;
static const Uint8 FIELD_FILL[3] = {252, 251, 244};
static const Uint8 FIELD_EDGE[3] = {150, 144, 128};
static const Uint8 CURSOR[3] = {30, 30, 30};
static const Uint8 SELECTION[3] = {236, 212, 174}; // the face's copper, faded

static PanelText questionText[2], lineText, reasonText[2], hintText;

static void fill(int x, int y, int w, int h, const Uint8 *rgb)
{
    SDL_Rect rect = {Sint16(x), Sint16(y), Uint16(w), Uint16(h)};
    SDL_FillRect(screen, &rect, SDL_MapRGB(screen->format, rgb[0], rgb[1], rgb[2]));
}

static void drawField()
{
    int top = panelLineY(FIELD_LINE) + 1, height = PANEL_LINE_HEIGHT + 8;
    int left = PANEL_LEFT - FIELD_PAD, width = PANEL_RIGHT - left;
    fill(left, top, width, height, FIELD_EDGE);
    fill(left + 1, top + 1, width - 2, height - 2, FIELD_FILL);
    int room = width - 2 * FIELD_PAD - 2; // the cursor's place beside the text
    int textWidth = panelTextWidth(lineText);
    if (selected)
        fill(PANEL_LEFT - 1, top + 2, (textWidth < room ? textWidth : room) + 2, height - 4,
             SELECTION);
    drawPanelText(lineText, PANEL_LEFT, top + 3, room, true);
    int cursorX = PANEL_LEFT + (textWidth < room ? textWidth : room) + 1;
    fill(cursorX, top + 3, 1, height - 6, CURSOR);
}

void drawPrompt()
{
    if (!shown)
        return;
    int width = PANEL_RIGHT - PANEL_LEFT;
    setWrappedPanelText(questionText, 2, regularFont, QUESTION_COLOR, question, width);
    setPanelText(&lineText, regularFont, noteColor, line);
    setWrappedPanelText(reasonText, 2, regularFont, REASON_COLOR, reason, width);
    setPanelText(&hintText, regularFont, HINT_COLOR, HINT);
    clearPanel(false);
    for (int i = 0; i < 2; i++) {
        drawPanelText(questionText[i], PANEL_LEFT, panelLineY(QUESTION_LINE + i), width);
        drawPanelText(reasonText[i], PANEL_LEFT, panelLineY(REASON_LINE + i), width);
    }
    drawField();
    drawPanelText(hintText, PANEL_LEFT, panelLineY(HINT_LINE), width);
}

void closePrompt()
{
    shut();
    for (PanelText *text : {&questionText[0], &questionText[1], &lineText, &reasonText[0],
                            &reasonText[1], &hintText})
        freePanelText(text);
}
