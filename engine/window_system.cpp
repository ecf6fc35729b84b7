// The window system under the window: what the clock does differently on X11 and on Wayland.
// On X11 it speaks Xlib on the connection SDL 1.2 hands out. On sdl12-compat, SDL 1.2 over
// SDL 2 (or over sdl2-compat and SDL 3), the driver may be another one, Wayland above all,
// whose handles SDL 1.2's API cannot give: SDL 2's own API, already in the process, is asked
// then, and the Wayland connection through libwayland-client, which SDL loaded. Neither is
// linked: both are looked up among the libraries loaded, never loaded here.
#include "engine/engine.h"
#include "base/config.h"

#include <SDL/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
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
            struct wl_surface *surface;
        } wl;
        Uint8 padding[64];
    } info;
};
static const int SDL2_SYSWM_X11 = 2;
static const int SDL2_SYSWM_WAYLAND = 6;
static const Uint8 SDL2_WRITTEN_FOR[3] = {2, 0, 22}; // the oldest whose answers are read here
static const int SDL2_FLASH_UNTIL_FOCUSED = 2;
// Window ids are counted from 1 in SDL 2; SDL 3 counts its other objects with them.
static const Uint32 LAST_WINDOW_ID = 256;

typedef struct SDL2Window SDL2Window;
static struct {
    bool lookedUp;
    SDL2Window *(*windowFromId)(Uint32);
    int (*windowInfo)(SDL2Window *, Sdl2WindowInfo *);
    int (*flashWindow)(SDL2Window *, int);
    void (*raiseWindow)(SDL2Window *);
    void (*setWindowTitle)(SDL2Window *, const char *);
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
    lookUp(library, "SDL_GetWindowFromID", sdl2.windowFromId);
    lookUp(library, "SDL_GetWindowWMInfo", sdl2.windowInfo);
    lookUp(library, "SDL_FlashWindow", sdl2.flashWindow); // SDL 2.0.16 and later
    lookUp(library, "SDL_RaiseWindow", sdl2.raiseWindow);
    lookUp(library, "SDL_SetWindowTitle", sdl2.setWindowTitle);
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

static bool isSet(const char *name)
{
    const char *value = getenv(name);
    return value != nullptr && value[0] != '\0';
}

// SDL 3 tries Wayland first even where no compositor is named, and libwayland then says on
// standard error, in words the user cannot act on, that it found none. An X server named
// alone is the desktop the user runs: its driver is chosen, unless the user chose one. Both
// named is a desktop session, left to SDL: SDL 2 takes X11 there, SDL 3 Wayland. Classic SDL
// 1.2 takes X11 first wherever DISPLAY is set, as it would without the choice.
void chooseVideoDriver()
{
    if (!isSet("SDL_VIDEODRIVER") && isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY"))
        setenv("SDL_VIDEODRIVER", "x11", 1); // empty, it names none
}

// The clock's one name on the desktop is APP_ID: its menu entry's id, its bus name, its icon's
// name. Where each SDL takes the name from, unless the user named another: the X11 class (SDL 1.2,
// SDL 2), the Wayland app_id (SDL 2) and SDL 3's application id, which it gives as the Wayland
// app_id and the X11 class and names in its own taskbar updates. Left to themselves they take
// the executable's name, which matches no menu entry.
static const char *const identityVariables[] = {
    "SDL_VIDEO_X11_WMCLASS",
    "SDL_VIDEO_WAYLAND_WMCLASS",
    "SDL_APP_ID",
};

void nameWindowForTheDesktop()
{
    for (const char *name : identityVariables)
        if (!isSet(name))
            setenv(name, APP_ID, 1);
}

// Loaded here before SDL_Init, which loads it for sdl12-compat otherwise: the same library.
const char *expectedSdl2Driver()
{
    void *library = overSdl2() ? dlopen("libSDL2-2.0.so.0", RTLD_LAZY) : nullptr;
    if (library == nullptr)
        return nullptr;
    static char named[32];
    if (isSet("SDL_VIDEODRIVER")) {
        snprintf(named, sizeof named, "%s", getenv("SDL_VIDEODRIVER"));
        named[strcspn(named, ",")] = '\0'; // the first of a list is tried first
        return named;
    }
    void (*version)(Uint8 *) = nullptr;
    lookUp(library, "SDL_GetVersion", version);
    Uint8 number[3] = {};
    if (version != nullptr)
        version(number);
    // sdl2-compat, SDL 2's API over SDL 3, calls itself 2.32.50 and later; SDL 3 takes Wayland
    // wherever a compositor is named, SDL 2 X11 wherever an X server is.
    if (number[2] >= 50)
        return isSet("WAYLAND_DISPLAY") ? "wayland" : "x11";
    if (isSet("DISPLAY"))
        return "x11";
    return isSet("WAYLAND_DISPLAY") ? "wayland" : nullptr;
}

// The Wayland connection SDL 2 holds, once the window is open; null on any other driver.
// The window's connection, looked up once a window: each window SDL opens (the background
// clock opens one at each alarm) has a connection of its own, gone with SDL's video.
static struct wl_display *waylandConnection;
static bool connectionKnown;

static struct wl_display *waylandDisplay()
{
    if (!connectionKnown && screen != nullptr) {
        Sdl2WindowInfo info;
        connectionKnown = true;
        if (sdl2WindowInfo(sdl2Window(), info) && info.subsystem == SDL2_SYSWM_WAYLAND)
            waylandConnection = info.info.wl.display;
    }
    return waylandConnection;
}

// On Wayland the program's own libraries (libdecor) draw the window's frame, on subsurfaces
// of the window's picture that show a new look only with the picture's next commit.
bool windowFrameDrawnHere()
{
    return waylandDisplay() != nullptr;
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

// --- Wayland: raising the window with the desktop's activation token -----------------------

// libwayland's descriptions of a protocol's messages and interfaces, as its headers lay them out
// (stable since libwayland 1.0): the xdg-activation protocol is described here, not generated.
struct WaylandMessage {
    const char *name;
    const char *signature;
    const struct WaylandInterface **types;
};
struct WaylandInterface {
    const char *name;
    int version;
    int methodCount;
    const WaylandMessage *methods;
    int eventCount;
    const WaylandMessage *events;
};
struct WaylandProxy;

static const WaylandInterface *activateTypes[2]; // the token, a string; the surface
static const WaylandInterface *noTypes[1];
static const WaylandMessage activationRequests[] = {
    {"destroy", "", noTypes},
    {"get_activation_token", "n", noTypes}, // never sent here
    {"activate", "so", activateTypes},
};
static const WaylandInterface xdgActivation = {"xdg_activation_v1", 1, 3, activationRequests,
                                               0, nullptr};
static const Uint32 DESTROY = 0;          // xdg_activation_v1.destroy
static const Uint32 ACTIVATE = 2;         // xdg_activation_v1.activate
static const Uint32 MARSHAL_DESTROY = 1;  // WL_MARSHAL_FLAG_DESTROY: the proxy goes with it
static const Uint32 GET_REGISTRY = 1;     // wl_display.get_registry
static const Uint32 BIND = 0;             // wl_registry.bind

static struct {
    bool lookedUp;
    WaylandProxy *(*marshal)(WaylandProxy *, Uint32, const WaylandInterface *, Uint32, Uint32,
                             ...);
    int (*addListener)(WaylandProxy *, void (**)(void), void *);
    struct wl_event_queue *(*createQueue)(struct wl_display *);
    void *(*createWrapper)(void *);
    void (*wrapperDestroy)(void *);
    void (*setQueue)(WaylandProxy *, struct wl_event_queue *);
    int (*roundtripQueue)(struct wl_display *, struct wl_event_queue *);
    void (*proxyDestroy)(WaylandProxy *);
    void (*queueDestroy)(struct wl_event_queue *);
    const WaylandInterface *registryInterface;
    const WaylandInterface *surfaceInterface;
} wlProxy;

static bool lookUpWaylandProxies()
{
    if (!wlProxy.lookedUp) {
        wlProxy.lookedUp = true;
        if (void *library = loaded("libwayland-client.so.0")) {
            lookUp(library, "wl_proxy_marshal_flags", wlProxy.marshal); // libwayland 1.20
            lookUp(library, "wl_proxy_add_listener", wlProxy.addListener);
            lookUp(library, "wl_display_create_queue", wlProxy.createQueue);
            lookUp(library, "wl_proxy_create_wrapper", wlProxy.createWrapper);
            lookUp(library, "wl_proxy_wrapper_destroy", wlProxy.wrapperDestroy);
            lookUp(library, "wl_proxy_set_queue", wlProxy.setQueue);
            lookUp(library, "wl_display_roundtrip_queue", wlProxy.roundtripQueue);
            lookUp(library, "wl_proxy_destroy", wlProxy.proxyDestroy);
            lookUp(library, "wl_event_queue_destroy", wlProxy.queueDestroy);
            lookUp(library, "wl_registry_interface", wlProxy.registryInterface);
            lookUp(library, "wl_surface_interface", wlProxy.surfaceInterface);
        }
        activateTypes[1] = wlProxy.surfaceInterface;
    }
    return wlProxy.marshal && wlProxy.addListener && wlProxy.createQueue &&
           wlProxy.createWrapper && wlProxy.wrapperDestroy && wlProxy.setQueue &&
           wlProxy.roundtripQueue && wlProxy.proxyDestroy && wlProxy.queueDestroy &&
           wlProxy.registryInterface && wlProxy.surfaceInterface && lookUpWayland();
}

struct ActivationSearch {
    WaylandProxy *registry;
    WaylandProxy *activation; // bound once found
};

static void onGlobal(void *data, WaylandProxy *registry, Uint32 name, const char *interface,
                     Uint32)
{
    ActivationSearch *search = static_cast<ActivationSearch *>(data);
    if (search->activation == nullptr && strcmp(interface, xdgActivation.name) == 0)
        search->activation = wlProxy.marshal(registry, BIND, &xdgActivation, 1, 0, name,
                                             xdgActivation.name, 1u, nullptr);
}

static void onGlobalRemove(void *, WaylandProxy *, Uint32) {}

// The compositor's xdg-activation, asked for once, on a queue of the clock's own so that SDL's
// events are left to SDL; null when the compositor offers none.
static bool activationAsked;
static WaylandProxy *boundActivation; // on the window's connection

static WaylandProxy *xdgActivationOf(struct wl_display *display)
{
    if (activationAsked || !lookUpWaylandProxies())
        return boundActivation;
    activationAsked = true;
    struct wl_event_queue *queue = wlProxy.createQueue(display);
    void *wrapper = wlProxy.createWrapper(display);
    if (queue == nullptr || wrapper == nullptr)
        return nullptr;
    wlProxy.setQueue(static_cast<WaylandProxy *>(wrapper), queue);
    ActivationSearch search = {nullptr, nullptr};
    search.registry = wlProxy.marshal(static_cast<WaylandProxy *>(wrapper), GET_REGISTRY,
                                      wlProxy.registryInterface, 1, 0, nullptr);
    static void (*listener[])(void) = {reinterpret_cast<void (*)(void)>(onGlobal),
                                       reinterpret_cast<void (*)(void)>(onGlobalRemove)};
    if (search.registry != nullptr && wlProxy.addListener(search.registry, listener, &search) == 0)
        wlProxy.roundtripQueue(display, queue);
    if (search.activation != nullptr)
        wlProxy.setQueue(search.activation, nullptr); // it sends only: SDL's queue is as good
    if (search.registry != nullptr)
        wlProxy.proxyDestroy(search.registry);
    wlProxy.wrapperDestroy(wrapper);
    wlProxy.queueDestroy(queue);
    boundActivation = search.activation;
    return boundActivation;
}

void leaveWindowSystem()
{
    if (boundActivation != nullptr)
        wlProxy.marshal(boundActivation, DESTROY, nullptr, 1, MARSHAL_DESTROY);
    boundActivation = nullptr;
    activationAsked = false;
    waylandConnection = nullptr;
    connectionKnown = false;
}

// --- X11: the window the window manager manages ---------------------------------------------

// The window the window manager manages: on SDL 1.2 the drawing window's parent. sdl12-compat
// draws in the managed window itself and leaves wmwindow empty.
static bool managedWindow(SDL_SysWMinfo &info)
{
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11 ||
        info.info.x11.display == nullptr)
        return false;
    if (info.info.x11.wmwindow == 0)
        info.info.x11.wmwindow = info.info.x11.window;
    return info.info.x11.wmwindow != 0;
}

// Runs `change` on the managed window with SDL's hold on the display, and sends it at once;
// false when there is no such window.
static bool changeWindow(void (*change)(Display *, Window, const void *), const void *with)
{
    SDL_SysWMinfo info;
    if (!managedWindow(info))
        return false;
    Display *display = info.info.x11.display;
    if (info.info.x11.lock_func)
        info.info.x11.lock_func();
    change(display, info.info.x11.wmwindow, with);
    XFlush(display);
    if (info.info.x11.unlock_func)
        info.info.x11.unlock_func();
    return true;
}

static void changeUrgency(Display *display, Window window, const void *urgent)
{
    XWMHints *hints = XGetWMHints(display, window);
    XWMHints none = {};
    XWMHints *edited = hints ? hints : &none;
    if (*static_cast<const bool *>(urgent))
        edited->flags |= XUrgencyHint;
    else
        edited->flags &= ~XUrgencyHint;
    XSetWMHints(display, window, edited);
    if (hints)
        XFree(hints);
}

// A window manager is asked through _NET_ACTIVE_WINDOW, as a pager asks on the user's behalf;
// a bare X server raises the window itself.
static void askToActivate(Display *display, Window window, const void *)
{
    XMapRaised(display, window);
    XEvent activate = {};
    activate.xclient.type = ClientMessage;
    activate.xclient.window = window;
    activate.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    activate.xclient.format = 32;
    activate.xclient.data.l[0] = 2; // the source: the user, through the desktop
    activate.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &activate);
}

// The title in X11's two spellings, set together and once: WM_NAME in Latin-1, _NET_WM_NAME in
// UTF-8, which taskbars read first. SDL's own caption would set both from one string, and a
// title beyond ASCII fails SDL 1.2's conversion through the program's locale, the C locale:
// set through it first, the taskbar would show every title twice, in two spellings.
struct WindowNames {
    const char *latin1;
    const char *utf8;
};

static void setX11Names(Display *display, Window window, const void *given)
{
    const WindowNames *names = static_cast<const WindowNames *>(given);
    XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(names->latin1),
                    int(strlen(names->latin1)));
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(names->utf8),
                    int(strlen(names->utf8)));
}

// SDL's own record of the focus says "focused" until a window has once lost the focus, which a
// window that never had it does not: the X server is asked instead. Under a focus that follows
// the pointer, the window has it while the pointer is over it.
static bool windowHasFocus(const SDL_SysWMinfo &info)
{
    Display *display = info.info.x11.display;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus != PointerRoot)
        return focus == info.info.x11.wmwindow || focus == info.info.x11.window;
    Window root = None, child = None;
    int rootX, rootY, x, y;
    unsigned int buttons;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y,
                  &buttons);
    return child == info.info.x11.wmwindow;
}

static bool x11WindowFocused(const SDL_SysWMinfo &info)
{
    if (info.info.x11.lock_func)
        info.info.x11.lock_func();
    bool has = windowHasFocus(info);
    if (info.info.x11.unlock_func)
        info.info.x11.unlock_func();
    return has;
}

// --- asking for attention, the focus, raising, the title -------------------------------------

// The window SDL 2 shows, where the driver is another than X11: there SDL 2 speaks for it.
static SDL2Window *nonX11Window()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) > 0 && info.subsystem == SDL_SYSWM_X11)
        return nullptr;
    return sdl2Window();
}

// On X11 the urgency hint in WM_HINTS; elsewhere SDL 2's flash, which on Wayland asks the
// compositor through xdg-activation, until the window has the focus.
bool askForAttention(bool urgent)
{
    if (changeWindow(changeUrgency, &urgent))
        return true;
    SDL2Window *window = nonX11Window();
    return window != nullptr && sdl2.flashWindow != nullptr &&
           sdl2.flashWindow(window, urgent ? SDL2_FLASH_UNTIL_FOCUSED : 0) == 0;
}

// Away from X11, SDL's own record: Wayland tells a window when the keyboard comes and goes,
// the first time too.
bool windowFocused()
{
    SDL_SysWMinfo info;
    if (managedWindow(info))
        return x11WindowFocused(info);
    if (screen == nullptr || nonX11Window() == nullptr)
        return true; // no window to ask for attention with
    return (SDL_GetAppState() & SDL_APPINPUTFOCUS) != 0;
}

// The compositor raises a window for the token the desktop handed over with the request; SDL's
// own raise asks for a token of its own, which a window the user is not using is refused.
void activateWindow(const char *activationToken)
{
    struct wl_display *display = waylandDisplay();
    Sdl2WindowInfo info;
    WaylandProxy *activation = nullptr;
    if (activationToken != nullptr && activationToken[0] != '\0' && display != nullptr &&
        sdl2WindowInfo(sdl2Window(), info) && info.info.wl.surface != nullptr)
        activation = xdgActivationOf(display);
    if (activation == nullptr) {
        raiseWindow();
        return;
    }
    wlProxy.marshal(activation, ACTIVATE, nullptr, 1, 0, activationToken, info.info.wl.surface);
    wayland.flush(display);
}

void raiseWindow()
{
    if (changeWindow(askToActivate, nullptr))
        return;
    SDL2Window *window = nonX11Window();
    if (window != nullptr && sdl2.raiseWindow != nullptr)
        sdl2.raiseWindow(window);
}

// An expose already queued when the picture is about to be pushed asks for what that push
// shows: it needs no frame of its own.
static void dropExposesAnsweredByThePush()
{
    SDL_Event expose;
    while (SDL_PeepEvents(&expose, 1, SDL_GETEVENT, SDL_VIDEOEXPOSEMASK) > 0)
        continue;
}

// Away from X11, SDL 2 takes titles in UTF-8 and hands them to the compositor as they are:
// one spelling, set once. A driver with no window system beneath keeps SDL's caption.
// On Wayland libdecor draws the new title in its title bar at once, on subsurfaces that show
// it with the picture's next commit, and SDL asks for that commit with an expose; the frame's
// push, right after, is that commit.
void setWindowName(const char *latin1, const char *utf8)
{
    WindowNames names = {latin1, utf8};
    if (changeWindow(setX11Names, &names))
        return;
    SDL2Window *window = nonX11Window();
    if (window != nullptr && sdl2.setWindowTitle != nullptr)
        sdl2.setWindowTitle(window, utf8);
    else
        setWindowTitle(latin1);
    if (windowFrameDrawnHere())
        dropExposesAnsweredByThePush();
}
