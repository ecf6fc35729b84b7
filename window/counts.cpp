// The counts on the face: n sets a new timer on the face (its digits typed, t its label) and
// Space starts it, beside the running ones when the face counts something, on the face when
// it counts nothing; Escape leaves it unstarted. Tab brings the next running timer onto the
// face, and the face's own goes on beside it; Delete stops and removes the timer shown.
//
// While a new timer is set the face shows it, in set mode, so the face's own count is kept
// meanwhile: a timer goes on beside the face (and rings there if its end comes), a stopwatch
// or an alarm's count as the moment it began or ends at. Space or Escape gives it the face
// back, as it has got on. The stopwatch has no place in the timers' list either: while Tab shows
// a timer, the window holds it off the face, lists it in the panel, and gives it the face back
// at its turn or as the window closes.
#include "window/parts.h"
#include "window/window.h"

#include "alarm/alarm.h"
#include "base/base.h"
#include "clock/clock.h"
#include "display/display.h"
#include "schedule/timers.h"
#include "timer/timer.h"

#include <stdio.h>
#include <string.h>

// What the face counted when n was pressed.
enum Kept { NOTHING_KEPT, TIMER_KEPT, STOPWATCH_KEPT, ALARM_KEPT };
static struct {
    Kept kind;
    CountMoment moment;       // the count as it ran
    long long listedEnd;      // TIMER_KEPT: the face's end as the list mirrored it; 0: unlisted
    AlarmSetting alarm;       // ALARM_KEPT: the alarm, and the wall-clock ms it ends at
    long long alarmAt;
    bool setMode, countingUp; // the face as it was, to be shown again
    Sint8 preset[DIGIT_COUNT];
    long shown;               // the seconds its digits showed
} before;
static bool settingNew;                  // the face's set mode holds a new timer, typed after n
static CountMoment heldStopwatch;        // the stopwatch while Tab shows a timer; running: held
static char newLabel[LABEL_BYTES + 1];   // its label; "": none

static bool faceRuns()
{
    return !digiClock.stopped && !digiClock.setMode;
}

// A count-down of the user's own: not the alarm's, which counts to a time of day.
static bool faceRunsTimer()
{
    return faceRuns() && !digiClock.countingUp && alarmMoment() == 0;
}

static bool faceRunsStopwatch()
{
    return faceRuns() && digiClock.countingUp;
}

static void clearPreset()
{
    Sint8 none[DIGIT_COUNT] = {};
    setPresetDigits(digiClock, none);
    digiClock.renderDigits();
}

// --- the face's own count, kept while a new timer is set ---------------------------------------

static void keepFaceCount()
{
    before.moment = takeRunningCount(digiClock);
    before.setMode = digiClock.setMode;
    before.countingUp = digiClock.countingUp;
    before.shown = secondsOfDigits(digiClock.digits);
    memcpy(before.preset, digiClock.preset, sizeof before.preset);
    before.listedEnd = 0;
    if (!before.moment.running) {
        before.kind = NOTHING_KEPT;
    } else if (alarmMoment() != 0) {
        before.kind = ALARM_KEPT;
        before.alarm = heldAlarm();
        before.alarmAt = alarmMoment();
    } else if (digiClock.countingUp) {
        before.kind = STOPWATCH_KEPT;
    } else {
        before.kind = TIMER_KEPT;
        before.listedEnd = keepFaceTimerBeside();
    }
}

long long keepFaceTimerBeside()
{
    long long listedEnd = faceRunsTimer() ? shownTimerEnd() : 0;
    if (listedEnd != 0)
        keepShownTimerBeside(); // it rings beside the face should its end come meanwhile
    return listedEnd;
}

// The face counts `moment` on from where it has got to, as a window opened again does.
static void resumeOnFace(const CountMoment &moment)
{
    if (digiClock.countingUp != moment.countingUp)
        digiClock.toggleDirection();
    if (digiClock.stopped)
        toggleRun();
    resumeCount(digiClock, moment);
}

// The timer numbered `number` beside the face comes onto it, counting down from its length,
// as far as it has got. Only one the user set on the face is theirs for --remember to keep.
static bool showOnFace(int number, bool usersOwn)
{
    const TimerList &timers = besideTimers();
    long length = number >= 1 && number <= timers.count ? timers.timers[number - 1].lengthSeconds
                                                        : 0;
    long long end = showBesideOnFace(number);
    if (end == 0)
        return false;
    if (digiClock.setMode)
        digiClock.toggleSetMode();
    leaveAlarm(); // the clock is an ordinary timer from here
    setStartTimer(length, true);
    if (options.remember && !usersOwn)
        watchTimer();
    resumeCount(digiClock, {true, false, end});
    return true;
}

static int listedNumber(long long faceEnd)
{
    const TimerList &timers = besideTimers();
    for (int i = 0; faceEnd != 0 && i < timers.count; i++)
        if (isShownTimer(timers.timers[i], faceEnd))
            return i + 1;
    return 0;
}

bool showTimerAgain(long long listedEnd)
{
    return showOnFace(listedNumber(listedEnd), false);
}

// The alarm's count as it was: aimed at its time of day again while that is still ahead, and
// ringing now, late by the typing, when its moment came meanwhile. (A snoozed alarm's count is
// aimed at its time of day, not its snooze.)
static void giveAlarmBack()
{
    if (before.alarmAt > wallClockMs()) {
        setAlarm(before.alarm);
        return;
    }
    char time[16], name[ALARM_NAME_SIZE];
    timeOfDayLabel(before.alarm.timeOfDay, time, sizeof time);
    snprintf(name, sizeof name, "Alarm %s", time);
    ringAlarmNow(before.alarm.timeOfDay, name);
}

// The face as it was before n: its preset, its digits, its direction, and its count going on.
static void giveFaceBack()
{
    settingNew = false;
    setPresetDigits(digiClock, before.preset);
    if (!before.setMode && digiClock.setMode) {
        digiClock.toggleSetMode();
        setCount(digiClock, before.shown);
    } else {
        digiClock.renderDigits();
    }
    if (digiClock.countingUp != before.countingUp)
        digiClock.toggleDirection();
    switch (before.kind) {
    case TIMER_KEPT:
        // Unlisted (the list was full), it went on as a moment; listed, it went on beside and
        // comes back unless it rang there meanwhile.
        if (before.listedEnd == 0)
            resumeOnFace(before.moment);
        else
            showTimerAgain(before.listedEnd);
        break;
    case STOPWATCH_KEPT:
        resumeOnFace(before.moment);
        break;
    case ALARM_KEPT:
        giveAlarmBack();
        break;
    case NOTHING_KEPT:
        break;
    }
}

// --- n, t, Space and Escape ----------------------------------------------------------------------

void startNewTimer()
{
    if (settingNew && digiClock.setMode) {
        clearPreset(); // n again: typed afresh
        return;
    }
    keepFaceCount();
    if (!digiClock.setMode)
        digiClock.toggleSetMode();
    if (digiClock.countingUp)
        digiClock.toggleDirection(); // the panel's title says what the new timer will do
    clearPreset();
    newLabel[0] = '\0';
    settingNew = true;
    note.add("New timer: type it, then Space.");
}

// A control character, C0, DEL or C1 (U+0080 to U+009F, 0xC2 0x80 to 0xC2 0x9F in UTF-8).
static bool holdsControl(const char *text)
{
    for (const unsigned char *at = reinterpret_cast<const unsigned char *>(text); *at; at++)
        if (*at < 0x20 || *at == 0x7f || (at[0] == 0xc2 && at[1] >= 0x80 && at[1] <= 0x9f))
            return true;
    return false;
}

// The characters of UTF-8 text: its bytes but those that go on a character.
static int characterCount(const char *text)
{
    int count = 0;
    for (const unsigned char *at = reinterpret_cast<const unsigned char *>(text); *at; at++)
        count += (*at & 0xc0) != 0x80;
    return count;
}

// Each reason fits a line of the panel.
const char *timerLabelRefusal(const char *text)
{
    if (holdsControl(text))
        return "No control characters in a label.";
    if (!labelFits(text))
        return characterCount(text) > LABEL_CHARACTERS ? "A label is 64 characters at most."
                                                       : "A label is UTF-8 text.";
    if (!timerLabelFits(text))
        return "A label is text, not spaces alone.";
    return nullptr;
}

static const char *keepNewLabel(const char *text)
{
    const char *refused = timerLabelRefusal(text);
    if (refused)
        return refused;
    // The list keeps a label from its first letter: spaces before it would not come back.
    snprintf(newLabel, sizeof newLabel, "%s", text + strspn(text, " "));
    return nullptr;
}

static void askNewLabel()
{
    openPrompt("Label of the new timer:", newLabel, keepNewLabel);
}

// Where the face counts something, the new timer runs beside it; where it counts nothing, on
// it. Either way in the session's list, with its label.
static void startTypedTimer()
{
    long seconds = secondsOfDigits(digiClock.preset);
    if (seconds == 0)
        return; // nothing typed: nothing to start, and the new timer is still being set
    if (seconds > LONGEST_COUNT)
        seconds = LONGEST_COUNT;
    giveFaceBack();
    long long boot = bootClockMs(), wall = wallClockMs();
    if (!besideTimersKept()) {
        leaveAlarm(); // with no list to run it beside, it takes the face, as the menu's do
        setStartTimer(seconds, true);
        return;
    }
    if (faceRuns()) {
        char count[COUNT_TEXT_SIZE];
        countText(seconds, count, sizeof count);
        if (startBeside(seconds, newLabel, boot, wall))
            printf("A timer of %s runs beside the one shown.\n", count);
        return;
    }
    if (!startBeside(seconds, newLabel, boot, wall) ||
        !showOnFace(besideTimers().count, true))
        setStartTimer(seconds, true); // the list is full: the face counts it all the same
}

// --- Tab and Delete ------------------------------------------------------------------------------

// A face that shows no count, which one coming onto it does not throw away.
static bool faceIsFree()
{
    return digiClock.stopped && !digiClock.setMode && secondsOfDigits(digiClock.digits) == 0;
}

static bool runsBeside(int number)
{
    const RunningTimer &timer = besideTimers().timers[number - 1];
    return timer.state == TIMER_RUNNING && timer.endsAtBoot > bootClockMs() &&
           !isShownTimer(timer, shownTimerEnd());
}

// What comes onto the face next: the running timers beside it after the face's own in the
// list's order, then the stopwatch held off the face, then the timers from the first again.
// A timer's number; HELD_STOPWATCH; 0: none.
static const int HELD_STOPWATCH = -1;
static int nextCount()
{
    int listed = besideTimers().count;
    int from = faceRunsTimer() ? listedNumber(shownTimerEnd()) : 0;
    for (int number = from + 1; number <= listed; number++)
        if (runsBeside(number))
            return number;
    if (heldStopwatch.running)
        return HELD_STOPWATCH;
    for (int number = 1; number <= from; number++)
        if (runsBeside(number))
            return number;
    return 0;
}

static void showStopwatchAgain()
{
    CountMoment moment = heldStopwatch;
    heldStopwatch = {};
    leaveAlarm();
    resumeOnFace(moment);
    if (options.remember)
        watchTimer(); // the direction Tab changes is not the user's to keep
}

static void showCount(int next)
{
    if (next == HELD_STOPWATCH)
        showStopwatchAgain();
    else if (next != 0)
        showOnFace(next, false);
}

// The face's own goes beside: a timer in the list, the stopwatch held by the window (one at a
// time). An alarm's count has no place off the face: Tab leaves it there.
static bool canSwap()
{
    if (nextCount() == 0)
        return false;
    if (faceRunsTimer())
        return shownTimerEnd() != 0;
    if (faceRunsStopwatch())
        return !heldStopwatch.running;
    return faceIsFree();
}

static void swapShownCount()
{
    int next = nextCount(); // from the face's own, before it goes beside
    if (faceRunsTimer())
        keepShownTimerBeside();
    else if (faceRunsStopwatch())
        heldStopwatch = takeRunningCount(digiClock);
    showCount(next);
}

// A timer on the face, running or paused with time left; not the alarm's running count.
static bool faceShowsTimer()
{
    if (digiClock.setMode || digiClock.countingUp)
        return false;
    return digiClock.stopped ? secondsOfDigits(digiClock.digits) != 0 : faceRunsTimer();
}

static void removeShownTimer()
{
    if (shownTimerEnd() != 0)
        mirrorShownCount(0, 0, bootClockMs(), wallClockMs()); // out of the list
    if (!digiClock.stopped)
        toggleRun();
    leaveAlarm();
    setCount(digiClock, 0);
    printf("The timer shown is removed.\n");
    showCount(nextCount());
}

bool heldCountLine(char *line, size_t size)
{
    if (!heldStopwatch.running)
        return false;
    long long counted = (bootClockMs() - heldStopwatch.at) / ONE_SECOND;
    char count[COUNT_TEXT_SIZE];
    countText(long(counted < LONGEST_COUNT ? counted : LONGEST_COUNT), count, sizeof count);
    snprintf(line, size, "%s Stopwatch", count);
    return true;
}

// --- the keys ----------------------------------------------------------------------------------

static bool settingNewTimer()
{
    return settingNew && digiClock.setMode;
}
static bool outsideAlarmsPage() { return !alarmsPageShown(); }

// The first row of the key whose `when` holds acts; a key no row takes is the event table's.
static const struct {
    SDLKey sym;
    bool (*when)();
    void (*action)();
} countKeys[] = {
    // key         when               action
    {SDLK_n,       outsideAlarmsPage, startNewTimer},
    {SDLK_t,       settingNewTimer,   askNewLabel},
    {SDLK_SPACE,   settingNewTimer,   startTypedTimer},
    {SDLK_ESCAPE,  settingNewTimer,   giveFaceBack},
    {SDLK_TAB,     canSwap,           swapShownCount},
    {SDLK_DELETE,  faceShowsTimer,    removeShownTimer},
};

bool countsKey(const SDL_keysym &key, bool act)
{
    for (const auto &row : countKeys) {
        if (row.sym != key.sym || !row.when())
            continue;
        if (act)
            row.action();
        return true;
    }
    return false;
}

// Set mode left another way (SET, a command, an alarm's ring): the new timer is that set mode's
// to keep, and the face's own count, if a timer, goes on beside it. A set mode after it is the
// ordinary one, where Space and Escape do as ever.
void followNewTimer()
{
    if (!digiClock.setMode)
        settingNew = false;
}

// The stopwatch held off the face has it again, to go on without the window; the timer shown
// goes on beside it.
void leaveNewTimer()
{
    if (settingNew && digiClock.setMode)
        giveFaceBack();
    if (!heldStopwatch.running || faceRunsStopwatch())
        return;
    if (faceRunsTimer())
        keepShownTimerBeside();
    showStopwatchAgain();
}
