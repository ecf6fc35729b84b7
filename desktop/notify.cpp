// The desktop notification at the end of a count, through the freedesktop Notifications
// service on the session bus. Every call is asynchronous: the clock never waits for the bus,
// and the buttons the user presses come back as commands for the frame loop. A service that
// refuses is said once a run on standard error; the ring and the request for attention happen
// all the same.
#include "desktop/desktop.h"

#include <stdio.h>
#include <string.h>
#include <systemd/sd-bus.h>

static const char *const SERVICE = "org.freedesktop.Notifications";
static const char *const OBJECT = "/org/freedesktop/Notifications";
static const char *const INTERFACE = "org.freedesktop.Notifications";
static const char *const APP_NAME = "Brindle Alarm Clock";
static const char *const APP_ID = "io.github.brindle.AlarmClock"; // icon and menu entry
static const char *const STOP_ACTION = "stop";
static const uint64_t CALL_TIMEOUT_US = 25 * 1000 * 1000;
static const uint8_t URGENCY_NORMAL = 1;
static const uint8_t URGENCY_CRITICAL = 2; // stays until the user dismisses it
static const uint32_t DISMISSED_BY_USER = 2;

// Which notifications offer a button.
enum Offer {
    TO_KEPT_RING = 1, // Stop while the ring goes on
    TO_TIMER = 2,     // a timer's end
    TO_ALARM = 4,     // an alarm's end
};

// The buttons: the action key the service sends back, its label, what it asks of the clock.
// "+1 minute", "Snooze" and "Again" count down anew; their keys are the ActivateAction names.
static const struct {
    const char *key;
    const char *label;
    DesktopAction action;
    unsigned offeredTo;
} buttons[] = {
    {STOP_ACTION, "Stop", ACTION_ANSWER, TO_KEPT_RING | TO_ALARM},
    {"add-minute", "+1 minute", ACTION_ADD_MINUTE, TO_TIMER},
    {"snooze", "Snooze", ACTION_SNOOZE, TO_ALARM},
    {"again", "Again", ACTION_AGAIN, TO_TIMER | TO_ALARM},
};

static bool failureReported;
static unsigned watchingOn;  // the connection the signals are watched on
static uint32_t shownId;     // the service's id of the notification shown; 0: none
// The id the service gave last: a later end replaces that notification, also when it was
// withdrawn since, so that a desktop never holds more than one of this clock's.
static uint32_t lastId;
static bool notifyAwaited;   // a Notify call has not been answered yet
static bool withdrawWanted;  // answered before the service told the id

static void reportOnce(const char *what, const char *why)
{
    if (!failureReported)
        fprintf(stderr, "brindle-alarm-clock: %s: %s: %s\n", NO_NOTIFICATION, what, why);
    failureReported = true;
}

static void pressed(const char *key)
{
    for (const auto &button : buttons)
        if (strcmp(button.key, key) == 0)
            queueDesktopCommand({button.action, 0, false});
}

static int onSignal(sd_bus_message *message, void *, sd_bus_error *)
{
    uint32_t id = 0;
    if (shownId == 0 || sd_bus_message_read(message, "u", &id) < 0 || id != shownId)
        return 0;
    if (sd_bus_message_is_signal(message, INTERFACE, "ActionInvoked")) {
        const char *key = nullptr;
        if (sd_bus_message_read(message, "s", &key) >= 0)
            pressed(key);
        return 0;
    }
    uint32_t reason = 0;
    sd_bus_message_read(message, "u", &reason);
    shownId = 0; // gone: nothing to withdraw
    if (reason == DISMISSED_BY_USER)
        queueDesktopCommand({ACTION_ANSWER, 0, false});
    return 0;
}

static int onMatchAdded(sd_bus_message *reply, void *, sd_bus_error *)
{
    if (sd_bus_message_is_method_error(reply, nullptr))
        reportOnce("the bus refused to pass on its signals",
                   sd_bus_message_get_error(reply)->message);
    return 0;
}

static bool watchSignal(sd_bus *bus, const char *member)
{
    return sd_bus_match_signal_async(bus, nullptr, nullptr, OBJECT, INTERFACE, member, onSignal,
                                     onMatchAdded, nullptr) >= 0;
}

// At an end: the connection is made at the first, so that a run that never ends a count never
// touches the bus, and again at the next after the bus went away. A new connection has nothing
// shown and watches the service's signals anew.
static sd_bus *connectBus()
{
    processSessionBus(); // a bus that went away since is noticed here
    sd_bus *bus = sessionBus(NO_NOTIFICATION);
    if (!bus || watchingOn == sessionBusGeneration())
        return bus;
    watchingOn = sessionBusGeneration();
    shownId = 0;
    notifyAwaited = false;
    if (!watchSignal(bus, "ActionInvoked") || !watchSignal(bus, "NotificationClosed")) {
        reportOnce("the session bus", "cannot watch for signals");
        return nullptr;
    }
    return bus;
}

// The connection the notification was shown on, if it is still there; never connects.
static sd_bus *shownOn()
{
    return watchingOn == sessionBusGeneration() ? connectedSessionBus() : nullptr;
}

static void closeShown()
{
    sd_bus *bus = shownOn();
    if (shownId != 0 && bus)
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
    uint32_t id = 0;
    if (sd_bus_message_read(reply, "u", &id) >= 0)
        shownId = lastId = id;
    if (withdrawWanted)
        closeShown();
    withdrawWanted = false;
    return 0;
}

static int appendHints(sd_bus_message *m, const Notification &shown)
{
    int r = sd_bus_message_open_container(m, 'a', "{sv}");
    if (r >= 0)
        r = sd_bus_message_append(m, "{sv}", "urgency", "y",
                                  shown.critical ? URGENCY_CRITICAL : URGENCY_NORMAL);
    if (r >= 0)
        r = sd_bus_message_append(m, "{sv}", "desktop-entry", "s", APP_ID);
    if (r >= 0 && shown.icon[0] != '\0')
        r = sd_bus_message_append(m, "{sv}", "image-path", "s", shown.icon);
    if (r >= 0)
        r = sd_bus_message_close_container(m);
    return r;
}

// A flat list of keys and labels: Stop while a ring goes on, then the restarts of a timer; an
// alarm's Stop, Snooze and Again.
static int appendButtons(sd_bus_message *m, const Notification &shown)
{
    unsigned offers = shown.alarm ? unsigned(TO_ALARM)
                                  : (shown.withStop ? TO_KEPT_RING : 0) |
                                        (shown.withRestart ? TO_TIMER : 0);
    int r = sd_bus_message_open_container(m, 'a', "s");
    for (int i = 0; i < int(sizeof buttons / sizeof buttons[0]) && r >= 0; i++) {
        if (buttons[i].offeredTo & offers)
            r = sd_bus_message_append(m, "ss", buttons[i].key, buttons[i].label);
    }
    if (r >= 0)
        r = sd_bus_message_close_container(m);
    return r;
}

static int sendNotify(sd_bus *bus, const Notification &shown, uint32_t replaces,
                      sd_bus_message_handler_t onReply)
{
    sd_bus_message *m = nullptr;
    int r = sd_bus_message_new_method_call(bus, &m, SERVICE, OBJECT, INTERFACE, "Notify");
    if (r >= 0)
        r = sd_bus_message_append(m, "susss", APP_NAME, replaces, APP_ID, shown.summary,
                                  shown.body);
    if (r >= 0)
        r = appendButtons(m, shown);
    if (r >= 0)
        r = appendHints(m, shown);
    if (r >= 0)
        r = sd_bus_message_append(m, "i", -1);
    if (r >= 0)
        r = sd_bus_call_async(bus, nullptr, m, onReply, nullptr, CALL_TIMEOUT_US);
    sd_bus_message_unref(m);
    return r;
}

void notifyDesktop(const Notification &shown)
{
    sd_bus *bus = connectBus();
    if (!bus)
        return;
    withdrawWanted = false;
    int result = sendNotify(bus, shown, lastId, onNotifyReply);
    if (result < 0) {
        dropSessionBus(NO_NOTIFICATION, "the session bus went away", result);
        return;
    }
    notifyAwaited = true;
    processSessionBus(); // the call goes out now, not at the next wake-up
}

static int onApartReply(sd_bus_message *reply, void *, sd_bus_error *)
{
    if (sd_bus_message_is_method_error(reply, nullptr)) {
        const sd_bus_error *error = sd_bus_message_get_error(reply);
        reportOnce(error->name, error->message ? error->message : "no reason given");
    }
    return 0;
}

void notifyApart(const Notification &shown)
{
    sd_bus *bus = connectBus();
    if (!bus)
        return;
    int result = sendNotify(bus, shown, 0, onApartReply);
    if (result < 0) {
        dropSessionBus(NO_NOTIFICATION, "the session bus went away", result);
        return;
    }
    processSessionBus();
}

void withdrawNotification()
{
    if (notifyAwaited && shownOn())
        withdrawWanted = true;
    closeShown(); // goes out at once, or with the next processing when the socket is busy
    processSessionBus();
}
