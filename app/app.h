// The application: the run of the program, the command line, the frame loop and its event
// dispatch, the media resource table, the process and its screenshot. The names every room
// shares are the ground's (base/base.h); each capability says what it offers in its own room's
// header.
#ifndef BRINDLE_APP_H
#define BRINDLE_APP_H

#include "base/base.h"

#include <SDL/SDL.h>

// --- in session_clock.cpp : the session's clock (--unique, --background) ---------------------
// One clock a session, whose window comes and goes: with --unique the window opens at once,
// with --background at the first alarm or call; closing it with an alarm on, a count running
// or a snooze waiting leaves the process waiting with no window, until an alarm, the count's
// end or the desktop opens it again. Ends with nothing left to wait for (--unique), on SIGTERM,
// a hang-up or the session's end. Returns the process exit status.
int runSessionClock();

// --- in running_timers.cpp : the timers beside the face, in the session's window ------------
// Once a frame: the list's changes taken, the face's count-down mirrored in it, the ends that
// came rung (named after their timers) or said missed, the panel's lines of the others.
void tendRunningTimers();
// The window closes: the panel's lines go with it.
void runningTimersOutOfWindow();

// --- in background.cpp : the kept alarms, for the session's clock ----------------------------
// Opens the timer on the wall clock and the watch on the list, reads it and where the last
// clock left off. False when there is no timer to be had (said on standard error).
bool beginKeptAlarms();
// The timer and the watch, for the wait's ppoll().
struct pollfd;
void keptAlarmsWaitOn(struct pollfd *timer, struct pollfd *watch);
// Before each wait: the timer is aimed at the next ring, snooze or midnight, and the next ring
// said when it changed.
void aimKeptAlarms();
// After each wait: true when rings are due, which the window that opens next rings.
bool takeKeptRings();
// The window opened: it rings the rings held for it, and tends the list while open.
void keptAlarmsInWindow();
// Once a frame: while the window is open, a kept alarm that falls due rings in it.
void tendKeptAlarms();
// The window closes: true when the alarm's snooze was counting, kept to ring from the wait.
bool keptAlarmsOutOfWindow();
// An alarm is on or a snooze waits.
bool keptAlarmsWait();
// For the paced wait while the window is open: the timer and the list's watch (-1 otherwise),
// whether either has something to say, and whether the list's file work is under way.
int keptAlarmsTimerDescriptor();
int keptListWatchDescriptor();
bool keptAlarmsWoke();
bool keptListWorkUnderWay();
// After each wake-up, and at the end: where the clock has got to is kept for the next one.
void keptAlarmsSeen();
void endKeptAlarms();

// --- in idle_pages.cpp : the background clock's footprint -------------------------------------
// Gives back to the kernel the pages of the libraries' code and constant data the process has
// in memory; those it runs again come back from the page cache. Called as the wait begins.
void handBackIdlePages();

// --- in start_options.cpp : the timer of the first frame -----------------------------------
// Called once after the first render, before the first frame: the remembered timer, then
// --count-down, then --start (alone: counting up from 00:00:00), or --at, each set as a user
// would.
void applyStartOptions();

// --- in loop.cpp : the story of a run --------------------------------------------------------
// Start, load, first render, frames until quit, stop. Returns the process exit status.
int runAlarmClock();
// What a window's run does around its frames, beside what every run does.
struct WindowRun {
    void (*opened)();  // after the first render, before the first frame: what it shows
    void (*closing)(); // after the last frame: what goes on without the window is kept
    void (*leaving)(); // once no ring goes on and no notification stays, before the engine stops
};
// The window: the engine started, the media loaded, the first texts rendered, frames until
// quit, the engine stopped. EXIT_NORMAL, or the exit status of the step that failed, after
// the engine was stopped again.
int runWindow(const WindowRun &run);
enum ExitStatus {
    EXIT_NORMAL = 0,         // the frame loop ended on Escape or the close request
    EXIT_ENGINE_FAILED = 1,  // a start-up step failed
    EXIT_OUTPUT_FAILED = 1,  // --help or --version could not be written
    EXIT_MEDIA_FAILED = 2,   // a media file did not load
    EXIT_USAGE = 64,         // the command line was wrong; nothing was started
};
// Starts the engine, loads the media and renders the first texts: EXIT_NORMAL, or the exit
// status of the step that failed, after the engine was stopped again.
int openClock();
// The first render, once the media are loaded: the frame count, the digits, the hand, the panel.
void renderFirstTexts();
// Frames until quit: back to back, or paced with --max-fps.
void runFrames();
// One frame: advance the clock, draw everything, push the screen, count, handle one event.
void runFrame();
// The clock's step, and the ring or the beep of an end it reached.
void advanceClock();
// Takes at most one event from the queue and acts on it.
void handleEvent();
// True for an event that changes what the next frame shows or ends the run: the close
// request, an expose, a key in the key table, a left click; while an end waits for the user,
// any key or button press and the focus coming to the window; and on Wayland, where the
// window's frame is the program's to draw, every change of the focus. Pointer motion, releases
// and other keys and buttons do nothing.
bool eventActs(const SDL_Event &polled);

// --- in options.cpp : the command line, read into `options` (base/base.h) -----------------
// Reads the options into `options`. True: run the clock. False: the run ends here with
// *exitStatus, after the help or the version on standard output or one line on standard error.
bool readCommandLine(int argc, char *argv[], int *exitStatus);

// --- in pacing.cpp : the wait between paced frames --------------------------------------------
// Called once before the first paced frame.
void beginPacedFrames();
// Called after each frame when a frame rate was asked for, with the tick at which the frame
// began: sleeps until the next frame is due, an event that acts waits, the clock's next step
// falls due or a hang-up arrives, whichever comes first. Events that do nothing are taken off
// the queue without a frame.
void waitForNextFrame(Uint32 frameBegan);

// --- in process.cpp : the signals ----------------------------------------------------------
// A hang-up (the terminal that started the clock closed) ends the run like the close request.
void watchForHangUp();
void watchForTermination(); // SIGTERM and SIGINT as a hang-up, for the session's clock
bool hangUpReceived();

// --- in screenshot.cpp : F12 -------------------------------------------------------------------
// F12: writes the screen to screenshot.bmp in the working directory, replacing the previous
// one only when the new one is complete. Logs nothing; a screenshot that was not saved is
// one line on standard error.
void saveScreenshot();

// --- in resources.cpp : every picture, font and sound, and the surfaces drawn from them -----
enum LoadType {
    LOAD_PLAIN = 0,    // opaque, converted to the display format
    LOAD_COLORKEY = 1, // one key colour transparent
    LOAD_ALPHA = 2,    // per-pixel alpha kept
};

// The handles themselves are the ground's (base/base.h); they are defined here.

// Loads one picture and converts it for fast blits; null on failure. The caller owns it.
SDL_Surface *loadImage(const char *path, Uint8 type, Uint8 red, Uint8 green, Uint8 blue,
                       bool rleAccel);
bool loadTextures();
bool loadFonts();
bool loadSounds();
// Called once by runAlarmClock after the engine started; stops at the first group that fails.
bool loadResources();
void freeSurfaces();
// Releases the media, passing over whatever never loaded; handed to stopEngine
// (engine/engine.h).
void freeResources();

#endif
