// The end of a count reaches a user who is not looking: a desktop notification, a window that
// asks for attention, a ring that goes on until answered. Without the options an end is only
// what the clock itself does: the message and one ring or beep.
#include "desktop/desktop.h"
#include "base/config.h"
#include "alarm/alarm.h"
#include "base/base.h"
#include "clock/clock.h"
#include "display/display.h"
#include "engine/engine.h"
#include "sound/sound.h"

#include <SDL/SDL_mixer.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static const char *const TIMER_SUMMARY = "Timer has reached 0.";
static const char *const COUNTER_SUMMARY = "Counter has reached 100 hours.";
static const char *const SILENCING_HINT = "Any key or a click stops the ring.";
// The icon by its file too, for the daemons that do not look the name up in the icon themes:
// the one installed beside the data folder, or in a source tree the one under docs/.
static const char *const INSTALLED_ICON = "icons/hicolor/256x256/apps/" APP_ID ".png";
static const char *const SOURCE_ICON = "docs/icons/hicolor/256x256/apps/" APP_ID ".png";
static char iconPath[PATH_MAX]; // absolute; empty: not known

// A timer beside the face's own count reached its end: named after it, and its length.
static const char *besideSummary;
static long besideSeconds;

static bool pending;      // an end waits for the user's answer
static bool urgencyShown; // the window asks for attention
static Uint32 lastFocusCheck;

// The desktop is told too: what only follows an end is taken while one waits.
static void setPending(bool waiting)
{
    pending = waiting;
    setEndWaiting(waiting);
}

// Taskbars show the request as a blinking or highlighted entry.
static void setUrgency(bool urgent)
{
    if (askForAttention(urgent))
        urgencyShown = urgent;
}

// SDL 1.2 reports a gained focus only after a lost one, which a window that never had the
// focus does not report: while the window asks for attention, the window system is asked now
// and then whether the focus came.
static void clearUrgencyOnFocus()
{
    Uint32 now = SDL_GetTicks();
    if (now - lastFocusCheck < FOCUS_CHECK_MS)
        return;
    lastFocusCheck = now;
    if (windowFocused())
        setUrgency(false);
}

// What was counted, for the notification's body: a count-down from `seconds`, or the counter.
static void describeCount(CountEnd end, long seconds, char *body, size_t size)
{
    if (end == COUNTER_END) {
        snprintf(body, size, "Passed 99:59:59 counting up");
        return;
    }
    char from[COUNT_TEXT_SIZE];
    countText(seconds, from, sizeof from);
    snprintf(body, size, "Counted down from %s", from);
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

// The timer's end offers to count down again; the ring kept going, to stop it. An alarm's
// names its time and offers to snooze, or to ring at the same time tomorrow.
static void notifyEnd(CountEnd end, bool kept)
{
    char body[64];
    if (const char *alarm = endingAlarmName()) {
        const AlarmSetting &setting = heldAlarm();
        if (setting.daily)
            snprintf(body, sizeof body, "Rings again tomorrow");
        else
            snprintf(body, sizeof body, "Snooze: %d minute%s", setting.snoozeMinutes,
                     setting.snoozeMinutes == 1 ? "" : "s");
        Notification rang;
        rang.summary = alarm;
        rang.body = body;
        rang.icon = icon();
        rang.critical = true;
        rang.alarm = true;
        notifyDesktop(rang);
        return;
    }
    // A timer beside the face's is named, and counted down from its own length.
    bool beside = besideSummary != nullptr;
    describeCount(end, beside ? besideSeconds : secondsOfDigits(digiClock.preset), body,
                  sizeof body);
    bool timer = end == TIMER_END;
    Notification ended;
    ended.summary = beside ? besideSummary : timer ? TIMER_SUMMARY : COUNTER_SUMMARY;
    ended.body = body;
    ended.icon = icon();
    ended.critical = timer;
    ended.withStop = kept;
    ended.withRestart = timer;
    notifyDesktop(ended);
}

bool alertBesideEnd(const char *summary, long seconds)
{
    besideSummary = summary;
    besideSeconds = seconds;
    bool ready = alertEnd(TIMER_END);
    besideSummary = nullptr;
    return ready;
}

bool alertEnd(CountEnd end)
{
    bool ringing = endRingGoesOn(); // a kept ring that this end's only starts again
    // The sound comes first: it is what the user waits for, and it must not wait on the rest.
    bool soundReady = soundTheEnd(end);
    bool kept = options.keepRinging && end == TIMER_END && soundReady;
    if (options.notify) {
        notifyEnd(end, kept);
        if (!windowFocused())
            setUrgency(true);
    }
    // With the window's own controls, the panel says how the ring that now goes on stops.
    if (kept && !ringing && options.unique)
        note.add(SILENCING_HINT);
    // The taskbar asks for attention until the end is answered, too.
    setPending(pending || options.notify || kept || options.progress);
    return soundReady;
}

bool alertPending()
{
    return pending;
}

bool answerAlert()
{
    if (!pending)
        return false;
    setPending(false);
    silenceEnd();
    withdrawNotification();
    if (urgencyShown)
        setUrgency(false);
    return true;
}

void endAlerts()
{
    answerAlert();
    withdrawNotification(); // also one the service showed after the answer, at once
}

void focusGained()
{
    if (urgencyShown)
        setUrgency(false);
}

void tendAlert()
{
    if (urgencyShown)
        clearUrgencyOnFocus();
    tendEndSound(endIsNextStep(digiClock));
}
