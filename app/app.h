// The application: the run of the program, the frame loop and its event dispatch, and the
// media resources. This header lists every global the program shares, and who defines it.
#ifndef BRINDLE_APP_H
#define BRINDLE_APP_H

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <SDL/SDL_ttf.h>

// --- in globals.cpp : the state of the run -------------------------------------------------
extern bool quit;       // set by Escape and by the window's close request; ends the frame loop
extern bool showInfo;   // the info overlay is drawn while true; f inverts it
extern SDL_Event event; // the event this frame polled; the pointer controls read the click here

extern const SDL_Color digitColor; // red clock digits
extern const SDL_Color infoColor;  // light grey frame count and credit line
extern const SDL_Color noteColor;  // black message panel text

// Copies the whole surface onto the screen with its top-left corner at (x, y).
void blitAt(SDL_Surface *surface, int x, int y);

// --- in loop.cpp : the story of a run --------------------------------------------------------
// Start, load, first render, frames until quit, stop. Returns the process exit status.
int runAlarmClock();
enum ExitStatus {
    EXIT_NORMAL = 0,         // the frame loop ended on Escape or the close request
    EXIT_ENGINE_FAILED = 1,  // a start-up step failed
    EXIT_MEDIA_FAILED = 2,   // a media file did not load
    EXIT_USAGE = 64,         // the command line was wrong; nothing was started
};
// The first render, once the media are loaded: the frame count, the digits, the hand, the panel.
void renderFirstTexts();
// One frame: advance the clock, draw everything, push the screen, count, handle one event.
void runFrame();
// Takes at most one event from the queue and acts on it.
void handleEvent();
// Space: starts or stops the clock and, always with it, frees or freezes the hand; nothing in
// set mode.
void toggleRun();

// --- in options.cpp : the command line -------------------------------------------------------
struct Options {
    int maxFps;          // 0: frames back to back; otherwise at most this many a second
    const char *dataDir; // the folder holding media/ and docs/; null: the working directory
    long countDown;      // seconds to count down from, shown stopped; 0: none asked for
    bool start;          // the clock runs from the first frame
    bool remember;       // the preset and the direction are kept between runs
};
extern Options options;
// Reads the options into `options`. True: run the clock. False: the run ends here with
// *exitStatus, after the help or the version on standard output or one line on standard error.
bool readCommandLine(int argc, char *argv[], int *exitStatus);

// --- in pacing.cpp : the wait between paced frames --------------------------------------------
// Called once before the first paced frame.
void beginPacedFrames();
// Called after each frame when a frame rate was asked for, with the tick at which the frame
// began: sleeps until the next frame is due, an event waits, the clock's next step falls due
// or a hang-up arrives, whichever comes first.
void waitForNextFrame(Uint32 frameBegan);

// --- in process.cpp : the standard streams and signals --------------------------------------
// Opens any closed standard stream on /dev/null, ignores SIGPIPE and makes the log
// line-buffered. Runs before the global objects are constructed; returns true.
bool prepareStandardStreams();
// A hang-up (the terminal that started the clock closed) ends the run like the close request.
void watchForHangUp();
bool hangUpReceived();

// --- in files.cpp : the files the program reads and writes -----------------------------------
// Opens a data file for reading if it is a regular file, without ever waiting on it; null with
// SDL's error set otherwise. The stream closes the file.
SDL_RWops *openDataFile(const char *path);
// F12: writes the screen to screenshot.bmp in the working directory, replacing the previous
// one only when the new one is complete. Prints nothing.
void saveScreenshot();

// --- in resources.cpp : every picture, font and sound, and the surfaces drawn from them -----
enum LoadType {
    LOAD_PLAIN = 0,    // opaque, converted to the display format
    LOAD_COLORKEY = 1, // one key colour transparent
    LOAD_ALPHA = 2,    // per-pixel alpha kept
};

const int DIGIT_COUNT = 6;      // hh:mm:ss, least significant first
const int NOTE_LINE_COUNT = 8;  // message panel lines, newest first

extern SDL_Surface *background;                  // media/BG.png
extern SDL_Surface *fpsText;                     // the frame count, rendered by FPS
extern SDL_Surface *digitSurface[DIGIT_COUNT];   // one clock digit each, rendered by DigiClock
extern SDL_Surface *colon;                       // media/colon.png, white transparent
extern SDL_Surface *cover;                       // media/cover.png, glass over the digits
extern SDL_Surface *secondHandRotated;           // the turned hand, made by SecondHand
extern SDL_Surface *secondHandImage;             // media/second.png, source of every turn
extern SDL_Surface *secondHandCover;             // media/secondhand_cover.png, the hub cap
extern SDL_Surface *noteTitle;                   // message panel title, rendered by Note
extern SDL_Surface *noteLine[NOTE_LINE_COUNT];   // message panel lines, rendered by Note
extern SDL_Surface *arrowUp;                     // media/arrow_up.png
extern SDL_Surface *arrowDown;                   // media/arrow_down.png
extern SDL_Surface *lightOn;                     // media/light_on.png, the set-mode lamp
extern SDL_Surface *buttonOn;                    // media/button_on.png, set button pressed
extern SDL_Surface *buttonOff;                   // media/button_off.png, set button raised
extern SDL_Surface *creditText;                  // the credit line, rendered by FPS
extern SDL_Surface *logo;                        // media/logo.png

extern TTF_Font *digitFont;   // media/DS_DIGI.TTF at 65 points
extern TTF_Font *boldFont;    // media/LiberationSans-Bold.ttf at 20 points
extern TTF_Font *regularFont; // media/LiberationSans-Regular.ttf at 12 points

extern Mix_Chunk *ringSound;  // media/ring.wav, the timer's end
extern Mix_Chunk *beepSound;  // media/beep.wav, the counter's end

// Text for the frame loop, made once and blitted every frame: run-length encoded, so that a
// blit touches only the ink. Null when the text could not be rendered.
SDL_Surface *renderSolidText(TTF_Font *font, const char *text, SDL_Color color);
SDL_Surface *renderBlendedText(TTF_Font *font, const char *text, SDL_Color color);

// Loads one picture and converts it for fast blits; null on failure. The caller owns it.
SDL_Surface *loadImage(const char *path, Uint8 type, Uint8 red, Uint8 green, Uint8 blue,
                       bool rleAccel);
bool loadTextures();
bool loadFonts();
bool loadSounds();
// Called once by runAlarmClock after the engine started; stops at the first group that fails.
bool loadResources();
void freeSurfaces();
// Called once by stopEngine, before the libraries stop; passes over whatever never loaded.
void freeResources();

// --- in quickstart.cpp : the timer of the first frame -----------------------------------------
// Called once after the first render, before the first frame: the remembered timer, then
// --count-down, then --start (alone: counting up from 00:00:00), each set as a user would.
void applyStartOptions();

// --- in remember.cpp : the timer kept between runs (--remember) ------------------------------
// A preset and a direction, as the clock holds them.
struct KeptTimer {
    Sint8 preset[DIGIT_COUNT];
    bool countingUp;
};
// Reads the timer the last run kept; false when there is none to use (no file: silently;
// a damaged one: one line on standard error). Never waits on the file.
bool recallTimer(KeptTimer *timer);
// The clock's timer as it stands now is the one kept: written from now on only when it changes.
void watchTimer();
// Called after each frame's event: outside set mode, a preset or a direction that changed is
// handed to a writer thread, which writes it to the file whole or not at all. Never waits.
void keepTimerChanges();
// Called at the end of the run: waits, at most two seconds, for the writer to finish what it
// was handed. False when it has not.
bool waitForKeptTimer();

#endif
