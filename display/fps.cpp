// The frame counter: frames drawn per window of a little over a second, and the info overlay
// that shows the count with the logo and the credit line.
#include "display/display.h"

#include <stdio.h>

static const char *const CREDIT = "A creation of Brindle Productions!";

// The overlay, top right: the count centred over one column, the logo beside it, the credit
// line ending on a right edge below both.
static const int COUNT_CENTRE_X = 595;
static const int COUNT_Y = 25;
static const Place LOGO_PLACE = {490, 25};
static const int CREDIT_RIGHT_EDGE = 616;
static const int CREDIT_Y = 95;

FPS::FPS() : lastTick(SDL_GetTicks()), frames(0)
{
    printf("FPS class constructed.\n");
}

void FPS::start()
{
    lastTick = SDL_GetTicks();
}

static void renderFrameCount(const char *text)
{
    fpsText = renderSolidText(boldFont, text, infoColor);
}

void FPS::renderTexts()
{
    snprintf(text, sizeof text, "%d", frames);
    renderFrameCount(text);
    creditText = renderBlendedText(regularFont, CREDIT, infoColor);
    if (creditText == nullptr)
        printf("***Error rendering credit surface: %s***\n", SDL_GetError());
}

void FPS::countFrame()
{
    frames += 1;
}

// Frames back to back, the count of a window of a little over a second is the frame rate.
// Paced, a window holds so few frames that the count is not: at one frame a second the window
// closes at the second frame, two seconds in. There the overlay shows the frames a second over
// the window, rounded.
static int shownCount(int frames, Uint32 elapsed)
{
    if (options.maxFps == 0)
        return frames;
    return int((Uint64(frames) * 1000 + elapsed / 2) / elapsed);
}

// The window closes once more than interval ms have passed; the unsigned difference stays
// right when the tick count wraps.
void FPS::update(Uint32 interval)
{
    Uint32 elapsed = SDL_GetTicks() - lastTick;
    if (elapsed <= interval)
        return;
    SDL_FreeSurface(fpsText);
    snprintf(text, sizeof text, "%d", shownCount(frames, elapsed));
    frames = 0;
    lastTick = SDL_GetTicks();
    renderFrameCount(text);
}

void FPS::toggleInfo()
{
    showInfo = !showInfo;
}

// An item that failed to render has no size to place it by: it is left out.
void FPS::drawInfo()
{
    if (!showInfo)
        return;
    if (fpsText != nullptr)
        blitAt(fpsText, COUNT_CENTRE_X - fpsText->w / 2, COUNT_Y);
    blitAt(logo, LOGO_PLACE.x, LOGO_PLACE.y);
    if (creditText != nullptr)
        blitAt(creditText, CREDIT_RIGHT_EDGE - creditText->w, CREDIT_Y);
}
