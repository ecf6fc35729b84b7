// One clock per session, on a real bus: a dbus-daemon of the test's own. The clock's
// ActivateAction checks every action's parameter and takes an alarm whole; a later start hands
// its alarm over whole, to a clock that takes it or to one of an older version that refuses it.
#include "support/harness.h"

#include "app/app.h"
#include "desktop/desktop.h"

#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

// Tests both sides of the session-bus conversation between two starts of the clock, against a real
// dbus-daemon started afresh for each test. The fixture exports the daemon's address before a
// connection is opened, because that variable is how both connections find the bus. In the action
// tests the program owns the name and the test's client calls it on the same thread, so both
// connections are pumped in turn. In the hand-over tests the client owns the name and serves from
// a second thread, and what it noted is read once that thread has been joined.
extern char **environ;

namespace {

const char *const NAME = "io.github.brindle.AlarmClock";
const char *const OBJECT = "/io/github/brindle/AlarmClock";
const char *const INTERFACE = "org.freedesktop.Application";
const char *const INVALID_ARGS = "org.freedesktop.DBus.Error.InvalidArgs";
const char *const FAILED = "org.freedesktop.DBus.Error.Failed";

// A variant of ActivateAction's parameter: a string ('s'), a boolean ('b'), a whole number
// ('u'), or ('d') a dictionary of such values.
struct Value {
    char type;
    const char *text;
    // Holds the value of 'u' and also of 'b', as 0 or 1; text is null for both.
    uint32_t number;
};
struct Entry {
    const char *key;
    // A Value cannot hold a dictionary, so dictionaries nest one level deep at most.
    Value value;
};
struct Variant {
    char type;
    const char *text;
    uint32_t number;
    std::vector<Entry> entries; // 'd'
};

Variant text(const char *t) { return {'s', t, 0, {}}; }
Variant flag(bool b) { return {'b', nullptr, b, {}}; }
Variant number(uint32_t n) { return {'u', nullptr, n, {}}; }
Variant dictionary(std::vector<Entry> entries) { return {'d', nullptr, 0, entries}; }
Entry entry(const char *key, const char *t) { return {key, {'s', t, 0}}; }
Entry entry(const char *key, bool b) { return {key, {'b', nullptr, b}}; }
// The numbers in the table need their u suffix: a plain 3 converts equally well to bool and to
// uint32_t, and the call would be ambiguous. A string literal picks the const char * overload, as
// that beats the conversion to bool.
Entry entry(const char *key, uint32_t n) { return {key, {'u', nullptr, n}}; }

int appendValue(sd_bus_message *m, const Value &v)
{
    if (v.type == 's')
        return sd_bus_message_append(m, "v", "s", v.text);
    // sd-bus reads a boolean from the variable arguments as an int, hence the cast.
    if (v.type == 'b')
        return sd_bus_message_append(m, "v", "b", int(v.number));
    return sd_bus_message_append(m, "v", "u", v.number);
}

// A dictionary is built as a variant holding an array of entries, each a string key and a variant
// value. r carries the first failure: every later step is skipped and the negative code reaches
// the caller. Each container opened must be closed in reverse order, so {time: 7:30} opens
// variant, array and entry, then closes entry, array and variant.
int appendVariant(sd_bus_message *m, const Variant &v)
{
    if (v.type != 'd')
        return appendValue(m, {v.type, v.text, v.number});
    int r = sd_bus_message_open_container(m, 'v', "a{sv}");
    if (r >= 0)
        r = sd_bus_message_open_container(m, 'a', "{sv}");
    for (const Entry &e : v.entries) {
        if (r >= 0)
            r = sd_bus_message_open_container(m, 'e', "sv");
        if (r >= 0)
            r = sd_bus_message_append(m, "s", e.key);
        if (r >= 0)
            r = appendValue(m, e.value);
        if (r >= 0)
            r = sd_bus_message_close_container(m);
    }
    if (r >= 0)
        r = sd_bus_message_close_container(m);
    if (r >= 0)
        r = sd_bus_message_close_container(m);
    return r;
}

// A dbus-daemon of the test's own, which the program's connection finds through
// DBUS_SESSION_BUS_ADDRESS, and the test's own connection to it.
class PrivateBus : public ::testing::Test {
protected:
    std::string folder;
    // Stays at -1 until the daemon is spawned, and TearDown signals it only when positive:
    // kill(-1, ...) would reach every process the user may signal.
    pid_t daemon = -1;
    sd_bus *client = nullptr;

    void SetUp() override
    {
        fake::reset();
        resetProgramState();
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/brindle-bus-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        std::string address = "--address=unix:path=" + folder + "/bus";
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // With --nofork the daemon remains the direct child, so the pid from the spawn is the one
        // that TearDown can signal and wait for. The address goes to descriptor 1, which the file
        // actions have turned into the pipe.
        const char *argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1",
                              address.c_str(), nullptr};
        ASSERT_EQ(posix_spawnp(&daemon, "dbus-daemon", &actions, nullptr,
                               const_cast<char **>(argv), environ),
                  0)
            << "dbus-daemon (package dbus-daemon) is needed";
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its copy of the write end: otherwise a daemon that dies before
        // printing would leave fgets blocked for ever instead of giving it end of file.
        close(out[1]);
        FILE *printed = fdopen(out[0], "r");
        char line[512] = {};
        // Blocks until the daemon has printed its address, which also serves as the wait for it to
        // be ready for connections.
        ASSERT_NE(fgets(line, sizeof line, printed), nullptr) << "dbus-daemon printed no address";
        fclose(printed);
        // strcspn gives the full length when there is no newline, so the write then just lands on
        // the existing terminator.
        line[strcspn(line, "\n")] = '\0';
        setenv("DBUS_SESSION_BUS_ADDRESS", line, 1);
        ASSERT_GE(sd_bus_open_user(&client), 0);
    }

    void TearDown() override
    {
        // Both connections are closed while the daemon still runs, and the daemon is reaped before
        // the folder with its socket is removed.
        closeSessionBus();
        client = sd_bus_flush_close_unref(client);
        if (daemon > 0) {
            kill(daemon, SIGTERM);
            waitpid(daemon, nullptr, 0);
        }
        std::string remove = "rm -rf '" + folder + "'";
        EXPECT_EQ(system(remove.c_str()), 0);
        resetProgramState();
        fake::reset();
    }
};

// --- the clock's ActivateAction --------------------------------------------------------------

struct Call {
    const char *name;
    const char *action;
    std::vector<Variant> parameter;
    bool endWaits;
    const char *error; // the error's name; null: taken
    // Compared only when error is null; rows that expect a refusal fill it with NONE.
    DesktopCommand taken;
};

void PrintTo(const Call &c, std::ostream *os) { *os << c.name; }

// 27000 seconds, the very number AlarmAtANumber sends: that row is refused for its type, not
// because the value would be out of range.
const long SEVEN_THIRTY = 7 * 3600 + 30 * 60;
const long NOON_TEN = 12 * 3600 + 10;

DesktopCommand alarmAt(long timeOfDay, bool daily, int snoozeMinutes)
{
    DesktopCommand command = {ACTION_ALARM_AT, timeOfDay, false};
    command.daily = daily;
    command.snoozeMinutes = snoozeMinutes;
    return command;
}

const DesktopCommand NONE = {ACTION_ACTIVATE, 0, false};

// Rows come in near pairs that differ in one point. A snooze of 60 is taken while 0 and 61 are
// refused; a time sent as bare text leaves the snooze at 0, while a dictionary without the key
// gives 10. The refused dictionaries with an unknown key or a wrong type still carry a valid time,
// so the refusal can only come from the other entry. AlarmAtTheLongestSnooze puts its time last,
// which shows that the order of keys does not matter.
const Call calls[] = {
    {"AlarmAtTheTimeAloneAsAnOlderStartSendsIt", "alarm-at", {text("7:30")}, false, nullptr,
     alarmAt(SEVEN_THIRTY, false, 0)},
    {"AlarmAtTheWholeAlarm", "alarm-at",
     {dictionary({entry("time", "12:00:10"), entry("daily", true), entry("snooze", 3u)})}, false,
     nullptr, alarmAt(NOON_TEN, true, 3)},
    {"AlarmAtATimeWithoutOptionsIsOnceWithTheDefaultSnooze", "alarm-at",
     {dictionary({entry("time", "7:30")})}, false, nullptr, alarmAt(SEVEN_THIRTY, false, 10)},
    {"AlarmAtWithTwoParameters", "alarm-at", {text("7:30"), text("8:00")}, false, INVALID_ARGS,
     NONE},
    {"AlarmAtWithNone", "alarm-at", {}, false, INVALID_ARGS, NONE},
    {"AlarmAtNotATime", "alarm-at", {text("24:00")}, false, INVALID_ARGS, NONE},
    {"AlarmAtANumber", "alarm-at", {number(27000)}, false, INVALID_ARGS, NONE},
    {"AlarmAtWithoutItsTime", "alarm-at", {dictionary({entry("daily", true)})}, false,
     INVALID_ARGS, NONE},
    {"AlarmAtAKeyItDoesNotKnow", "alarm-at",
     {dictionary({entry("time", "7:30"), entry("label", "Stand-up")})}, false, INVALID_ARGS,
     NONE},
    {"AlarmAtDailyAsText", "alarm-at", {dictionary({entry("time", "7:30"), entry("daily", "yes")})},
     false, INVALID_ARGS, NONE},
    {"AlarmAtNoSnooze", "alarm-at", {dictionary({entry("time", "7:30"), entry("snooze", 0u)})},
     false, INVALID_ARGS, NONE},
    {"AlarmAtASnoozeOverAnHour", "alarm-at",
     {dictionary({entry("time", "7:30"), entry("snooze", 61u)})}, false, INVALID_ARGS, NONE},
    {"AlarmAtTheLongestSnooze", "alarm-at",
     {dictionary({entry("snooze", 60u), entry("time", "7:30")})}, false, nullptr,
     alarmAt(SEVEN_THIRTY, false, 60)},
    {"SnoozeAfterAnEnd", "snooze", {}, true, nullptr, {ACTION_SNOOZE, 0, false}},
    {"SnoozeWhileNoEndWaits", "snooze", {}, false, FAILED, NONE},
    {"SnoozeWithAParameter", "snooze", {number(5)}, true, INVALID_ARGS, NONE},
    {"FiveMinutesWithAParameter", "five-minutes", {flag(true)}, false, INVALID_ARGS, NONE},
    {"AgainWithAnEmptyText", "again", {text("")}, true, INVALID_ARGS, NONE},
    {"StartOptions", "start-options", {number(90), flag(false)}, false, nullptr,
     {ACTION_START_OPTIONS, 90, false}},
    {"StartOptionsWithAThird", "start-options", {number(90), flag(true), flag(true)}, false,
     INVALID_ARGS, NONE},
    {"StartOptionsWithOne", "start-options", {number(90)}, false, INVALID_ARGS, NONE},
};

class Actions : public PrivateBus, public ::testing::WithParamInterface<Call> {
protected:
    // The call's error name ("" when it was taken), once the clock has answered it.
    std::string activate(const Call &c)
    {
        sd_bus_message *m = nullptr;
        EXPECT_GE(sd_bus_message_new_method_call(client, &m, NAME, OBJECT, INTERFACE,
                                                 "ActivateAction"), 0);
        int r = sd_bus_message_append(m, "s", c.action);
        if (r >= 0)
            r = sd_bus_message_open_container(m, 'a', "v");
        for (const Variant &v : c.parameter)
            if (r >= 0)
                r = appendVariant(m, v);
        if (r >= 0)
            r = sd_bus_message_close_container(m);
        // The method's last argument, the platform data, is sent as a dictionary with a count of 0
        // entries.
        if (r >= 0)
            r = sd_bus_message_append(m, "a{sv}", 0);
        EXPECT_GE(r, 0);
        struct Reply {
            bool came;
            std::string error;
        } reply = {false, ""};
        // sd-bus takes a plain function pointer, so the lambda captures nothing and reaches reply
        // through data. An ordinary return has no error attached, which leaves the text empty.
        auto onReply = [](sd_bus_message *answer, void *data, sd_bus_error *) {
            Reply *got = static_cast<Reply *>(data);
            got->came = true;
            if (const sd_bus_error *e = sd_bus_message_get_error(answer))
                got->error = e->name;
            return 0;
        };
        sd_bus_slot *slot = nullptr;
        // The call has to be asynchronous: the clock that must answer runs on this same thread,
        // and a blocking call would wait for it until the timeout of five seconds, given here in
        // microseconds.
        EXPECT_GE(sd_bus_call_async(client, &slot, m, onReply, &reply, 5 * 1000 * 1000), 0);
        sd_bus_message_unref(m);
        // Each round lets the clock handle what has arrived, drains the client, then waits up to
        // 10 ms for more; 500 rounds come to about the five seconds of the call's timeout.
        for (int round = 0; round < 500 && !reply.came; round++) {
            processSessionBus();
            while (sd_bus_process(client, nullptr) > 0) {
            }
            if (!reply.came)
                sd_bus_wait(client, 10 * 1000);
        }
        // Dropping the slot cancels a call still unanswered, so the callback cannot later write
        // into reply, which lives on this stack frame.
        sd_bus_slot_unref(slot);
        EXPECT_TRUE(reply.came) << "the clock did not answer";
        return reply.error;
    }
};

TEST_P(Actions, EachParameterIsCheckedAndTakenWhole)
{
    const Call &c = GetParam();
    // Nobody else is on the fresh bus, so there is no clock to hand over to: the false result
    // means this process now runs as the clock that activate calls.
    ASSERT_FALSE(handOverToRunningClock({0, false, nullptr, false, 10}))
        << "the clock owns the name";
    setEndWaiting(c.endWaits);
    std::string error = activate(c);
    DesktopCommand command = NONE;
    bool queued = takeDesktopCommand(&command);
    // A refusal must have both halves: the right error name for the caller and no command left in
    // the queue.
    if (c.error != nullptr) {
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(queued) << "a refused call queued command " << command.action;
        return;
    }
    EXPECT_EQ(error, "");
    ASSERT_TRUE(queued);
    EXPECT_EQ(command.action, c.taken.action);
    EXPECT_EQ(command.countDown, c.taken.countDown);
    EXPECT_EQ(command.start, c.taken.start);
    EXPECT_EQ(command.daily, c.taken.daily);
    EXPECT_EQ(command.snoozeMinutes, c.taken.snoozeMinutes);
}

INSTANTIATE_TEST_SUITE_P(Application, Actions, ::testing::ValuesIn(calls),
                         [](const auto &info) { return std::string(info.param.name); });

// --- a later start's hand-over -----------------------------------------------------------------

// The clock that runs, played by the test's connection on a thread of its own: it notes what
// ActivateAction brings and answers as a clock of this version does, or as one of an older
// version, which takes the time of day alone.
class RunningClock : public PrivateBus {
protected:
    struct Seen {
        std::string action;
        std::string contents;                     // the parameter's first variant's type
        std::map<std::string, std::string> alarm; // its dictionary, values as text
        bool older;                               // answer as an older version
    } seen = {};
    // Atomic because the test's thread sets it while the serving thread reads it.
    std::atomic<bool> stop{false};
    std::thread serving;

    // Reads one variant as text by first peeking at the type inside it. A type the test does not
    // expect comes back with a leading question mark, so the comparison of the whole map fails and
    // shows what was sent.
    static std::string valueText(sd_bus_message *m)
    {
        const char *type = nullptr;
        if (sd_bus_message_peek_type(m, nullptr, &type) <= 0)
            return "?";
        std::string contents = type;
        const char *s = nullptr;
        // sd-bus stores a boolean through an int pointer; a bool here would be overrun.
        int b = 0;
        uint32_t u = 0;
        if (contents == "s" && sd_bus_message_read(m, "v", "s", &s) > 0)
            return s;
        if (contents == "b" && sd_bus_message_read(m, "v", "b", &b) > 0)
            return b ? "true" : "false";
        if (contents == "u" && sd_bus_message_read(m, "v", "u", &u) > 0)
            return std::to_string(u);
        // The unread variant must still be consumed, or the caller could not leave the dictionary
        // entry around it.
        sd_bus_message_skip(m, "v");
        return "?" + contents;
    }

    // Reads the arguments in the order of the signature, as a message can only be walked forwards.
    // The peek notes the first variant's type without consuming it, so the dictionary can still be
    // entered afterwards.
    static int onActivateAction(sd_bus_message *call, void *data, sd_bus_error *error)
    {
        Seen *seen = static_cast<Seen *>(data);
        const char *action = nullptr;
        const char *contents = nullptr;
        sd_bus_message_read(call, "s", &action);
        seen->action = action ? action : "";
        sd_bus_message_enter_container(call, 'a', "v");
        sd_bus_message_peek_type(call, nullptr, &contents);
        seen->contents = contents ? contents : "";
        if (seen->contents == "a{sv}" && !seen->older) {
            sd_bus_message_enter_container(call, 'v', "a{sv}");
            sd_bus_message_enter_container(call, 'a', "{sv}");
            while (sd_bus_message_enter_container(call, 'e', "sv") > 0) {
                const char *key = nullptr;
                sd_bus_message_read(call, "s", &key);
                seen->alarm[key] = valueText(call);
                sd_bus_message_exit_container(call);
            }
        }
        // An older clock accepts only contents of "s", so the whole alarm, seen as "a{sv}", gets
        // an error reply, and that is what the hand-over must cope with.
        if (seen->older && seen->contents != "s")
            return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS,
                                    "alarm-at takes [<string time of day>]");
        return sd_bus_reply_method_return(call, "");
    }

    void serve(bool older)
    {
        seen.older = older;
        // Static because sd-bus keeps a pointer to the table rather than a copy, and uses it long
        // after serve has returned.
        static const sd_bus_vtable vtable[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("ActivateAction", "sava{sv}", "", onActivateAction, 0),
            SD_BUS_VTABLE_END,
        };
        ASSERT_GE(sd_bus_add_object_vtable(client, nullptr, OBJECT, INTERFACE, vtable, &seen), 0);
        // The object is in place and the name owned before the thread starts, so a hand-over made
        // straight after serve finds a clock to call.
        ASSERT_GE(sd_bus_request_name(client, NAME, 0), 0);
        // From here until the join the client belongs to this thread alone, since an sd-bus
        // connection must not be used from two threads at once. The wait is capped at 20 ms so
        // that stop is noticed soon even on a quiet bus.
        serving = std::thread([this] {
            while (!stop) {
                while (sd_bus_process(client, nullptr) > 0) {
                }
                sd_bus_wait(client, 20 * 1000);
            }
        });
    }

    // This start hands `handed` over to the clock served here, which then stops serving: what
    // the hand-over answered, and what this start said on standard error.
    bool handOver(const HandedStart &handed, std::string *errors)
    {
        ::testing::internal::CaptureStderr();
        bool taken = handOverToRunningClock(handed);
        *errors = ::testing::internal::GetCapturedStderr();
        stop = true;
        // After the join the serving thread can write no more, which is what lets the tests read
        // seen without a lock.
        serving.join();
        return taken;
    }

    void TearDown() override
    {
        stop = true;
        // Covers a test that ended before its hand-over: destroying a thread that is still
        // joinable terminates the program, and the base TearDown is about to close the connection
        // the thread uses.
        if (serving.joinable())
            serving.join();
        PrivateBus::TearDown();
    }
};

TEST_F(RunningClock, TakesTheAlarmWholeWithItsDailyAndSnooze)
{
    serve(false);
    std::string errors;
    bool taken = handOver({0, false, "12:00:10", true, 3}, &errors);
    EXPECT_TRUE(taken) << errors;
    EXPECT_EQ(errors, "");
    EXPECT_EQ(seen.action, "alarm-at");
    EXPECT_EQ(seen.contents, "a{sv}");
    // Comparing the whole map also catches a surplus key, not only a missing or wrong one.
    std::map<std::string, std::string> whole = {
        {"time", "12:00:10"}, {"daily", "true"}, {"snooze", "3"}};
    EXPECT_EQ(seen.alarm, whole);
}

// A clock of an older version knows the time alone and refuses the whole alarm: this start then
// runs as a clock of its own, with its whole alarm, and says so; half an alarm is never handed.
TEST_F(RunningClock, OfAnOlderVersionRefusesItAndTheStartRunsBesideIt)
{
    serve(true);
    std::string errors;
    bool taken = handOver({0, false, "7:30", false, 10}, &errors);
    EXPECT_FALSE(taken);
    // Shows that the running clock was really asked, so the false result is its refusal and not a
    // failure to find it.
    EXPECT_EQ(seen.action, "alarm-at");
    EXPECT_EQ(errors, "brindle-alarm-clock: the clock that runs refused this start's timer; "
                      "this one runs beside it\n");
}

} // namespace
