// Display panels: the places of the clock face's controls, the message panel (Note) and the
// frame counter with its info overlay (FPS). The face itself is the clock's (DigiClock::draw).
#ifndef BRINDLE_DISPLAY_H
#define BRINDLE_DISPLAY_H

#include "base/base.h"

#include <SDL/SDL.h>

// --- where the clock face (clock/face.cpp) puts its controls ------------------------------
// The pointer controls hit-test the same places, with the sizes of the drawn pictures.
struct Place {
    int x, y; // top-left corner in window pixels
};

const Place SET_BUTTON_PLACE = {463, 227};

// One column of arrows per digit, left to right; the hours down arrows stand one pixel right
// of the up arrows above them.
struct ArrowColumn {
    int digit; // index into the preset, 0 = seconds ones
    Place up;
    Place down;
};
const int ARROW_ROW_UP_Y = 212;
const int ARROW_ROW_DOWN_Y = 263;
const ArrowColumn ARROW_COLUMNS[DIGIT_COUNT] = {
    {5, {233, ARROW_ROW_UP_Y}, {234, ARROW_ROW_DOWN_Y}}, // hours tens
    {4, {264, ARROW_ROW_UP_Y}, {265, ARROW_ROW_DOWN_Y}}, // hours ones
    {3, {299, ARROW_ROW_UP_Y}, {299, ARROW_ROW_DOWN_Y}}, // minutes tens
    {2, {330, ARROW_ROW_UP_Y}, {330, ARROW_ROW_DOWN_Y}}, // minutes ones
    {1, {365, ARROW_ROW_UP_Y}, {365, ARROW_ROW_DOWN_Y}}, // seconds tens
    {0, {396, ARROW_ROW_UP_Y}, {396, ARROW_ROW_DOWN_Y}}, // seconds ones
};

// --- in note.cpp and fps.cpp -------------------------------------------------------------
const int NOTE_TITLE_SIZE = 15; // "Counting: DOWN" and its terminator
const int NOTE_LINE_SIZE = 35;  // 34 characters and a terminator

class Note {
public:
    char title[NOTE_TITLE_SIZE];
    char lines[NOTE_LINE_COUNT][NOTE_LINE_SIZE]; // line 0 newest; "---" marks a free line

    Note();
    void renderAll(bool countingUp);
    void renderTitle(bool countingUp);
    void add(const char *message);
    void draw();
};

// The timers beside the face's own count, one line each ("00:08:41 Pasta"), in the panel's
// last lines while they run; rendered when their seconds change. freePanelTimers as the
// window closes: no lines, no surfaces.
const int MOST_PANEL_TIMERS = 3;
void showPanelTimers(const char (*lines)[NOTE_LINE_SIZE], int count);
void freePanelTimers();

// --- in panel_page.cpp : a page drawn in the panel in place of its messages -----------------
// The panel's inside, where a page draws, and the places of its lines (the messages' own).
const int PANEL_LEFT = 66;
const int PANEL_RIGHT = 296;
const int PANEL_LINE_HEIGHT = 13;
int panelLineY(int line);
const Place PANEL_TITLE_PLACE = {67, 315};
// The panel as the face's picture has it: from the top of the messages' lines down, or whole,
// with its title.
void clearPanel(bool withTitle);
// A text of a page, rendered again only when it changes. Given as UTF-8: the panel's fonts
// take Latin-1, so that "Café" shows as it is and a character beyond it shows as '?'.
const int PANEL_TEXT_SIZE = 512;
struct PanelText {
    char text[PANEL_TEXT_SIZE];
    TTF_Font *font;
    SDL_Color color;
    SDL_Surface *surface; // null: nothing to draw
    char asked[PANEL_TEXT_SIZE]; // setFittedPanelText: the text as given, and the width
    int askedWidth;
};
void setPanelText(PanelText *shown, TTF_Font *font, SDL_Color color, const char *text);
// As setPanelText, cut to `width` pixels with "..." at its end where it is wider.
void setFittedPanelText(PanelText *shown, TTF_Font *font, SDL_Color color, const char *text,
                        int width);
// Its width in pixels as rendered (0: none).
int panelTextWidth(const PanelText &shown);
// Draws it at (x, y), cut to `width` pixels; with `tail`, its end shows when it is wider.
void drawPanelText(const PanelText &shown, int x, int y, int width, bool tail = false);
void freePanelText(PanelText *shown);
// The text in `count` lines of `width` pixels at most, broken between words; a word wider
// than a line is cut at its end.
void setWrappedPanelText(PanelText *lines, int count, TTF_Font *font, SDL_Color color,
                         const char *text, int width);

class FPS {
public:
    Uint32 lastTick; // tick count at which the current counting window began
    int frames;      // frames counted in the current window
    char text[24];   // the last count shown

    FPS();
    void start();
    void renderTexts();
    void drawInfo();
    void countFrame();
    void update(Uint32 interval);
    void toggleInfo();
};

extern FPS fps;   // clock/objects.cpp
extern Note note; // clock/objects.cpp

#endif
