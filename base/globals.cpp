// The ground's globals, defined in one place (base/base.h says what each holds): the surface
// every frame is drawn on and the state of the run, the program's name, the options, and the
// media handles, all empty until the engine, the command line and the resource table fill them.
#include "base/base.h"
#include "base/config.h"

SDL_Surface *screen = nullptr;

bool quit = false;
bool showInfo = false;
SDL_Event event;

const char *const PROGRAM_NAME = PROGRAM;
Options options; // each field as its declaration starts it: no option given

SDL_Surface *background;
SDL_Surface *fpsText;
SDL_Surface *digitSurface[DIGIT_COUNT];
SDL_Surface *colon;
SDL_Surface *cover;
SDL_Surface *secondHandRotated;
SDL_Surface *secondHandImage;
SDL_Surface *secondHandCover;
SDL_Surface *noteTitle;
SDL_Surface *noteLine[NOTE_LINE_COUNT];
SDL_Surface *arrowUp;
SDL_Surface *arrowDown;
SDL_Surface *lightOn;
SDL_Surface *buttonOn;
SDL_Surface *buttonOff;
SDL_Surface *creditText;
SDL_Surface *logo;

TTF_Font *digitFont;
TTF_Font *boldFont;
TTF_Font *regularFont;

Mix_Chunk *ringSound;
Mix_Chunk *beepSound;
