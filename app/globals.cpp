// The four global objects, constructed in order before main.
#include "app/app.h"
#include "engine/engine.h"
#include "clock/clock.h"
#include "display/display.h"

#include <stdio.h>

// The constructors below print the first log lines, so the standard streams are made safe to
// print to before any of them runs.
static const bool standardStreamsReady = prepareStandardStreams();

// Constructed in this order, before main: their lines open every log.
FPS fps;
DigiClock digiClock;
SecondHand secondHand;
Note note;
