// The one session-bus connection of the desktop's parts. Connecting to the bus's local socket
// does not wait, and sd-bus says hello to the bus asynchronously: what is sent meanwhile goes
// out once the bus has answered. Nothing here ever waits for the bus.
#include "desktop/desktop.h"
#include "base/config.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <systemd/sd-bus.h>
#include <time.h>

const char *const NO_NOTIFICATION = "no desktop notification";
const char *const NO_PROGRESS = "no taskbar progress";
const char *const NO_HAND_OVER = "not one clock per session";
const char *const NO_STATUS_ICON = "no status icon";
// Processing finds a failure without knowing whose; it is said in the words of the last user.
static const char *lastPurpose = NO_HAND_OVER;

static sd_bus *bus;
static unsigned generation;  // connections made so far
static bool failureReported;
static long lastTry = -BUS_RETRY_MS;

static long nowMs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return long(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void dropSessionBus(const char *purpose, const char *what, int error)
{
    if (!failureReported)
        fprintf(stderr, PROGRAM ": %s: %s: %s\n", purpose, what, strerror(-error));
    failureReported = true;
    bus = sd_bus_close_unref(bus); // no flush: it could wait on a stuck bus
}

sd_bus *sessionBus(const char *purpose)
{
    lastPurpose = purpose;
    if (bus && sd_bus_is_open(bus) <= 0)
        dropSessionBus(purpose, "the session bus went away", -ECONNRESET);
    if (bus)
        return bus;
    long now = nowMs();
    if (now - lastTry < BUS_RETRY_MS)
        return nullptr;
    lastTry = now;
    int result = sd_bus_open_user(&bus);
    if (result < 0) {
        bus = nullptr;
        dropSessionBus(purpose, "no session bus", result);
        return nullptr;
    }
    generation++;
    return bus;
}

sd_bus *connectedSessionBus()
{
    return bus;
}

unsigned sessionBusGeneration()
{
    return generation;
}

int sessionBusDescriptor(short *events)
{
    if (!bus)
        return -1;
    int wanted = sd_bus_get_events(bus);
    *events = short(wanted < 0 ? POLLIN : wanted);
    return sd_bus_get_fd(bus);
}

long sessionBusTimeoutMs()
{
    uint64_t due = 0;
    if (!bus || sd_bus_get_timeout(bus, &due) < 0 || due == UINT64_MAX)
        return -1;
    long now = nowMs();
    long dueMs = long(due / 1000) + 1; // rounded up: woken early, it would find nothing due
    return dueMs > now ? dueMs - now : 0;
}

void processSessionBus()
{
    int result;
    while (bus && (result = sd_bus_process(bus, nullptr)) != 0) {
        if (result < 0)
            dropSessionBus(lastPurpose, "the session bus went away", result);
    }
}

void closeSessionBus()
{
    processSessionBus(); // writes what the socket takes now, reads nothing more than is there
    bus = sd_bus_close_unref(bus);
    // What was said once a run, and the wait before the next try, end with the run.
    failureReported = false;
    lastTry = -BUS_RETRY_MS;
}
