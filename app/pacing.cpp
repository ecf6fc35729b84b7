// The wait between paced frames. It sleeps in the kernel on the display connection, so that a
// key, a click or an expose starts the next frame at once, and it never sleeps past the
// clock's next step, so that every second is drawn when it is due. A stopped clock with
// nothing that moves sleeps until it is woken.
#include "app/app.h"
#include "alarm/alarm.h"
#include "clock/clock.h"
#include "desktop/desktop.h"
#include "engine/engine.h"
#include "schedule/timers.h"
#include "sound/sound.h"

#include <poll.h>

static const Uint32 UNTIL_WOKEN = 0xFFFFFFFF; // a wait with no end of its own
// Drivers that give no connection to wait on are polled in slices this short (ms), so that
// input still starts a frame within a couple of milliseconds.
static const Uint32 FALLBACK_SLICE = 2;
// The kernel lets a long poll overshoot by a thousandth of its length, a millisecond a second:
// the last milliseconds before a frame is due are slept apart, so that it starts on its tick.
static const Uint32 FINAL_SLEEP = 2;
// A slot that ends this little before the clock's step waits for it, so that one frame shows
// both: an alarm's steps follow the wall clock, which drifts against the tick count by a
// millisecond now and then, and would otherwise cost two frames a millisecond apart.
static const Uint32 STEP_SLACK = 2;

// Never less than 1/N s: rounded up to the next whole millisecond.
static Uint32 framePeriod()
{
    return (ONE_SECOND + Uint32(options.maxFps) - 1) / Uint32(options.maxFps);
}

// Events ahead of the first one that acts are taken off the queue: they would start a frame
// that shows nothing new.
static bool eventWaiting()
{
    SDL_Event next;
    SDL_PumpEvents();
    while (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) > 0) {
        if (eventActs(next))
            return true;
        SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_ALLEVENTS);
    }
    return false;
}

// Returns early when the display has something to say, a signal arrives or, after a suspend,
// the clock's step has fallen due. Replies and signals on the session bus are handled as they
// come, within the wait. UNTIL_WOKEN sleeps until one of them, or until a call on the bus
// times out.
static void sleepAtMost(Uint32 ms)
{
    struct pollfd wake[] = {{-1, POLLIN, 0},
                            {stepWakeDescriptor(digiClock), POLLIN, 0},
                            {-1, 0, 0},
                            {keptAlarmsTimerDescriptor(), POLLIN, 0},
                            {keptListWatchDescriptor(), POLLIN, 0},
                            {besideTimerDescriptor(), POLLIN, 0},
                            {besideWatchDescriptor(), POLLIN, 0}};
    if (!prepareDisplayWait(wake[0]))
        return; // events came in meanwhile: the next pump hands them out
    wake[2].fd = sessionBusDescriptor(&wake[2].events);
    if (wake[0].fd < 0) {
        SDL_Delay(ms < FALLBACK_SLICE ? ms : FALLBACK_SLICE);
    } else {
        int timeout = ms == UNTIL_WOKEN ? -1 : int(ms > 2 * FINAL_SLEEP ? ms - FINAL_SLEEP : ms);
        long busDue = sessionBusTimeoutMs();
        if (busDue >= 0 && (timeout < 0 || busDue < timeout))
            timeout = int(busDue);
        poll(wake, sizeof wake / sizeof wake[0], timeout);
    }
    finishDisplayWait(wake[0]);
    if (wake[2].fd >= 0)
        processSessionBus();
}

// A stopped clock that waits for the user: nothing on its face moves with time (no frame count
// is shown), no sound plays or is still to fade from the device, no end waits for an answer,
// no alarm goes on by itself, the session's name has its connection, the kept alarms' file
// work is done. Its next frame is the one an event, a command or a kept alarm starts: it draws
// none of its own.
static bool waitsForTheUser()
{
    return digiClock.stopped && !showInfo && !alertPending() && endingAlarmName() == nullptr &&
           !soundDeviceBusy() && !nameAwaitsBus() && !keptListWorkUnderWay() &&
           !besideWorkUnderWay();
}

static Uint32 msUntilNextFrame(Uint32 frameBegan, Uint32 now)
{
    if (waitsForTheUser())
        return UNTIL_WOKEN;
    Uint32 period = framePeriod();
    Uint32 elapsed = now - frameBegan;
    Uint32 wait = elapsed >= period ? 0 : period - elapsed;
    Uint32 step = msUntilNextStep(digiClock, stepClockNow());
    if (step != NO_STEP && step > wait && step - wait <= STEP_SLACK)
        return step;
    return step < wait ? step : wait;
}

// SDL's timer thread wakes every millisecond to run timer callbacks, which this program never
// sets: a clock that sleeps between frames has no use for it. Ticks and delays work without it.
void beginPacedFrames()
{
    SDL_QuitSubSystem(SDL_INIT_TIMER);
}

void waitForNextFrame(Uint32 frameBegan)
{
    while (!hangUpReceived() && !eventWaiting() && !keptAlarmsWoke() && !besideWoke() &&
           !desktopCommandsWantFrame(SDL_GetTicks(), framePeriod())) {
        Uint32 wait = msUntilNextFrame(frameBegan, SDL_GetTicks());
        if (wait == 0)
            return;
        sleepAtMost(wait);
    }
}
