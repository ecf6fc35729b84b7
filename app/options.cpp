// The command line. Without options the clock runs as it always has: frames back to back, its
// files relative to the working directory. Options only add to that.
#include "app/app.h"
#include "base/config.h"
#include "alarm/alarm.h"
#include "alarm/kept_alarms.h"
#include "clock/clock.h"
#include "desktop/desktop.h"
#include "schedule/timers.h"

#include <errno.h>
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#ifndef BRINDLE_VERSION
#define BRINDLE_VERSION "unknown"
#endif

static const int MAX_FPS_LOWEST = 1;
static const int MAX_FPS_HIGHEST = 1000;
static const int MAX_FPS_DIGITS = 4; // significant digits of the highest value
static const int SCALE_LOWEST = 1;
static const int VOLUME_HIGHEST = 100;
static const int VOLUME_DIGITS = 3;
static const int SNOOZE_HIGHEST = LONGEST_SNOOZE_MINUTES;
static const int SNOOZE_DIGITS = 2;


static const char *const USAGE =
    "Usage: " PROGRAM " [OPTION]...\n"
    "A count-down timer and count-up stopwatch with an audible alarm.\n"
    "\n"
    "Options:\n"
    "  --count-down DURATION\n"
    "                  show DURATION counting down, stopped until Space: H:MM:SS,\n"
    "                  M:SS, or with units as 1h30m, 25m, 90s; 1 second to 99:59:59\n"
    "  --start         start the clock at once, as Space does; without --count-down\n"
    "                  it counts up from 00:00:00\n"
    "  --remember      keep the preset and the direction between runs, in\n"
    "                  $XDG_STATE_HOME/" FOLDER_NAME "/ (~/.local/state/...)\n"
    "  --notify        at the end of a count: a desktop notification, and the window\n"
    "                  asks for attention while it is in the background; the\n"
    "                  timer's offers +1 minute and Again, which count down anew\n"
    "  --keep-ringing  the timer's ring goes on until a key or a click in the window,\n"
    "                  the notification's Stop or its dismissal; 10 minutes at most\n"
    "                  (with either, the first key or click after an end only\n"
    "                  answers it, but Escape still quits; the next one acts)\n"
    "  --progress      while a count-down runs, the taskbar shows its progress on\n"
    "                  the clock's icon, and asks for attention after an end until\n"
    "                  the first key or click, which only answers it; while the\n"
    "                  clock runs, the window's title shows the time\n"
    "  --unique        one clock per desktop session: a later start with --unique\n"
    "                  hands its --count-down and --start to the clock that runs\n"
    "                  and ends (its --at too, with --daily and --snooze); the\n"
    "                  desktop's menu and notification actions reach the clock\n"
    "                  over the session bus. That clock rings the kept alarms;\n"
    "                  closed while a count runs or an alarm is on, it waits on\n"
    "                  with no window, and a timer started while it counts runs\n"
    "                  beside it\n"
    "  --at TIME       an alarm: count down, running at once, to the next moment the\n"
    "                  wall clock reads TIME (H:MM, HH:MM or HH:MM:SS, 24-hour):\n"
    "                  today if it is still ahead, else tomorrow. It follows the\n"
    "                  wall clock when it is set or the computer wakes; a time a\n"
    "                  summer-time night skips rings when the clock jumps over it,\n"
    "                  one it repeats at its first pass. Not with --count-down\n"
    "  --daily         after each end of the alarm, count to TIME the next day\n"
    "                  (with --at only)\n"
    "  --snooze MINUTES\n"
    "                  the alarm notification's Snooze counts down MINUTES (1 to\n"
    "                  60; default 10), then rings as the alarm (with --at only)\n"
    "\n"
    "Kept alarms (each command prints what it did and exits):\n"
    "  --add-alarm TIME [--days DAYS] [--label TEXT]\n"
    "                  keep an alarm at TIME (H:MM, HH:MM or HH:MM:SS) on DAYS: once\n"
    "                  (the default; switched off after it rang), daily, weekdays,\n"
    "                  weekends, or days and ranges such as mon-fri or sat,sun;\n"
    "                  TEXT labels it (up to 64 characters)\n"
    "  --alarms        list the kept alarms: number, time, days, on or off, when\n"
    "                  each rings next, label\n"
    "  --remove-alarm N, --alarm-off N, --alarm-on N\n"
    "                  remove alarm N of the list, switch it off, or on again\n"
    "                  (kept in $XDG_CONFIG_HOME/" FOLDER_NAME "/alarms,\n"
    "                  ~/.config/... by default)\n"
    "\n"
    "Running timers, several at once (each command prints what it did and exits):\n"
    "  --add-timer DURATION [--label TEXT]\n"
    "                  start a timer of DURATION (as --count-down takes it) beside\n"
    "                  the others, in the session's clock, which is started if none\n"
    "                  runs; TEXT labels it (up to 64 characters)\n"
    "  --timers        list the timers: number, time left or ended, when each\n"
    "                  ends, label\n"
    "  --remove-timer N\n"
    "                  stop timer N of the list and remove it (kept in\n"
    "                  $XDG_STATE_HOME/" FOLDER_NAME "/timers,\n"
    "                  ~/.local/state/... by default)\n"
    "\n"
    "  --max-fps N     draw at most N frames a second (1 to 1000) and sleep between\n"
    "                  them, waking at once for input and for every second shown;\n"
    "                  without it the clock draws frames back to back\n"
    "  --sound FILE    the timer's end plays FILE instead of the clock's ring: MP3,\n"
    "                  WAV, AIFF, FLAC, Ogg Vorbis or Opus, any rate, at its own\n"
    "                  pitch; one it cannot play leaves the ring\n"
    "  --volume PERCENT\n"
    "                  the ring and the beep at PERCENT of full volume (0 to 100)\n"
    "  --count-suspend count the time the computer spends asleep (suspended):\n"
    "                  a timer that runs out during a suspend rings on waking\n"
    "  --wake-up       wake a suspended computer for the timer's end (implies\n"
    "                  --count-suspend); needs CAP_WAKE_ALARM, which systemd 254 and\n"
    "                  later give local desktop sessions\n"
    "  --scale N|auto  show the window N times as wide and as high (1 to 4), each\n"
    "                  pixel a sharp N by N square, or 1.5 times, smoothed; auto:\n"
    "                  the largest of 1, 1.5, 2, 3 and 4 whose window fits in three\n"
    "                  quarters of the screen's width and height\n"
    "  --data-dir DIR  read media/ and docs/icon.bmp under DIR\n"
    "                  (default: %s)\n"
    "  --background    wait for the kept alarms with no window, no sound device and\n"
    "                  no SDL, as one clock per session (--unique); at an alarm the\n"
    "                  window opens and rings, with a notification (--notify) and a\n"
    "                  ring kept going (--keep-ringing); closing it returns to the\n"
    "                  background. Ends on SIGTERM or with the session. With\n"
    "                  --snooze, the alarms' Snooze; not with --at, --count-down,\n"
    "                  --start or --daily\n"
    "  --desktop       the clock a desktop user meets, as the menu opens it: one\n"
    "                  option for --max-fps 1 --notify --keep-ringing --remember\n"
    "                  --count-suspend --scale auto --progress --unique (a --max-fps\n"
    "                  or --scale given too is kept). Its window also sets alarms\n"
    "                  and timers from keys and buttons (F1 names them)\n"
    "  -h, --help      show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "Keys:\n"
    "  Space           start or stop the clock (not in set mode)\n"
    "  Enter           count up or count down\n"
    "  r               reset: 00:00:00 counting up, the preset counting down\n"
    "  f               show or hide the frame count, the logo and the credit line\n"
    "  F12             save the window as screenshot.bmp in the working directory\n"
    "  Escape          quit; so does closing the window\n"
    "With --at, Space stops the alarm and starts it aimed at TIME afresh; set mode,\n"
    "Enter and r leave the alarm for the ordinary timer they make.\n"
    "Mouse: click SET to enter or leave set mode; there, click an arrow to raise or\n"
    "lower that digit of the time a count-down starts from.\n"
    "\n"
    "Exit status:\n"
    "  0   the clock was closed\n"
    "  1   SDL, the sound, the text engine or the window did not start, or the help\n"
    "      or the version could not be written\n"
    "  2   a media file did not load\n"
    "  64  the command line was wrong\n";

// Above every character, so that getopt's answer for a short option never names one of them.
enum OptionId {
    MAX_FPS = 256, DATA_DIR, COUNT_SUSPEND, SCALE, NOTIFY, KEEP_RINGING, COUNT_DOWN, START,
    REMEMBER, SOUND, VOLUME, WAKE_UP, PROGRESS, UNIQUE, AT, SNOOZE, DAILY, ADD_ALARM, DAYS,
    LABEL, ALARMS, REMOVE_ALARM, ALARM_OFF, ALARM_ON, ADD_TIMER, TIMERS, REMOVE_TIMER,
    BACKGROUND, DESKTOP, HELP, VERSION,
    LAST_OPTION_ID = VERSION
};

static const struct option longOptions[] = {
    {"max-fps", required_argument, nullptr, MAX_FPS},
    {"data-dir", required_argument, nullptr, DATA_DIR},
    {"count-suspend", no_argument, nullptr, COUNT_SUSPEND},
    {"scale", required_argument, nullptr, SCALE},
    {"help", no_argument, nullptr, HELP},
    {"version", no_argument, nullptr, VERSION},
    {"notify", no_argument, nullptr, NOTIFY},
    {"keep-ringing", no_argument, nullptr, KEEP_RINGING},
    {"count-down", required_argument, nullptr, COUNT_DOWN},
    {"start", no_argument, nullptr, START},
    {"remember", no_argument, nullptr, REMEMBER},
    {"sound", required_argument, nullptr, SOUND},
    {"volume", required_argument, nullptr, VOLUME},
    {"wake-up", no_argument, nullptr, WAKE_UP},
    {"progress", no_argument, nullptr, PROGRESS},
    {"unique", no_argument, nullptr, UNIQUE},
    {"at", required_argument, nullptr, AT},
    {"snooze", required_argument, nullptr, SNOOZE},
    {"daily", no_argument, nullptr, DAILY},
    {"add-alarm", required_argument, nullptr, ADD_ALARM},
    {"days", required_argument, nullptr, DAYS},
    {"label", required_argument, nullptr, LABEL},
    {"alarms", no_argument, nullptr, ALARMS},
    {"remove-alarm", required_argument, nullptr, REMOVE_ALARM},
    {"alarm-off", required_argument, nullptr, ALARM_OFF},
    {"alarm-on", required_argument, nullptr, ALARM_ON},
    {"add-timer", required_argument, nullptr, ADD_TIMER},
    {"timers", no_argument, nullptr, TIMERS},
    {"remove-timer", required_argument, nullptr, REMOVE_TIMER},
    {"background", no_argument, nullptr, BACKGROUND},
    {"desktop", no_argument, nullptr, DESKTOP},
    {nullptr, 0, nullptr, 0},
};

// One line on standard error, naming what was wrong and where to look; the constructors'
// lines are not printed, since nothing was started.
static bool wrong(const char *what, const char *value)
{
    dropHeldLog();
    fprintf(stderr, "%s: %s '%s'; see '%s --help'.\n", PROGRAM, what, value, PROGRAM);
    return false;
}

// Digits only: no sign, no spaces, no fraction, nothing after. Leading zeros may be any
// number; past them, no more digits than the highest value has, so that the number read
// cannot overflow.
// A whole number written with digits only, any number of leading zeros, and at most
// `mostDigits` significant ones; -1 for anything else.
static int wholeNumber(const char *text, size_t mostDigits)
{
    size_t zeros = strspn(text, "0");
    size_t digits = strspn(text + zeros, "0123456789");
    bool number = zeros + digits > 0 && digits <= mostDigits && text[zeros + digits] == '\0';
    return number ? atoi(text + zeros) : -1;
}

static bool readMaxFps(const char *text)
{
    int value = wholeNumber(text, MAX_FPS_DIGITS);
    if (value < MAX_FPS_LOWEST || value > MAX_FPS_HIGHEST)
        return wrong("--max-fps takes a whole number from 1 to 1000, not", text);
    options.maxFps = value;
    return true;
}

static bool readVolume(const char *text)
{
    int value = wholeNumber(text, VOLUME_DIGITS);
    if (value < 0 || value > VOLUME_HIGHEST)
        return wrong("--volume takes a whole number from 0 to 100, not", text);
    options.volume = value;
    return true;
}

// The file is read at start-up: one that cannot be played leaves the clock its own ring.
static bool readSound(const char *path)
{
    options.sound = path;
    return true;
}

// Waking for the end is worth nothing unless the time asleep counts.
static bool readWakeUp(const char *)
{
    options.wakeUp = true;
    options.countSuspend = true;
    return true;
}

static bool readCountDown(const char *text)
{
    long seconds = durationSeconds(text);
    if (seconds == 0)
        return wrong("--count-down takes a duration from 0:01 to 99:59:59 as H:MM:SS, M:SS, "
                     "1h30m, 25m or 90s, not", text);
    options.countDown = seconds;
    return true;
}

static bool readAt(const char *text)
{
    if (timeOfDaySeconds(text) == NO_TIME_OF_DAY)
        return wrong("--at takes a time of day as H:MM, HH:MM or HH:MM:SS, 00:00 to 23:59:59, not",
                     text);
    options.at = text;
    return true;
}

static bool snoozeGiven; // --snooze was on the command line, whatever its value

static bool readSnooze(const char *text)
{
    int value = wholeNumber(text, SNOOZE_DIGITS);
    if (value < 1 || value > SNOOZE_HIGHEST)
        return wrong("--snooze takes a whole number of minutes from 1 to 60, not", text);
    options.snoozeMinutes = value;
    snoozeGiven = true;
    return true;
}

// The alarm's own options mean nothing without the alarm: a user who typed them expects them to
// act, so the line is refused rather than run without them.
static bool alarmOptionsHaveTheirAlarm()
{
    if (options.at != nullptr)
        return true;
    if (options.daily)
        return wrong("--daily needs", "--at");
    // The background clock's kept alarms snooze as long as it says.
    if (snoozeGiven && !options.background)
        return wrong("--snooze needs", "--at");
    return true;
}

// --- the commands of the kept alarms and the running timers ----------------------------------

static AlarmCommand alarmCommand;   // the one command asked for; NO_ALARM_COMMAND and
static TimerCommand timerCommand;   // NO_TIMER_COMMAND: none
static const char *commandTyped;    // that command's option, as typed
static const char *daysTyped;       // --days and --label, as typed; null: not given
static const char *labelTyped;
static const int ALARM_NUMBER_DIGITS = 3; // more alarms than the list holds
static const int TIMER_NUMBER_DIGITS = 3; // more timers than the list holds

static bool takeCommand(const char *typed)
{
    if (commandTyped != nullptr)
        return wrong("one command at a time: it cannot go with", typed);
    commandTyped = typed;
    return true;
}

static bool takeAlarmCommand(AlarmCommandKind kind, const char *typed)
{
    if (alarmCommand.kind != NO_ALARM_COMMAND)
        return wrong("one alarm command at a time: it cannot go with", typed);
    if (!takeCommand(typed))
        return false;
    alarmCommand.kind = kind;
    return true;
}

static bool takeTimerCommand(TimerCommandKind kind, const char *typed)
{
    if (!takeCommand(typed))
        return false;
    timerCommand.kind = kind;
    return true;
}

static bool readAddAlarm(const char *text)
{
    alarmCommand.alarm.timeOfDay = timeOfDaySeconds(text);
    if (alarmCommand.alarm.timeOfDay == NO_TIME_OF_DAY)
        return wrong("--add-alarm takes a time of day as H:MM, HH:MM or HH:MM:SS, 00:00 to "
                     "23:59:59, not", text);
    alarmCommand.alarm.on = true;
    return takeAlarmCommand(ADD_KEPT_ALARM, "--add-alarm");
}

static bool readAlarmDays(const char *text)
{
    if (!readDays(text, &alarmCommand.alarm.days))
        return wrong("--days takes once, daily, weekdays, weekends or days such as mon-fri or "
                     "sat,sun, not", text);
    daysTyped = text;
    return true;
}

// The label is not repeated: it may hold what a terminal would take for commands.
static bool readLabel(const char *text)
{
    if (!labelFits(text)) {
        dropHeldLog();
        fprintf(stderr, "%s: --label takes up to 64 characters of UTF-8 text without control "
                        "characters; see '%s --help'.\n", PROGRAM, PROGRAM);
        return false;
    }
    // The list reads a label from the first letter after the spaces that end its line's state:
    // spaces before it would not come back from the list, and a label of spaces alone would
    // be lost whole, after the command had said it was kept.
    const char *label = text + strspn(text, " ");
    if (*text != '\0' && *label == '\0') {
        dropHeldLog();
        fprintf(stderr, "%s: --label takes some text, not spaces alone; see '%s --help'.\n",
                PROGRAM, PROGRAM);
        return false;
    }
    snprintf(alarmCommand.alarm.label, sizeof alarmCommand.alarm.label, "%s", label);
    labelTyped = text;
    return true;
}

static bool readAlarmNumber(AlarmCommandKind kind, const char *option, const char *text)
{
    int number = wholeNumber(text, ALARM_NUMBER_DIGITS);
    if (number < 1) {
        char what[80];
        snprintf(what, sizeof what, "%s takes the number of an alarm as --alarms lists it, not",
                 option);
        return wrong(what, text);
    }
    alarmCommand.number = number;
    return takeAlarmCommand(kind, option);
}

static bool readRemoveAlarm(const char *text) { return readAlarmNumber(REMOVE_KEPT_ALARM, "--remove-alarm", text); }
static bool readAlarmOff(const char *text) { return readAlarmNumber(SWITCH_ALARM_OFF, "--alarm-off", text); }
static bool readAlarmOn(const char *text) { return readAlarmNumber(SWITCH_ALARM_ON, "--alarm-on", text); }
static bool readAlarms(const char *) { return takeAlarmCommand(LIST_KEPT_ALARMS, "--alarms"); }

static bool readAddTimer(const char *text)
{
    timerCommand.seconds = durationSeconds(text);
    if (timerCommand.seconds == 0)
        return wrong("--add-timer takes a duration from 0:01 to 99:59:59 as H:MM:SS, M:SS, "
                     "1h30m, 25m or 90s, not", text);
    return takeTimerCommand(ADD_RUNNING_TIMER, "--add-timer");
}

static bool readRemoveTimer(const char *text)
{
    timerCommand.number = wholeNumber(text, TIMER_NUMBER_DIGITS);
    if (timerCommand.number < 1)
        return wrong("--remove-timer takes the number of a timer as --timers lists it, not",
                     text);
    return takeTimerCommand(REMOVE_RUNNING_TIMER, "--remove-timer");
}

static bool readTimers(const char *) { return takeTimerCommand(LIST_RUNNING_TIMERS, "--timers"); }

// A timer's label: as an alarm's, and never of spaces alone, which would label it with nothing
// to see. Not repeated either.
static bool timerLabelGiven()
{
    if (labelTyped == nullptr)
        return true;
    if (!timerLabelFits(labelTyped)) {
        dropHeldLog();
        fprintf(stderr, "%s: --label takes some text to see, not spaces alone; see '%s "
                        "--help'.\n", PROGRAM, PROGRAM);
        return false;
    }
    snprintf(timerCommand.label, sizeof timerCommand.label, "%s", labelTyped);
    return true;
}

// A timer command alone, with --label only for --add-timer.
static bool timerCommandAlone()
{
    char what[80];
    if (daysTyped) {
        snprintf(what, sizeof what, "a timer has no days: %s cannot go with", commandTyped);
        return wrong(what, "--days");
    }
    if (timerCommand.kind != ADD_RUNNING_TIMER && labelTyped) {
        snprintf(what, sizeof what, "%s changes no timer's", commandTyped);
        return wrong(what, "--label");
    }
    return timerLabelGiven();
}

// The command alone, with --days and --label only for --add-alarm: an option it would pass over
// is refused, so that nothing typed is silently done without.
static bool commandAlone(const char *runOption)
{
    if (commandTyped == nullptr && daysTyped)
        return wrong("there is no alarm to add for", "--days");
    if (commandTyped == nullptr && labelTyped)
        return wrong("there is no alarm or timer to add for", "--label");
    if (commandTyped == nullptr)
        return true;
    if (runOption != nullptr) {
        char what[80];
        snprintf(what, sizeof what, "%s is a command of its own: it cannot go with",
                 commandTyped);
        return wrong(what, runOption);
    }
    if (timerCommand.kind != NO_TIMER_COMMAND)
        return timerCommandAlone();
    if (alarmCommand.kind != ADD_KEPT_ALARM && (daysTyped || labelTyped)) {
        char what[80];
        snprintf(what, sizeof what, "%s changes no alarm's", commandTyped);
        return wrong(what, daysTyped ? "--days" : "--label");
    }
    return true;
}

static bool readDataDir(const char *path)
{
    struct stat info;
    if (stat(path, &info) != 0)
        return wrong("--data-dir: no such folder:", path);
    if (!S_ISDIR(info.st_mode))
        return wrong("--data-dir: not a folder:", path);
    options.dataDir = path;
    return true;
}

// One digit from 1 to 4 or 1.5, after any leading zeros, or the word auto. 1.5 is the one
// fraction: the step that auto takes between 1 and 2, smoothed.
static bool readScale(const char *text)
{
    const char *number = text + strspn(text, "0");
    int digit = number[0] - '0';
    bool factor = digit >= SCALE_LOWEST && digit <= SCALE_LARGEST && number[1] == '\0';
    if (strcmp(number, "1.5") == 0)
        options.scale = SCALE_ONE_AND_A_HALF;
    else if (factor)
        options.scale = digit;
    else if (strcmp(text, "auto") == 0)
        options.scale = SCALE_AUTO;
    else
        return wrong("--scale takes a whole number from 1 to 4, 1.5 or auto, not", text);
    return true;
}

// getopt_long takes any unambiguous beginning of a long name; one that begins several (--count:
// --count-down, --count-suspend) it refuses as it refuses an unknown one. The two are told
// apart here as getopt tells them: no name equal to it, more than one beginning with it.
static bool ambiguous(const char *typed)
{
    if (strncmp(typed, "--", 2) != 0)
        return false;
    const char *name = typed + 2;
    size_t length = strcspn(name, "=");
    int beginning = 0;
    for (const option *known = longOptions; known->name != nullptr; known++) {
        if (strncmp(known->name, name, length) != 0)
            continue;
        if (known->name[length] == '\0')
            return false;
        beginning++;
    }
    return beginning > 1;
}

// What getopt_long could not take, named as typed. The clock's one short option is -h: within
// a group such as -xy getopt stops at the first letter, and argv does not point at it alone.
static bool wrongOption(int result, char *argv[])
{
    const char *typed = argv[optind - 1];
    if (result == ':')
        return wrong("missing value for", typed);
    if (optopt >= MAX_FPS && optopt <= LAST_OPTION_ID)
        return wrong("no value is taken by", typed);
    if (optopt > 0) {
        char letter[3] = {'-', char(optopt), '\0'};
        return wrong("unknown option", letter);
    }
    return wrong(ambiguous(typed) ? "ambiguous option" : "unknown option", typed);
}

// The folder read without --data-dir, which --help names whatever else the line says.
static const char *defaultDataDir()
{
    const char *installed = installedDataDir();
    return installed != nullptr ? installed : "the working directory";
}

// Help and version go to standard output alone; a failed write is an error, as a script
// reading them would want to know.
static bool printOnly(int *exitStatus, const char *format, const char *value)
{
    dropHeldLog();
    printf(format, value);
    *exitStatus = EXIT_NORMAL;
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "%s: write error: %s\n", PROGRAM, strerror(errno));
        *exitStatus = EXIT_OUTPUT_FAILED;
    }
    return false;
}

// Options that switch something on, and options whose value a reader checks and stores.
static const struct {
    int id;
    bool *flag;
} flagOptions[] = {
    {COUNT_SUSPEND, &options.countSuspend}, {NOTIFY, &options.notify},
    {KEEP_RINGING, &options.keepRinging},   {START, &options.start},
    {REMEMBER, &options.remember},          {PROGRESS, &options.progress},
    {UNIQUE, &options.unique},              {DAILY, &options.daily},
    {BACKGROUND, &options.background},     {DESKTOP, &options.desktop},
};

static const struct {
    int id;
    bool (*read)(const char *value);
} valueOptions[] = {
    {MAX_FPS, readMaxFps}, {DATA_DIR, readDataDir}, {SCALE, readScale}, {COUNT_DOWN, readCountDown},
    {SOUND, readSound}, {VOLUME, readVolume}, {WAKE_UP, readWakeUp}, {AT, readAt},
    {SNOOZE, readSnooze}, {ADD_ALARM, readAddAlarm}, {DAYS, readAlarmDays},
    {LABEL, readLabel}, {ALARMS, readAlarms}, {REMOVE_ALARM, readRemoveAlarm},
    {ALARM_OFF, readAlarmOff}, {ALARM_ON, readAlarmOn}, {ADD_TIMER, readAddTimer},
    {TIMERS, readTimers}, {REMOVE_TIMER, readRemoveTimer},
};

// The background clock waits for the kept alarms: a timer of its own would have no window to
// count in. It owns the session's name, and its alarms reach a user who is not looking: the
// notification, and the ring kept going until answered.
static bool readBackground()
{
    if (options.at != nullptr || options.countDown != 0 || options.start || options.daily) {
        const char *other = options.at        ? "--at"
                            : options.countDown ? "--count-down"
                            : options.start   ? "--start"
                                              : "--daily";
        return wrong("--background waits for the kept alarms: it cannot go with", other);
    }
    options.unique = true;
    options.notify = true;
    options.keepRinging = true;
    return true;
}

// --desktop: what the menu entry asks for, in one word. A frame rate or a scale typed beside
// it is the user's; the rest only switches on.
static void readDesktop()
{
    bool *on[] = {&options.notify, &options.keepRinging, &options.remember,
                  &options.countSuspend, &options.progress, &options.unique};
    for (bool *flag : on)
        *flag = true;
    if (options.maxFps == 0)
        options.maxFps = 1;
    if (options.scale == 0)
        options.scale = SCALE_AUTO;
}

// "--max-fps", for the option `id`.
static const char *optionName(int id)
{
    static char name[32];
    for (const option *known = longOptions; known->name != nullptr; known++)
        if (known->val == id)
            snprintf(name, sizeof name, "--%s", known->name);
    return name;
}

// The options of a command of the kept alarms or the running timers; every other one is the
// running clock's.
static bool isCommandOption(int id)
{
    return id >= ADD_ALARM && id <= REMOVE_TIMER;
}

static bool *flagOf(int id)
{
    for (const auto &row : flagOptions)
        if (row.id == id)
            return row.flag;
    return nullptr;
}

static bool (*readerOf(int id))(const char *)
{
    for (const auto &row : valueOptions)
        if (row.id == id)
            return row.read;
    return nullptr;
}

bool readCommandLine(int argc, char *argv[], int *exitStatus)
{
    *exitStatus = EXIT_USAGE;
    optind = 0; // read from the start, also when called again
    snoozeGiven = false;
    options.dataDir = installedDataDir();
    opterr = 0;
    alarmCommand = {};
    timerCommand = {};
    commandTyped = daysTyped = labelTyped = nullptr;
    const char *runOption = nullptr; // the first option of the running clock, as typed
    int result;
    while ((result = getopt_long(argc, argv, ":h", longOptions, nullptr)) != -1) {
        if (runOption == nullptr && !isCommandOption(result) && (flagOf(result) || readerOf(result)))
            runOption = optionName(result);
        if (bool *flag = flagOf(result)) {
            *flag = true;
            continue;
        }
        if (auto reader = readerOf(result)) {
            if (!reader(optarg))
                return false;
            continue;
        }
        switch (result) {
        case 'h':
        case HELP:
            return printOnly(exitStatus, USAGE, defaultDataDir());
        case VERSION:
            return printOnly(exitStatus, PROGRAM " %s\n", BRINDLE_VERSION);
        default:
            return wrongOption(result, argv);
        }
    }
    if (optind < argc)
        return wrong("unexpected argument", argv[optind]);
    if (!commandAlone(runOption))
        return false;
    if (alarmCommand.kind != NO_ALARM_COMMAND || timerCommand.kind != NO_TIMER_COMMAND) {
        dropHeldLog();
        *exitStatus = alarmCommand.kind != NO_ALARM_COMMAND ? runAlarmCommand(alarmCommand)
                                                            : runTimerCommand(timerCommand);
        return false;
    }
    // One timer at a time: an alarm is a count-down of its own.
    if (options.at != nullptr && options.countDown != 0)
        return wrong("one timer at a time: --at cannot go with", "--count-down");
    if (!alarmOptionsHaveTheirAlarm())
        return false;
    if (options.desktop)
        readDesktop();
    if (options.background && !readBackground())
        return false;
    // A background clock finds the session's clock there already: that one is the clock.
    if (options.background && sessionClockRuns()) {
        dropHeldLog();
        fprintf(stderr, "%s: --background: a clock runs in this session already; this one "
                        "ends\n", PROGRAM);
        *exitStatus = EXIT_NORMAL;
        return false;
    }
    // A start that another clock takes over prints nothing and ends well.
    if (options.unique && !options.background && handedToRunningClock()) {
        dropHeldLog();
        *exitStatus = EXIT_NORMAL;
        return false;
    }
    releaseHeldLog();
    return true;
}
