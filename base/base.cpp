// The colours and the drawing helpers every room uses.
#include "base/base.h"

const SDL_Color digitColor = {255, 0, 0, 0};
const SDL_Color infoColor = {220, 220, 230, 0};
const SDL_Color noteColor = {0, 0, 0, 0};

void blitAt(SDL_Surface *surface, int x, int y)
{
    SDL_Rect place = {Sint16(x), Sint16(y), 0, 0};
    SDL_BlitSurface(surface, nullptr, screen, &place);
}

// In the display's own format, so that the encoding applies: SDL run-length encodes a
// colour-keyed surface only when its pixels need no conversion.
SDL_Surface *renderSolidText(TTF_Font *font, const char *text, SDL_Color color)
{
    SDL_Surface *rendered = TTF_RenderText_Solid(font, text, color);
    if (rendered == nullptr)
        return nullptr;
    SDL_SetColorKey(rendered, SDL_SRCCOLORKEY | SDL_RLEACCEL, rendered->format->colorkey);
    SDL_Surface *converted = SDL_DisplayFormat(rendered);
    SDL_FreeSurface(rendered);
    return converted;
}

SDL_Surface *renderBlendedText(TTF_Font *font, const char *text, SDL_Color color)
{
    SDL_Surface *surface = TTF_RenderText_Blended(font, text, color);
    if (surface != nullptr)
        SDL_SetAlpha(surface, SDL_SRCALPHA | SDL_RLEACCEL, SDL_ALPHA_OPAQUE);
    return surface;
}
