// The timers beside the face's own count, in the session's window: each end rings as the
// face's does, named after its timer, and the message panel lists the timers with the time
// each has left. The face's running count-down is mirrored into their list, so that the
// commands list it and a clock started again after a crash carries it on.
#include "app/app.h"
#include "base/config.h"
#include "alarm/alarm.h"
#include "clock/clock.h"
#include "desktop/desktop.h"
#include "display/display.h"
#include "schedule/timers.h"
#include "sound/sound.h"
#include "timer/timer.h"
#include "window/window.h"

#include <stdio.h>
#include <string.h>

static long long panelShownFor = -1;      // the whole second the panel's lines were made for
static long long panelFaceEnd;            // and the face's timer then, and how many were listed
static int panelListed;

// The panel's lines hold plain letters: others show as '?', and a line is cut to fit.
static void plainLine(const char *text, char *line)
{
    size_t i = 0;
    for (; i + 1 < size_t(NOTE_LINE_SIZE) && text[i] != '\0'; i++)
        line[i] = (unsigned char)text[i] < 0x80 ? text[i] : '?';
    line[i] = '\0';
}

static void ringBeside(const RunningTimer &timer)
{
    // Named after its label; one with none is told as the face's own end is.
    char summary[LABEL_BYTES + 32], message[LABEL_BYTES + 33], line[NOTE_LINE_SIZE];
    if (timer.label[0] != '\0') {
        snprintf(summary, sizeof summary, "%s: timer has reached 0", timer.label);
        snprintf(message, sizeof message, "%s.", summary);
    } else {
        snprintf(summary, sizeof summary, "Timer has reached 0.");
        snprintf(message, sizeof message, "%s", summary);
    }
    printf("%s\n", message);
    plainLine(message, line);
    note.add(line);
    alertBesideEnd(summary, timer.lengthSeconds);
}

// One that ended long before a clock could ring it (the clock was killed, the computer off).
static void sayMissed(const RunningTimer &timer)
{
    char summary[LABEL_BYTES + 32];
    snprintf(summary, sizeof summary, "Missed timer%s%s", timer.label[0] ? " " : "",
             timer.label);
    printf("%s.\n", summary);
    Notification missed;
    missed.summary = summary;
    missed.body = "It ended while no clock ran";
    missed.critical = true;
    notifyApart(missed);
}

// "00:08:41 Pasta", for each timer but the face's, nearest end first as started; the stopwatch
// first, while Tab shows a timer on the face.
static void showPanel(long long bootNow)
{
    // Made again each second, and at once when a timer comes onto the face, leaves it, starts
    // or goes: the face and the panel never show one timer twice.
    long long second = bootNow / ONE_SECOND;
    const TimerList &timers = besideTimers();
    if (second == panelShownFor && shownTimerEnd() == panelFaceEnd && timers.count == panelListed)
        return;
    panelShownFor = second;
    panelFaceEnd = shownTimerEnd();
    panelListed = timers.count;
    char lines[MOST_PANEL_TIMERS][NOTE_LINE_SIZE];
    int count = 0;
    char held[NOTE_LINE_SIZE];
    if (heldCountLine(held, sizeof held))
        plainLine(held, lines[count++]);
    for (int i = 0; i < timers.count && count < MOST_PANEL_TIMERS; i++) {
        const RunningTimer &timer = timers.timers[i];
        if (isShownTimer(timer, shownTimerEnd()))
            continue;
        long long left = (timerLeftMs(timer, bootNow, wallClockMs(), true) + ONE_SECOND - 1) /
                         ONE_SECOND;
        char leftText[COUNT_TEXT_SIZE], text[LABEL_BYTES + 32];
        countText(long(left), leftText, sizeof leftText);
        snprintf(text, sizeof text, "%s %s", leftText, timer.label);
        plainLine(text, lines[count++]);
    }
    showPanelTimers(lines, count);
}

// --remove-timer named the face's own count-down: it stops, and shows its preset again.
static void stopRemovedFace()
{
    static const char *const REMOVED = "The timer on the face was removed.";
    if (!digiClock.stopped)
        toggleRun();
    digiClock.reset();
    printf("%s\n", REMOVED);
    note.add(REMOVED);
}

void tendRunningTimers()
{
    if (!besideTimersKept())
        return;
    tendBesideFile(true);
    if (takeShownTimerRemoved())
        stopRemovedFace();
    long long boot = bootClockMs(), wall = wallClockMs();
    CountMoment face = takeRunningCount(digiClock);
    bool countsDown = face.running && !face.countingUp && alarmMoment() == 0;
    mirrorShownCount(countsDown ? countEndMs(face) : 0, secondsOfDigits(digiClock.preset), boot,
                     wall);
    DueTimers due = takeBesideDue(boot);
    for (int i = 0; i < due.ringingCount; i++)
        ringBeside(due.ringing[i]);
    for (int i = 0; i < due.missedCount; i++)
        sayMissed(due.missed[i]);
    showPanel(boot);
}

void runningTimersOutOfWindow()
{
    freePanelTimers();
    panelShownFor = -1;
}
