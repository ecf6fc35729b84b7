// The session's window beyond the specified face, on with the desktop options (--unique, which
// --desktop and the menu entry carry): keys and visible controls for everything the command
// line does for alarms and timers, typed times, the alarms page, laps and the help. Without
// them none of this takes an event or draws a pixel.
#ifndef BRINDLE_WINDOW_H
#define BRINDLE_WINDOW_H

#include <SDL/SDL.h>
#include <stddef.h>

struct AlarmList;

// True for an event the window's parts take: a key or a left press they act on. Asks, acts on
// nothing; false for every event without the desktop options.
bool windowTakesEvent(const SDL_Event &polled);
// Acts on `event`, which windowTakesEvent took.
void windowEvent();
// Each frame, after the panel: the window's parts over the face.
void drawWindowParts();
// The stopwatch the window holds off the face while Tab shows a timer there, as a line of the
// panel's timers ("00:12:34 Stopwatch"); false while it holds none.
bool heldCountLine(char *line, size_t size);
// After the window's last frame, before what goes on without it is taken: a new timer being
// set is left, and the face shows its own count again.
void leaveWindowParts();
// As a window opens and closes: what the parts render, and their surfaces freed.
void openWindowParts();
void closeWindowParts();
// The kept alarms as the session's clock read them last, for the alarms page; called whenever
// it looks at them, copied when they were read again.
void showKeptAlarmsOnPage(const AlarmList &list);

#endif
