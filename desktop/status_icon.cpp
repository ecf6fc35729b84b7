// The session's clock in the panel (--unique): a StatusNotifierItem, which KDE Plasma, Ubuntu's
// AppIndicator support, Xfce, LXQt, Cinnamon, Budgie and waybar show, with its menu as a
// com.canonical.dbusmenu object, both served on the clock's one bus connection. The icon says
// whether the clock waits for something, its tooltip the nearest end; a click opens the window,
// the menu's items are the desktop's commands. Every value is worked out when the panel asks
// for it; the panel is told of a change as it comes, and of the time left at most once a
// minute, once a second in the last one. With no panel (no watcher on the bus) nothing is shown,
// said or woken for, and a panel that comes later is registered with at once.
#include "desktop/desktop.h"
#include "base/config.h"
#include "alarm/alarm.h"
#include "alarm/kept_alarms.h"
#include "clock/clock.h"
#include "schedule/timers.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/timerfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

static const char *const NAME = "io.github.brindle.AlarmClock";
static const char *const ITEM_OBJECT = "/StatusNotifierItem";
static const char *const ITEM_INTERFACE = "org.kde.StatusNotifierItem";
static const char *const MENU_OBJECT = "/MenuBar";
static const char *const MENU_INTERFACE = "com.canonical.dbusmenu";
static const char *const WATCHER = "org.kde.StatusNotifierWatcher";
static const char *const WATCHER_OBJECT = "/StatusNotifierWatcher";
static const char *const ICON = APP_ID;
// An end that waits: the icon theme's own "an appointment is due", which every theme has.
static const char *const ATTENTION_ICON = "appointment-soon";

static const long long ONE_MINUTE = 60LL * ONE_SECOND;
static const int MOST_ALARMS_SHOWN = 3;   // the next alarms the menu lists
static const int MOST_COUNTS_SHOWN = 8;   // the running counts it lists; more are counted
static const size_t TEXT_SIZE = LABEL_BYTES + 64;
static const size_t BODY_SIZE = 3 * TEXT_SIZE;

// --- what the clock waits for ------------------------------------------------------------------

struct PanelAlarm {
    long long at;         // its next ring, wall ms
    char text[TEXT_SIZE]; // "Alarm Mon 07:30 Work"
};
static PanelAlarm alarms[MOST_ALARMS_SHOWN]; // the next rings, earliest first
static int alarmsShown;
static long long alarmsReadMs = -1, alarmsRingAt = -1; // what they were worked out from

static CountMoment face; // the face's running count, as last told
static char faceLabel[32]; // "Alarm 07:30" while the face counts to the alarm; "" otherwise

struct Count {
    const char *label; // "": the face's, or a timer without one
    bool stopwatch;    // counts up: `ms` is the time counted
    bool paused;
    long long ms;      // the time left (a count-down), or counted (the stopwatch)
};

// Every count that runs or stands paused: the face's, then the timers beside it, nearest end
// first. The face's count-down is mirrored among the timers: it is taken once.
static int gatherCounts(Count *counts, int size)
{
    long long boot = bootClockMs(), wall = wallClockMs();
    int count = 0;
    long long faceEnd = face.running && !face.countingUp ? countEndMs(face) : 0;
    if (face.running)
        counts[count++] = {faceLabel, face.countingUp, false,
                           face.countingUp ? boot - face.at : faceEnd - boot};
    const TimerList &timers = besideTimers();
    for (int i = 0; besideTimersKept() && i < timers.count && count < size; i++) {
        const RunningTimer &timer = timers.timers[i];
        if (timer.state == TIMER_ENDED || isShownTimer(timer, faceEnd) ||
            isShownTimer(timer, shownTimerEnd()))
            continue;
        Count next = {timer.label, false, timer.state == TIMER_PAUSED,
                      timerLeftMs(timer, boot, wall, true)};
        int at = count++;
        for (; at > 0 && !counts[at - 1].stopwatch && counts[at - 1].ms > next.ms; at--)
            counts[at] = counts[at - 1];
        counts[at] = next;
    }
    for (int i = 0; i < count; i++)
        if (counts[i].ms < 0)
            counts[i].ms = 0;
    return count;
}

static void hoursMinutesSeconds(long long ms, bool roundUp, char *text, size_t size)
{
    long long s = (ms + (roundUp ? ONE_SECOND - 1 : 0)) / ONE_SECOND;
    snprintf(text, size, "%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
}

// "Pasta 00:08:41 left", "Timer 00:04:00 left, paused", "Stopwatch 00:12:03".
static void countText(const Count &count, char *text, size_t size)
{
    char time[32];
    hoursMinutesSeconds(count.ms, !count.stopwatch, time, sizeof time);
    const char *name = count.stopwatch ? "Stopwatch" : count.label[0] ? count.label : "Timer";
    snprintf(text, size, "%s %s%s%s", name, time, count.stopwatch ? "" : " left",
             count.paused ? ", paused" : "");
}

long long nextTooltipChange(long long leftMs)
{
    long long seconds = (leftMs + ONE_SECOND - 1) / ONE_SECOND;
    if (seconds <= 0)
        return -1;
    if (seconds <= 60)
        return (seconds - 1) * ONE_SECOND;
    long long minutes = (seconds + 59) / 60;
    return (minutes - 1) * ONE_MINUTE;
}

// What the icon shows now, and the moment it is next to be said again.
struct IconView {
    const char *status;      // Passive, Active, NeedsAttention
    char title[TEXT_SIZE];   // the nearest end
    char body[BODY_SIZE];    // the rest, in short
    char said[TEXT_SIZE];    // the title as far as the panel is told of it: minutes, or seconds
    long long changeAtBoot;  // when `said` changes next, on the boot clock; 0: only with an event
    int countDowns;          // running or paused
    bool stopwatch;
};

static void addLine(char *body, const char *line)
{
    size_t length = strlen(body);
    snprintf(body + length, BODY_SIZE - length, "%s%s", length ? "\n" : "", line);
}

// The nearest end: a count-down, or the next alarm when it comes first.
static void nearestEnd(IconView *view, const Count *counts, int count)
{
    const Count *nearest = nullptr;
    for (int i = 0; i < count && nearest == nullptr; i++)
        if (!counts[i].stopwatch && !counts[i].paused)
            nearest = &counts[i];
    long long alarmLeft = alarmsShown > 0 ? alarms[0].at - wallClockMs() : -1;
    if (nearest != nullptr && (alarmsShown == 0 || nearest->ms <= alarmLeft)) {
        countText(*nearest, view->title, sizeof view->title);
        long long next = nextTooltipChange(nearest->ms);
        long long unit = nearest->ms > ONE_MINUTE ? ONE_MINUTE : ONE_SECOND;
        snprintf(view->said, sizeof view->said, "%s %lld%c", nearest->label,
                 (nearest->ms + unit - 1) / unit, unit == ONE_MINUTE ? 'm' : 's');
        view->changeAtBoot = next < 0 ? 0 : bootClockMs() + nearest->ms - next;
        if (alarmsShown > 0)
            addLine(view->body, alarms[0].text);
    } else if (alarmsShown > 0) {
        snprintf(view->title, sizeof view->title, "%s", alarms[0].text);
    } else if (view->stopwatch) {
        snprintf(view->title, sizeof view->title, "Stopwatch running");
    } else {
        snprintf(view->title, sizeof view->title, "%s", CAPTION);
        addLine(view->body, "No alarm is on");
    }
    if (view->said[0] == '\0')
        snprintf(view->said, sizeof view->said, "%s", view->title);
}

static IconView currentView()
{
    IconView view = {};
    Count counts[MOST_TIMERS + 1];
    int count = gatherCounts(counts, MOST_TIMERS + 1);
    for (int i = 0; i < count; i++) {
        view.stopwatch = view.stopwatch || counts[i].stopwatch;
        view.countDowns += counts[i].stopwatch ? 0 : 1;
    }
    bool active = count > 0 || alarmsShown > 0;
    view.status = alertPending() ? "NeedsAttention" : active ? "Active" : "Passive";
    if (alertPending()) {
        const char *alarm = endingAlarmName();
        snprintf(view.title, sizeof view.title, "%s", alarm ? alarm : "Timer has reached 0");
        snprintf(view.said, sizeof view.said, "%s", view.title);
        return view;
    }
    nearestEnd(&view, counts, count);
    if (view.countDowns > 1) {
        char more[32];
        snprintf(more, sizeof more, "%d more timer%s", view.countDowns - 1,
                 view.countDowns > 2 ? "s" : "");
        addLine(view.body, more);
    }
    if (view.stopwatch && strcmp(view.title, "Stopwatch running") != 0)
        addLine(view.body, "Stopwatch running");
    return view;
}

// "Alarm Mon 07:30 Work"
static void alarmText(const KeptAlarm &alarm, time_t ring, char *text, size_t size)
{
    char day[16], time[16];
    struct tm local;
    localtime_r(&ring, &local);
    strftime(day, sizeof day, "%a", &local);
    timeOfDayLabel(alarm.timeOfDay, time, sizeof time);
    snprintf(text, size, "Alarm %s %s%s%s", day, time, alarm.label[0] ? " " : "", alarm.label);
}

void showAlarmsInPanel(const AlarmList &list, long long nextRingAt)
{
    if (list.readMs == alarmsReadMs && nextRingAt == alarmsRingAt)
        return;
    alarmsReadMs = list.readMs;
    alarmsRingAt = nextRingAt;
    alarmsShown = 0;
    long long now = wallClockMs();
    for (int i = 0; i < list.lineCount; i++) {
        const ListLine &line = list.lines[i];
        LocalDay day;
        time_t ring = line.isAlarm && line.alarm.on ? nextRing(line.alarm, now, nullptr, &day)
                                                    : NO_RING;
        if (ring == NO_RING)
            continue;
        PanelAlarm next = {ring * ONE_SECOND, ""};
        alarmText(line.alarm, ring, next.text, sizeof next.text);
        int at = alarmsShown < MOST_ALARMS_SHOWN ? alarmsShown++ : MOST_ALARMS_SHOWN;
        for (; at > 0 && alarms[at - 1].at > next.at; at--)
            if (at < MOST_ALARMS_SHOWN)
                alarms[at] = alarms[at - 1];
        if (at < MOST_ALARMS_SHOWN)
            alarms[at] = next;
    }
}

// --- the menu ----------------------------------------------------------------------------------

// The items' ids: the commands' are fixed, so that a click on a menu shown a moment ago still
// does what its label said; the labels of what runs are numbered after them.
enum MenuId {
    ROOT = 0, FIVE_MINUTES = 1, TWENTY_FIVE_MINUTES, STOPWATCH, ALARMS, STOP, SNOOZE, QUIT,
    SEPARATOR = 10, COUNT_LINE = 20, ALARM_LINE = 60,
};
static const struct {
    MenuId id;
    const char *label;
    DesktopAction action; // what a click queues; Quit ends the clock instead
} commandItems[] = {
    {STOP, "Stop", ACTION_ANSWER},
    {SNOOZE, "Snooze", ACTION_SNOOZE},
    {FIVE_MINUTES, "5-minute timer", ACTION_FIVE_MINUTES},
    {TWENTY_FIVE_MINUTES, "25-minute timer", ACTION_TWENTY_FIVE_MINUTES},
    {STOPWATCH, "Stopwatch", ACTION_STOPWATCH},
    {ALARMS, "Alarms…", ACTION_ACTIVATE},
    {QUIT, "Quit", ACTION_ACTIVATE},
};

struct MenuItem {
    int id;
    bool separator;
    bool enabled;
    char label[2 * TEXT_SIZE]; // '_' doubled: a single one would mark the access key
};
static const int MOST_ITEMS = MOST_COUNTS_SHOWN + 1 + MOST_ALARMS_SHOWN + 3 +
                              int(sizeof commandItems / sizeof commandItems[0]);
static MenuItem menu[MOST_ITEMS];
static int menuCount;
static uint32_t revision = 1;      // of the layout as last served or announced
static uint64_t servedHash;        // the layout as GetLayout last served it
static uint64_t shapeHash;         // its items and untimed labels, as last announced

static void addItem(int id, const char *label, bool enabled)
{
    MenuItem &item = menu[menuCount++];
    item = {id, label == nullptr, enabled, ""};
    size_t out = 0;
    for (const char *in = label ? label : ""; *in && out + 2 < sizeof item.label; in++) {
        if (*in == '_')
            item.label[out++] = '_';
        item.label[out++] = *in;
    }
    item.label[out] = '\0';
}

static void addSeparator()
{
    if (menuCount > 0 && !menu[menuCount - 1].separator)
        addItem(SEPARATOR + menuCount, nullptr, true);
}

// "Quit", "Quit (2 timers running)", "Quit (stopwatch running)".
static void quitLabel(const IconView &view, char *label, size_t size)
{
    char timers[32] = "";
    if (view.countDowns > 0)
        snprintf(timers, sizeof timers, "%d timer%s", view.countDowns,
                 view.countDowns > 1 ? "s" : "");
    if (view.countDowns == 0 && !view.stopwatch)
        snprintf(label, size, "Quit");
    else
        snprintf(label, size, "Quit (%s%s%s running)", timers,
                 view.countDowns > 0 && view.stopwatch ? " and the " : "",
                 view.stopwatch ? "stopwatch" : "");
}

// The menu as of now: what runs and the next alarms as labels, then the commands.
static void buildMenu(const IconView &view)
{
    menuCount = 0;
    Count counts[MOST_TIMERS + 1];
    int count = gatherCounts(counts, MOST_TIMERS + 1);
    char text[TEXT_SIZE];
    for (int i = 0; i < count && i < MOST_COUNTS_SHOWN; i++) {
        countText(counts[i], text, sizeof text);
        addItem(COUNT_LINE + i, text, false);
    }
    if (count > MOST_COUNTS_SHOWN) {
        snprintf(text, sizeof text, "%d more", count - MOST_COUNTS_SHOWN);
        addItem(COUNT_LINE + MOST_COUNTS_SHOWN, text, false);
    }
    for (int i = 0; i < alarmsShown; i++)
        addItem(ALARM_LINE + i, alarms[i].text, false);
    addSeparator();
    for (const auto &row : commandItems) {
        if ((row.id == STOP || row.id == SNOOZE) && !alertPending())
            continue;
        if (row.id == FIVE_MINUTES || row.id == QUIT)
            addSeparator();
        if (row.id == QUIT)
            quitLabel(view, text, sizeof text);
        addItem(row.id, row.id == QUIT ? text : row.label, true);
    }
}

static uint64_t hashText(uint64_t hash, const char *text)
{
    for (; *text; text++)
        hash = (hash ^ (unsigned char)*text) * 1099511628211ull;
    return (hash ^ 0xff) * 1099511628211ull;
}

// The menu's items and labels; with `timed` false, the times in them left out, so that a
// label counting down is no change of the menu's shape.
static uint64_t menuHash(bool timed)
{
    uint64_t hash = 14695981039346656037ull;
    for (int i = 0; i < menuCount; i++) {
        char id[16];
        snprintf(id, sizeof id, "%d", menu[i].id);
        hash = hashText(hash, id);
        if (timed || menu[i].id < COUNT_LINE || menu[i].id >= ALARM_LINE)
            hash = hashText(hash, menu[i].label);
    }
    return hash;
}

static const MenuItem *menuItem(int id)
{
    for (int i = 0; i < menuCount; i++)
        if (menu[i].id == id)
            return &menu[i];
    return nullptr;
}

// One property of an item, when `names` asks for it (an empty list asks for all).
static bool asked(const char *name, char **names)
{
    if (names == nullptr || names[0] == nullptr)
        return true;
    for (char **n = names; *n; n++)
        if (strcmp(*n, name) == 0)
            return true;
    return false;
}

static int appendItemProperties(sd_bus_message *m, const MenuItem *item, char **names)
{
    int r = sd_bus_message_open_container(m, 'a', "{sv}");
    if (item == nullptr) { // the root
        if (r >= 0 && asked("children-display", names))
            r = sd_bus_message_append(m, "{sv}", "children-display", "s", "submenu");
    } else if (item->separator) {
        if (r >= 0 && asked("type", names))
            r = sd_bus_message_append(m, "{sv}", "type", "s", "separator");
    } else {
        if (r >= 0 && asked("label", names))
            r = sd_bus_message_append(m, "{sv}", "label", "s", item->label);
        if (r >= 0 && asked("enabled", names))
            r = sd_bus_message_append(m, "{sv}", "enabled", "b", int(item->enabled));
    }
    if (r >= 0 && item != nullptr && asked("visible", names))
        r = sd_bus_message_append(m, "{sv}", "visible", "b", 1);
    if (r >= 0)
        r = sd_bus_message_close_container(m);
    return r;
}

// (i id, a{sv} properties, av children): the root with its items, or an item alone.
static int appendLayout(sd_bus_message *m, const MenuItem *item, int depth, char **names)
{
    int r = sd_bus_message_open_container(m, 'r', "ia{sv}av");
    if (r >= 0)
        r = sd_bus_message_append(m, "i", item ? item->id : int(ROOT));
    if (r >= 0)
        r = appendItemProperties(m, item, names);
    if (r >= 0)
        r = sd_bus_message_open_container(m, 'a', "v");
    for (int i = 0; item == nullptr && depth != 0 && r >= 0 && i < menuCount; i++) {
        r = sd_bus_message_open_container(m, 'v', "(ia{sv}av)");
        if (r >= 0)
            r = appendLayout(m, &menu[i], 0, names);
        if (r >= 0)
            r = sd_bus_message_close_container(m);
    }
    if (r >= 0)
        r = sd_bus_message_close_container(m);
    if (r >= 0)
        r = sd_bus_message_close_container(m);
    return r;
}

// The menu as of now; a layout that differs from the one served last is a new revision.
static void freshMenu()
{
    buildMenu(currentView());
    uint64_t hash = menuHash(true);
    if (hash != servedHash)
        revision++;
    servedHash = hash;
}

static int onGetLayout(sd_bus_message *call, void *, sd_bus_error *error)
{
    int32_t parent = 0, depth = -1;
    char **names = nullptr;
    int r = sd_bus_message_read(call, "ii", &parent, &depth);
    if (r >= 0)
        r = sd_bus_message_read_strv(call, &names);
    if (r < 0)
        return r;
    freshMenu();
    const MenuItem *item = parent == ROOT ? nullptr : menuItem(parent);
    sd_bus_message *reply = nullptr;
    if (parent != ROOT && item == nullptr)
        r = sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "no menu item %d", int(parent));
    else if ((r = sd_bus_message_new_method_return(call, &reply)) >= 0 &&
             (r = sd_bus_message_append(reply, "u", revision)) >= 0 &&
             (r = appendLayout(reply, item, depth, names)) >= 0)
        r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    for (char **n = names; n && *n; n++)
        free(*n);
    free(names);
    return r;
}

static int onGetGroupProperties(sd_bus_message *call, void *, sd_bus_error *)
{
    const void *ids = nullptr;
    size_t size = 0;
    char **names = nullptr;
    int r = sd_bus_message_read_array(call, 'i', &ids, &size);
    if (r >= 0)
        r = sd_bus_message_read_strv(call, &names);
    if (r < 0)
        return r;
    freshMenu();
    sd_bus_message *reply = nullptr;
    r = sd_bus_message_new_method_return(call, &reply);
    if (r >= 0)
        r = sd_bus_message_open_container(reply, 'a', "(ia{sv})");
    for (size_t i = 0; r >= 0 && i < size / sizeof(int32_t); i++) {
        int32_t id = static_cast<const int32_t *>(ids)[i];
        const MenuItem *item = id == ROOT ? nullptr : menuItem(id);
        if (id != ROOT && item == nullptr)
            continue;
        r = sd_bus_message_open_container(reply, 'r', "ia{sv}");
        if (r >= 0)
            r = sd_bus_message_append(reply, "i", id);
        if (r >= 0)
            r = appendItemProperties(reply, item, names);
        if (r >= 0)
            r = sd_bus_message_close_container(reply);
    }
    if (r >= 0)
        r = sd_bus_message_close_container(reply);
    if (r >= 0)
        r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    for (char **n = names; n && *n; n++)
        free(*n);
    free(names);
    return r;
}

static bool quitChosen; // the panel's Quit: the session's clock ends

bool quitAsked()
{
    return quitChosen;
}

// A click on an item of the menu as it stands now; false for an id that is no command.
static bool clickItem(int id)
{
    buildMenu(currentView());
    const MenuItem *item = menuItem(id);
    if (item == nullptr || !item->enabled || item->separator)
        return false;
    for (const auto &row : commandItems) {
        if (row.id != id)
            continue;
        if (id == QUIT)
            quitChosen = true;
        else
            queueDesktopCommand({row.action, 0, false});
        return true;
    }
    return false;
}

static int onEvent(sd_bus_message *call, void *, sd_bus_error *)
{
    int32_t id = 0;
    const char *event = nullptr;
    int r = sd_bus_message_read(call, "is", &id, &event);
    if (r < 0)
        return r;
    if (strcmp(event, "clicked") == 0)
        clickItem(id);
    return sd_bus_reply_method_return(call, "");
}

// Several events at once, as newer hosts send them: the ids that named no item come back.
static int onEventGroup(sd_bus_message *call, void *, sd_bus_error *)
{
    int32_t unknown[MOST_ITEMS * 2];
    size_t unknownCount = 0;
    int r = sd_bus_message_enter_container(call, 'a', "(isvu)");
    while (r > 0 && (r = sd_bus_message_enter_container(call, 'r', "isvu")) > 0) {
        int32_t id = 0;
        const char *event = nullptr;
        r = sd_bus_message_read(call, "is", &id, &event);
        if (r >= 0 && strcmp(event, "clicked") == 0 && !clickItem(id) &&
            unknownCount < sizeof unknown / sizeof unknown[0])
            unknown[unknownCount++] = id;
        if (r >= 0)
            r = sd_bus_message_skip(call, "vu");
        if (r >= 0)
            r = sd_bus_message_exit_container(call);
    }
    if (r < 0)
        return r;
    sd_bus_message *reply = nullptr;
    r = sd_bus_message_new_method_return(call, &reply);
    if (r >= 0)
        r = sd_bus_message_append_array(reply, 'i', unknown, unknownCount * sizeof unknown[0]);
    if (r >= 0)
        r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r;
}

// Before the menu opens: whether it changed since it was last fetched.
static int onAboutToShow(sd_bus_message *call, void *, sd_bus_error *)
{
    buildMenu(currentView());
    return sd_bus_reply_method_return(call, "b", int(menuHash(true) != servedHash));
}

static int onAboutToShowGroup(sd_bus_message *call, void *, sd_bus_error *)
{
    buildMenu(currentView());
    int32_t root = ROOT;
    bool changed = menuHash(true) != servedHash;
    sd_bus_message *reply = nullptr;
    int r = sd_bus_message_new_method_return(call, &reply);
    if (r >= 0)
        r = sd_bus_message_append_array(reply, 'i', &root, changed ? sizeof root : 0);
    if (r >= 0)
        r = sd_bus_message_append_array(reply, 'i', &root, 0);
    if (r >= 0)
        r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r;
}

static int menuString(sd_bus *, const char *, const char *, const char *property,
                      sd_bus_message *reply, void *, sd_bus_error *)
{
    return sd_bus_message_append(reply, "s", strcmp(property, "Status") == 0 ? "normal" : "ltr");
}

static int menuVersion(sd_bus *, const char *, const char *, const char *,
                       sd_bus_message *reply, void *, sd_bus_error *)
{
    return sd_bus_message_append(reply, "u", uint32_t(3));
}

static int noThemePath(sd_bus *, const char *, const char *, const char *,
                       sd_bus_message *reply, void *, sd_bus_error *)
{
    return sd_bus_message_append(reply, "as", 0);
}

static const sd_bus_vtable menuInterface[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Version", "u", menuVersion, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("TextDirection", "s", menuString, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", menuString, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconThemePath", "as", noThemePath, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", onGetLayout, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetGroupProperties", "aias", "a(ia{sv})", onGetGroupProperties,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Event", "isvu", "", onEvent, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("EventGroup", "a(isvu)", "ai", onEventGroup, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShow", "i", "b", onAboutToShow, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShowGroup", "ai", "aiai", onAboutToShowGroup,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
    SD_BUS_SIGNAL("LayoutUpdated", "ui", 0),
    SD_BUS_SIGNAL("ItemActivationRequested", "iu", 0),
    SD_BUS_VTABLE_END,
};

// --- the item ----------------------------------------------------------------------------------

static int itemString(sd_bus *, const char *, const char *, const char *property,
                      sd_bus_message *reply, void *, sd_bus_error *)
{
    static const struct {
        const char *property;
        const char *value;
    } fixed[] = {
        {"Category", "ApplicationStatus"}, {"Id", NAME}, {"IconName", ICON},
        {"AttentionIconName", ATTENTION_ICON}, {"OverlayIconName", ""},
        {"AttentionMovieName", ""},
    };
    for (const auto &row : fixed)
        if (strcmp(row.property, property) == 0)
            return sd_bus_message_append(reply, "s", row.value);
    IconView view = currentView();
    if (strcmp(property, "Status") == 0)
        return sd_bus_message_append(reply, "s", view.status);
    return sd_bus_message_append(reply, "s", view.title);
}

static int noPixmaps(sd_bus *, const char *, const char *, const char *,
                     sd_bus_message *reply, void *, sd_bus_error *)
{
    return sd_bus_message_append(reply, "a(iiay)", 0);
}

static int toolTip(sd_bus *, const char *, const char *, const char *, sd_bus_message *reply,
                   void *, sd_bus_error *)
{
    IconView view = currentView();
    return sd_bus_message_append(reply, "(sa(iiay)ss)", ICON, 0, view.title, view.body);
}

static int itemFlag(sd_bus *, const char *, const char *, const char *, sd_bus_message *reply,
                    void *, sd_bus_error *)
{
    return sd_bus_message_append(reply, "b", 0); // ItemIsMenu: a click activates, not the menu
}

static int windowId(sd_bus *, const char *, const char *, const char *, sd_bus_message *reply,
                    void *, sd_bus_error *)
{
    return sd_bus_message_append(reply, "u", uint32_t(0));
}

static int menuPath(sd_bus *, const char *, const char *, const char *, sd_bus_message *reply,
                    void *, sd_bus_error *)
{
    return sd_bus_message_append(reply, "o", MENU_OBJECT);
}

// A click, and a panel that draws no dbusmenu asking for a menu: the window, which has it all.
static int onActivate(sd_bus_message *call, void *, sd_bus_error *error)
{
    if (!queueDesktopCommand({ACTION_ACTIVATE, 0, false}))
        return sd_bus_error_set(error, SD_BUS_ERROR_LIMITS_EXCEEDED, "too many commands at once");
    return sd_bus_reply_method_return(call, "");
}

static int onScroll(sd_bus_message *call, void *, sd_bus_error *)
{
    return sd_bus_reply_method_return(call, "");
}

static const sd_bus_vtable itemInterface[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Category", "s", itemString, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Id", "s", itemString, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Title", "s", itemString, 0, 0),
    SD_BUS_PROPERTY("Status", "s", itemString, 0, 0),
    SD_BUS_PROPERTY("WindowId", "u", windowId, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconName", "s", itemString, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconPixmap", "a(iiay)", noPixmaps, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("OverlayIconName", "s", itemString, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("OverlayIconPixmap", "a(iiay)", noPixmaps, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionIconName", "s", itemString, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionIconPixmap", "a(iiay)", noPixmaps, 0,
                    SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionMovieName", "s", itemString, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", toolTip, 0, 0),
    SD_BUS_PROPERTY("ItemIsMenu", "b", itemFlag, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Menu", "o", menuPath, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("Activate", "ii", "", onActivate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SecondaryActivate", "ii", "", onActivate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ContextMenu", "ii", "", onActivate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Scroll", "is", "", onScroll, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("NewTitle", "", 0),
    SD_BUS_SIGNAL("NewIcon", "", 0),
    SD_BUS_SIGNAL("NewAttentionIcon", "", 0),
    SD_BUS_SIGNAL("NewOverlayIcon", "", 0),
    SD_BUS_SIGNAL("NewToolTip", "", 0),
    SD_BUS_SIGNAL("NewStatus", "s", 0),
    SD_BUS_VTABLE_END,
};

// --- the watcher -------------------------------------------------------------------------------

static unsigned setUpOn;      // the connection the objects and the watch were set up on
static bool registered;       // the watcher took the item: a panel may show it
static bool refusalSaid;      // a watcher's refusal is said once a run
static sd_bus_slot *registering;
static char saidTitle[TEXT_SIZE], saidBody[BODY_SIZE];
static const char *saidStatus = "";

// The panel reads everything when it takes the item: what it reads is what it was told.
static void takenAsShown()
{
    IconView view = currentView();
    snprintf(saidTitle, sizeof saidTitle, "%s", view.said);
    snprintf(saidBody, sizeof saidBody, "%s", view.body);
    saidStatus = view.status;
    buildMenu(view);
    shapeHash = menuHash(false);
}

// No watcher on the bus is a desktop without a tray: not worth a word. A watcher that refuses
// the item is said once a run.
static int onRegistered(sd_bus_message *reply, void *, sd_bus_error *)
{
    const sd_bus_error *error = sd_bus_message_get_error(reply);
    registered = error == nullptr;
    if (registered)
        takenAsShown();
    else if (!sd_bus_error_has_name(error, SD_BUS_ERROR_SERVICE_UNKNOWN) &&
             !sd_bus_error_has_name(error, SD_BUS_ERROR_NAME_HAS_NO_OWNER) && !refusalSaid) {
        refusalSaid = true;
        fprintf(stderr, "brindle-alarm-clock: %s: the panel's watcher refused it: %s\n",
                NO_STATUS_ICON, error->message ? error->message : error->name);
    }
    return 0;
}

// Asked without starting a watcher the bus could activate: a panel that runs has one.
static void registerWithWatcher(sd_bus *bus)
{
    registered = false;
    registering = sd_bus_slot_unref(registering);
    sd_bus_message *m = nullptr;
    int r = sd_bus_message_new_method_call(bus, &m, WATCHER, WATCHER_OBJECT, WATCHER,
                                           "RegisterStatusNotifierItem");
    if (r >= 0)
        r = sd_bus_message_set_auto_start(m, 0);
    if (r >= 0)
        r = sd_bus_message_append(m, "s", NAME);
    if (r >= 0)
        r = sd_bus_call_async(bus, &registering, m, onRegistered, nullptr, 0);
    sd_bus_message_unref(m);
    if (r < 0)
        dropSessionBus(NO_STATUS_ICON, "the session bus refused the call", r);
}

// A panel started (again) brings its watcher: the item is registered with it at once.
static int onWatcherChanged(sd_bus_message *signal, void *, sd_bus_error *)
{
    const char *name = nullptr, *before = nullptr, *now = nullptr;
    if (sd_bus_message_read(signal, "sss", &name, &before, &now) < 0)
        return 0;
    registered = false;
    if (now[0] != '\0')
        registerWithWatcher(sd_bus_message_get_bus(signal));
    return 0;
}

// Whether a watcher is on the bus as the clock starts; with one, the item is registered.
static int onWatcherThere(sd_bus_message *reply, void *, sd_bus_error *)
{
    int there = 0;
    if (!sd_bus_message_is_method_error(reply, nullptr) &&
        sd_bus_message_read(reply, "b", &there) > 0 && there)
        registerWithWatcher(sd_bus_message_get_bus(reply));
    return 0;
}

// The bus's own answers (the watch, whether a watcher is there) come before its answer to the
// name's claim that follows, which the start waits for: they are taken then, and the waiting
// clock is not woken for them. Only a watcher's own answer comes later, from a panel that runs.
void setUpStatusIcon(sd_bus *bus)
{
    static const char *const WATCH =
        "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
        "interface='org.freedesktop.DBus',member='NameOwnerChanged',"
        "arg0='org.kde.StatusNotifierWatcher'";
    if ((!options.unique && !options.background) || setUpOn == sessionBusGeneration())
        return;
    setUpOn = sessionBusGeneration();
    registered = false;
    int r = sd_bus_add_object_vtable(bus, nullptr, ITEM_OBJECT, ITEM_INTERFACE, itemInterface,
                                     nullptr);
    if (r >= 0)
        r = sd_bus_add_object_vtable(bus, nullptr, MENU_OBJECT, MENU_INTERFACE, menuInterface,
                                     nullptr);
    if (r >= 0)
        r = sd_bus_add_match_async(bus, nullptr, WATCH, onWatcherChanged, nullptr, nullptr);
    if (r >= 0)
        r = sd_bus_call_method_async(bus, nullptr, "org.freedesktop.DBus",
                                     "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     "NameHasOwner", onWatcherThere, nullptr, "s", WATCHER);
    if (r < 0)
        dropSessionBus(NO_STATUS_ICON, "the session bus refused the status icon", r);
}

// --- telling the panel -------------------------------------------------------------------------

static int refreshTimer = -1; // fires when the time left is next said, on the boot clock
static long long armedAt;     // boot ms; 0: disarmed

// Armed only while a panel shows the item: with none, nothing wakes the clock for it.
static void aimRefresh(long long at)
{
    if (at == armedAt)
        return;
    if (refreshTimer < 0)
        refreshTimer = timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    if (refreshTimer < 0)
        return; // told at the wake-ups the clock has anyway
    struct itimerspec due = {};
    due.it_value.tv_sec = time_t(at / ONE_SECOND);
    due.it_value.tv_nsec = long(at % ONE_SECOND) * 1000000;
    if (timerfd_settime(refreshTimer, TFD_TIMER_ABSTIME, &due, nullptr) == 0)
        armedAt = at;
}

int statusIconDescriptor()
{
    return armedAt != 0 ? refreshTimer : -1;
}

static void emit(sd_bus *bus, const char *object, const char *interface, const char *member)
{
    sd_bus_emit_signal(bus, object, interface, member, "");
}

static void tellPanel(sd_bus *bus, const IconView &view)
{
    if (strcmp(view.said, saidTitle) != 0 || strcmp(view.body, saidBody) != 0) {
        emit(bus, ITEM_OBJECT, ITEM_INTERFACE, "NewTitle");
        emit(bus, ITEM_OBJECT, ITEM_INTERFACE, "NewToolTip");
    }
    if (view.status != saidStatus)
        sd_bus_emit_signal(bus, ITEM_OBJECT, ITEM_INTERFACE, "NewStatus", "s", view.status);
    buildMenu(view);
    uint64_t shape = menuHash(false);
    if (shape != shapeHash) {
        servedHash = 0;
        sd_bus_emit_signal(bus, MENU_OBJECT, MENU_INTERFACE, "LayoutUpdated", "ui", ++revision,
                           int32_t(ROOT));
    }
    snprintf(saidTitle, sizeof saidTitle, "%s", view.said);
    snprintf(saidBody, sizeof saidBody, "%s", view.body);
    saidStatus = view.status;
    shapeHash = shape;
}

void tendStatusIcon(const CountMoment &count)
{
    if (!options.unique && !options.background)
        return;
    face = count;
    faceLabel[0] = '\0';
    if (face.running && !face.countingUp && alarmMoment() != 0) {
        char time[16];
        timeOfDayLabel(heldAlarm().timeOfDay, time, sizeof time);
        snprintf(faceLabel, sizeof faceLabel, "Alarm %s", time);
    }
    sd_bus *bus = connectedSessionBus();
    if (bus)
        setUpStatusIcon(bus);
    if (refreshTimer >= 0) {
        uint64_t expired;
        if (read(refreshTimer, &expired, sizeof expired) < 0)
            expired = 0; // not yet due, or spent: the view says when next
    }
    if (!bus || !registered) {
        aimRefresh(0);
        return;
    }
    IconView view = currentView();
    tellPanel(bus, view);
    aimRefresh(view.changeAtBoot);
    processSessionBus(); // out now, not at the next wake-up
}

void leaveStatusIcon()
{
    registering = sd_bus_slot_unref(registering);
    if (refreshTimer >= 0)
        close(refreshTimer);
    refreshTimer = -1;
    armedAt = 0;
    setUpOn = 0;
    registered = refusalSaid = quitChosen = false;
    alarmsShown = 0;
    alarmsReadMs = alarmsRingAt = -1;
    face = {};
    saidTitle[0] = saidBody[0] = '\0';
    saidStatus = "";
}
