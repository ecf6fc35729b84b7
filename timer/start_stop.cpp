// Space's start and stop, which the first frame's --start and the desktop's Start/Stop share.
#include "timer/timer.h"
#include "alarm/alarm.h"
#include "clock/clock.h"

// Space starts or stops the clock and, always together with it, frees or freezes the hand;
// in set mode the clock cannot be started, so neither changes.
void toggleRun()
{
    if (digiClock.setMode)
        return;
    digiClock.toggleRun();
    secondHand.toggleFreeze();
    if (!digiClock.stopped)
        alarmStarted();
}
