// The timer set other ways than on the face: Space's start and stop, which the first frame and
// the desktop's commands share; the first frame's timer (--count-down, --start); and the timer
// kept between runs (--remember).
#ifndef BRINDLE_TIMER_H
#define BRINDLE_TIMER_H

#include "base/base.h"

#include <SDL/SDL.h>

// --- in start_stop.cpp : Space ---------------------------------------------------------------
// Starts or stops the clock and, always with it, frees or freezes the hand; nothing in
// set mode.
void toggleRun();

// --- in quickstart.cpp : the timer set as a user sets it --------------------------------------
// --count-down's seconds (0: none) and --start, set as a user would: at the first frame, or
// handed over by a later start. A stopwatch that runs already goes on. A caller that leaves an
// alarm's count for it says so to the alarm first (leaveAlarm).
void setStartTimer(long countDown, bool start);

// --- in remember.cpp : the timer kept between runs (--remember) ------------------------------
// A preset and a direction, as the clock holds them.
struct KeptTimer {
    Sint8 preset[DIGIT_COUNT];
    bool countingUp;
};
// The timer set as the arrows, leaving set mode, Enter and r set it.
void setKeptTimer(const KeptTimer &timer);
// Reads the timer the last run kept; false when there is none to use (no file: silently;
// a damaged one: one line on standard error). Never waits on the file.
bool recallTimer(KeptTimer *timer);
// The clock's timer as it stands now is the one kept: written from now on only when it changes.
void watchTimer();
// Called after each frame's event: outside set mode, a preset or a direction that changed is
// handed to a writer thread, which writes it to the file whole or not at all. Never waits.
void keepTimerChanges();
// Called at the end of the run: waits, at most two seconds, for the writer to finish what it
// was handed. False when it has not.
bool waitForKeptTimer();

#endif
