// The story of a run: start the engine, load the media, render the first texts, run frames
// until the user quits, stop the engine. Each frame takes at most one input event.
#include "app/app.h"
#include "clock/clock.h"
#include "controls/controls.h"
#include "display/display.h"
#include "engine/engine.h"

#include <stdio.h>

static const Uint32 FRAME_COUNT_INTERVAL = 1000; // ms per frame-count window

static void toggleDirection() { digiClock.toggleDirection(); }
static void requestQuit() { quit = true; }
static void toggleInfo() { fps.toggleInfo(); }
static void resetClock() { digiClock.reset(); }

// Space starts or stops the clock and, always together with it, frees or freezes the hand;
// in set mode the clock cannot be started, so neither changes.
void toggleRun()
{
    if (digiClock.setMode)
        return;
    digiClock.toggleRun();
    secondHand.toggleFreeze();
}

// Only the key symbol counts: Shift+R resets like r, keypad Enter does nothing.
static const struct {
    SDLKey key;
    void (*action)();
} keyCommands[] = {
    {SDLK_RETURN, toggleDirection},
    {SDLK_ESCAPE, requestQuit},
    {SDLK_SPACE, toggleRun},
    {SDLK_f, toggleInfo},
    {SDLK_r, resetClock},
    {SDLK_F12, saveScreenshot},
};

static void runKeyCommand(SDLKey key)
{
    for (const auto &command : keyCommands) {
        if (command.key == key) {
            command.action();
            return;
        }
    }
}

void handleEvent()
{
    if (!SDL_PollEvent(&event))
        return;
    switch (event.type) {
    case SDL_QUIT:
        quit = true;
        break;
    case SDL_KEYDOWN:
        runKeyCommand(event.key.keysym.sym);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT)
            handleClick();
        break;
    }
}

void renderFirstTexts()
{
    fps.start();
    fps.renderTexts();
    digiClock.renderCount();
    secondHand.rotate();
    note.renderAll(digiClock.countingUp);
}

void runFrame()
{
    digiClock.update();
    blitAt(background, 0, 0);
    digiClock.draw();
    secondHand.draw();
    note.draw();
    fps.drawInfo();
    SDL_UpdateRect(screen, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    fps.countFrame();
    fps.update(FRAME_COUNT_INTERVAL);
    handleEvent();
    keepTimerChanges();
    if (hangUpReceived())
        quit = true;
}

// Back to back as fast as drawing allows, unless a frame rate was asked for: then the loop
// sleeps between frames and wakes for input, for the clock's steps and for the next frame.
static void runFrames()
{
    if (options.maxFps == 0) {
        while (!quit)
            runFrame();
        return;
    }
    beginPacedFrames();
    while (!quit) {
        Uint32 began = SDL_GetTicks();
        event.type = SDL_NOEVENT; // the frame's poll tells whether it took an event
        runFrame();
        // An event is acted on after its frame was pushed: the next frame shows the effect,
        // at once, as in the busy loop.
        if (!quit && event.type == SDL_NOEVENT)
            waitForNextFrame(began);
    }
}

int runAlarmClock()
{
    watchForHangUp();
    engineStatus = startEngine();
    if (engineStatus != 0) {
        reportEngineFailure();
        stopEngine();
        return EXIT_ENGINE_FAILED;
    }
    if (!loadResources()) {
        printf("***Resources failed to open.***\n");
        stopEngine();
        return EXIT_MEDIA_FAILED;
    }
    renderFirstTexts();
    applyStartOptions();
    runFrames();
    stopEngine();
    waitForKeptTimer();
    return EXIT_NORMAL;
}
