// One clock per desktop session: the clock owns the bus name io.github.brindle.AlarmClock and
// serves the freedesktop Application interface, through which launchers raise it and run the
// menu entry's actions, and through which a later start hands its command line over. What
// comes is queued as commands for the frame loop; every call is answered at once.
#include "desktop/desktop.h"
#include "base/config.h"
#include "alarm/alarm.h"
#include "clock/clock.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <systemd/sd-bus.h>
#include <time.h>

static const char *const INTERFACE = "org.freedesktop.Application";
// A later start's --count-down and --start: ActivateAction's parameter holds the seconds (u,
// 0 for none) and whether to run (b).
static const char *const START_OPTIONS = "start-options";
// An alarm: the parameter holds the whole alarm, a dictionary of its time of day as --at takes
// it, whether it is daily and its snooze minutes; from a start of an older version, the time
// alone (s).
static const char *const ALARM_AT = "alarm-at";
static const char *const ALARM_TIME = "time";     // s
static const char *const ALARM_DAILY = "daily";   // b
static const char *const ALARM_SNOOZE = "snooze"; // u, minutes
// A clock that leaves the bus without answering frees the name: claimed again, this often at
// most (a crowd of starts racing for it).
static const int CLAIM_ROUNDS = 3;
static const int QUEUE_SIZE = 16;
static const size_t SHOWN_NAME = 64; // the most of an unknown action's name an error repeats
static const uint32_t NAME_EXISTS = 3; // RequestName's answer when another owns the name

static DesktopCommand queue[QUEUE_SIZE]; // a ring of the commands not yet taken
static int queueFirst, queueCount;
static bool serving;     // this clock claims the name
static unsigned servedOn; // the connection the object and the claim were set up on
static bool endWaiting;  // an end waits for the user's answer

// --- each action's parameter ---------------------------------------------------------------------
// Read from within ActivateAction's array of variants; false for a parameter the action does
// not take. Whatever is left in the array after it is refused too: a caller that sends more
// than the clock reads would believe it done.

static bool noParameter(sd_bus_message *, DesktopCommand *)
{
    return true;
}

// start-options: (u seconds) (b start), each a variant.
static bool readStartOptions(sd_bus_message *call, DesktopCommand *command)
{
    uint32_t seconds = 0;
    int start = 0;
    if (sd_bus_message_read(call, "v", "u", &seconds) <= 0 ||
        sd_bus_message_read(call, "v", "b", &start) <= 0 || seconds > LONGEST_COUNT)
        return false;
    command->countDown = long(seconds);
    command->start = start != 0;
    return true;
}

static bool readTimeOfDay(sd_bus_message *call, DesktopCommand *command)
{
    const char *text = nullptr;
    if (sd_bus_message_read(call, "v", "s", &text) <= 0)
        return false;
    command->countDown = timeOfDaySeconds(text);
    return command->countDown != NO_TIME_OF_DAY;
}

// One entry of the alarm's dictionary. A key the clock does not know is refused: the alarm is
// taken whole or not at all, and the start that sent it runs as a clock of its own.
static bool readAlarmEntry(sd_bus_message *call, DesktopCommand *command, bool *timed)
{
    const char *key = nullptr;
    if (sd_bus_message_read(call, "s", &key) <= 0)
        return false;
    if (strcmp(key, ALARM_TIME) == 0)
        return (*timed = readTimeOfDay(call, command));
    if (strcmp(key, ALARM_DAILY) == 0) {
        int daily = 0;
        if (sd_bus_message_read(call, "v", "b", &daily) <= 0)
            return false;
        command->daily = daily != 0;
        return true;
    }
    uint32_t minutes = 0;
    if (strcmp(key, ALARM_SNOOZE) != 0 || sd_bus_message_read(call, "v", "u", &minutes) <= 0 ||
        minutes < 1 || minutes > uint32_t(LONGEST_SNOOZE_MINUTES))
        return false;
    command->snoozeMinutes = int(minutes);
    return true;
}

// alarm-at: the whole alarm, {"time": <s>, "daily": <b>, "snooze": <u>}, a variant, each
// checked as the command line checks it; what is left out is as without the option. From a
// start of an older version, the time alone (s).
static bool readAlarmAt(sd_bus_message *call, DesktopCommand *command)
{
    const char *contents = nullptr;
    if (sd_bus_message_peek_type(call, nullptr, &contents) <= 0 || contents == nullptr)
        return false;
    if (strcmp(contents, "s") == 0)
        return readTimeOfDay(call, command);
    if (strcmp(contents, "a{sv}") != 0 || sd_bus_message_enter_container(call, 'v', "a{sv}") <= 0 ||
        sd_bus_message_enter_container(call, 'a', "{sv}") <= 0)
        return false;
    command->snoozeMinutes = DEFAULT_SNOOZE_MINUTES;
    bool timed = false;
    int entry;
    while ((entry = sd_bus_message_enter_container(call, 'e', "sv")) > 0) {
        if (!readAlarmEntry(call, command, &timed) || sd_bus_message_exit_container(call) < 0)
            return false;
    }
    return entry == 0 && timed && sd_bus_message_exit_container(call) >= 0 &&
           sd_bus_message_exit_container(call) >= 0;
}

// The names ActivateAction takes, the menu entry's actions first, and what each takes.
static const struct {
    const char *name;
    DesktopAction action;
    bool (*read)(sd_bus_message *call, DesktopCommand *command);
    const char *takes; // what a wrong parameter is told; null: no parameter
} actionNames[] = {
    {"five-minutes", ACTION_FIVE_MINUTES, noParameter, nullptr},
    {"twenty-five-minutes", ACTION_TWENTY_FIVE_MINUTES, noParameter, nullptr},
    {"stopwatch", ACTION_STOPWATCH, noParameter, nullptr},
    {"start-stop", ACTION_START_STOP, noParameter, nullptr},
    {"add-minute", ACTION_ADD_MINUTE, noParameter, nullptr},
    {"again", ACTION_AGAIN, noParameter, nullptr},
    {START_OPTIONS, ACTION_START_OPTIONS, readStartOptions,
     "start-options takes [<uint32 seconds>, <boolean start>]"},
    {"snooze", ACTION_SNOOZE, noParameter, nullptr},
    {ALARM_AT, ACTION_ALARM_AT, readAlarmAt,
     "alarm-at takes [<string time of day, H:MM, HH:MM or HH:MM:SS>], or the whole alarm: "
     "[<{'time': <string>, 'daily': <boolean>, 'snooze': <uint32 minutes, 1 to 60>}>]"},
};

bool actionOfName(const char *name, DesktopAction *action)
{
    for (const auto &row : actionNames)
        if (strcmp(row.name, name) == 0) {
            *action = row.action;
            return true;
        }
    return false;
}

void setEndWaiting(bool waiting)
{
    endWaiting = waiting;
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

bool nameAwaitsBus()
{
    return serving && connectedSessionBus() == nullptr;
}

bool peekDesktopCommand(DesktopCommand *command)
{
    if (queueCount == 0)
        return false;
    *command = queue[queueFirst];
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

// platform_data's activation-token, with which the compositor lets the window come forward;
// anything else in it, or a token too long to be one, is passed over.
static void readActivationToken(sd_bus_message *call, DesktopCommand *command)
{
    if (sd_bus_message_enter_container(call, 'a', "{sv}") <= 0)
        return;
    while (sd_bus_message_enter_container(call, 'e', "sv") > 0) {
        const char *key = nullptr, *token = nullptr;
        if (sd_bus_message_read(call, "s", &key) < 0)
            return;
        if (strcmp(key, "activation-token") == 0 &&
            sd_bus_message_read(call, "v", "s", &token) > 0 &&
            strlen(token) < sizeof command->activationToken)
            snprintf(command->activationToken, sizeof command->activationToken, "%s", token);
        else if (sd_bus_message_skip(call, "v") < 0)
            return;
        sd_bus_message_exit_container(call);
    }
}

static int onActivate(sd_bus_message *call, void *, sd_bus_error *error)
{
    DesktopCommand command = {ACTION_ACTIVATE, 0, false};
    readActivationToken(call, &command);
    return answer(call, error, command);
}

static int onActivateAction(sd_bus_message *call, void *, sd_bus_error *error)
{
    const char *name = nullptr;
    if (sd_bus_message_read(call, "s", &name) < 0)
        name = nullptr;
    for (const auto &row : actionNames) {
        if (name == nullptr || strcmp(row.name, name) != 0)
            continue;
        DesktopCommand command = {row.action, 0, false};
        if (sd_bus_message_enter_container(call, 'a', "v") <= 0 || !row.read(call, &command) ||
            sd_bus_message_at_end(call, 0) <= 0) {
            if (row.takes == nullptr)
                return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS,
                                         "%s takes no parameter", row.name);
            return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, row.takes);
        }
        // A snooze with nothing rung would replace the timer that runs, or lose the alarm.
        if (row.action == ACTION_SNOOZE && !endWaiting)
            return sd_bus_error_set(error, SD_BUS_ERROR_FAILED,
                                    "snooze follows an end, and no end waits for an answer");
        return answer(call, error, command);
    }
    // The caller's name is echoed only so far: a name of megabytes is no action either.
    name = name ? name : "";
    bool cut = strnlen(name, SHOWN_NAME + 1) > SHOWN_NAME;
    return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "no action '%.*s%s'",
                             int(SHOWN_NAME), name, cut ? "…" : "");
}

// The clock opens no files, and its menu entry names none it could: files handed to it are
// refused, so that the caller knows they were not opened; with none, it is Activate.
static int onOpen(sd_bus_message *call, void *, sd_bus_error *error)
{
    int files = sd_bus_message_enter_container(call, 'a', "s");
    const char *file = nullptr;
    if (files > 0 && sd_bus_message_read(call, "s", &file) > 0)
        return sd_bus_error_set(error, SD_BUS_ERROR_NOT_SUPPORTED,
                                CAPTION " opens no files");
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
    bool ownerLeft; // the clock called left the bus, or the name had no owner: it took nothing
    uint32_t value; // RequestName's answer; NameHasOwner's
};

static int onReply(sd_bus_message *reply, void *userdata, sd_bus_error *)
{
    Awaited *awaited = static_cast<Awaited *>(userdata);
    awaited->answered = true;
    awaited->ownerLeft = sd_bus_message_is_method_error(reply, SD_BUS_ERROR_NO_REPLY) ||
                         sd_bus_message_is_method_error(reply, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
                         sd_bus_message_is_method_error(reply, SD_BUS_ERROR_NAME_HAS_NO_OWNER);
    int flag = 0;
    awaited->failed = sd_bus_message_is_method_error(reply, nullptr) ||
                      (sd_bus_message_has_signature(reply, "u") &&
                       sd_bus_message_read(reply, "u", &awaited->value) < 0) ||
                      (sd_bus_message_has_signature(reply, "b") &&
                       sd_bus_message_read(reply, "b", &flag) < 0);
    if (sd_bus_message_has_signature(reply, "b"))
        awaited->value = flag != 0;
    return 0;
}

static uint64_t nowUs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000 + uint64_t(now.tv_nsec) / 1000;
}

// Processes the bus until the awaited reply came or `wait` µs have passed. Only a start does
// this, before its window opens. False: no reply yet, or the bus failed.
static bool awaitReply(sd_bus *bus, const Awaited &awaited, uint64_t wait)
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
    return awaited.answered;
}

// A bus that does not answer costs the start that moment, no more; a late reply finds no one
// waiting.
static bool await(sd_bus *bus, sd_bus_slot *slot, Awaited &awaited, uint64_t wait)
{
    awaitReply(bus, awaited, wait);
    sd_bus_slot_unref(slot);
    return awaited.answered && !awaited.failed;
}

// The whole alarm, as alarm-at takes it. A clock of an older version, which knows the time
// alone, refuses it: this start then runs beside it, rather than hand over half an alarm.
static int appendAlarm(sd_bus_message *call, const HandedStart &handed)
{
    int result = sd_bus_message_append(call, "s", ALARM_AT);
    if (result >= 0)
        result = sd_bus_message_open_container(call, 'a', "v");
    if (result >= 0)
        result = sd_bus_message_open_container(call, 'v', "a{sv}");
    if (result >= 0)
        result = sd_bus_message_append(call, "a{sv}", 3, ALARM_TIME, "s", handed.at, ALARM_DAILY,
                                       "b", int(handed.daily), ALARM_SNOOZE, "u",
                                       uint32_t(handed.snoozeMinutes));
    if (result >= 0)
        result = sd_bus_message_close_container(call);
    if (result >= 0)
        result = sd_bus_message_close_container(call);
    if (result >= 0)
        result = sd_bus_message_append(call, "a{sv}", 0);
    return result;
}

// The running clock's object takes the command line; Activate alone raises its window. The
// call never times out: only the clock's answer, or its leaving the bus, ends it.
static int callRunningClock(sd_bus *bus, sd_bus_slot **slot, Awaited *awaited,
                            const HandedStart &handed)
{
    bool raiseOnly = handed.at == nullptr && handed.countDown == 0 && !handed.start;
    sd_bus_message *call = nullptr;
    int result = sd_bus_message_new_method_call(bus, &call, APP_ID, APP_OBJECT, INTERFACE,
                                                raiseOnly ? "Activate" : "ActivateAction");
    if (result >= 0 && raiseOnly)
        result = sd_bus_message_append(call, "a{sv}", 0);
    else if (result >= 0 && handed.at != nullptr)
        result = appendAlarm(call, handed);
    else if (result >= 0)
        result = sd_bus_message_append(call, "sava{sv}", START_OPTIONS, 2, "u",
                                       uint32_t(handed.countDown), "b", int(handed.start), 0);
    if (result >= 0)
        result = sd_bus_call_async(bus, slot, call, onReply, awaited, UINT64_MAX);
    sd_bus_message_unref(call);
    return result;
}

// Whether the clock that holds the name is still on the bus; false when the bus does not say
// within BUS_SILENCE_US.
static bool busAnswersOwnerCheck(sd_bus *bus, bool *ownerThere)
{
    Awaited check = {false, false, false, 0};
    sd_bus_slot *slot = nullptr;
    if (sd_bus_call_method_async(bus, &slot, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "NameHasOwner", onReply, &check, "s",
                                 APP_ID) < 0 ||
        !await(bus, slot, check, BUS_SILENCE_US))
        return false;
    *ownerThere = check.value != 0;
    return true;
}

enum HandOver {
    TAKEN,      // the running clock answered: it counts the timer, this start ends
    REFUSED,    // it answered with an error: it took nothing, this start runs
    OWNER_LEFT, // it left the bus without answering: the name is free again
    BUS_SILENT, // the bus stopped answering: this start runs, as without a bus
};

// A later start that found the name taken never gives up on the clock that holds it: that
// clock takes the timer when it answers, however late (stopped, swapping, busy), and a start
// that ran beside it meanwhile would count the same timer twice. Only a bus that hangs ends
// the wait.
static HandOver handOver(sd_bus *bus, const HandedStart &handed)
{
    Awaited awaited = {false, false, false, 0};
    sd_bus_slot *slot = nullptr;
    if (callRunningClock(bus, &slot, &awaited, handed) < 0)
        return REFUSED;
    uint64_t began = nowUs();
    bool noticed = false;
    HandOver outcome = BUS_SILENT;
    for (;;) {
        if (awaitReply(bus, awaited, OWNER_CHECK_US)) {
            outcome = awaited.ownerLeft ? OWNER_LEFT : awaited.failed ? REFUSED : TAKEN;
            break;
        }
        // The call went to the owner the name had when the bus took it, before this question:
        // with no owner now, that clock has gone and cannot take the call any more.
        bool ownerThere = false;
        if (!busAnswersOwnerCheck(bus, &ownerThere))
            break;
        if (awaited.answered)
            continue;
        if (!ownerThere) {
            outcome = OWNER_LEFT;
            break;
        }
        if (!noticed && nowUs() - began >= WAIT_NOTICE_US) {
            fprintf(stderr, PROGRAM ": waiting for the clock that runs to take "
                            "this start's timer\n");
            noticed = true;
        }
    }
    sd_bus_slot_unref(slot);
    return outcome;
}

// The object is served from the moment it is added, so that a launcher's call, which the bus
// holds back until the name has an owner, is taken as soon as it comes.
static bool serveObject(sd_bus *bus)
{
    int result = sd_bus_add_object_vtable(bus, nullptr, APP_OBJECT, INTERFACE, applicationInterface,
                                          nullptr);
    if (result < 0)
        dropSessionBus(NO_HAND_OVER, "the session bus refused the application's object", result);
    return result >= 0;
}

// Later connections claim the name without waiting for the answer.
static void claimAgain(sd_bus *bus)
{
    if (serveObject(bus))
        sd_bus_request_name_async(bus, nullptr, APP_ID, 0, nullptr, nullptr);
}

void leaveApplication()
{
    serving = false;
    servedOn = 0;
    endWaiting = false;
    queueFirst = queueCount = 0;
}

// The connection this clock serves its object on from now on; null without a bus.
static sd_bus *serveOnBus()
{
    serving = true;
    sd_bus *bus = sessionBus(NO_HAND_OVER);
    if (!bus)
        return nullptr;
    servedOn = sessionBusGeneration();
    return serveObject(bus) ? bus : nullptr;
}

// RequestName's answer in *answer; false, said on standard error, when the bus does not give
// one in time: this clock runs, and owns the name later if the bus comes back to life.
static bool claimName(sd_bus *bus, uint32_t *answer)
{
    Awaited claim = {false, false, false, 0};
    sd_bus_slot *slot = nullptr;
    setUpStatusIcon(bus); // answered before the claim is
    if (sd_bus_request_name_async(bus, &slot, APP_ID, 0, onReply, &claim) < 0 ||
        !await(bus, slot, claim, CLAIM_WAIT_US)) {
        fprintf(stderr, PROGRAM ": %s: the session bus does not answer; this "
                        "clock runs on its own\n", NO_HAND_OVER);
        return false;
    }
    *answer = claim.value;
    return true;
}

bool sessionClockRuns()
{
    sd_bus *bus = serveOnBus();
    uint32_t answer = 0;
    return bus && claimName(bus, &answer) && answer == NAME_EXISTS;
}

// The name decides which clock counts: its owner, or the start that claims it once its owner
// has left.
bool handOverToRunningClock(const HandedStart &handed)
{
    sd_bus *bus = serveOnBus();
    if (!bus)
        return false;
    for (int round = 0; round < CLAIM_ROUNDS; round++) {
        uint32_t answer = 0;
        if (!claimName(bus, &answer))
            return false;
        if (answer != NAME_EXISTS)
            return false; // this clock owns the name
        switch (handOver(bus, handed)) {
        case TAKEN:
            return true;
        case REFUSED:
            fprintf(stderr, PROGRAM ": the clock that runs refused this start's "
                            "timer; this one runs beside it\n");
            return false;
        case BUS_SILENT:
            fprintf(stderr, PROGRAM ": %s: the session bus does not answer; this "
                            "clock runs on its own\n", NO_HAND_OVER);
            return false;
        case OWNER_LEFT:
            break;
        }
    }
    return false;
}
