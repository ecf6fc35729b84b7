// The window system under the window: what the clock does differently on X11 and on Wayland.
// On X11 it speaks Xlib on the connection SDL 1.2 hands out. On sdl12-compat, SDL 1.2 over
// SDL 2 (or over sdl2-compat and SDL 3), the driver may be another one, Wayland above all,
// whose handles SDL 1.2's API cannot give: SDL 2's own API, already in the process, is asked
// then, and the Wayland connection through libwayland-client, which SDL loaded. Neither is
// linked: both are looked up among the libraries loaded, never loaded here.
#include "engine/engine.h"

#include <SDL/SDL_syswm.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <string.h>

// --- SDL 2's API, when SDL 1.2 runs over it --------------------------------------------------

// SDL 2's SDL_SysWMinfo, as far as it is read here; the union is 64 bytes in every SDL 2.
struct Sdl2WindowInfo {
    Uint8 version[3]; // the SDL 2 the caller was written for
    int subsystem;
    union {
        struct {
            Display *display;
            Window window;
        } x11;
        struct {
            struct wl_display *display;
        } wl;
        Uint8 padding[64];
    } info;
};
static const int SDL2_SYSWM_X11 = 2;
static const int SDL2_SYSWM_WAYLAND = 6;
static const Uint8 SDL2_WRITTEN_FOR[3] = {2, 0, 22}; // the oldest whose answers are read here
// Window ids are counted from 1 in SDL 2; SDL 3 counts its other objects with them.
static const Uint32 LAST_WINDOW_ID = 256;

typedef struct SDL2Window SDL2Window;
static struct {
    bool lookedUp;
    const char *(*currentVideoDriver)();
    int (*setHint)(const char *, const char *);
    SDL2Window *(*windowFromId)(Uint32);
    int (*windowInfo)(SDL2Window *, Sdl2WindowInfo *);
} sdl2;

// sdl12-compat, SDL 1.2 on top of SDL 2, calls itself 1.2.50 and later; classic SDL 1.2 has no
// SDL 2 beneath it.
static bool overSdl2()
{
    const SDL_version *linked = SDL_Linked_Version();
    return linked != nullptr && linked->patch >= 50;
}

// The library as it is loaded already; null when it is not.
static void *loaded(const char *library)
{
    return dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
}

template <typename Function> static void lookUp(void *library, const char *name, Function &to)
{
    to = reinterpret_cast<Function>(dlsym(library, name));
}

// Once SDL has started: sdl12-compat loads SDL 2 when SDL_Init runs.
static void lookUpSdl2()
{
    if (sdl2.lookedUp || SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return;
    sdl2.lookedUp = true;
    void *library = overSdl2() ? loaded("libSDL2-2.0.so.0") : nullptr;
    if (library == nullptr)
        return;
    lookUp(library, "SDL_GetCurrentVideoDriver", sdl2.currentVideoDriver);
    lookUp(library, "SDL_SetHint", sdl2.setHint);
    lookUp(library, "SDL_GetWindowFromID", sdl2.windowFromId);
    lookUp(library, "SDL_GetWindowWMInfo", sdl2.windowInfo);
}

// sdl12-compat's one window, the first SDL 2 knows.
static SDL2Window *sdl2Window()
{
    lookUpSdl2();
    if (sdl2.windowFromId == nullptr)
        return nullptr;
    for (Uint32 id = 1; id <= LAST_WINDOW_ID; id++)
        if (SDL2Window *window = sdl2.windowFromId(id))
            return window;
    return nullptr;
}

static bool sdl2WindowInfo(SDL2Window *window, Sdl2WindowInfo &info)
{
    info = {};
    memcpy(info.version, SDL2_WRITTEN_FOR, sizeof info.version);
    return window != nullptr && sdl2.windowInfo != nullptr && sdl2.windowInfo(window, &info) != 0;
}

// --- which window system ---------------------------------------------------------------------

const char *videoDriverName()
{
    lookUpSdl2();
    if (sdl2.currentVideoDriver != nullptr)
        return sdl2.currentVideoDriver();
    static char name[32];
    return SDL_VideoDriverName(name, sizeof name);
}

bool setSdl2Hint(const char *name, const char *value)
{
    lookUpSdl2();
    return sdl2.setHint != nullptr && sdl2.setHint(name, value) != 0;
}

// The Wayland connection SDL 2 holds, once the window is open; null on any other driver.
static struct wl_display *waylandDisplay()
{
    static struct wl_display *display;
    if (display == nullptr && screen != nullptr) {
        Sdl2WindowInfo info;
        if (sdl2WindowInfo(sdl2Window(), info) && info.subsystem == SDL2_SYSWM_WAYLAND)
            display = info.info.wl.display;
    }
    return display;
}

// --- waiting on the connection ---------------------------------------------------------------

// libwayland-client's calls, from the copy SDL loaded.
static struct {
    bool lookedUp;
    int (*fd)(struct wl_display *);
    int (*prepareRead)(struct wl_display *);
    int (*flush)(struct wl_display *);
    int (*readEvents)(struct wl_display *);
    void (*cancelRead)(struct wl_display *);
} wayland;

static bool lookUpWayland()
{
    if (!wayland.lookedUp) {
        wayland.lookedUp = true;
        if (void *library = loaded("libwayland-client.so.0")) {
            lookUp(library, "wl_display_get_fd", wayland.fd);
            lookUp(library, "wl_display_prepare_read", wayland.prepareRead);
            lookUp(library, "wl_display_flush", wayland.flush);
            lookUp(library, "wl_display_read_events", wayland.readEvents);
            lookUp(library, "wl_display_cancel_read", wayland.cancelRead);
        }
    }
    return wayland.fd && wayland.prepareRead && wayland.flush && wayland.readEvents &&
           wayland.cancelRead;
}

static bool readingWayland; // a read is prepared: it ends with a read or a cancel

// Wayland's events are read by one reader at a time, announced beforehand: what was read
// already and not yet handled makes the announcement fail, and is handled first, by the next
// SDL_PumpEvents. What SDL wrote and has not sent yet goes out before the sleep, so that the
// compositor's answer to it can wake it.
static bool prepareWaylandWait(struct wl_display *display, struct pollfd &wake)
{
    if (wayland.prepareRead(display) != 0)
        return false;
    readingWayland = true;
    wake.fd = wayland.fd(display);
    wake.events = POLLIN;
    if (wayland.flush(display) < 0 && errno == EAGAIN)
        wake.events |= POLLOUT; // the rest goes when the socket takes it
    return true;
}

// The X connection the events come in on, -1 for a driver without one.
static int x11Connection()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11)
        return -1;
    return ConnectionNumber(info.info.x11.display);
}

bool prepareDisplayWait(struct pollfd &wake)
{
    wake = {-1, POLLIN, 0};
    struct wl_display *display = waylandDisplay();
    if (display != nullptr && lookUpWayland())
        return prepareWaylandWait(display, wake);
    wake.fd = x11Connection();
    return true;
}

void finishDisplayWait(const struct pollfd &wake)
{
    if (!readingWayland)
        return;
    readingWayland = false;
    struct wl_display *display = waylandDisplay();
    if (wake.revents & (POLLIN | POLLERR | POLLHUP))
        wayland.readEvents(display);
    else
        wayland.cancelRead(display);
}

