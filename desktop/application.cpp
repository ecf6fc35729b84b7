// One clock per desktop session: the clock owns the bus name io.github.brindle.AlarmClock and
// serves the freedesktop Application interface, through which launchers raise it and run the
// menu entry's actions, and through which a later start hands its command line over. What
// comes is queued as commands for the frame loop; every call is answered at once.
#include "desktop/desktop.h"
#include "clock/clock.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <systemd/sd-bus.h>
#include <time.h>

static const char *const NAME = "io.github.brindle.AlarmClock";
static const char *const OBJECT = "/io/github/brindle/AlarmClock";
static const char *const INTERFACE = "org.freedesktop.Application";
// A later start's --count-down and --start: ActivateAction's parameter holds the seconds (u,
// 0 for none) and whether to run (b).
static const char *const START_OPTIONS = "start-options";
// An alarm: the parameter holds the time of day as --at takes it (s).
static const char *const ALARM_AT = "alarm-at";
static const uint32_t LONGEST_COUNT_DOWN = 99 * 3600 + 59 * 60 + 59;
// How long a start may wait for the bus before it runs as a clock of its own, and then for
// the running clock to take its command line (µs); a start that hands over ends within a second.
static const uint64_t CLAIM_WAIT_US = 400 * 1000;
static const uint64_t HAND_OVER_WAIT_US = 400 * 1000;
static const int QUEUE_SIZE = 16;
static const uint32_t NAME_EXISTS = 3; // RequestName's answer when another owns the name

// The names ActivateAction takes: the menu entry's actions first.
static const struct {
    const char *name;
    DesktopAction action;
} actionNames[] = {
    {"five-minutes", ACTION_FIVE_MINUTES},
    {"twenty-five-minutes", ACTION_TWENTY_FIVE_MINUTES},
    {"stopwatch", ACTION_STOPWATCH},
    {"start-stop", ACTION_START_STOP},
    {"add-minute", ACTION_ADD_MINUTE},
    {"again", ACTION_AGAIN},
    {START_OPTIONS, ACTION_START_OPTIONS},
    {"snooze", ACTION_SNOOZE},
    {ALARM_AT, ACTION_ALARM_AT},
};

static DesktopCommand queue[QUEUE_SIZE]; // a ring of the commands not yet taken
static int queueFirst, queueCount;
static bool serving;     // this clock claims the name
static unsigned servedOn; // the connection the object and the claim were set up on

bool actionOfName(const char *name, DesktopAction *action)
{
    for (const auto &row : actionNames)
        if (strcmp(row.name, name) == 0) {
            *action = row.action;
            return true;
        }
    return false;
}

bool queueDesktopCommand(const DesktopCommand &command)
{
    if (queueCount == QUEUE_SIZE)
        return false;
    queue[(queueFirst + queueCount) % QUEUE_SIZE] = command;
    queueCount++;
    return true;
}

static void claimAgain(sd_bus *bus);

// The frame loop's use of the connection: a bus that went away and came back is connected
// again here, and the object and the name are set up on the new connection.
bool takeDesktopCommand(DesktopCommand *command)
{
    sd_bus *bus = serving ? sessionBus(NO_HAND_OVER) : nullptr;
    if (bus && servedOn != sessionBusGeneration()) {
        servedOn = sessionBusGeneration();
        claimAgain(bus);
    }
    if (queueCount == 0)
        return false;
    *command = queue[queueFirst];
    queueFirst = (queueFirst + 1) % QUEUE_SIZE;
    queueCount--;
    return true;
}

bool desktopCommandWaiting()
{
    return queueCount > 0;
}

static int answer(sd_bus_message *call, sd_bus_error *error, const DesktopCommand &command)
{
    if (!queueDesktopCommand(command))
        return sd_bus_error_set(error, SD_BUS_ERROR_LIMITS_EXCEEDED, "too many commands at once");
    return sd_bus_reply_method_return(call, "");
}

static int onActivate(sd_bus_message *call, void *, sd_bus_error *error)
{
    return answer(call, error, {ACTION_ACTIVATE, 0, false});
}

// The parameter of the private start-options action: (u seconds) (b start), each a variant.
static bool readStartOptions(sd_bus_message *call, DesktopCommand *command)
{
    uint32_t seconds = 0;
    int start = 0;
    if (sd_bus_message_enter_container(call, 'a', "v") <= 0 ||
        sd_bus_message_read(call, "v", "u", &seconds) <= 0 ||
        sd_bus_message_read(call, "v", "b", &start) <= 0 || seconds > LONGEST_COUNT_DOWN)
        return false;
    command->countDown = long(seconds);
    command->start = start != 0;
    return true;
}

// The parameter of alarm-at: (s time of day), a variant, checked as --at checks it.
static bool readAlarmAt(sd_bus_message *call, DesktopCommand *command)
{
    const char *text = nullptr;
    if (sd_bus_message_enter_container(call, 'a', "v") <= 0 ||
        sd_bus_message_read(call, "v", "s", &text) <= 0)
        return false;
    command->countDown = timeOfDaySeconds(text);
    return command->countDown != NO_TIME_OF_DAY;
}

static int onActivateAction(sd_bus_message *call, void *, sd_bus_error *error)
{
    const char *name = nullptr;
    DesktopCommand command = {ACTION_ACTIVATE, 0, false};
    if (sd_bus_message_read(call, "s", &name) < 0 || !actionOfName(name, &command.action))
        return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "no action '%s'",
                                 name ? name : "");
    if (command.action == ACTION_START_OPTIONS && !readStartOptions(call, &command))
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS,
                                "start-options takes [<uint32 seconds>, <boolean start>]");
    if (command.action == ACTION_ALARM_AT && !readAlarmAt(call, &command))
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS,
                                "alarm-at takes [<string time of day, H:MM, HH:MM or HH:MM:SS>]");
    return answer(call, error, command);
}

// The clock opens no files: a launcher that opens some with it raises the window.
static int onOpen(sd_bus_message *call, void *, sd_bus_error *error)
{
    return answer(call, error, {ACTION_ACTIVATE, 0, false});
}

static const sd_bus_vtable applicationInterface[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Activate", "a{sv}", "", onActivate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Open", "asa{sv}", "", onOpen, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ActivateAction", "sava{sv}", "", onActivateAction, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

// --- waiting a moment, before the window opens -------------------------------------------------

struct Awaited {
    bool answered;
    bool failed;
    uint32_t value; // RequestName's answer
};

static int onReply(sd_bus_message *reply, void *userdata, sd_bus_error *)
{
    Awaited *awaited = static_cast<Awaited *>(userdata);
    awaited->answered = true;
    awaited->failed = sd_bus_message_is_method_error(reply, nullptr) ||
                      (sd_bus_message_has_signature(reply, "u") &&
                       sd_bus_message_read(reply, "u", &awaited->value) < 0);
    return 0;
}

static uint64_t nowUs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000 + uint64_t(now.tv_nsec) / 1000;
}

// Processes the bus until the awaited reply came or `wait` µs have passed. Only a start does
// this, before its window opens: a bus that does not answer costs it that moment, no more.
static bool await(sd_bus *bus, sd_bus_slot *slot, Awaited &awaited, uint64_t wait)
{
    uint64_t deadline = nowUs() + wait;
    while (!awaited.answered) {
        int result;
        while ((result = sd_bus_process(bus, nullptr)) > 0 && !awaited.answered) {
        }
        uint64_t now = nowUs();
        if (result < 0 || awaited.answered || now >= deadline)
            break;
        sd_bus_wait(bus, deadline - now);
    }
    sd_bus_slot_unref(slot); // a late reply finds no one waiting
    return awaited.answered && !awaited.failed;
}

// The running clock's object takes the command line; Activate alone raises its window.
static bool handOver(sd_bus *bus, long countDown, bool start, const char *at)
{
    Awaited awaited = {false, false, 0};
    sd_bus_slot *slot = nullptr;
    int result;
    if (at != nullptr)
        result = sd_bus_call_method_async(bus, &slot, NAME, OBJECT, INTERFACE, "ActivateAction",
                                          onReply, &awaited, "sava{sv}", ALARM_AT, 1, "s", at, 0);
    else if (countDown == 0 && !start)
        result = sd_bus_call_method_async(bus, &slot, NAME, OBJECT, INTERFACE, "Activate",
                                          onReply, &awaited, "a{sv}", 0);
    else
        result = sd_bus_call_method_async(bus, &slot, NAME, OBJECT, INTERFACE, "ActivateAction",
                                          onReply, &awaited, "sava{sv}", START_OPTIONS, 2, "u",
                                          uint32_t(countDown), "b", int(start), 0);
    return result >= 0 && await(bus, slot, awaited, HAND_OVER_WAIT_US);
}

// The object is served from the moment it is added, so that a launcher's call, which the bus
// holds back until the name has an owner, is taken as soon as it comes.
static bool serveObject(sd_bus *bus)
{
    int result = sd_bus_add_object_vtable(bus, nullptr, OBJECT, INTERFACE, applicationInterface,
                                          nullptr);
    if (result < 0)
        dropSessionBus(NO_HAND_OVER, "the session bus refused the application's object", result);
    return result >= 0;
}

// Later connections claim the name without waiting for the answer.
static void claimAgain(sd_bus *bus)
{
    if (serveObject(bus))
        sd_bus_request_name_async(bus, nullptr, NAME, 0, nullptr, nullptr);
}

bool handOverToRunningClock(long countDown, bool start, const char *at)
{
    serving = true;
    sd_bus *bus = sessionBus(NO_HAND_OVER);
    if (!bus)
        return false;
    servedOn = sessionBusGeneration();
    if (!serveObject(bus))
        return false;
    Awaited claim = {false, false, 0};
    sd_bus_slot *slot = nullptr;
    if (sd_bus_request_name_async(bus, &slot, NAME, 0, onReply, &claim) < 0 ||
        !await(bus, slot, claim, CLAIM_WAIT_US))
        return false; // a bus that does not answer: this clock runs, and owns the name later
    if (claim.value != NAME_EXISTS)
        return false; // this clock owns the name
    if (handOver(bus, countDown, start, at))
        return true;
    fprintf(stderr, "brindle-alarm-clock: the clock that runs did not answer; "
                    "this one runs beside it\n");
    return false;
}
