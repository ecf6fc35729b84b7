// The story of a run: start the engine, load the media, render the first texts, run frames
// until the user quits, stop the engine. Each frame takes at most one input event.
#include "app/app.h"
#include "alarm/alarm.h"
#include "clock/clock.h"
#include "controls/controls.h"
#include "desktop/desktop.h"
#include "display/display.h"
#include "engine/engine.h"
#include "schedule/timers.h"
#include "sound/sound.h"
#include "timer/timer.h"

#include <SDL/SDL_mixer.h>
#include <stdio.h>

static const Uint32 FRAME_COUNT_INTERVAL = 1000; // ms per frame-count window

static void toggleDirection() { digiClock.toggleDirection(); }
static void requestQuit() { quit = true; }
static void toggleInfo() { fps.toggleInfo(); }
// r makes the clock the ordinary timer: counting down, the preset again.
static void resetClock()
{
    leaveAlarm();
    digiClock.reset();
}

// Only the key symbol counts: Shift+R resets like r, keypad Enter does nothing.
static const struct {
    SDLKey key;
    void (*action)();
} keyCommands[] = {
    {SDLK_RETURN, toggleDirection},
    {SDLK_ESCAPE, requestQuit},
    {SDLK_SPACE, pressStartStop},
    {SDLK_f, toggleInfo},
    {SDLK_r, resetClock},
    {SDLK_F12, saveScreenshot},
};

static void (*keyAction(SDLKey key))()
{
    for (const auto &command : keyCommands)
        if (command.key == key)
            return command.action;
    return nullptr;
}

static void runKeyCommand(SDLKey key)
{
    if (auto action = keyAction(key))
        action();
}

bool eventActs(const SDL_Event &polled)
{
    switch (polled.type) {
    case SDL_QUIT:
    case SDL_VIDEOEXPOSE:
        return true;
    case SDL_KEYDOWN:
        return alertPending() || keyAction(polled.key.keysym.sym) != nullptr;
    case SDL_MOUSEBUTTONDOWN:
        return alertPending() || polled.button.button == SDL_BUTTON_LEFT;
    // Where the window's frame is drawn by the program's own libraries, the focus coming or
    // going changes it, and only the next frame shows the change.
    case SDL_ACTIVEEVENT:
        return (alertPending() && polled.active.gain && (polled.active.state & SDL_APPINPUTFOCUS)) ||
               windowFrameDrawnHere();
    default:
        return false;
    }
}

void handleEvent()
{
    if (!SDL_PollEvent(&event))
        return;
    toPicturePosition(event);
    switch (event.type) {
    case SDL_QUIT:
        quit = true;
        break;
    // A key or a click that answers an end does nothing else: the Space that silences the
    // ring must not start the clock again into a new end. Escape is no such risk and quits
    // as ever; the end of the run answers the end.
    case SDL_KEYDOWN:
        if (event.key.keysym.sym == SDLK_ESCAPE || !answerAlert())
            runKeyCommand(event.key.keysym.sym);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (!answerAlert() && event.button.button == SDL_BUTTON_LEFT)
            handleClick();
        break;
    case SDL_ACTIVEEVENT:
        if (event.active.gain && (event.active.state & SDL_APPINPUTFOCUS))
            focusGained();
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

// The clock's step; an end it reports rings or beeps, and reaches the desktop as asked.
void advanceClock()
{
    aimAlarm();
    CountEnd end = digiClock.update();
    if (end != NO_END)
        forgetBesideEnd(); // the notification's buttons are this end's from now on
    if (end == NO_END || !alertEnd(end))
        return;
    if (end == TIMER_END)
        playRing();
    else
        Mix_PlayChannelTimed(BEEP_CHANNEL, beepSound, 0, -1);
}

void runFrame()
{
    runDesktopCommands(); // what the desktop asked for since the last frame shows in this one
    tendKeptAlarms();     // the session's clock: a kept alarm that falls due rings in this one
    tendRunningTimers();  // and so does each timer beside the face's count
    advanceClock();
    showTimeInTitle(); // before the push that shows it on Wayland
    blitAt(background, 0, 0);
    digiClock.draw();
    secondHand.draw();
    note.draw();
    fps.drawInfo();
    pushScreen();
    fps.countFrame();
    fps.update(FRAME_COUNT_INTERVAL);
    handleEvent();
    tendAlert();
    keepTimerChanges();
    keepWakeAlarm(digiClock, alarmMoment());
    tendDesktop();
    if (hangUpReceived())
        quit = true;
}

// Back to back as fast as drawing allows, unless a frame rate was asked for: then the loop
// sleeps between frames and wakes for input, for the clock's steps and for the next frame.
void runFrames()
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
        // at once, as in the busy loop. One that changed nothing needs no frame.
        if (!quit && !eventActs(event))
            waitForNextFrame(began);
    }
}

int openClock()
{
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
    return EXIT_NORMAL;
}

int runWindow(const WindowRun &run)
{
    int opened = openClock();
    if (opened != EXIT_NORMAL)
        return opened;
    run.opened();
    runFrames();
    run.closing();
    endAlerts(); // however the run ends, no ring goes on and no notification stays behind
    run.leaving();
    stopEngine();
    waitForKeptTimer();
    return EXIT_NORMAL;
}

static void nothingGoesOn() {}
static void leaveRun()
{
    leaveWakeAlarm();
    leaveDesktop();
}

int runAlarmClock()
{
    watchForHangUp();
    return runWindow({applyStartOptions, nothingGoesOn, leaveRun});
}
