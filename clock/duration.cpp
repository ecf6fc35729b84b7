// A duration typed on the command line, read into the preset a count-down starts from:
// "H:MM:SS", "HH:MM:SS", "M:SS", "MM:SS", or numbers with units in the order h, m, s
// ("1h30m", "25m", "90s", "1h2m3s"), from one second to 99:59:59.
#include "clock/clock.h"
#include "base/config.h"

#include <stdio.h>
#include <string.h>

// More digits than any accepted number has, leading zeros aside: a longer number is kept at
// this, so that reading it can never overflow and it is still too long.
static const long TOO_LONG = 10 * LONGEST_COUNT;
static const int MAX_COLON_FIELDS = 3; // hours, minutes, seconds

static bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the digits at *text on; false when there are none.
static bool readNumber(const char *&text, long *value)
{
    if (!isDigit(*text))
        return false;
    *value = 0;
    for (; isDigit(*text); text++) {
        *value = *value * 10 + (*text - '0');
        if (*value > TOO_LONG)
            *value = TOO_LONG;
    }
    return true;
}

// "1h30m": each unit at most once, in the order h, m, s, each after a number.
static long unitSeconds(const char *text)
{
    static const struct {
        char unit;
        long seconds;
    } units[] = {{'h', 3600}, {'m', 60}, {'s', 1}};
    long total = 0;
    int next = 0; // the first unit still allowed
    while (*text != '\0') {
        long number;
        if (!readNumber(text, &number))
            return -1;
        while (next < 3 && units[next].unit != *text)
            next++;
        if (next == 3)
            return -1;
        total += number * units[next].seconds;
        if (total > TOO_LONG)
            total = TOO_LONG;
        text++;
        next++;
    }
    return total;
}

// "H:MM:SS" or "M:SS": the first field one or two digits, the others exactly two; minutes and
// seconds below 60.
static long colonSeconds(const char *text)
{
    long fields[MAX_COLON_FIELDS];
    int count = 0;
    for (;;) {
        const char *start = text;
        if (count == MAX_COLON_FIELDS || !readNumber(text, &fields[count]))
            return -1;
        size_t width = size_t(text - start);
        if (width > 2 || (count > 0 && width != 2))
            return -1;
        count++;
        if (*text == '\0')
            break;
        if (*text++ != ':')
            return -1;
    }
    if (count < 2)
        return -1;
    long seconds = fields[count - 1];
    long minutes = fields[count - 2];
    long hours = count == 3 ? fields[0] : 0;
    if (minutes > 59 || seconds > 59)
        return -1;
    return (hours * 60 + minutes) * 60 + seconds;
}

long durationSeconds(const char *text)
{
    long seconds = strchr(text, ':') != nullptr ? colonSeconds(text) : unitSeconds(text);
    return seconds >= 1 && seconds <= LONGEST_COUNT ? seconds : 0;
}

long secondsOfDigits(const Sint8 digits[DIGIT_COUNT])
{
    long seconds = 0;
    for (int i = DIGIT_COUNT - 1; i >= 0; i--)
        seconds = seconds * DIGIT_BASE[i] + digits[i];
    return seconds;
}

void presetOfSeconds(long seconds, Sint8 preset[DIGIT_COUNT])
{
    // Least significant first, as the count is kept.
    for (int i = 0; i < DIGIT_COUNT; i++) {
        preset[i] = Sint8(seconds % DIGIT_BASE[i]);
        seconds /= DIGIT_BASE[i];
    }
}

void countText(long seconds, char *text, size_t size)
{
    snprintf(text, size, "%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
}
