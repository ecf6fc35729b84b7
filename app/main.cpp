// Brindle Alarm Clock: a count-down timer and count-up stopwatch with an audible alarm.
// The run itself is runAlarmClock, in app/loop.cpp; start reading there.
#include "app/app.h"
#include "engine/engine.h"

int main(int argc, char *argv[])
{
    int exitStatus;
    if (!readCommandLine(argc, argv, &exitStatus))
        return exitStatus;
    if (options.unique || options.background)
        endProcess(runSessionClock()); // its windows close their sound device as they go
    leaveSoundToProcessEnd(); // the end of the run does not wait for the sound device
    endProcess(runAlarmClock());
}
