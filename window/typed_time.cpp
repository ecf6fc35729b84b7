// Digits typed into the time being set, as a microwave takes them: each digit comes in at the
// right and the others move one place left (1 0 0 0: 00:10:00); Backspace takes the last one
// back. An alarm's time of day fills hours and minutes only (0 7 0 0: 07:00).
//
// Choice: a minutes or seconds place may hold more than 59 while it is typed (9 0 shows
// 00:00:90), and the time counts what it says, 00:01:30, once set mode ends (the clock reads
// it so; more than 99:59:59 counts 99:59:59). Taking each digit to a time at once would
// spoil the digits still to come: 9 0 0 is nine minutes, where 00:01:30 and a 0 would be
// 00:13:00. The face shows what was typed until then, as a microwave's display does.
#include "window/parts.h"

#include "clock/clock.h"

static const int TIMER_PLACES = 0;       // the first place a timer's digits fill: its seconds
static const int TIME_OF_DAY_PLACES = 2; // and an alarm's: its minutes
static const int NOT_TYPED = -2;         // a key that types no digit

static bool typing; // the preset shown was typed here in this set mode: digits go on from it

void typeIntoPreset(Sint8 *preset, int digit, bool timeOfDay)
{
    int first = timeOfDay ? TIME_OF_DAY_PLACES : TIMER_PLACES;
    for (int i = 0; i < first; i++)
        preset[i] = 0;
    const int last = DIGIT_COUNT - 1;
    if (digit == BACK_DIGIT) {
        for (int i = first; i < last; i++)
            preset[i] = preset[i + 1];
        preset[last] = 0;
        return;
    }
    // Every place holds a typed digit when the first is no longer 0: a digit more has nowhere
    // to go, and is refused rather than pushing the hours out.
    if (digit < 0 || digit > 9 || preset[last] != 0)
        return;
    for (int i = last; i > first; i--)
        preset[i] = preset[i - 1];
    preset[first] = Sint8(digit);
}

// 0 to 9 on the top row or the keypad (which SDL names the same with Num Lock on or off),
// BACK_DIGIT for Backspace.
static int typedDigit(const SDL_keysym &key)
{
    if (key.sym >= SDLK_0 && key.sym <= SDLK_9)
        return key.sym - SDLK_0;
    if (key.sym >= SDLK_KP0 && key.sym <= SDLK_KP9)
        return key.sym - SDLK_KP0;
    if (key.sym == SDLK_BACKSPACE)
        return BACK_DIGIT;
    return NOT_TYPED;
}

// The first digit of a set mode replaces the preset shown, as a fresh entry does; Backspace
// takes the last digit of what is shown.
bool typedTimeKey(const SDL_keysym &key, bool act)
{
    int digit = typedDigit(key);
    if (!digiClock.setMode || digit == NOT_TYPED)
        return false;
    if (!act)
        return true;
    Sint8 preset[DIGIT_COUNT];
    for (int i = 0; i < DIGIT_COUNT; i++)
        preset[i] = typing || digit == BACK_DIGIT ? digiClock.preset[i] : 0;
    typing = true;
    typeIntoPreset(preset, digit, settingAlarmTime());
    setPresetDigits(digiClock, preset);
    digiClock.renderDigits();
    return true;
}

void followTimeBeingSet()
{
    if (!digiClock.setMode)
        typing = false;
}
