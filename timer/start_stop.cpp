// The clock's start and stop with its hand, which Space, the first frame's --start and the
// desktop's commands share.
#include "timer/timer.h"
#include "clock/clock.h"

// Space starts or stops the clock and, always together with it, frees or freezes the hand;
// in set mode the clock cannot be started, so neither changes.
void toggleRun()
{
    if (digiClock.setMode)
        return;
    digiClock.toggleRun();
    secondHand.toggleFreeze();
}
