// How the window's pixels reach the screen on sdl12-compat, SDL 1.2's API over SDL 2 (or SDL 3)
// and the only SDL 1.2 of newer distributions. Every frame is drawn in software; left to
// itself, SDL 2 still shows it through OpenGL, which without a GPU driver (a virtual, remote or
// headless desktop) is Mesa's software rasterizer: two more threads, some 90 MB resident and
// at one frame a second three times the CPU of classic SDL 1.2. Handed to the X server in
// shared memory, as classic SDL 1.2 does, the same pixels cost what they cost there.
#include "engine/engine.h"

#include <stdlib.h>
#include <string.h>

// SDL 2's own names, set in the environment before SDL starts, where SDL 3 reads it too. Not
// overwritten: a value the user set, even an empty one, is the user's choice.
static const struct {
    const char *name;
    const char *value;
} presentDefaults[] = {
    // sdl12-compat's renderer copies the picture into SDL 2's window surface...
    {"SDL_RENDER_DRIVER", "software"},
    // ...and SDL 2 pushes that surface to the window system, not through an OpenGL texture.
    {"SDL_FRAMEBUFFER_ACCELERATION", "0"},
};

// The drivers that hand a window surface to the window system without OpenGL. SDL's Wayland
// driver has none (SDL 2.26, 2.32 and SDL 3.4 alike): told to draw in software there, SDL 2
// falls back to OpenGL on its own, and SDL 3 opens no window at all.
static const char *const surfaceDrivers[] = {"x11", "dummy", "offscreen"};

// sdl12-compat 1.2.70 and later asks SDL for an OpenGL window wherever SDL's first renderer is
// OpenGL's, whatever the renderer chosen, and shows the picture through it; where that window
// cannot be made, it makes the window again without OpenGL and shows the picture in software.
// Where nothing asks for OpenGL, SDL's OpenGL library is named as one that loads nothing, so
// that this way is the one taken, and neither libGL nor Mesa is ever mapped.
static const char *const OPENGL_LIBRARY = "SDL_OPENGL_LIBRARY";
static const char *const NO_LIBRARY = "/dev/null";

// Mesa's software rasterizer starts a thread for every core to draw a 640 x 480 picture that
// one thread draws in a few milliseconds; with a GPU driver the setting is never read.
static const char *const RASTERIZER_THREADS = "LP_NUM_THREADS";

static bool presentsWithoutOpenGl(const char *driver)
{
    for (const char *name : surfaceDrivers)
        if (strcmp(driver, name) == 0)
            return true;
    return false;
}

void choosePresentPath()
{
    const char *driver = expectedSdl2Driver();
    if (driver == nullptr)
        return; // classic SDL 1.2 draws without OpenGL; an unknown driver is SDL's to choose for
    // SDL 3 loads Mesa on X11 too, though it then draws without it.
    setenv(RASTERIZER_THREADS, "0", 0);
    if (!presentsWithoutOpenGl(driver))
        return;
    bool asked = true; // every setting says what the defaults say
    for (const auto &setting : presentDefaults) {
        setenv(setting.name, setting.value, 0);
        asked = asked && strcmp(getenv(setting.name), setting.value) == 0;
    }
    if (asked)
        setenv(OPENGL_LIBRARY, NO_LIBRARY, 0);
}
