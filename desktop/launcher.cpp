// The taskbar entry: the launcher API's Update signal, which docks and task managers read to
// show a progress bar on the program's icon and to ask for attention. A signal needs no
// answer, so sending one never waits; the taskbar keeps the entry while this connection stays.
#include "desktop/desktop.h"
#include "base/config.h"

#include <systemd/sd-bus.h>

static const char *const APP_URI = "application://" APP_ID ".desktop";
static const char *const INTERFACE = "com.canonical.Unity.LauncherEntry";

// What the taskbar shows of a program that never sent anything.
static const LauncherState NOTHING_SHOWN = {false, 0.0, false};
static LauncherState sent = NOTHING_SHOWN;
static unsigned sentOn; // the connection `sent` went out on

static bool same(const LauncherState &a, const LauncherState &b)
{
    return a.progressVisible == b.progressVisible && a.progress == b.progress &&
           a.urgent == b.urgent;
}

static int appendProperties(sd_bus_message *m, const LauncherState &state)
{
    int r = sd_bus_message_open_container(m, 'a', "{sv}");
    if (r >= 0)
        r = sd_bus_message_append(m, "{sv}", "progress", "d", state.progress);
    if (r >= 0)
        r = sd_bus_message_append(m, "{sv}", "progress-visible", "b", int(state.progressVisible));
    if (r >= 0)
        r = sd_bus_message_append(m, "{sv}", "urgent", "b", int(state.urgent));
    if (r >= 0)
        r = sd_bus_message_close_container(m);
    return r;
}

static int sendUpdate(sd_bus *bus, const LauncherState &state)
{
    sd_bus_message *m = nullptr;
    int r = sd_bus_message_new_signal(bus, &m, APP_OBJECT, INTERFACE, "Update");
    if (r >= 0)
        r = sd_bus_message_append(m, "s", APP_URI);
    if (r >= 0)
        r = appendProperties(m, state);
    if (r >= 0)
        r = sd_bus_send(bus, m, nullptr);
    sd_bus_message_unref(m);
    return r;
}

// A new connection is a new sender, of which the taskbar knows nothing: what shows is sent
// again on it, unless it is nothing.
void showOnLauncher(const LauncherState &state)
{
    bool known = sentOn == sessionBusGeneration() || same(state, NOTHING_SHOWN);
    if (same(state, sent) && known)
        return;
    sd_bus *bus = sessionBus(NO_PROGRESS);
    if (!bus)
        return;
    int result = sendUpdate(bus, state);
    if (result < 0) {
        dropSessionBus(NO_PROGRESS, "the session bus went away", result);
        return;
    }
    sent = state;
    sentOn = sessionBusGeneration();
    processSessionBus(); // out now, not at the next wake-up
}
