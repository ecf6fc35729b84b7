// The four global objects, constructed in order before main. They are defined together, in the
// lowest room that knows all four classes: only one file keeps the order of their lines.
#include "clock/clock.h"
#include "base/base.h"
#include "display/display.h"

// The constructors below print the first log lines, so the standard streams are made safe to
// print to before any of them runs.
static const bool standardStreamsReady = prepareStandardStreams();

// Constructed in this order, before main: their lines open every log.
FPS fps;
DigiClock digiClock;
SecondHand secondHand;
Note note;
