// Where the window's keys and presses go: the part that has the user's attention first (an
// open prompt takes every key, the help its own keys), then the page shown, then the time
// being set, then the keys that work everywhere.
#include "window/window.h"
#include "window/parts.h"

#include "base/base.h"

static bool (*const keyRoutes[])(const SDL_keysym &key, bool act) = {
    promptKey, helpKey, alarmsPageKey, typedTimeKey, countsKey, lapsKey,
};

static bool routeEvent(const SDL_Event &e, bool act)
{
    if (!options.unique)
        return false;
    if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT)
        return buttonsClick(e.button.x, e.button.y, act);
    if (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT)
        return buttonsRelease(act);
    if (e.type != SDL_KEYDOWN)
        return false;
    for (auto route : keyRoutes)
        if (route(e.key.keysym, act))
            return true;
    return false;
}

bool pressKeyOfControl(SDLKey sym)
{
    SDL_keysym key = {};
    key.sym = sym;
    for (auto route : keyRoutes)
        if (route != promptKey && route(key, true))
            return true;
    return false;
}

bool windowTakesEvent(const SDL_Event &polled)
{
    return routeEvent(polled, false);
}

void windowEvent()
{
    routeEvent(event, true);
}

void drawWindowParts()
{
    if (!options.unique)
        return;
    followTimeBeingSet();
    followNewTimer();
    drawButtons();
    drawAlarmsPage();
    drawPrompt();
    drawHelp();
}

void leaveWindowParts()
{
    if (!options.unique)
        return;
    leaveAlarmSetting(); // first: it may have taken the face from a new timer being set
    leaveNewTimer();
}

void openWindowParts()
{
    if (!options.unique)
        return;
    openPromptTyping();
    openButtons();
    openHelp();
}

void closeWindowParts()
{
    closePrompt();
    closeAlarmsPage();
    closeButtons();
    closeHelp();
}
