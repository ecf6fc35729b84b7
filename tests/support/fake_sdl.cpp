/*
 * Answers SDL_GetTicks from a variable and passes SDL_SetVideoMode on to the real call, unless a
 * failure is set, filling in videoDepth for a depth of 0.
 */
#include "support/fake_sdl.h"

namespace fake {
Uint32 ticks;
bool videoModeFails;
int videoDepth = 32;
} // namespace fake

extern "C" {
SDL_Surface *__real_SDL_SetVideoMode(int, int, int, Uint32);

Uint32 __wrap_SDL_GetTicks(void)
{
    return fake::ticks;
}

SDL_Surface *__wrap_SDL_SetVideoMode(int w, int h, int bpp, Uint32 flags)
{
    if (!fake::videoModeFails)
        return __real_SDL_SetVideoMode(w, h, bpp == 0 ? fake::videoDepth : bpp, flags);
    SDL_SetError("fake video mode failure");
    return nullptr;
}
}
