// The session's clock in the panel, on a real bus: a dbus-daemon of the test's own, on which the
// test's connection plays the panel's watcher and its host. The item registers with the watcher
// under the clock's name, again when a watcher comes back, and says nothing without one; its
// properties and its menu show what the clock waits for; the menu's clicks are the desktop's
// commands; the panel is told of a change once.
#include "support/harness.h"

#include "alarm/kept_alarms.h"
#include "clock/clock.h"
#include "desktop/desktop.h"

#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

// Handed to posix_spawnp, so that the daemon starts with the test's own environment.
extern char **environ;

namespace {

// One string expected in several roles: the bus name that calls are sent to, the service given to
// the watcher, and the item's Id, IconName and tooltip icon.
const char *const NAME = "io.github.brindle.AlarmClock";
const char *const WATCHER = "org.kde.StatusNotifierWatcher";
const char *const ITEM = "/StatusNotifierItem";
const char *const ITEM_INTERFACE = "org.kde.StatusNotifierItem";
const char *const MENU = "/MenuBar";
const char *const MENU_INTERFACE = "com.canonical.dbusmenu";
// Sunday 3 January 2027, 20:00 UTC; the boot clock at an hour.
const long long SUNDAY_EVENING = 1799006400LL * 1000;
// 3 600 000 ms, far enough from 0 that a stopwatch started 61 seconds before now still has a
// positive start.
const long long BOOT = 3600LL * 1000;

// Two lists in step: the item at index i has ids[i] and labels[i]. Tests name an item by its
// label, and click() sends the id found at the same index.
struct Menu {
    std::vector<int> ids;
    std::vector<std::string> labels; // "-": a separator; a disabled item in brackets
};

// The clock and the panel are two connections in one thread. Neither answers unless its side is
// processed, so a blocking call from the panel to the clock would wait for an answer nobody sends.
// Whatever needs the clock therefore goes through pump(), which turns both sides by hand.
class StatusIcon : public ::testing::Test {
protected:
    std::string folder;
    pid_t daemon = -1;
    sd_bus *client = nullptr; // the panel: its watcher and its host
    // Service names in the order the watcher got them. Nothing clears them during a test, so the
    // counts given to registered() are totals.
    std::vector<std::string> registrations;
    // Member names of the signals sent from the item's or the menu's path, in order of arrival. A
    // test that compares them a second time has to clear them first.
    std::vector<std::string> signals;
    sd_bus_slot *watcherSlot = nullptr;
    bool withOption = true; // --unique

    void SetUp() override
    {
        fake::reset();
        resetProgramState();
        // In UTC the fake wall time reads as Sunday 20:00, on which the expected "Mon 07:30"
        // rests. tzset makes the C library take up the changed variable.
        setenv("TZ", "UTC", 1);
        tzset();
        fake::wallTime = SUNDAY_EVENING;
        fake::bootTime = BOOT;
        char name[] = "/tmp/brindle-panel-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        // Must come before the connection is opened: it sets DBUS_SESSION_BUS_ADDRESS, from which
        // sd_bus_open_user takes its address.
        startDaemon();
        ASSERT_GE(sd_bus_open_user(&client), 0);
        // The nulls match every signal the connection gets; onSignal sorts them by path. Without a
        // slot asked for, the match lives as long as the connection. It is in place before the
        // clock comes up, so no early signal is missed.
        ASSERT_GE(sd_bus_match_signal(client, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      onSignal, this), 0);
        options.unique = withOption;
        ASSERT_FALSE(handOverToRunningClock({0, false, nullptr, false, 10}))
            << "the clock owns its name";
    }

    // Starts the daemon and returns once it has printed its address. Reading that line is also the
    // wait for the daemon: the connections opened afterwards need no retry.
    void startDaemon()
    {
        std::string address = "--address=unix:path=" + folder + "/bus";
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // With --nofork the spawned process stays the daemon itself, so the pid kept here is the
        // one TearDown ends and waits for. The address is printed to descriptor 1, which the file
        // actions make the pipe.
        const char *argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1",
                              address.c_str(), nullptr};
        ASSERT_EQ(posix_spawnp(&daemon, "dbus-daemon", &actions, nullptr,
                               const_cast<char **>(argv), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // With the test's own copy of the write end closed, a daemon that dies before printing
        // gives fgets an end of file instead of an endless wait.
        close(out[1]);
        FILE *printed = fdopen(out[0], "r");
        char line[512] = {};
        ASSERT_NE(fgets(line, sizeof line, printed), nullptr);
        fclose(printed);
        // The line end would otherwise become part of the address.
        line[strcspn(line, "\n")] = '\0';
        setenv("DBUS_SESSION_BUS_ADDRESS", line, 1);
    }

    void TearDown() override
    {
        closeSessionBus();
        // The slot holds a reference to its connection, so it goes first. Both this and the next
        // call take null, as when SetUp stopped early.
        sd_bus_slot_unref(watcherSlot);
        client = sd_bus_flush_close_unref(client);
        // The pid is still -1 if nothing was spawned, and kill(-1) would signal every process the
        // user may signal.
        if (daemon > 0) {
            kill(daemon, SIGTERM);
            // Waits until the daemon is gone, so that its folder is removed with nobody using it
            // and no zombie stays behind.
            waitpid(daemon, nullptr, 0);
        }
        EXPECT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0);
        leaveDesktop();
        resetProgramState();
        unsetenv("TZ");
        tzset();
        fake::reset();
    }

    static int onSignal(sd_bus_message *m, void *data, sd_bus_error *)
    {
        const char *path = sd_bus_message_get_path(m);
        // The bus driver's own signals, such as NameOwnerChanged, come from another path and are
        // left out here.
        if (path && (strcmp(path, ITEM) == 0 || strcmp(path, MENU) == 0))
            static_cast<StatusIcon *>(data)->signals.push_back(sd_bus_message_get_member(m));
        return 0;
    }

    static int onRegister(sd_bus_message *call, void *data, sd_bus_error *)
    {
        const char *service = nullptr;
        sd_bus_message_read(call, "s", &service);
        static_cast<StatusIcon *>(data)->registrations.push_back(service);
        return sd_bus_reply_method_return(call, "");
    }

    // The panel starts: its watcher takes items.
    void serveWatcher()
    {
        // Static because sd-bus keeps a pointer to the table, not a copy, and reads it as long as
        // the object is registered.
        static const sd_bus_vtable vtable[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", onRegister, 0),
            SD_BUS_VTABLE_END,
        };
        // The object is added once and stays when the name is released. A second call, for a panel
        // that comes back, only takes the name again.
        if (watcherSlot == nullptr) {
            ASSERT_GE(sd_bus_add_object_vtable(client, &watcherSlot, "/StatusNotifierWatcher",
                                               WATCHER, vtable, this), 0);
        }
        // Taken after the object is there, since whoever sees the name appear may call at once.
        // The daemon answers this request, not the clock, so it may block without pump().
        ASSERT_GE(sd_bus_request_name(client, WATCHER, 0), 0);
    }

    // Runs both sides until `done` holds or the rounds are used up. Each round waits at most 10
    // ms, so 300 rounds idle for about 3 seconds. It does not report giving up: callers check the
    // outcome themselves. With a `done` that is never true it simply gives the clock time, about
    // 100 ms for 10 rounds.
    void pump(const std::function<bool()> &done, int rounds = 300)
    {
        for (int round = 0; round < rounds && !done(); round++) {
            processSessionBus();
            while (sd_bus_process(client, nullptr) > 0) {
            }
            if (!done())
                sd_bus_wait(client, 10 * 1000);
        }
    }

    // Waits for at least `count` registrations, then demands exactly that many, so one too many by
    // then fails as well.
    void registered(size_t count = 1)
    {
        pump([&] { return registrations.size() >= count; });
        ASSERT_EQ(registrations.size(), count);
        EXPECT_EQ(registrations.back(), NAME);
        // The watcher's answer went out before this call, on the same connection: the clock
        // has it once this is answered.
        EXPECT_EQ(property("Id"), NAME);
    }

    // A call to the clock, answered while both sides are pumped: the reply, or null.
    sd_bus_message *call(sd_bus_message *m)
    {
        struct Reply {
            sd_bus_message *message = nullptr;
        } reply;
        auto onReply = [](sd_bus_message *answer, void *data, sd_bus_error *) {
            // sd-bus drops its reference after the callback; the one taken here keeps the answer
            // alive and passes to the caller of call().
            static_cast<Reply *>(data)->message = sd_bus_message_ref(answer);
            return 0;
        };
        sd_bus_slot *slot = nullptr;
        // The timeout of 5 seconds is longer than the 3 or so that pump() waits, so a silent clock
        // normally shows as a null reply, not as a timeout error.
        EXPECT_GE(sd_bus_call_async(client, &slot, m, onReply, &reply, 5 * 1000 * 1000), 0);
        sd_bus_message_unref(m);
        pump([&] { return reply.message != nullptr; });
        // Cancels a call still unanswered. Otherwise a late answer would be written through the
        // pointer to `reply`, which is gone once this function returns.
        sd_bus_slot_unref(slot);
        EXPECT_NE(reply.message, nullptr) << "the clock did not answer";
        if (reply.message && sd_bus_message_is_method_error(reply.message, nullptr)) {
            ADD_FAILURE() << sd_bus_message_get_error(reply.message)->message;
            // Frees the error reply and returns null, which is what the unref call yields.
            return sd_bus_message_unref(reply.message);
        }
        return reply.message;
    }

    // The message belongs to the caller until it is passed to call(), which releases it.
    sd_bus_message *newCall(const char *path, const char *interface, const char *member)
    {
        sd_bus_message *m = nullptr;
        EXPECT_GE(sd_bus_message_new_method_call(client, &m, NAME, path, interface, member), 0);
        return m;
    }

    // The item's property of type "s", as the host reads it.
    std::string property(const char *name)
    {
        sd_bus_message *m = newCall(ITEM, "org.freedesktop.DBus.Properties", "Get");
        sd_bus_message_append(m, "ss", ITEM_INTERFACE, name);
        sd_bus_message *reply = call(m);
        // Stays when there is no reply, and matches no expected value.
        const char *value = "?";
        if (reply)
            sd_bus_message_read(reply, "v", "s", &value);
        // Copied before the reply is released, because the string read points into the message.
        std::string text = value;
        sd_bus_message_unref(reply);
        return text;
    }

    // The tooltip's title and text.
    std::pair<std::string, std::string> toolTip()
    {
        sd_bus_message *m = newCall(ITEM, "org.freedesktop.DBus.Properties", "Get");
        sd_bus_message_append(m, "ss", ITEM_INTERFACE, "ToolTip");
        sd_bus_message *reply = call(m);
        const char *icon = "", *title = "?", *text = "?";
        if (reply) {
            // The value is a variant holding a structure of icon name, pixmaps, title and text.
            // Both layers are entered, and the pixmaps are skipped to reach the title.
            sd_bus_message_enter_container(reply, 'v', "(sa(iiay)ss)");
            sd_bus_message_enter_container(reply, 'r', "sa(iiay)ss");
            sd_bus_message_read(reply, "s", &icon);
            sd_bus_message_skip(reply, "a(iiay)");
            sd_bus_message_read(reply, "ss", &title, &text);
        }
        EXPECT_STREQ(icon, NAME);
        std::pair<std::string, std::string> tip = {title, text};
        sd_bus_message_unref(reply);
        return tip;
    }

    // Reads one item's properties, with the reply standing at their dictionary, and leaves it just
    // behind, where layout() goes on. A separator becomes "-", a disabled "Stopwatch" would become
    // "[Stopwatch]".
    static std::string itemLabel(sd_bus_message *reply)
    {
        std::string label, type;
        // The menu protocol lets a property with its default value be left out, and items are
        // enabled by default.
        bool enabled = true;
        sd_bus_message_enter_container(reply, 'a', "{sv}");
        while (sd_bus_message_enter_container(reply, 'e', "sv") > 0) {
            const char *key = nullptr, *text = nullptr;
            int flag = 0;
            sd_bus_message_read(reply, "s", &key);
            if (strcmp(key, "label") == 0 || strcmp(key, "type") == 0) {
                sd_bus_message_read(reply, "v", "s", &text);
                (strcmp(key, "label") == 0 ? label : type) = text;
            } else if (strcmp(key, "enabled") == 0) {
                sd_bus_message_read(reply, "v", "b", &flag);
                enabled = flag != 0;
            } else {
                // An unread value would keep the entry from being closed, and the loop could not
                // reach the next one.
                sd_bus_message_skip(reply, "v");
            }
            sd_bus_message_exit_container(reply);
        }
        sd_bus_message_exit_container(reply);
        if (type == "separator")
            return "-";
        return enabled ? label : "[" + label + "]";
    }

    Menu layout()
    {
        sd_bus_message *m = newCall(MENU, MENU_INTERFACE, "GetLayout");
        // Asks for the children of item 0, the root, to any depth. The empty list of names that
        // follows asks for all properties.
        sd_bus_message_append(m, "ii", 0, -1);
        sd_bus_message_append_strv(m, nullptr);
        sd_bus_message *reply = call(m);
        Menu menu;
        if (!reply)
            return menu;
        uint32_t revision = 0;
        int32_t root = -1;
        sd_bus_message_read(reply, "u", &revision);
        sd_bus_message_enter_container(reply, 'r', "ia{sv}av");
        sd_bus_message_read(reply, "i", &root);
        EXPECT_EQ(root, 0);
        sd_bus_message_skip(reply, "a{sv}");
        sd_bus_message_enter_container(reply, 'a', "v");
        while (sd_bus_message_enter_container(reply, 'v', "(ia{sv}av)") > 0) {
            int32_t id = 0;
            sd_bus_message_enter_container(reply, 'r', "ia{sv}av");
            sd_bus_message_read(reply, "i", &id);
            menu.ids.push_back(id);
            menu.labels.push_back(itemLabel(reply));
            // Only the first level is kept; an item's own children are passed over.
            sd_bus_message_skip(reply, "av");
            // Leaves the structure, then the variant around it, so that the loop stands at the
            // next child.
            sd_bus_message_exit_container(reply);
            sd_bus_message_exit_container(reply);
        }
        sd_bus_message_unref(reply);
        return menu;
    }

    void click(const Menu &menu, const std::string &label)
    {
        int id = -1;
        for (size_t i = 0; i < menu.labels.size(); i++)
            if (menu.labels[i] == label)
                id = menu.ids[i];
        ASSERT_NE(id, -1) << "no item " << label;
        sd_bus_message *m = newCall(MENU, MENU_INTERFACE, "Event");
        // The "v" takes two arguments, the type "i" and the value 0, as the event's data; the last
        // 0 is its timestamp.
        sd_bus_message_append(m, "isvu", id, "clicked", "i", 0, 0u);
        sd_bus_message_unref(call(m));
    }

    // Empties the queue, so a second call returns only what came since the first.
    std::vector<DesktopAction> commands()
    {
        std::vector<DesktopAction> taken;
        DesktopCommand command;
        while (takeDesktopCommand(&command))
            taken.push_back(command.action);
        return taken;
    }
};

const std::vector<std::string> COMMANDS = {"5-minute timer", "25-minute timer", "Stopwatch",
                                           "Alarms…"};

// --- what it shows -------------------------------------------------------------------------------

struct Shown {
    const char *name;
    // A count's moment is on the boot clock: a timer's end, or the stopwatch's start.
    CountMoment face;
    const char *alarm; // --add-alarm's time and days, labelled "Work"; null: none
    const char *status;
    const char *title;
    const char *text;
    std::vector<std::string> labels; // before the commands
    const char *quit;
};

// Makes a failed case print its name instead of the structure's raw bytes.
void PrintTo(const Shown &s, std::ostream *os) { *os << s.name; }

const CountMoment NO_COUNT = {false, false, 0};
// A timer with 90 400 ms left shows 00:01:31, a started second counting as whole. From Sunday
// 20:00 a 12-hour timer ends Monday 08:00, after the 07:30 alarm, so the alarm takes the title; a
// 5-minute one ends first and the alarm moves to the tooltip's text.
const Shown shown[] = {
    {"NothingRunsNorIsOn", NO_COUNT, nullptr, "Passive", "Brindle Alarm Clock",
     "No alarm is on", {}, "Quit"},
    {"ATimer", {true, false, BOOT + 90 * 1000 + 400}, nullptr, "Active", "Timer 00:01:31 left",
     "", {"[Timer 00:01:31 left]"}, "Quit (1 timer running)"},
    {"TheStopwatch", {true, true, BOOT - 61 * 1000}, nullptr, "Active", "Stopwatch running", "",
     {"[Stopwatch 00:01:01]"}, "Quit (stopwatch running)"},
    {"AnAlarm", NO_COUNT, "7:30 mon-fri", "Active", "Alarm Mon 07:30 Work", "",
     {"[Alarm Mon 07:30 Work]"}, "Quit"},
    {"AnAlarmBeforeTheTimer", {true, false, BOOT + 12 * 3600 * 1000LL}, "7:30 daily", "Active",
     "Alarm Mon 07:30 Work", "", {"[Timer 12:00:00 left]", "[Alarm Mon 07:30 Work]"},
     "Quit (1 timer running)"},
    {"ATimerBeforeTheAlarm", {true, false, BOOT + 5 * 60 * 1000}, "7:30 daily", "Active",
     "Timer 00:05:00 left", "Alarm Mon 07:30 Work",
     {"[Timer 00:05:00 left]", "[Alarm Mon 07:30 Work]"}, "Quit (1 timer running)"},
};

class Shows : public StatusIcon, public ::testing::WithParamInterface<Shown> {};

void keepAlarm(AlarmList *list, const char *timeAndDays)
{
    char time[16], days[32];
    // The widths leave room for the terminating zero in each buffer. The text is split at the
    // space: "7:30 mon-fri" gives "7:30" and "mon-fri".
    ASSERT_EQ(sscanf(timeAndDays, "%15s %31s", time, days), 2);
    KeptAlarm alarm = {timeOfDaySeconds(time), 0, true, "Work"};
    ASSERT_TRUE(readDays(days, &alarm.days));
    ASSERT_TRUE(addAlarm(list, alarm));
    list->readMs = fake::wallTime;
}

TEST_P(Shows, WhatTheClockWaitsForInItsStatusTooltipAndMenu)
{
    const Shown &s = GetParam();
    std::unique_ptr<AlarmList> list(new AlarmList());
    if (s.alarm) {
        keepAlarm(list.get(), s.alarm);
        showAlarmsInPanel(*list, 0);
    }
    serveWatcher();
    tendStatusIcon(s.face);
    registered();
    EXPECT_EQ(property("Status"), s.status);
    EXPECT_EQ(property("Title"), s.title);
    EXPECT_EQ(toolTip(), std::make_pair(std::string(s.title), std::string(s.text)));
    EXPECT_EQ(property("Category"), "ApplicationStatus");
    EXPECT_EQ(property("IconName"), NAME);
    std::vector<std::string> labels = s.labels;
    // The first separator is expected only below labels. With nothing running the menu has 6
    // entries: four commands, a separator and Quit. With a timer and an alarm it has 9.
    if (!labels.empty())
        labels.push_back("-");
    labels.insert(labels.end(), COMMANDS.begin(), COMMANDS.end());
    labels.push_back("-");
    labels.push_back(s.quit);
    EXPECT_EQ(layout().labels, labels);
}

INSTANTIATE_TEST_SUITE_P(Panel, Shows, ::testing::ValuesIn(shown),
                         [](const auto &info) { return std::string(info.param.name); });

// --- the menu's clicks ---------------------------------------------------------------------------

TEST_F(StatusIcon, EachCommandOfTheMenuIsTheDesktopsCommandAndQuitEndsTheClock)
{
    serveWatcher();
    tendStatusIcon({true, false, BOOT + 60 * 1000});
    registered();
    Menu menu = layout();
    for (const std::string &label : COMMANDS)
        click(menu, label);
    click(menu, "[Timer 00:01:00 left]"); // a label does nothing
    // In the order of the clicks. "Alarms…" gives the same action as a click on the icon.
    EXPECT_EQ(commands(), (std::vector<DesktopAction>{ACTION_FIVE_MINUTES,
                                                      ACTION_TWENTY_FIVE_MINUTES,
                                                      ACTION_STOPWATCH, ACTION_ACTIVATE}));
    EXPECT_FALSE(quitAsked());
    click(menu, "Quit (1 timer running)");
    EXPECT_TRUE(quitAsked());
    EXPECT_TRUE(commands().empty()) << "Quit opens no window";
}

TEST_F(StatusIcon, AClickOnTheIconOpensTheWindow)
{
    serveWatcher();
    tendStatusIcon(NO_COUNT);
    registered();
    sd_bus_message *m = newCall(ITEM, ITEM_INTERFACE, "Activate");
    sd_bus_message_append(m, "ii", 10, 20);
    sd_bus_message_unref(call(m));
    EXPECT_EQ(commands(), std::vector<DesktopAction>{ACTION_ACTIVATE});
}

// --- telling the panel ---------------------------------------------------------------------------

TEST_F(StatusIcon, AChangeIsToldOnceAndTheTimeLeftOnceAMinute)
{
    serveWatcher();
    tendStatusIcon(NO_COUNT);
    registered();
    EXPECT_EQ(statusIconDescriptor(), -1) << "nothing to refresh: nothing wakes the clock";
    CountMoment timer = {true, false, BOOT + 3 * 60 * 1000};
    tendStatusIcon(timer);
    // Going from no count to a timer changes the title, the tooltip, the status from Passive to
    // Active, and the menu, hence four signals.
    pump([&] { return signals.size() >= 4; });
    EXPECT_EQ(signals, (std::vector<std::string>{"NewTitle", "NewToolTip", "NewStatus",
                                                 "LayoutUpdated"}));
    EXPECT_GE(statusIconDescriptor(), 0) << "the time left is said again";
    signals.clear();
    fake::bootTime += 59 * 1000; // 00:02:01 left: the same minute
    tendStatusIcon(timer);
    fake::bootTime += 1000; // 00:02:00
    tendStatusIcon(timer);
    tendStatusIcon(timer);
    // Of the three calls above only the one that reaches 00:02:00 may speak; the repeat at the
    // same moment must add nothing.
    pump([&] { return signals.size() >= 2; }, 30);
    EXPECT_EQ(signals, (std::vector<std::string>{"NewTitle", "NewToolTip"}));
    EXPECT_EQ(toolTip().first, "Timer 00:02:00 left");
}

struct Step {
    long long leftMs;
    long long next; // the time left at which it is said again
};
// From 8:41 the next change is at 8:00, and from exactly 8:00 it is at 7:00, not at once again.
// From 60 seconds on the step is a second: 60 gives 59, and 59.5 gives 59. With nothing left, -1
// says no change follows.
const Step steps[] = {
    {3 * 3600 * 1000LL, (3 * 60 - 1) * 60 * 1000LL}, {8 * 60 * 1000 + 41 * 1000, 8 * 60 * 1000},
    {8 * 60 * 1000, 7 * 60 * 1000}, {2 * 60 * 1000 + 1, 2 * 60 * 1000},
    {2 * 60 * 1000, 60 * 1000}, {61 * 1000, 60 * 1000}, {60 * 1000, 59 * 1000},
    {59 * 1000 + 500, 59 * 1000}, {1000, 0}, {1, 0}, {0, -1},
};

TEST(TooltipStep, OnceAMinuteThenOnceASecondInTheLastMinute)
{
    for (const Step &step : steps)
        EXPECT_EQ(nextTooltipChange(step.leftMs), step.next) << step.leftMs << " ms left";
}

// --- the watcher ---------------------------------------------------------------------------------

TEST_F(StatusIcon, AWatcherThatComesBackIsRegisteredWithAgain)
{
    serveWatcher();
    tendStatusIcon(NO_COUNT);
    registered();
    ASSERT_GE(sd_bus_release_name(client, WATCHER), 0);
    // Lets the clock notice that the name is gone; the count after it shows that this alone brings
    // no registration.
    pump([] { return false; }, 10);
    ASSERT_EQ(registrations.size(), 1u);
    serveWatcher();
    registered(2);
}

TEST_F(StatusIcon, WithoutAWatcherNothingIsSaidAndOneThatComesLaterTakesTheItem)
{
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; i++) {
        tendStatusIcon({true, false, BOOT + 30 * 1000});
        pump([] { return false; }, 10);
    }
    EXPECT_EQ(statusIconDescriptor(), -1) << "no panel: nothing wakes the clock";
    EXPECT_TRUE(signals.empty());
    serveWatcher();
    registered();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

class WithoutUnique : public StatusIcon {
protected:
    void SetUp() override
    {
        // Set before the base's SetUp, which copies it into the program's options.
        withOption = false;
        StatusIcon::SetUp();
    }
};

TEST_F(WithoutUnique, ThereIsNoItem)
{
    serveWatcher();
    tendStatusIcon(NO_COUNT);
    // Nothing can be waited for when nothing should come, so the clock gets up to about 200 ms
    // with a watcher ready to take an item.
    pump([] { return false; }, 20);
    EXPECT_TRUE(registrations.empty());
}

} // namespace
