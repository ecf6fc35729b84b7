// The desktop notification at the end of a count, through the freedesktop Notifications
// service on the session bus. Every call is asynchronous: the clock never waits for the bus,
// and in paced mode the connection's descriptor joins the wait between frames, so that replies
// and signals are handled as they come. Whatever goes wrong with the bus is said once a run on
// standard error; the ring and the request for attention happen all the same.
#include "app/app.h"

#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

static const char *const SERVICE = "org.freedesktop.Notifications";
static const char *const OBJECT = "/org/freedesktop/Notifications";
static const char *const INTERFACE = "org.freedesktop.Notifications";
static const char *const APP_NAME = "Brindle Alarm Clock";
static const char *const APP_ID = "io.github.brindle.AlarmClock"; // icon and menu entry
static const char *const STOP_ACTION = "stop";
// The icon by its file too, for the daemons that do not look the name up in the icon themes:
// the one installed beside the data folder, or in a source tree the one under docs/.
static const char *const INSTALLED_ICON = "icons/hicolor/256x256/apps/io.github.brindle.AlarmClock.png";
static const char *const SOURCE_ICON = "docs/icons/hicolor/256x256/apps/io.github.brindle.AlarmClock.png";
static const uint64_t CALL_TIMEOUT_US = 25 * 1000 * 1000;
static const Uint8 URGENCY_NORMAL = 1;
static const Uint8 URGENCY_CRITICAL = 2; // stays until the user dismisses it
static const Uint32 DISMISSED_BY_USER = 2;

static sd_bus *bus;
static bool failureReported;
static char iconPath[PATH_MAX]; // absolute; empty: not known
static Uint32 shownId;       // the service's id of the notification shown; 0: none
// The id the service gave last: a later end replaces that notification, also when it was
// withdrawn since, so that a desktop never holds more than one of this clock's.
static Uint32 lastId;
static bool notifyAwaited;   // a Notify call has not been answered yet
static bool withdrawWanted;  // answered before the service told the id

static void reportOnce(const char *what, const char *why)
{
    if (!failureReported)
        fprintf(stderr, "brindle-alarm-clock: no desktop notification: %s: %s\n", what, why);
    failureReported = true;
}

static void disconnect()
{
    bus = sd_bus_close_unref(bus); // no flush: it could wait on a stuck bus
    shownId = 0;
    notifyAwaited = false;
}

static int onSignal(sd_bus_message *message, void *, sd_bus_error *)
{
    Uint32 id = 0;
    if (shownId == 0 || sd_bus_message_read(message, "u", &id) < 0 || id != shownId)
        return 0;
    if (sd_bus_message_is_signal(message, INTERFACE, "ActionInvoked")) {
        const char *action = nullptr;
        if (sd_bus_message_read(message, "s", &action) >= 0 && strcmp(action, STOP_ACTION) == 0)
            answerAlert();
        return 0;
    }
    Uint32 reason = 0;
    sd_bus_message_read(message, "u", &reason);
    shownId = 0; // gone: nothing to withdraw
    if (reason == DISMISSED_BY_USER)
        answerAlert();
    return 0;
}

static int onMatchAdded(sd_bus_message *reply, void *, sd_bus_error *)
{
    if (sd_bus_message_is_method_error(reply, nullptr))
        reportOnce("the bus refused to pass on its signals",
                   sd_bus_message_get_error(reply)->message);
    return 0;
}

static bool watchSignal(const char *member)
{
    return sd_bus_match_signal_async(bus, nullptr, nullptr, OBJECT, INTERFACE, member, onSignal,
                                     onMatchAdded, nullptr) >= 0;
}

// At an end with no connection: the first, so that a run that never ends a count never touches
// the bus, and the next after the bus went away, so that a session bus started again is used.
// Connecting to a local socket does not wait, and sd-bus says hello to the bus asynchronously;
// the calls made meanwhile go out once it has answered.
static bool connectBus()
{
    if (bus && sd_bus_is_open(bus) <= 0)
        disconnect();
    if (bus)
        return true;
    int result = sd_bus_open_user(&bus);
    if (result < 0) {
        bus = nullptr;
        reportOnce("no session bus", strerror(-result));
        return false;
    }
    if (!watchSignal("ActionInvoked") || !watchSignal("NotificationClosed")) {
        reportOnce("the session bus", "cannot watch for signals");
        disconnect();
        return false;
    }
    return true;
}

static void closeShown()
{
    if (shownId == 0)
        return;
    sd_bus_call_method_async(bus, nullptr, SERVICE, OBJECT, INTERFACE, "CloseNotification",
                             nullptr, nullptr, "u", shownId);
    shownId = 0;
}

static int onNotifyReply(sd_bus_message *reply, void *, sd_bus_error *)
{
    notifyAwaited = false;
    if (sd_bus_message_is_method_error(reply, nullptr)) {
        const sd_bus_error *error = sd_bus_message_get_error(reply);
        reportOnce(error->name, error->message ? error->message : "no reason given");
        return 0;
    }
    Uint32 id = 0;
    if (sd_bus_message_read(reply, "u", &id) >= 0)
        shownId = lastId = id;
    if (withdrawWanted)
        closeShown();
    withdrawWanted = false;
    return 0;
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

static int appendHints(sd_bus_message *m, bool critical)
{
    int r = sd_bus_message_open_container(m, 'a', "{sv}");
    if (r >= 0)
        r = sd_bus_message_append(m, "{sv}", "urgency", "y",
                                  critical ? URGENCY_CRITICAL : URGENCY_NORMAL);
    if (r >= 0)
        r = sd_bus_message_append(m, "{sv}", "desktop-entry", "s", APP_ID);
    if (r >= 0 && icon()[0] != '\0')
        r = sd_bus_message_append(m, "{sv}", "image-path", "s", icon());
    if (r >= 0)
        r = sd_bus_message_close_container(m);
    return r;
}

static int sendNotify(const char *summary, const char *body, bool critical, bool withStop)
{
    sd_bus_message *m = nullptr;
    int r = sd_bus_message_new_method_call(bus, &m, SERVICE, OBJECT, INTERFACE, "Notify");
    if (r >= 0)
        r = sd_bus_message_append(m, "susss", APP_NAME, lastId, APP_ID, summary, body);
    if (r >= 0)
        r = withStop ? sd_bus_message_append(m, "as", 2, STOP_ACTION, "Stop")
                     : sd_bus_message_append(m, "as", 0);
    if (r >= 0)
        r = appendHints(m, critical);
    if (r >= 0)
        r = sd_bus_message_append(m, "i", -1);
    if (r >= 0)
        r = sd_bus_call_async(bus, nullptr, m, onNotifyReply, nullptr, CALL_TIMEOUT_US);
    sd_bus_message_unref(m);
    return r;
}

void notifyDesktop(const char *summary, const char *body, bool critical, bool withStop)
{
    processNotifications(); // a bus that went away since is noticed here, and connected again
    if (!connectBus())
        return;
    withdrawWanted = false;
    int result = sendNotify(summary, body, critical, withStop);
    if (result < 0) {
        reportOnce("the session bus", strerror(-result));
        disconnect();
        return;
    }
    notifyAwaited = true;
    processNotifications(); // the call goes out now, not at the next wake-up
}

void withdrawNotification()
{
    if (!bus)
        return;
    if (notifyAwaited)
        withdrawWanted = true;
    closeShown(); // goes out at once, or with the next processing when the socket is busy
}

int notificationDescriptor(short *events)
{
    if (!bus)
        return -1;
    int wanted = sd_bus_get_events(bus);
    *events = short(wanted < 0 ? POLLIN : wanted);
    return sd_bus_get_fd(bus);
}

void processNotifications()
{
    int result;
    while (bus && (result = sd_bus_process(bus, nullptr)) != 0) {
        if (result < 0) {
            reportOnce("the session bus", strerror(-result));
            disconnect();
        }
    }
}
