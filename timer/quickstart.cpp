// The timer of the first frame: what --remember kept, what --count-down asks for and whether
// --start runs it. Each is set through the clock's own operations, in the state a user reaches
// with the mouse and the keys, so that the digits, the panel's title and the hand follow.
#include "timer/timer.h"
#include "alarm/alarm.h"
#include "base/base.h"
#include "clock/clock.h"

// Setting the preset with the arrows, leaving set mode, Enter when the direction differs,
// and r: counting down, the count is the preset; counting up, it is 00:00:00.
static void setTimer(const KeptTimer &timer)
{
    digiClock.toggleSetMode();
    setPresetDigits(digiClock, timer.preset);
    digiClock.renderDigits();
    digiClock.toggleSetMode();
    if (digiClock.countingUp != timer.countingUp)
        digiClock.toggleDirection();
    digiClock.reset();
}

// The command line wins over the file. Only what the user changes in this run is written
// back: a timer started from the menu's "5-minute timer" leaves the kept one as it was.
void applyStartOptions()
{
    KeptTimer timer;
    if (options.remember && recallTimer(&timer))
        setTimer(timer);
    if (options.at != nullptr) // with --start too: it runs at once anyway
        setAlarm({timeOfDaySeconds(options.at), options.daily, options.snoozeMinutes});
    else
        setStartTimer(options.countDown, options.start);
    if (options.remember)
        watchTimer();
}

void setStartTimer(long countDown, bool start)
{
    leaveAlarm();
    KeptTimer timer;
    if (countDown != 0) {
        presetOfSeconds(countDown, timer.preset);
        timer.countingUp = false;
        setTimer(timer);
    } else if (start && (!digiClock.countingUp || digiClock.stopped)) {
        // --start alone is the stopwatch from 00:00:00, also after a kept count-down, whose
        // preset stays.
        for (int i = 0; i < DIGIT_COUNT; i++)
            timer.preset[i] = digiClock.preset[i];
        timer.countingUp = true;
        setTimer(timer);
    }
    if (start && digiClock.stopped)
        toggleRun();
}
