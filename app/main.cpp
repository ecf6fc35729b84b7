// Brindle Alarm Clock: a count-down timer and count-up stopwatch with an audible alarm.
// The run itself is runAlarmClock, in app/loop.cpp; start reading there.
#include "app/app.h"

int main(int, char *[])
{
    return runAlarmClock();
}
