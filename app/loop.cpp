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
#include "window/window.h"

#include <SDL/SDL_mixer.h>
#include <stdio.h>

static const Uint32 FRAME_COUNT_INTERVAL = 1000; // ms per frame-count window

static void toggleDirection() { digiClock.toggleDirection(); }
static void requestQuit() { quit = true; }
static void toggleInfo() { fps.toggleInfo(); }

// When an event starts a frame, with frames paced.
enum Acts : unsigned {
    ALWAYS = 1,
    WITH_AN_END = 2,       // while an end waits for its answer (alertPending)
    FRAME_DRAWN_HERE = 4,  // where the program's own libraries draw the window's frame
};
const int ANY = -1;         // every key, button or focus change of the type
const int FOCUS_GAINED = 1; // an active event that gives the window the input focus

// What each event does, and when it starts a frame. The first row that matches the event's
// type and its key, button or focus change counts; an event no row matches does nothing.
// - Only the key symbol counts: Shift+R resets like r, keypad Enter does nothing.
// - A key or a click that answers an end does nothing else: the Space that silences the ring
//   must not start the clock again into a new end. Escape is no such risk and quits as ever;
//   the end of the run answers the end.
// - Where the window's frame is drawn here, the focus coming or going changes it, and only
//   the next frame shows the change.
static const struct EventRule {
    Uint8 type;
    int which;
    unsigned acts;
    bool answersEnd; // a waiting end takes the event as its answer (answerAlert)
    void (*action)();
} eventRules[] = {
    // type               which            acts                            answers action
    {SDL_QUIT,            ANY,             ALWAYS,                         false, requestQuit},
    {SDL_VIDEOEXPOSE,     ANY,             ALWAYS,                         false, nullptr},
    {SDL_KEYDOWN,         SDLK_ESCAPE,     ALWAYS,                         false, requestQuit},
    {SDL_KEYDOWN,         SDLK_RETURN,     ALWAYS,                         true,  toggleDirection},
    {SDL_KEYDOWN,         SDLK_SPACE,      ALWAYS,                         true,  pressStartStop},
    {SDL_KEYDOWN,         SDLK_f,          ALWAYS,                         true,  toggleInfo},
    {SDL_KEYDOWN,         SDLK_r,          ALWAYS,                         true,  resetCount},
    {SDL_KEYDOWN,         SDLK_F12,        ALWAYS,                         true,  saveScreenshot},
    {SDL_KEYDOWN,         ANY,             WITH_AN_END,                    true,  nullptr},
    {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, ALWAYS,                         true,  handleClick},
    {SDL_MOUSEBUTTONDOWN, ANY,             WITH_AN_END,                    true,  nullptr},
    {SDL_ACTIVEEVENT,     FOCUS_GAINED,    WITH_AN_END | FRAME_DRAWN_HERE, false, focusGained},
    {SDL_ACTIVEEVENT,     ANY,             FRAME_DRAWN_HERE,               false, nullptr},
};

// The part of an event the rules tell apart.
static int whichOf(const SDL_Event &e)
{
    switch (e.type) {
    case SDL_KEYDOWN:
        return e.key.keysym.sym;
    case SDL_MOUSEBUTTONDOWN:
        return e.button.button;
    case SDL_ACTIVEEVENT:
        return e.active.gain && (e.active.state & SDL_APPINPUTFOCUS) ? FOCUS_GAINED : 0;
    default:
        return 0;
    }
}

static const EventRule *ruleFor(const SDL_Event &e)
{
    int which = whichOf(e);
    for (const EventRule &rule : eventRules)
        if (rule.type == e.type && (rule.which == ANY || rule.which == which))
            return &rule;
    return nullptr;
}

bool eventActs(const SDL_Event &polled)
{
    if (windowTakesEvent(polled))
        return true;
    const EventRule *rule = ruleFor(polled);
    if (!rule)
        return false;
    return (rule->acts & ALWAYS) || ((rule->acts & WITH_AN_END) && alertPending()) ||
           ((rule->acts & FRAME_DRAWN_HERE) && windowFrameDrawnHere());
}

void handleEvent()
{
    if (!SDL_PollEvent(&event))
        return;
    toPicturePosition(event);
    // The window's parts come first: in a prompt or a page, a key is theirs. As any key does,
    // one that answers a waiting end does nothing else.
    if (windowTakesEvent(event)) {
        if (!answerAlert())
            windowEvent();
        return;
    }
    const EventRule *rule = ruleFor(event);
    if (!rule || (rule->answersEnd && answerAlert()))
        return;
    if (rule->action)
        rule->action();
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
    if (end == NO_END)
        return;
    forgetBesideEnd(); // the notification's buttons are this end's from now on
    alertEnd(end);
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
    drawWindowParts();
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
    openWindowParts();
    run.opened();
    runFrames();
    leaveWindowParts(); // a count they hold off the face is on it again, to go on without it
    run.closing();
    endAlerts(); // however the run ends, no ring goes on and no notification stays behind
    run.leaving();
    closeWindowParts();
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
