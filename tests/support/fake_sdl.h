// The two SDL calls that every test program of the clock takes over through the linker's
// --wrap (-Wl,--wrap=SDL_GetTicks -Wl,--wrap=SDL_SetVideoMode), with what they answer: the unit
// tests, the frame benchmark and the face shots. SDL's ticks are the test's own, and the window
// is drawn at a desktop's depth, not at the 8 bits of SDL's dummy display.
#ifndef BRINDLE_TEST_FAKE_SDL_H
#define BRINDLE_TEST_FAKE_SDL_H

#include <SDL/SDL.h>

namespace fake {

extern Uint32 ticks;        // what SDL_GetTicks returns to the program; 0 at the start
extern bool videoModeFails; // SDL_SetVideoMode fails, with an error SDL_GetError names
extern int videoDepth;      // bits per pixel of a video mode asked at the display's depth: 32

} // namespace fake

#endif
