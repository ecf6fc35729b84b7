// Reading and setting the clock as a user sees it, "hh:mm:ss".
#ifndef BRINDLE_TEST_CLOCK_HELPERS_H
#define BRINDLE_TEST_CLOCK_HELPERS_H

#include "clock/clock.h"

#include <string>

// Writes "hh:mm:ss" into six digits, least significant first.
inline void setTime(Sint8 digits[], const std::string &hhmmss)
{
    const int at[DIGIT_COUNT] = {7, 6, 4, 3, 1, 0};
    for (int i = 0; i < DIGIT_COUNT; i++)
        digits[i] = Sint8(hhmmss[at[i]] - '0');
}

inline std::string timeOf(const Sint8 digits[])
{
    std::string t = "00:00:00";
    const int at[DIGIT_COUNT] = {7, 6, 4, 3, 1, 0};
    for (int i = 0; i < DIGIT_COUNT; i++)
        t[at[i]] = char('0' + digits[i]);
    return t;
}

// What the face shows: the digit texts last rendered.
inline std::string shownTime()
{
    std::string t = "00:00:00";
    const int at[DIGIT_COUNT] = {7, 6, 4, 3, 1, 0};
    for (int i = 0; i < DIGIT_COUNT; i++)
        t[at[i]] = digiClock.text[i][0];
    return t;
}

#endif
