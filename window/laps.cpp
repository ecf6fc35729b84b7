// The stopwatch's laps: l while the stopwatch runs writes a line in the panel with the lap's
// number, the stopwatch's time and the split since the lap before, in tenths of a second.
// The laps begin again with a count begun afresh (r, the reset control, set mode): the first
// lap after it is lap 1, its split the whole time. With no stopwatch running, l does nothing
// and the key is left to the event table, as any key without a use. Each lap is said in the
// log too.
#include "window/parts.h"
#include "clock/clock.h"
#include "display/display.h"

#include <stdio.h>

static const Uint32 LAST_TENTH_MS = 999; // the count's step is due, not yet taken
static const long TENTHS_PER_HOUR = 36000;

static int lapCount;        // laps taken of the count begun lapsBegun-th
static long lastLapTenths;  // the stopwatch's time at the last of them
static unsigned lapsBegun;

bool stopwatchRuns()
{
    return digiClock.countingUp && !digiClock.stopped && !digiClock.setMode;
}

long stopwatchTenths(long seconds, Uint32 sinceStep)
{
    Uint32 ms = sinceStep < LAST_TENTH_MS ? sinceStep : LAST_TENTH_MS;
    return seconds * 10 + long(ms / 100);
}

// "hh:mm:ss.t"
static void tenthsText(long tenths, char *text, size_t size)
{
    snprintf(text, size, "%02ld:%02ld:%02ld.%ld", tenths / TENTHS_PER_HOUR,
             tenths / 600 % 60, tenths / 10 % 60, tenths % 10);
}

void lapLine(int number, long tenths, long splitTenths, char *line, size_t size)
{
    char time[64], split[64]; // room for any long; a stopwatch needs 11
    tenthsText(tenths, time, sizeof time);
    tenthsText(splitTenths, split, sizeof split);
    snprintf(line, size, "Lap %d  %s  +%s", number, time, split);
}

void takeLap()
{
    if (!stopwatchRuns())
        return;
    long now = stopwatchTenths(secondsOfDigits(digiClock.digits),
                               stepClockNow() - digiClock.lastTick);
    // A count begun afresh, or one set back some other way: its laps start again.
    if (countsBegun() != lapsBegun || now < lastLapTenths) {
        lapsBegun = countsBegun();
        lapCount = 0;
        lastLapTenths = 0;
    }
    lapCount++;
    char line[NOTE_LINE_SIZE];
    lapLine(lapCount, now, now - lastLapTenths, line, sizeof line);
    lastLapTenths = now;
    // In the log too, as the clock's ends are: a record of the laps to keep.
    printf("%s\n", line);
    note.add(line);
}

bool lapsKey(const SDL_keysym &key, bool act)
{
    if (key.sym != SDLK_l || !stopwatchRuns())
        return false;
    if (act)
        takeLap();
    return true;
}
