// Start-up and shut-down of the media layer: SDL core, audio mixer, text engine, window.
// Each step logs what it does; the first failure becomes startEngine's status code.
#include "engine/engine.h"
#include "base/config.h"

#include "base/base.h"

#include <SDL/SDL_ttf.h>
#include <stdio.h>

const Uint32 sdlInitFlags = SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO;
int engineStatus = 0;

static const char *windowTitle = CAPTION;
static const char *iconTitle = windowTitle;
static const char *iconFile = "docs/icon.bmp";

// What the rooms above hand the engine to call (see engine.h).
static void (*mediaRelease)();

static const char *const statusNames[] = {
    nullptr,
    "***SDL_Init_Fail***",
    "***Mix_Init_Fail***",
    "***TTF_Init_Fail***",
    "***VideoSetup_Fail***",
};
static_assert(sizeof statusNames / sizeof statusNames[0] == VideoSetup_Fail + 1,
              "one name for every start-up status");

int startEngine()
{
    printf("\nStarting the engine. Vroom, vroom.\n");
    if (!initSDL())
        return SDL_Init_Fail;
    if (!initAudio()) {
        printf("***Quitting because of failed SDL_mix init.***\n");
        return Mix_Init_Fail;
    }
    if (!initTTF())
        return TTF_Init_Fail;
    printf("\nEngine started.\n");
    if (!setupVideo())
        return VideoSetup_Fail;
    printf("\n");
    return 0;
}

void reportEngineFailure()
{
    if (engineStatus >= SDL_Init_Fail && engineStatus <= VideoSetup_Fail)
        printf("%s\n", statusNames[engineStatus]);
}

// Each resource goes while the library that made it still runs: fonts before the text
// engine, sound chunks before the mixer, surfaces before the SDL core.
void releaseMediaOnStop(void (*release)())
{
    mediaRelease = release;
}

void stopEngine()
{
    printf("\n");
    if (mediaRelease != nullptr)
        mediaRelease();
    quitTTF();
    closeAudio();
    closePicture();
    quitSDL();
}

bool initSDL()
{
    printf("\nStarting SDL.\n");
    if (const char *why = missingDisplay()) {
        // The log of an SDL that found no video device; standard error says why.
        printf("***SDL failed to init: No available video device***\n");
        fprintf(stderr, PROGRAM ": %s\n", why);
        return false;
    }
    chooseVideoDriver();
    nameWindowForTheDesktop();
    choosePresentPath();
    quietAlsa(); // SDL looks for its sound device as it starts
    if (SDL_Init(sdlInitFlags) == -1) {
        printf("***SDL failed to init: %s***\n", SDL_GetError());
        return false;
    }
    printf("SDL initalized.\n");
    return true;
}

bool initTTF()
{
    printf("\nStarting SDL_ttf.\n");
    if (TTF_Init() == -1) {
        printf("***SDL_ttf failed to init: %s***\n", SDL_GetError());
        return false;
    }
    printf("SDL_ttf initalized.\n");
    return true;
}

// Kinds of event that never act, dropped as they arrive rather than queued. With the desktop
// options a button's release acts: the window's key held down under it comes up.
static const Uint8 idleEventTypes[] = {SDL_MOUSEMOTION, SDL_KEYUP, SDL_MOUSEBUTTONUP};

static int queueIfItMayAct(const SDL_Event *event)
{
    if (event->type == SDL_MOUSEBUTTONUP && options.unique)
        return 1;
    for (Uint8 type : idleEventTypes)
        if (event->type == type)
            return 0;
    return 1;
}

// With paced frames, pointer motion and key and button releases are dropped as they arrive
// (the button's kept with the desktop options).
// SDL 1.2 empties the whole event queue when it is given a filter or told to ignore a kind of
// event: done before the window opens, when nothing can be queued yet, no key is lost with it.
static void dropIdleEvents()
{
    SDL_SetEventFilter(queueIfItMayAct);
}

// The icon must be set before the video mode; a missing icon is no error.
static void setIcon()
{
    SDL_Surface *icon = SDL_LoadBMP_RW(openDataFile(iconFile), 1);
    if (icon == nullptr)
        return;
    SDL_WM_SetIcon(icon, nullptr);
    // The window system has its own copy now.
    SDL_FreeSurface(icon);
}

bool setupVideo()
{
    setIcon();
    printf("\nSetting up video...\n");
    if (options.maxFps != 0)
        dropIdleEvents();
    screen = openWindow();
    if (screen == nullptr) {
        printf("***The video was not set: %s***\n", SDL_GetError());
        return false;
    }
    setCaption();
    printf("Video setup.\n");
    printf("Width=%d,Height=%d,BPP=%d\n", screen->w, screen->h, screen->format->BitsPerPixel);
    return true;
}

void setCaption()
{
    SDL_WM_SetCaption(windowTitle, iconTitle);
}

void setWindowTitle(const char *title)
{
    SDL_WM_SetCaption(title ? title : windowTitle, iconTitle);
}

void quitTTF()
{
    if (TTF_WasInit() != 0)
        TTF_Quit();
    if (TTF_WasInit() != 0)
        printf("***SDL_ttf is still running.***\n");
    else
        printf("SDL_ttf shutdown.\n");
}

// Closing the mixer has already stopped SDL's audio subsystem, so the core is stopped when any
// of its subsystems still runs: otherwise the timer and video subsystems would never be shut
// down, though the log says "SDL closed.". A device held for the end of the process stays:
// the window goes now, the stream with the process.
void quitSDL()
{
    leaveWindowSystem();
    if (SDL_WasInit(sdlInitFlags) != 0) {
        if (soundHeldForProcessEnd())
            SDL_QuitSubSystem(sdlInitFlags & ~SDL_INIT_AUDIO);
        else
            SDL_Quit();
    }
    printf("SDL closed.\n");
}
