/* Preloaded into the clock by tests/bench/power.py, it notes when frames reach the screen, when
 * a key-down comes out of the event queue and when the second hand is turned, each with the
 * CLOCK_MONOTONIC time and the program's own SDL_GetTicks(), so that a key's latency and a
 * step's lateness can be read afterwards.
 *
 *   LD_PRELOAD=frame_probe.so BRINDLE_PROBE_FILE=records.bin brindle-alarm-clock ...
 *
 * Without BRINDLE_PROBE_FILE it only passes the calls on. BRINDLE_PROBE_PUSHES=marked keeps only
 * the pushes that matter (the first after a key or a turn, and one each tenth of a second), for
 * the busy loop's ten thousand frames a second; the default keeps every push.
 *
 * The file is a sequence of 20-byte little-endian records (struct probe_record): the time in
 * ns, the ticks, the kind, and an argument: the key symbol of a key-down, for a turn the angle
 * in thousandths of a degree (a signed number), and for a push the number of pushes since the
 * last push written, itself included (so every frame is counted even when not every frame is
 * written). Records are kept in a buffer and written once it is
 * full, once a second, and at exit; a clock that is killed loses at most the last second.
 *
 * The clock calls these three functions from its one program thread only (SDL's audio thread
 * calls none of them), so the buffer needs no lock. The few SDL types are declared here, which
 * spares the library SDL's headers and link: dlsym finds the real functions. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef struct SDL_Surface SDL_Surface;
/* SDL 1.2's SDL_KeyboardEvent, the key-down member of SDL_Event's union. */
typedef struct {
    uint8_t type, which, state;
    struct {
        uint8_t scancode;
        int sym; /* SDLKey, an enum */
        int mod;
        uint16_t unicode;
    } keysym;
} ProbeKeyEvent;
_Static_assert(offsetof(ProbeKeyEvent, keysym.sym) == 8, "SDL 1.2 keeps the key symbol at 8");
enum { SDL_KEYDOWN_TYPE = 2 };

enum { RECORD_PUSH = 1, RECORD_KEY_DOWN = 2, RECORD_TURN = 3 };

struct probe_record {
    uint64_t ns;
    uint32_t ticks;
    uint32_t kind;
    uint32_t arg;
} __attribute__((packed));

#define BUFFERED_RECORDS 4096
#define FLUSH_INTERVAL_NS 1000000000ull
#define COUNT_INTERVAL_NS 100000000ull /* marked pushes: the frame count goes out this often */

static int out = -1;                   /* the records file, -1 while not recording */
static int everyPush = 1;              /* 0: only the pushes named above */
static struct probe_record buffer[BUFFERED_RECORDS];
static unsigned buffered;              /* records in buffer */
static uint64_t lastFlushNs;
static uint64_t lastPushWrittenNs;
static uint32_t pushesSinceWritten;    /* pushes not yet counted in a written push record */
static int pushIsMarked;               /* a key-down or a turn came since the last push */

static void (*realUpdateRect)(SDL_Surface *, int32_t, int32_t, uint32_t, uint32_t);
static int (*realPollEvent)(void *);
static SDL_Surface *(*realRotozoom)(SDL_Surface *, double, double, int);
static uint32_t (*realGetTicks)(void);

static uint64_t nowNs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000000000ull + (uint64_t)now.tv_nsec;
}

static void flush(void)
{
    const char *bytes = (const char *)buffer;
    size_t left = buffered * sizeof buffer[0];
    while (left > 0) {
        ssize_t written = write(out, bytes, left);
        if (written <= 0)
            break; /* a full disk loses records; the clock must not stop for it */
        bytes += written;
        left -= (size_t)written;
    }
    buffered = 0;
}

static void record(uint64_t ns, uint32_t kind, uint32_t arg)
{
    struct probe_record *r = &buffer[buffered++];
    r->ns = ns;
    r->ticks = realGetTicks();
    r->kind = kind;
    r->arg = arg;
    if (buffered == BUFFERED_RECORDS || ns - lastFlushNs >= FLUSH_INTERVAL_NS) {
        flush();
        lastFlushNs = ns;
    }
}

__attribute__((constructor)) static void startProbe(void)
{
    realUpdateRect = dlsym(RTLD_NEXT, "SDL_UpdateRect");
    realPollEvent = dlsym(RTLD_NEXT, "SDL_PollEvent");
    realRotozoom = dlsym(RTLD_NEXT, "rotozoomSurface");
    realGetTicks = dlsym(RTLD_NEXT, "SDL_GetTicks");
    /* Preloaded into anything but the clock, it stays out of the way. */
    if (!realUpdateRect || !realPollEvent || !realRotozoom || !realGetTicks)
        return;
    const char *path = getenv("BRINDLE_PROBE_FILE");
    if (path == NULL || *path == '\0')
        return;
    out = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const char *pushes = getenv("BRINDLE_PROBE_PUSHES");
    everyPush = pushes == NULL || strcmp(pushes, "marked") != 0;
    lastFlushNs = nowNs();
}

/* The counts of pushes not yet written go out as one last push record. */
__attribute__((destructor)) static void stopProbe(void)
{
    if (out < 0)
        return;
    if (pushesSinceWritten > 0)
        record(nowNs(), RECORD_PUSH, pushesSinceWritten);
    flush();
    close(out);
    out = -1;
}

void SDL_UpdateRect(SDL_Surface *screen, int32_t x, int32_t y, uint32_t w, uint32_t h)
{
    realUpdateRect(screen, x, y, w, h);
    if (out < 0)
        return;
    /* Taken once the push has returned: the frame is on the screen from then on. */
    uint64_t ns = nowNs();
    pushesSinceWritten++;
    if (everyPush || pushIsMarked || ns - lastPushWrittenNs >= COUNT_INTERVAL_NS) {
        record(ns, RECORD_PUSH, pushesSinceWritten);
        pushesSinceWritten = 0;
        pushIsMarked = 0;
        lastPushWrittenNs = ns;
    }
}

int SDL_PollEvent(void *event)
{
    int got = realPollEvent(event);
    /* A poll with no record only peeks: the event stays queued for a later poll. */
    if (out >= 0 && got && event != NULL) {
        const ProbeKeyEvent *key = event;
        if (key->type == SDL_KEYDOWN_TYPE) {
            record(nowNs(), RECORD_KEY_DOWN, (uint32_t)key->keysym.sym);
            pushIsMarked = 1;
        }
    }
    return got;
}

SDL_Surface *rotozoomSurface(SDL_Surface *src, double angle, double zoom, int smooth)
{
    if (out >= 0) {
        record(nowNs(), RECORD_TURN, (uint32_t)(int32_t)lround(angle * 1000.0));
        pushIsMarked = 1;
    }
    return realRotozoom(src, angle, zoom, smooth);
}

/* The clock ends its process with _exit, which runs no destructor: the records still buffered
   go out first. */
void _exit(int status)
{
    void (*realExit)(int) = (void (*)(int))dlsym(RTLD_NEXT, "_exit");
    stopProbe();
    realExit(status);
    for (;;) {
    }
}
