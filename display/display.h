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
