// The wall clock as the tests name it: moments written as UTC dates, and the zone the program
// reads local time in.
#ifndef BRINDLE_TEST_WALL_CLOCK_H
#define BRINDLE_TEST_WALL_CLOCK_H

#include <stdlib.h>
#include <time.h>

// "2026-03-29 00:59:00" (UTC) as seconds since 1970.
inline time_t utc(const char *text)
{
    struct tm t = {};
    strptime(text, "%Y-%m-%d %H:%M:%S", &t);
    return timegm(&t);
}

// The program's zone from here on, as TZ names it.
inline void useZone(const char *zone)
{
    setenv("TZ", zone, 1);
    tzset();
}

#endif
