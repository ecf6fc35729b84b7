// The display the window is to open on. Without one SDL does not fail: classic SDL 1.2 goes on
// down its list of video drivers to those that draw on the console or as text art into the
// terminal, taking the terminal for good, and SDL 2 falls back to its offscreen driver, where
// the clock runs with no window at all, rings unseen and, with --unique, takes every later
// start. So the display is looked for first, and a clock without one is a failed start.
#include "engine/engine.h"

#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

static bool isSet(const char *name)
{
    const char *value = getenv(name);
    return value != nullptr && value[0] != '\0';
}

// sdl12-compat, SDL 1.2 on top of SDL 2, calls itself 1.2.50 and later.
static bool onSdl2()
{
    const SDL_version *linked = SDL_Linked_Version();
    return linked != nullptr && linked->patch >= 50;
}

// Connecting is what SDL's X11 driver does first; the connection is closed again at once.
static bool opens(const char *display)
{
    Display *connection = XOpenDisplay(display);
    if (connection == nullptr)
        return false;
    XCloseDisplay(connection);
    return true;
}

const char *missingDisplay()
{
    static char why[256];
    // A driver the user named is the user's choice; SDL 2 opens a Wayland display too.
    if (isSet("SDL_VIDEODRIVER") || (onSdl2() && isSet("WAYLAND_DISPLAY")))
        return nullptr;
    if (!isSet("DISPLAY"))
        return "no display to open the window on: DISPLAY is not set (SDL_VIDEODRIVER "
               "chooses another video driver)";
    if (opens(getenv("DISPLAY")))
        return nullptr;
    snprintf(why, sizeof why, "cannot open the display %.160s (SDL_VIDEODRIVER chooses "
                              "another video driver)", getenv("DISPLAY"));
    return why;
}
