// The window's visible controls: six keys on the speaker grille, drawn from the deck pictures
// (media/controls*.png, made by tools/make_window_art.py with the same boxes) and hit-tested
// against the boxes in CONTROLS. Each acts as its key does. A key shows pressed while the
// button is held on it; LAP shows dimmed while no stopwatch runs, and takes no press then.
// Beside them, the set lamp's label says what the lamp shows, so that SET names the button
// only.
#include "window/parts.h"
#include "alarm/alarm.h"
#include "base/base.h"
#include "display/display.h"

#include <SDL/SDL_image.h>
#include <stdio.h>
#include <string.h>

// The deck pictures cover the speaker grille's box exactly; the keys lie inside it, clear of
// the set button and the digit window above.
static const Place DECK_PLACE = {340, 305};
// Over the word under the set lamp, on the plate: "SETTING" instead of a second "SET".
static const Place LAMP_LABEL_PLACE = {471, 142};

const ControlBox CONTROLS[CONTROL_COUNT] = {
    // x    y    w   h
    {352, 322, 66, 44}, // START_STOP
    {430, 322, 66, 44}, // RESET
    {508, 322, 66, 44}, // LAP
    {352, 384, 66, 44}, // NEW_TIMER
    {430, 384, 66, 44}, // ALARMS
    {508, 384, 66, 44}, // HELP
};

// Each key acts as its key does where the user is (a new timer being set, the alarms page),
// and where no part of the window takes that key, as the clock's own table does.
static const struct {
    SDLKey key;
    void (*otherwise)();
} ACTIONS[CONTROL_COUNT] = {
    {SDLK_SPACE, pressStartStop}, {SDLK_r, resetCount},        {SDLK_l, takeLap},
    {SDLK_n, startNewTimer},      {SDLK_a, toggleAlarmsPage}, {SDLK_F1, toggleHelp},
};

// The deck as each key looks raised, pressed and dimmed, and the lamp's word.
static SDL_Surface *raisedDeck, *pressedDeck, *dimmedDeck, *lampLabel;
static SDL_Surface **const PICTURES[] = {&raisedDeck, &pressedDeck, &dimmedDeck, &lampLabel};
static const char *const PICTURE_PATHS[] = {
    "media/controls.png", "media/controls_pressed.png", "media/controls_dimmed.png",
    "media/lamp_label.png",
};

static int held = NO_CONTROL; // the key the left button went down on, while it is held

int controlAt(int x, int y)
{
    for (int i = 0; i < CONTROL_COUNT; i++) {
        const ControlBox &b = CONTROLS[i];
        if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h)
            return i;
    }
    return NO_CONTROL;
}

// A key that would do nothing takes no press: LAP while no stopwatch runs.
static bool controlActs(int control)
{
    return control != LAP || stopwatchRuns();
}

bool buttonsClick(int x, int y, bool act)
{
    // The help covers the face: a press anywhere puts it away, and does nothing else.
    if (helpShown()) {
        if (act)
            toggleHelp();
        return true;
    }
    // A line being typed is kept or cancelled from the keyboard first.
    int control = controlAt(x, y);
    if (raisedDeck == nullptr || control == NO_CONTROL || !controlActs(control) || promptOpen())
        return false;
    if (act) {
        held = control;
        if (!pressKeyOfControl(ACTIONS[control].key))
            ACTIONS[control].otherwise();
    }
    return true;
}

bool buttonsRelease(bool act)
{
    if (held == NO_CONTROL)
        return false;
    if (act)
        held = NO_CONTROL;
    return true;
}

// One key's box of a deck picture, in its place.
static void blitKey(SDL_Surface *deck, int control)
{
    const ControlBox &b = CONTROLS[control];
    SDL_Rect from = {Sint16(b.x - DECK_PLACE.x), Sint16(b.y - DECK_PLACE.y), Uint16(b.w),
                     Uint16(b.h)};
    SDL_Rect to = {Sint16(b.x), Sint16(b.y), 0, 0};
    SDL_BlitSurface(deck, &from, screen, &to);
}

void drawButtons()
{
    if (raisedDeck == nullptr)
        return;
    blitAt(lampLabel, LAMP_LABEL_PLACE.x, LAMP_LABEL_PLACE.y);
    blitAt(raisedDeck, DECK_PLACE.x, DECK_PLACE.y);
    if (!stopwatchRuns())
        blitKey(dimmedDeck, LAP);
    if (held != NO_CONTROL)
        blitKey(pressedDeck, held);
}

SDL_Surface *loadWindowPicture(const char *path, bool alpha)
{
    SDL_RWops *stream = openDataFile(path);
    SDL_Surface *loaded = stream ? IMG_LoadTyped_RW(stream, 1, const_cast<char *>("PNG")) : nullptr;
    if (loaded == nullptr) {
        printf("***Image not loaded: %s***\n", SDL_GetError());
        return nullptr;
    }
    SDL_Surface *converted = alpha ? SDL_DisplayFormatAlpha(loaded) : SDL_DisplayFormat(loaded);
    SDL_FreeSurface(loaded);
    return converted;
}

// Loaded quietly: the window's log stays the face's. Without every picture there are no
// controls (one line says which failed), and the face works as ever.
void openButtons()
{
    for (size_t i = 0; i < sizeof PICTURES / sizeof PICTURES[0]; i++)
        *PICTURES[i] = loadWindowPicture(PICTURE_PATHS[i], false);
    for (SDL_Surface **picture : PICTURES)
        if (*picture == nullptr)
            closeButtons();
}

void closeButtons()
{
    for (SDL_Surface **picture : PICTURES) {
        SDL_FreeSurface(*picture);
        *picture = nullptr;
    }
    held = NO_CONTROL;
}
