// The state every part of the program shares, and the four global objects.
#include "app/app.h"
#include "engine/engine.h"
#include "clock/clock.h"
#include "display/display.h"

#include <stdio.h>

// The constructors below print the first log lines, so the standard streams are made safe to
// print to before any of them runs.
static const bool standardStreamsReady = prepareStandardStreams();

// Constructed in this order, before main: their lines open every log.
FPS fps;
DigiClock digiClock;
SecondHand secondHand;
Note note;

bool quit = false;
bool showInfo = false;
SDL_Event event;

const SDL_Color digitColor = {255, 0, 0, 0};
const SDL_Color infoColor = {220, 220, 230, 0};
const SDL_Color noteColor = {0, 0, 0, 0};

void blitAt(SDL_Surface *surface, int x, int y)
{
    SDL_Rect place = {Sint16(x), Sint16(y), 0, 0};
    SDL_BlitSurface(surface, nullptr, screen, &place);
}
