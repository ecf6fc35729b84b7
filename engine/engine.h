// The engine: brings SDL, the audio mixer, the text engine and the window up in a fixed order,
// and takes them down again in reverse, logging each step on standard output.
#ifndef BRINDLE_ENGINE_H
#define BRINDLE_ENGINE_H

#include "base/base.h"

#include <SDL/SDL.h>
#include <poll.h>

// Start-up status codes: 0 is success, otherwise the first step that failed.
enum {
    SDL_Init_Fail = 1,   // the SDL core did not start
    Mix_Init_Fail = 2,   // the audio mixer did not open or got no channels
    TTF_Init_Fail = 3,   // the text engine did not start
    VideoSetup_Fail = 4, // the video mode was not set
};

// The window.
const int SCREEN_WIDTH = 640;
const int SCREEN_HEIGHT = 480;
const int SCREEN_BPP = 0;                   // the display's current depth
const Uint32 SCREEN_FLAGS = SDL_ANYFORMAT;  // whatever pixel format the display offers

extern const Uint32 sdlInitFlags; // engine.cpp: the SDL subsystems started and stopped together
// `screen`, the surface every frame is drawn on, is the ground's (base/base.h); setupVideo sets it.
extern int engineStatus;          // engine.cpp: startEngine's result, kept by main

// Called once by main; returns 0 or the status code of the first failed step.
int startEngine();
// Called once by main on every way out: releases the media, then stops each library that runs.
void stopEngine();
// Called by main after a failed start: prints the name of the failed step.
void reportEngineFailure();

bool initSDL();
bool initTTF();
bool setupVideo();
void setCaption();
// The window's title; null: the program's name, as set at the start.
void setWindowTitle(const char *title);
void quitTTF();
void quitSDL();

// The display (display_check.cpp). Called by initSDL before SDL starts: null when there is a
// display to open the window on, or a video driver the user chose; otherwise why not, for a
// line on standard error.
const char *missingDisplay();

// The window's path to the screen (present_path.cpp). Called by initSDL before SDL starts:
// where SDL 1.2 runs over SDL 2 and its driver can take it, the picture goes to the window
// system without OpenGL, unless the user's environment says otherwise; where only OpenGL shows
// it, the lightest OpenGL.
void choosePresentPath();

// The window system (window_system.cpp): what differs between X11 and Wayland, and between
// classic SDL 1.2 and SDL 1.2 over SDL 2 or SDL 3. Everything here works once SDL has started.
// Called by initSDL before SDL starts: X11's driver where an X server is named and no Wayland
// compositor, unless SDL_VIDEODRIVER names one: the user's choice.
void chooseVideoDriver();
// Called by initSDL before SDL starts: the window bears the menu entry's id,
// io.github.brindle.AlarmClock, as its X11 class and its Wayland app_id, unless the user named
// another in SDL's own variables.
void nameWindowForTheDesktop();
// Where SDL 1.2 runs over SDL 2 (or SDL 3), the video driver it will start ("x11", "wayland",
// ...), as SDL chooses it from the environment; null on classic SDL 1.2 and where it is not
// known. Called before SDL starts.
const char *expectedSdl2Driver();
// The window's frame (its title bar, its borders) is drawn in the program, as on Wayland, and
// changes with the focus; false where the window system draws it.
bool windowFrameDrawnHere();
// The wait between paced frames, on the connection the window's events come in on: fills
// `wake` with it (fd -1 for a driver that gives none to wait on). False when events have come
// in already: then the wait is not to begin, and finishDisplayWait not to be called.
bool prepareDisplayWait(struct pollfd &wake);
// After the poll on `wake`: reads what came in on it, for the next SDL_PumpEvents.
void finishDisplayWait(const struct pollfd &wake);
// Asks the desktop to draw the user's eye to the window (true), or stops asking (false); false
// when the window system takes no such request.
bool askForAttention(bool urgent);
// The window has the keyboard focus; true when there is no window to ask for attention with.
bool windowFocused();
// Brings the window to the front, as the desktop's command to show the clock asks.
void raiseWindow();
// The same, with the activation token the desktop handed over with its request (null or "":
// none), which on Wayland the compositor's xdg-activation takes.
void activateWindow(const char *activationToken);
// Sets the window's title as the window system and its taskbars read it, once, in the
// spelling each takes: Latin-1 and UTF-8 on X11, UTF-8 elsewhere. Called before a push of the
// picture, which shows the title where the window's frame is drawn here.
void setWindowName(const char *latin1, const char *utf8);
// Called by quitSDL before SDL's video stops: what was bound on the window's connection is
// let go, and the next window looks the connection up afresh.
void leaveWindowSystem();

// The audio mixer (audio.cpp). Requested settings, fixed for the run:
extern int audioRate;       // 44100 Hz
extern Uint16 audioFormat;  // AUDIO_S16LSB
extern int audioChannels;   // 2, stereo
extern int audioChunkSize;  // 4096
extern int mixChannels;     // 2: the ring plays on channel 0, the beep on channel 1
const int RING_CHANNEL = 0;
const int BEEP_CHANNEL = 1;
// What the device actually runs at, as last queried:
extern int openedRate;
extern Uint16 openedFormat;
extern int openedChannels;

// Called by initSDL before SDL starts and looks for a sound device (quiet_alsa.cpp): ALSA's
// library writes nothing on standard error of its own.
void quietAlsa();
// Called by startEngine: true when the device opened and got at least one channel.
bool initAudio();
// Called by initAudio: false only when no channel at all was allocated.
bool allocateChannels();
// Called by stopEngine: closes the device once for every time the mixer reports it open, and
// says so; or leaves it to the process's end (leaveSoundToProcessEnd).
void closeAudio();
// The one way the device closes, for the run's end and for the device's rest between sounds:
// once for every time the mixer reports it open.
void closeSoundDevice();

// The enlarged window (scale.cpp): by whole pixels, or smoothed at 1.5.
// Called by setupVideo: sets the video mode, at --scale times the picture's size, and returns
// what `screen` is to be; null with SDL's error set.
SDL_Surface *openWindow();
// Called by each frame: shows the picture drawn on `screen` in the window.
void pushScreen();
// Called by handleEvent on every event it takes: a pointer position in the window becomes a
// position on the picture, which the controls test.
void toPicturePosition(SDL_Event &pointer);
// Called by stopEngine before the SDL core stops: releases the picture, if there is one.
void closePicture();

// The end of the process (process_end.cpp). Called by main before the run: at its end the
// sound device is not closed, which waits for its stream, but held, and dropped with the
// process right after the window has gone and the log was written.
void leaveSoundToProcessEnd();
// Called by closeAudio on an open device: true when it is left to the end of the process; the
// mixing thread is then held, and nothing more is played.
bool holdSoundForProcessEnd();
// Called by quitSDL: the audio subsystem is left running, for the process's end to take.
bool soundHeldForProcessEnd();
// Called by main after the run: the log is written out and the process ends with `status`.
[[noreturn]] void endProcess(int status);

// --- what the rooms above hand the engine to call, before main -----------------------------
// stopEngine calls `release` first, while the libraries that made the media still run: the
// resource table's freeResources (app/resources.cpp).
void releaseMediaOnStop(void (*release)());
// closeAudio calls `endRest` first: true when the device rests, closed already, which it then
// no longer does; the sound room's endSoundRest (sound/sound_rest.cpp).
void endRestOnClose(bool (*endRest)());

#endif
