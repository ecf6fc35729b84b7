// The digit clock: a count of hours, minutes and seconds from 00:00:00 to 99:59:59 that counts
// up or down in whole seconds of the step clock, with a preset to count down from and set mode;
// it reports the ends of a count, which the application sounds.
#include "clock/clock.h"
#include "base/config.h"
#include "display/display.h"

#include <stdio.h>
#include <stdlib.h>

// Every digit stays within 0 to 9, so its text is one character.
static void setDigitText(char text[2], Sint8 digit)
{
    text[0] = char('0' + digit);
    text[1] = '\0';
}

DigiClock::DigiClock()
{
    for (int i = 0; i < DIGIT_COUNT; i++) {
        digits[i] = 0;
        setDigitText(text[i], digits[i]);
        preset[i] = 0;
    }
    stopped = true;
    countingUp = true;
    setMode = false;
    printf("DigiClock class constructed.\n");
}

// The whole seconds that have passed since lastTick, which moves on by exactly those seconds:
// the milliseconds beyond them count towards the next step, so the clock keeps in step with
// real time however the frames fall. The unsigned difference stays right when the tick
// count wraps after 49.7 days.
static Uint32 takeDueSeconds(Uint32 &lastTick)
{
    Uint32 elapsed = stepClockNow() - lastTick;
    if (elapsed <= ONE_SECOND)
        return 0;
    Uint32 due = elapsed / ONE_SECOND;
    lastTick += due * ONE_SECOND;
    return due;
}

// Counting down at 00:00:00 or up at 99:59:59: the next step ends the count.
bool endIsNextStep(const DigiClock &clock)
{
    if (clock.stopped)
        return false;
    for (int i = 0; i < DIGIT_COUNT; i++) {
        Sint8 last = Sint8(clock.countingUp ? DIGIT_BASE[i] - 1 : 0);
        if (clock.digits[i] != last)
            return false;
    }
    return true;
}

Uint32 msUntilNextStep(const DigiClock &clock, Uint32 now)
{
    if (clock.stopped)
        return NO_STEP;
    Uint32 elapsed = now - clock.lastTick;
    return elapsed > ONE_SECOND ? 0 : ONE_SECOND + 1 - elapsed;
}

// Adds delta seconds (negative counts down) to the ones of seconds and carries or borrows
// as far as needed. Returns what carries out of the tens of hours: above 0 past 99:59:59,
// below 0 under 00:00:00; then the digits are not a time and the caller ends the count.
static int addSeconds(Sint8 digits[], long delta)
{
    long carry = delta;
    for (int i = 0; i < DIGIT_COUNT && carry != 0; i++) {
        long value = digits[i] + carry;
        carry = value / DIGIT_BASE[i];
        value %= DIGIT_BASE[i];
        if (value < 0) {
            value += DIGIT_BASE[i];
            carry--;
        }
        digits[i] = Sint8(value);
    }
    return carry > 0 ? 1 : carry < 0 ? -1 : 0;
}

static void clearDigits(Sint8 digits[])
{
    for (int i = 0; i < DIGIT_COUNT; i++)
        digits[i] = 0;
}

// The application sounds the end and tells the desktop: the clock only reports it.
CountEnd DigiClock::update()
{
    if (stopped)
        return NO_END;
    CountEnd end = countingUp ? countUp() : countDown();
    secondHand.update(secondsValue());
    return end;
}

CountEnd DigiClock::countUp()
{
    Uint32 due = takeDueSeconds(lastTick);
    if (due == 0)
        return NO_END;
    if (addSeconds(digits, long(due)) == 0) {
        renderDigits();
        return NO_END;
    }
    // Past 99:59:59: the counter ends at 00:00:00.
    clearDigits(digits);
    renderDigits();
    toggleRun();
    secondHand.toggleFreeze();
    note.add("Counter has reached 100 hours.");
    return COUNTER_END;
}

CountEnd DigiClock::countDown()
{
    Uint32 due = takeDueSeconds(lastTick);
    if (due == 0)
        return NO_END;
    if (addSeconds(digits, -long(due)) == 0) {
        renderDigits();
        return NO_END;
    }
    // Below 00:00:00: the timer has shown 00:00:00 for its last second and ends there.
    toggleRun();
    secondHand.toggleFreeze();
    clearDigits(digits);
    note.add("Timer has reached 0.");
    renderDigits();
    return TIMER_END;
}

// A start begins the second anew: a second partly counted before a stop is counted again.
void DigiClock::toggleRun()
{
    if (setMode)
        return;
    if (stopped) {
        stopped = false;
        lastTick = stepClockNow();
    } else {
        stopped = true;
    }
}

void DigiClock::toggleDirection()
{
    countingUp = !countingUp;
    note.renderTitle(countingUp);
    renderDigits();
}

static unsigned begun;

unsigned countsBegun()
{
    return begun;
}

void DigiClock::reset()
{
    begun++;
    if (countingUp)
        clearDigits(digits);
    else
        loadPreset();
    renderDigits();
    lastTick = stepClockNow();
}

void DigiClock::loadPreset()
{
    begun++;
    for (int i = 0; i < DIGIT_COUNT; i++)
        digits[i] = preset[i];
    secondHand.update(secondsValue());
}

// A preset typed as a microwave takes it may hold more than 59 in its minutes or seconds
// (00:00:90): it counts the time it means (00:01:30), and never past 99:59:59. The arrows keep
// every digit in its range, and for them this changes nothing.
static void normalisePreset(Sint8 preset[DIGIT_COUNT])
{
    long seconds = secondsOfDigits(preset);
    presetOfSeconds(seconds < LONGEST_COUNT ? seconds : LONGEST_COUNT, preset);
}

void DigiClock::toggleSetMode()
{
    if (setMode) {
        // The surfaces show the preset, which now becomes the count; a typed one that did not
        // read as a time is shown again as the time it counts.
        bool typedOver = secondsOfDigits(preset) > LONGEST_COUNT;
        for (int i = 0; i < DIGIT_COUNT && !typedOver; i++)
            typedOver = preset[i] >= DIGIT_BASE[i];
        normalisePreset(preset);
        if (typedOver)
            renderDigits();
        loadPreset();
        setMode = false;
        return;
    }
    if (!stopped) {
        stopped = true;
        secondHand.toggleFreeze();
    }
    setMode = true;
    renderDigits();
}

static void renderDigitText(SDL_Surface *&surface, const char *text)
{
    surface = renderSolidText(digitFont, text, digitColor);
}

void DigiClock::renderDigits()
{
    const Sint8 *source = setMode ? preset : digits;
    for (int i = 0; i < DIGIT_COUNT; i++)
        setDigitText(text[i], source[i]);
    for (int i = 0; i < DIGIT_COUNT; i++)
        SDL_FreeSurface(digitSurface[i]);
    for (int i = 0; i < DIGIT_COUNT; i++)
        renderDigitText(digitSurface[i], text[i]);
}

// The first render: no surface exists yet, and set mode is off.
void DigiClock::renderCount()
{
    for (int i = 0; i < DIGIT_COUNT; i++)
        setDigitText(text[i], digits[i]);
    for (int i = 0; i < DIGIT_COUNT; i++)
        renderDigitText(digitSurface[i], text[i]);
}

// Follows the texts last rendered, not the digits: in set mode it gives the preset's seconds.
int DigiClock::secondsValue()
{
    snprintf(secondsText, sizeof secondsText, "%s%s", text[1], text[0]);
    seconds = int(strtol(secondsText, nullptr, 10));
    return seconds;
}
