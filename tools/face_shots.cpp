// Renders the clock face in each state a user meets into BMP files, with the program's own
// drawing code on SDL's dummy video driver, for a look at the product without a desktop.
// Usage (from the repository root): face-shots OUTPUT-FOLDER
#include "app/app.h"
#include "clock/clock.h"
#include "display/display.h"
#include "engine/engine.h"
#include "window/window.h"
#include "support/fake_sdl.h"

#include <stdio.h>
#include <stdlib.h>
#include <string>

// The shots' clock is SDL's faked ticks: time moves only when a shot says so. The shots are
// taken at the fake video mode's 32 bits, as on a desktop.
static Uint32 &now = fake::ticks;

static void press(SDLKey key)
{
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
    runFrame();
}

static void click(int x, int y)
{
    SDL_Event e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = Uint16(x);
    e.button.y = Uint16(y);
    SDL_PushEvent(&e);
    runFrame();
}

static void wait(Uint32 ms)
{
    for (Uint32 end = now + ms; now < end; now += 20)
        runFrame();
}

static void shot(const std::string &folder, const char *name)
{
    runFrame();
    SDL_SaveBMP(screen, (folder + "/" + name + ".bmp").c_str());
}

static void clickSetButton()
{
    click(SET_BUTTON_PLACE.x + 20, SET_BUTTON_PLACE.y + 20);
}

static void clickArrow(int column, bool up, int times)
{
    Place at = up ? ARROW_COLUMNS[column].up : ARROW_COLUMNS[column].down;
    for (int i = 0; i < times; i++)
        click(at.x + 8, at.y + 6);
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: face-shots OUTPUT-FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    now = 1000;
    fps.start(); // the frame count's window opens at the shots' start, as a run's does
    if (startEngine() != 0 || !loadResources())
        return 1;
    renderFirstTexts();

    shot(folder, "stopped");
    press(SDLK_SPACE);
    wait(37 * 1000 + 500);
    shot(folder, "running");
    press(SDLK_SPACE);

    clickSetButton();
    clickArrow(1, true, 1);
    clickArrow(3, true, 2);
    clickArrow(4, true, 3);
    shot(folder, "set");
    clickSetButton();

    press(SDLK_f);
    wait(1100);
    shot(folder, "overlay");
    press(SDLK_f);

    clickSetButton();
    clickArrow(1, false, 1);
    clickArrow(3, false, 2);
    clickArrow(4, false, 3);
    clickArrow(5, true, 3);
    clickSetButton();
    press(SDLK_RETURN);
    press(SDLK_SPACE);
    wait(4500);
    shot(folder, "timer-end");

    // The window as the menu opens it: its controls on the grille, laps, the help.
    options.unique = true;
    options.keepRinging = true;
    openWindowParts();
    press(SDLK_RETURN);
    press(SDLK_r);
    press(SDLK_SPACE);
    const Uint32 laps[] = {61300, 58800, 63100};
    for (Uint32 lap : laps) {
        wait(lap);
        press(SDLK_l);
    }
    wait(12400);
    shot(folder, "laps");
    press(SDLK_F1);
    shot(folder, "help");
    press(SDLK_F1);
    press(SDLK_SPACE);
    closeWindowParts();

    stopEngine();
    return 0;
}
