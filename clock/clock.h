// Timekeeping: the six-digit count with its preset (DigiClock) and the analog second hand
// that follows the seconds shown (SecondHand).
#ifndef BRINDLE_CLOCK_H
#define BRINDLE_CLOCK_H

#include "base/base.h"

#include <SDL/SDL.h>
#include <stddef.h>
#include <time.h>

// How many values each digit takes, least significant first: the tens of seconds and of
// minutes run 0 to 5, every other digit 0 to 9.
const Sint8 DIGIT_BASE[DIGIT_COUNT] = {10, 6, 10, 6, 10, 10};

class DigiClock {
public:
    Uint32 lastTick;     // stepClockNow() when the current second began
    Sint8 digits[DIGIT_COUNT];   // the count, least significant first: ss, mm, hh ones before tens
    int seconds;         // the seconds shown, as last computed by secondsValue
    char text[DIGIT_COUNT][2];   // each digit's text as last rendered
    char secondsText[3]; // the seconds' two digits, tens first
    bool stopped;        // the clock does not count
    bool countingUp;     // true up (stopwatch), false down (timer)
    bool setMode;        // the face shows, and the arrows edit, the preset
    Sint8 preset[DIGIT_COUNT];   // the time a count-down starts from, same order as digits

    DigiClock();
    void renderCount();
    CountEnd update(); // the end the count reached in this step, NO_END as a rule
    void toggleRun();
    void toggleDirection();
    void reset();
    void toggleSetMode();
    void renderDigits();
    int secondsValue();
    CountEnd countUp();
    CountEnd countDown();
    void loadPreset();
    void draw(); // the clock face, in face.cpp
};

class SecondHand {
public:
    int x, y;     // the pivot on the screen
    double angle; // degrees, as rotozoomSurface takes them, of the current turned image
    bool frozen;  // the hand does not follow the seconds

    SecondHand();
    void rotate();
    void update(int seconds);
    void toggleFreeze();
    void draw();
};

// For a loop that sleeps between frames: the milliseconds from `now` until the running clock's
// next step is due, 0 when it is due already, NO_STEP while the clock is stopped.
const Uint32 NO_STEP = 0xFFFFFFFF;
Uint32 msUntilNextStep(const DigiClock &clock, Uint32 now);
// The running clock's next step ends the count: down at 00:00:00, up at 99:59:59.
bool endIsNextStep(const DigiClock &clock);

// How many times the count has begun afresh (DigiClock::reset, the preset loaded), for what
// belongs to one count only: the laps of a stopwatch that is reset start again.
unsigned countsBegun();

// --- in step_clock.cpp : the time the steps are measured in -----------------------------------
// Milliseconds of SDL's tick count, or with --count-suspend of the boot clock, which goes on
// while the machine is suspended; a wrapping 32-bit count either way.
Uint32 stepClockNow();
// For the paced wait's poll(): a descriptor that turns readable when the running clock's next
// step falls due on the boot clock, also across a suspend; -1 when the wait's own timeout keeps
// time well enough (no --count-suspend, or the clock stopped).
int stepWakeDescriptor(const DigiClock &clock);

// --- in duration.cpp : a duration typed on the command line -------------------------------
// The seconds of "H:MM:SS", "HH:MM:SS", "M:SS", "MM:SS" or "1h30m", "25m", "90s", "1h2m3s":
// 1 to 359999 (99:59:59); 0 for anything else.
long durationSeconds(const char *text);
// Those seconds as preset digits, least significant first.
void presetOfSeconds(long seconds, Sint8 preset[DIGIT_COUNT]);
// The seconds six digits hold, least significant first: 0 to 359999.
long secondsOfDigits(const Sint8 digits[DIGIT_COUNT]);
// A count of 0 seconds or more as the face shows it, "hh:mm:ss"; more than 99 hours take more
// digits. COUNT_TEXT_SIZE holds any count the face can show.
const size_t COUNT_TEXT_SIZE = 16;
void countText(long seconds, char *text, size_t size);

// --- in count_moment.cpp : a count that goes on without the window ---------------------------
// The boot clock (CLOCK_BOOTTIME) in ms: it goes on while the machine is suspended.
long long bootClockMs();
// A running count as a moment on the boot clock: a count-down's end, a stopwatch's 00:00:00.
struct CountMoment {
    bool running;    // false: the clock was stopped or in set mode, and nothing goes on
    bool countingUp;
    long long at;    // boot-clock ms
};
// Called as the window closes: the count as it stands, to go on without it.
CountMoment takeRunningCount(const DigiClock &clock);
// The boot-clock ms at which the count reaches its end (a stopwatch: 100 hours); 0: none runs.
long long countEndMs(const CountMoment &moment);
// Called as a window opens again, with the clock still running as it was left: its digits and
// its step follow the moment as of now. A count that reached its end meanwhile ends at its
// first step, in the window's first frame, and rings as any end does.
void resumeCount(DigiClock &clock, const CountMoment &moment);
// The count as the rooms above set it, through the clock alone: the count shows `seconds`
// (99:59:59 at most) and its digits are rendered; showCountOf also starts its current second
// `counted` ms ago; endCountAtNextStep shows 00:00:00 and ends the count at its next step, in
// this frame (the alarm's moment has come); setPresetDigits, in set mode, the preset.
void setCount(DigiClock &clock, long seconds);
void showCountOf(DigiClock &clock, long seconds, Uint32 counted);
void endCountAtNextStep(DigiClock &clock);
void setPresetDigits(DigiClock &clock, const Sint8 preset[DIGIT_COUNT]);

// --- in wake_alarm.cpp : waking a suspended computer for the timer's end (--wake-up) ---------
// Called after each frame's event: while a count-down runs, a waking timer is armed for the
// moment it ends, moved whenever that moment moves, and disarmed when the clock stops; while
// the count is an alarm's that ends at `alarmMoment` (wall-clock ms; 0: none), a timer on the
// waking wall clock is armed for that moment instead. Refused by the system: one line on
// standard error, once a run, and the clock goes on without it.
void keepWakeAlarm(const DigiClock &clock, long long alarmMoment);
// Called once at the end of the run: the waking timers are closed, so that nothing wakes the
// computer for a clock that has ended, and a refusal is forgotten with the run it was said in.
void leaveWakeAlarm();

extern DigiClock digiClock;   // objects.cpp
extern SecondHand secondHand; // objects.cpp

#endif
