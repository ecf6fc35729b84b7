// The ground every room stands on: the surface every frame is drawn on and how a picture is put
// on it, the colours, the state of the run the rooms read, the media handles, the kinds of end,
// the options as the command line left them, and the opening of files. Only names live here;
// nothing here includes a room's header.
#ifndef BRINDLE_BASE_H
#define BRINDLE_BASE_H

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <SDL/SDL_ttf.h>
#include <time.h>

// Every global below is defined in globals.cpp, the colours in base.cpp.

// --- the picture and the state of the run -----------------------------------------------------
// The surface every frame is drawn on: the video surface, which SDL owns, or with --scale above
// 1 the 640 x 480 picture that engine/scale.cpp enlarges into it. Set by the engine at start-up.
extern SDL_Surface *screen;

extern bool quit;       // set by Escape and by the window's close request; ends the frame loop
extern bool showInfo;   // the info overlay is drawn while true; f inverts it
extern SDL_Event event; // the event this frame polled; the pointer controls read the click here

extern const SDL_Color digitColor; // red clock digits
extern const SDL_Color infoColor;  // light grey frame count and credit line
extern const SDL_Color noteColor;  // black message panel text

// Copies the whole surface onto the screen with its top-left corner at (x, y).
void blitAt(SDL_Surface *surface, int x, int y);

// Text for the frame loop, made once and blitted every frame: run-length encoded, so that a
// blit touches only the ink. Null when the text could not be rendered.
SDL_Surface *renderSolidText(TTF_Font *font, const char *text, SDL_Color color);
SDL_Surface *renderBlendedText(TTF_Font *font, const char *text, SDL_Color color);

// --- the media handles, loaded and freed by the resource table in app/resources.cpp -------------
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

// --- the kinds of end a count reaches ----------------------------------------------------------
enum CountEnd { NO_END, TIMER_END, COUNTER_END };

// --- the options, read from the command line by app/options.cpp --------------------------------
// PROGRAM (base/config.h), the command's name, as messages on standard error begin.
extern const char *const PROGRAM_NAME;
struct Options {
    int maxFps;          // 0: frames back to back; otherwise at most this many a second
    const char *dataDir; // the folder holding media/ and docs/; null: the working directory
                         // (--data-dir, else the installed data folder)
    bool countSuspend;   // the clock's steps count the time the machine is suspended
    int scale;           // window pixels per picture pixel, 1 to 4, SCALE_ONE_AND_A_HALF or
                         // SCALE_AUTO; 0: not asked
    bool notify;         // an end also notifies the desktop and asks for attention
    bool keepRinging;    // the timer's ring goes on until answered, 10 minutes at most
    long countDown;      // seconds to count down from, shown stopped; 0: none asked for
    bool start;          // the clock runs from the first frame
    bool remember;       // the preset and the direction are kept between runs
    const char *sound;   // the timer's end plays this file, as typed; null: media/ring.wav
    int volume = 100;    // the ends' sounds at this percent of full volume, 0 to 100
    bool wakeUp;         // a suspended computer is woken for the timer's end
    bool progress;       // the taskbar shows the count-down's progress; the title the time
    bool unique;         // one clock per desktop session, which takes the desktop's commands
    const char *at;      // --at: the time of day the alarm rings at, as typed; null: none
    int snoozeMinutes = 10; // the alarm's Snooze counts down this many minutes, 1 to 60
    bool daily;          // after each end the alarm counts to the next day's time by itself
                         // (--snooze and --daily go only with --at)
    bool background;     // no window until a kept alarm rings or the desktop asks for one
    bool desktop;        // --desktop: the options a desktop user's clock runs with, in one
};
const int SCALE_AUTO = -1;   // --scale auto: the largest that fits the desktop
const int SCALE_ONE_AND_A_HALF = -2; // --scale 1.5: three window pixels for two of the picture
const int SCALE_LARGEST = 4; // the largest --scale N
extern Options options;

// --- in streams.cpp : the standard streams ---------------------------------------------------
// Opens any closed standard stream on /dev/null, ignores SIGPIPE and SIGXFSZ, and holds the
// log until the command line has been read. Runs before the global objects are constructed;
// returns true.
bool prepareStandardStreams();
// Called once the command line has been read: the held lines go out and the log is
// line-buffered from then on when the clock runs; they are dropped when it does not.
void releaseHeldLog();
void dropHeldLog();

// --- in files.cpp : the files the program reads ---------------------------------------------
// Opens a data file for reading if it is a regular file, without ever waiting on it; null with
// SDL's error set otherwise. The stream closes the file.
SDL_RWops *openDataFile(const char *path);
// Opens a file the user named, as typed (relative to the working directory), with the same
// care, as a file descriptor for the libraries that read it; -1 with SDL's error set to why
// alone ("No such file or directory", "not a regular file"), for a message that names the
// file itself.
int openUserFileDescriptor(const char *path);

// --- in data_dir.cpp : the installed data folder ----------------------------------------------
// The data folder of an installed tree, found from the program's own location; null when the
// program does not run from one (a repository build: the working directory is the default).
const char *installedDataDir();

// --- in ms_time.cpp : milliseconds as the system's clocks take them -------------------------
// `ms` (on whichever clock) as a timespec.
timespec timespecOfMs(long long ms);
// A timer that runs out once at `ms`, absolute or from now as timerfd_settime is told, and is
// not armed again; 0 disarms it.
itimerspec timerOfMs(long long ms);

#endif
