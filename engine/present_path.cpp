// How the window's pixels reach the screen on sdl12-compat, SDL 1.2's API over SDL 2 and the
// only SDL 1.2 of newer distributions. Every frame is drawn in software; left to itself,
// SDL 2 still shows it through OpenGL, which without a GPU driver (a virtual, remote or
// headless desktop) is Mesa's software rasterizer: two more threads, some 90 MB resident and
// at one frame a second three times the CPU of classic SDL 1.2. Handed to the X server in
// shared memory, as classic SDL 1.2 does, the same pixels cost what they cost there.
#include "engine/engine.h"

#include <stdlib.h>

// SDL 2's own names. Classic SDL 1.2 reads neither, so they are set on every run: no guess at
// which SDL was loaded, and one path for every run, the busy loop's too, which gains nothing
// from a GPU it keeps busy either way. The program starts no other program to inherit them.
static const struct {
    const char *name;
    const char *value;
} presentDefaults[] = {
    // sdl12-compat's renderer copies the picture into SDL 2's window surface...
    {"SDL_RENDER_DRIVER", "software"},
    // ...and SDL 2 pushes that surface to the X server, not through an OpenGL texture.
    {"SDL_FRAMEBUFFER_ACCELERATION", "0"},
};

void choosePresentPath()
{
    // Not overwritten: a value the user set, even an empty one, is the user's choice.
    for (const auto &setting : presentDefaults)
        setenv(setting.name, setting.value, 0);
}
