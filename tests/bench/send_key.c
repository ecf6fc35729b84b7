/* Sends one key press and release to a window, as `xdotool key --window` does, and prints the
 * CLOCK_MONOTONIC time in ns taken just before the press went out, so that the power benchmark
 * can time the clock's answer from it. Usage: send-key WINDOW-ID KEYSYM [HOLD-MS]
 * (e.g. f, space). HOLD-MS keeps the key down that long, as a hand does: a release sent at
 * once is an event of its own, and may wake a sleeping clock that the press alone would not. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static void sendKey(Display *display, Window window, KeyCode code, int type, long mask)
{
    XEvent event = {0};
    event.xkey.type = type;
    event.xkey.display = display;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(display);
    event.xkey.subwindow = None;
    event.xkey.time = CurrentTime;
    event.xkey.x = event.xkey.y = 1;
    event.xkey.x_root = event.xkey.y_root = 1;
    event.xkey.same_screen = True;
    event.xkey.keycode = code;
    XSendEvent(display, window, True, mask, &event);
}

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: send-key WINDOW-ID KEYSYM [HOLD-MS]\n");
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "send-key: cannot open the display\n");
        return 1;
    }
    Window window = (Window)strtoul(argv[1], NULL, 0);
    long holdMs = argc == 4 ? strtol(argv[3], NULL, 10) : 0;
    KeySym symbol = XStringToKeysym(argv[2]);
    KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    if (code == 0) {
        fprintf(stderr, "send-key: no key for '%s'\n", argv[2]);
        XCloseDisplay(display);
        return 2;
    }
    /* Everything slow (connecting, looking up the key) is done before the time is taken. */
    struct timespec sent;
    clock_gettime(CLOCK_MONOTONIC, &sent);
    sendKey(display, window, code, KeyPress, KeyPressMask);
    XFlush(display);
    if (holdMs > 0)
        usleep((useconds_t)holdMs * 1000);
    sendKey(display, window, code, KeyRelease, KeyReleaseMask);
    XSync(display, False);
    printf("%lld\n", (long long)sent.tv_sec * 1000000000LL + sent.tv_nsec);
    XCloseDisplay(display);
    return 0;
}
