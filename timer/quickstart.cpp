// The timer set as a user sets it: the one --remember kept, the one --count-down asks for and
// whether --start runs it, and the desktop's. Each is set through the clock's own operations,
// in the state a user reaches with the mouse and the keys, so that the digits, the panel's
// title and the hand follow.
#include "timer/timer.h"
#include "base/base.h"
#include "clock/clock.h"

// Setting the preset with the arrows, leaving set mode, Enter when the direction differs,
// and r: counting down, the count is the preset; counting up, it is 00:00:00.
void setKeptTimer(const KeptTimer &timer)
{
    digiClock.toggleSetMode();
    setPresetDigits(digiClock, timer.preset);
    digiClock.renderDigits();
    digiClock.toggleSetMode();
    if (digiClock.countingUp != timer.countingUp)
        digiClock.toggleDirection();
    digiClock.reset();
}

void setStartTimer(long countDown, bool start)
{
    KeptTimer timer;
    if (countDown != 0) {
        presetOfSeconds(countDown, timer.preset);
        timer.countingUp = false;
        setKeptTimer(timer);
    } else if (start && (!digiClock.countingUp || digiClock.stopped)) {
        // --start alone is the stopwatch from 00:00:00, also after a kept count-down, whose
        // preset stays.
        for (int i = 0; i < DIGIT_COUNT; i++)
            timer.preset[i] = digiClock.preset[i];
        timer.countingUp = true;
        setKeptTimer(timer);
    }
    if (start && digiClock.stopped)
        toggleRun();
}
