// The end of a count reaches a user who is not looking: a desktop notification, a window that
// asks for attention, a ring that goes on until answered. Without the options an end is only
// what the clock itself does: the message and one ring or beep.
#include "app/app.h"
#include "clock/clock.h"
#include "desktop/desktop.h"
#include "engine/engine.h"

#include <SDL/SDL_mixer.h>
#include <SDL/SDL_syswm.h>
#include <X11/Xutil.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static const int KEPT_RING_MS = 10 * 60 * 1000; // a kept ring gives up after ten minutes
static const char *const TIMER_SUMMARY = "Timer has reached 0.";
static const char *const COUNTER_SUMMARY = "Counter has reached 100 hours.";
// The icon by its file too, for the daemons that do not look the name up in the icon themes:
// the one installed beside the data folder, or in a source tree the one under docs/.
static const char *const INSTALLED_ICON = "icons/hicolor/256x256/apps/io.github.brindle.AlarmClock.png";
static const char *const SOURCE_ICON = "docs/icons/hicolor/256x256/apps/io.github.brindle.AlarmClock.png";
static char iconPath[PATH_MAX]; // absolute; empty: not known

static bool pending;      // an end waits for the user's answer
static bool ringKept;     // the ring repeats until answered
static Uint32 ringKeptSince;
static bool urgencyShown; // the window asks for attention
static Uint32 lastFocusCheck;
static const Uint32 FOCUS_CHECK_MS = 100;

int ringLoops()
{
    return options.keepRinging ? -1 : 0;
}

int ringTimeLimit()
{
    return options.keepRinging ? KEPT_RING_MS : -1;
}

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

// The urgency hint in WM_HINTS, which taskbars show as a blinking or highlighted entry.
static void setUrgency(bool urgent)
{
    if (changeWindow(changeUrgency, &urgent))
        urgencyShown = urgent;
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

void raiseWindow()
{
    changeWindow(askToActivate, nullptr);
}

// The title's UTF-8 form in _NET_WM_NAME, which taskbars read first: SDL 1.2 converts it
// through the program's locale, the C locale, in which a character beyond ASCII fails the
// conversion and leaves the old name in place.
static void setNetName(Display *display, Window window, const void *utf8)
{
    const char *name = static_cast<const char *>(utf8);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(name), int(strlen(name)));
}

void setWindowName(const char *utf8)
{
    changeWindow(setNetName, utf8);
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

static bool focused()
{
    SDL_SysWMinfo info;
    if (!managedWindow(info))
        return true; // no window to ask for attention with
    if (info.info.x11.lock_func)
        info.info.x11.lock_func();
    bool has = windowHasFocus(info);
    if (info.info.x11.unlock_func)
        info.info.x11.unlock_func();
    return has;
}

// SDL 1.2 reports a gained focus only after a lost one, which a window that never had the
// focus does not report: while the window asks for attention, the X server is asked now and
// then whether the focus came.
static void clearUrgencyOnFocus()
{
    Uint32 now = SDL_GetTicks();
    if (now - lastFocusCheck < FOCUS_CHECK_MS)
        return;
    lastFocusCheck = now;
    if (focused())
        setUrgency(false);
}

static void twoDigits(char *text, const Sint8 *digits)
{
    text[0] = char('0' + digits[1]);
    text[1] = char('0' + digits[0]);
}

// What was counted, for the notification's body.
static void describeCount(CountEnd end, char *body, size_t size)
{
    if (end == COUNTER_END) {
        snprintf(body, size, "Passed 99:59:59 counting up");
        return;
    }
    char hours[3] = {}, minutes[3] = {}, seconds[3] = {};
    twoDigits(hours, digiClock.preset + 4);
    twoDigits(minutes, digiClock.preset + 2);
    twoDigits(seconds, digiClock.preset);
    snprintf(body, size, "Counted down from %s:%s:%s", hours, minutes, seconds);
}

// A path cut short names no file: then there is none.
static void setIconPath(int folderLength, const char *folder, const char *inside)
{
    int length = snprintf(iconPath, sizeof iconPath, "%.*s/%s", folderLength, folder, inside);
    if (length < 0 || size_t(length) >= sizeof iconPath)
        iconPath[0] = '\0';
}

// Worked out from strings alone, once: the data folder is known from the start, and no file is
// looked at while the clock runs.
static const char *icon()
{
    if (iconPath[0] != '\0')
        return iconPath;
    const char *installed = installedDataDir();
    const char *data = options.dataDir;
    if (installed != nullptr && (data == nullptr || strcmp(data, installed) == 0)) {
        setIconPath(int(strrchr(installed, '/') - installed), installed, INSTALLED_ICON);
        return iconPath;
    }
    char folder[PATH_MAX];
    if (data != nullptr && data[0] == '/') {
        setIconPath(int(strlen(data)), data, SOURCE_ICON);
    } else if (getcwd(folder, sizeof folder) != nullptr) {
        size_t used = strlen(folder);
        if (data != nullptr && snprintf(folder + used, sizeof folder - used, "/%s", data) >=
                                   int(sizeof folder - used))
            return iconPath;
        setIconPath(int(strlen(folder)), folder, SOURCE_ICON);
    }
    return iconPath;
}

// The timer's end offers to count down again; the ring kept going, to stop it. An alarm's
// names its time and offers to snooze, or to ring at the same time tomorrow.
static void notifyEnd(CountEnd end, bool kept)
{
    char body[64];
    if (const char *alarm = endingAlarmName()) {
        if (options.daily)
            snprintf(body, sizeof body, "Rings again tomorrow");
        else
            snprintf(body, sizeof body, "Snooze: %d minute%s", options.snoozeMinutes,
                     options.snoozeMinutes == 1 ? "" : "s");
        notifyDesktop({alarm, body, icon(), true, true, false, true});
        return;
    }
    describeCount(end, body, sizeof body);
    bool timer = end == TIMER_END;
    notifyDesktop(
        {timer ? TIMER_SUMMARY : COUNTER_SUMMARY, body, icon(), timer, kept, timer, false});
}

bool alertEnd(CountEnd end)
{
    // The sound comes first: it is what the user waits for, and it must not wait on the rest.
    bool soundReady = wakeSoundDevice();
    bool kept = options.keepRinging && end == TIMER_END && soundReady;
    if (options.notify) {
        notifyEnd(end, kept);
        if (!focused())
            setUrgency(true);
    }
    if (kept)
        ringKeptSince = SDL_GetTicks();
    ringKept = ringKept || kept;
    // The taskbar asks for attention until the end is answered, too.
    pending = pending || options.notify || kept || options.progress;
    return soundReady;
}

bool alertPending()
{
    return pending;
}

bool answerAlert()
{
    if (!pending)
        return false;
    pending = false;
    if (ringKept)
        Mix_HaltChannel(RING_CHANNEL);
    ringKept = false;
    withdrawNotification();
    if (urgencyShown)
        setUrgency(false);
    return true;
}

void endAlerts()
{
    answerAlert();
    withdrawNotification(); // also one the service showed after the answer, at once
}

void focusGained()
{
    if (urgencyShown)
        setUrgency(false);
}

void tendAlert()
{
    if (urgencyShown)
        clearUrgencyOnFocus();
    // SDL_mixer 1.2 reports a channel that loops for ever as silent at the instant it wraps
    // the sound: the kept ring is timed here, never read back from the mixer.
    if (ringKept && SDL_GetTicks() - ringKeptSince >= Uint32(KEPT_RING_MS))
        ringKept = false;
    tendSoundStream();
    if (options.maxFps != 0)
        tendSoundDevice(endIsNextStep(digiClock) || ringKept);
}
