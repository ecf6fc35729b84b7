// A time of day on the local wall clock (--at): reading it from the command line, and the moments
// at which the wall clock reads it, right across the nights that change to and from summer time.
// The zone is the process's, as the C library reads it (TZ, else /etc/localtime).
#include "alarm/alarm.h"
#include "clock/clock.h"

#include <initializer_list>
#include <stdio.h>
#include <time.h>

static const long SECONDS_PER_DAY = 24L * 3600;
// Wider than any step of a zone's offset and any offset itself: the search for the moment a
// night jumps over a time of day looks this far either side of it.
static const time_t SEARCH_SPAN = 26 * 3600;

static bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One or two digits for the hours, exactly two for minutes and seconds.
static bool readField(const char *&text, int minWidth, int *value)
{
    int width = 0;
    *value = 0;
    while (isDigit(*text) && width < 2) {
        *value = *value * 10 + (*text++ - '0');
        width++;
    }
    return width >= minWidth && !isDigit(*text);
}

long timeOfDaySeconds(const char *text)
{
    int hours, minutes, seconds = 0;
    if (!readField(text, 1, &hours) || *text++ != ':' || !readField(text, 2, &minutes))
        return NO_TIME_OF_DAY;
    if (*text == ':' && !readField(++text, 2, &seconds))
        return NO_TIME_OF_DAY;
    if (*text != '\0' || hours > 23 || minutes > 59 || seconds > 59)
        return NO_TIME_OF_DAY;
    return (hours * 60L + minutes) * 60 + seconds;
}

void timeOfDayLabel(long timeOfDay, char *label, size_t size)
{
    long hours = timeOfDay / 3600, minutes = timeOfDay / 60 % 60, seconds = timeOfDay % 60;
    if (seconds == 0)
        snprintf(label, size, "%02ld:%02ld", hours, minutes);
    else
        snprintf(label, size, "%02ld:%02ld:%02ld", hours, minutes, seconds);
}

long long wallClockMs()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// What the wall clock reads at t, as a count of seconds that grows by one each second of the
// reading: the same scale as `asked`, so that two readings compare as the times they show.
static time_t reading(time_t t)
{
    struct tm local;
    localtime_r(&t, &local);
    return timegm(&local);
}

static time_t asked(const LocalDay &day, long timeOfDay)
{
    struct tm wanted = {};
    wanted.tm_year = day.year - 1900;
    wanted.tm_mon = day.month - 1;
    wanted.tm_mday = day.day;
    return timegm(&wanted) + timeOfDay;
}

LocalDay dayOf(time_t t)
{
    struct tm local;
    localtime_r(&t, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

LocalDay nextDay(const LocalDay &day)
{
    time_t noon = asked(day, 12 * 3600) + SECONDS_PER_DAY;
    struct tm next;
    gmtime_r(&noon, &next);
    return {next.tm_year + 1900, next.tm_mon + 1, next.tm_mday};
}

// The first moment whose reading is `wanted` or later, for a day on which the clock jumps over
// `wanted`: the reading only grows there, so halving the span finds the jump.
static time_t jumpOver(time_t wanted)
{
    time_t before = wanted - SEARCH_SPAN, after = wanted + SEARCH_SPAN;
    while (after - before > 1) {
        time_t middle = before + (after - before) / 2;
        if (reading(middle) >= wanted)
            after = middle;
        else
            before = middle;
    }
    return after;
}

int momentsOnDay(const LocalDay &day, long timeOfDay, time_t moments[2])
{
    tzset(); // the zone as it is now, also when /etc/localtime changed
    time_t wanted = asked(day, timeOfDay);
    int found = 0;
    // mktime resolves a reading that happens twice to one of its moments, as summer or winter
    // time says, and moves one that never happens by the gap: each answer is checked.
    for (int isDst : {-1, 0, 1}) {
        struct tm local = {};
        local.tm_year = day.year - 1900;
        local.tm_mon = day.month - 1;
        local.tm_mday = day.day;
        local.tm_hour = int(timeOfDay / 3600);
        local.tm_min = int(timeOfDay / 60 % 60);
        local.tm_sec = int(timeOfDay % 60);
        local.tm_isdst = isDst;
        time_t t = mktime(&local);
        if (t == time_t(-1) || reading(t) != wanted)
            continue;
        if (found == 1 && moments[0] == t)
            continue;
        if (found == 1 && t < moments[0]) {
            moments[1] = moments[0];
            moments[0] = t;
        } else if (found < 2) {
            moments[found] = t;
        }
        found = found < 2 ? found + 1 : found;
    }
    if (found == 0)
        moments[found++] = jumpOver(wanted);
    return found;
}

time_t nextMoment(long long nowMs, long timeOfDay, LocalDay *day)
{
    tzset();
    time_t nowSeconds = time_t(nowMs / 1000);
    LocalDay candidate = dayOf(nowSeconds);
    // Today, else tomorrow; a day further for a moment that a jump at midnight moved back.
    for (int days = 0;; days++) {
        time_t moments[2];
        int count = momentsOnDay(candidate, timeOfDay, moments);
        for (int i = 0; i < count; i++)
            if ((long long)moments[i] * 1000 > nowMs || days == 2) {
                *day = candidate;
                return moments[i];
            }
        candidate = nextDay(candidate);
    }
}
