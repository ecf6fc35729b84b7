// The timer of the first frame: what --remember kept, what --count-down asks for and whether
// --start runs it, or the alarm of --at. The command line wins over the file; only what the
// user changes in this run is written back: a timer started from the menu's "5-minute timer"
// leaves the kept one as it was.
#include "app/app.h"
#include "alarm/alarm.h"
#include "base/base.h"
#include "timer/timer.h"

void applyStartOptions()
{
    KeptTimer timer;
    if (options.remember && recallTimer(&timer))
        setKeptTimer(timer);
    if (options.at != nullptr) { // with --start too: it runs at once anyway
        setAlarm({timeOfDaySeconds(options.at), options.daily, options.snoozeMinutes});
    } else {
        leaveAlarm();
        setStartTimer(options.countDown, options.start);
    }
    if (options.remember)
        watchTimer();
}
