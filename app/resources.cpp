// The media resources: every picture, font and sound the program shows or plays, loaded once
// at start-up and released once at shut-down, and the run-time surfaces drawn from them. The
// handles are the ground's (base/globals.cpp).
#include "app/app.h"
#include "engine/engine.h"
#include "sound/sound.h"

#include <SDL/SDL_image.h>
#include <stdio.h>
#include <string.h>

// The pictures in load order. A row that checks ends the load with false when any picture
// since the previous check is missing: both arrows are loaded before either is checked.
static const struct {
    const char *path;
    SDL_Surface **handle;
    LoadType type;
    Uint8 key;    // grey level of the transparent colour, for LOAD_COLORKEY
    bool checks;
} pictures[] = {
    {"media/BG.png", &background, LOAD_PLAIN, 0, true},
    {"media/colon.png", &colon, LOAD_COLORKEY, 255, true},
    {"media/cover.png", &cover, LOAD_ALPHA, 0, true},
    {"media/second.png", &secondHandImage, LOAD_ALPHA, 0, true},
    {"media/secondhand_cover.png", &secondHandCover, LOAD_ALPHA, 0, true},
    {"media/arrow_up.png", &arrowUp, LOAD_ALPHA, 0, false},
    {"media/arrow_down.png", &arrowDown, LOAD_ALPHA, 0, true},
    {"media/light_on.png", &lightOn, LOAD_ALPHA, 0, true},
    {"media/button_on.png", &buttonOn, LOAD_PLAIN, 0, true},
    {"media/button_off.png", &buttonOff, LOAD_PLAIN, 0, true},
    {"media/logo.png", &logo, LOAD_ALPHA, 0, true},
};
static_assert(sizeof pictures / sizeof pictures[0] == 11, "eleven pictures");

static const struct {
    const char *path;
    TTF_Font **handle;
    int points;
} fonts[] = {
    {"media/DS_DIGI.TTF", &digitFont, 65},
    {"media/LiberationSans-Bold.ttf", &boldFont, 20},
    {"media/LiberationSans-Regular.ttf", &regularFont, 12},
};

static const struct {
    const char *path;
    Mix_Chunk **handle;
} sounds[] = {
    {"media/beep.wav", &beepSound},
    {"media/ring.wav", &ringSound},
};

// Released in this order at shut-down; SDL_FreeSurface passes over the empty ones.
static SDL_Surface **const surfaces[] = {
    &background, &fpsText,
    &digitSurface[0], &digitSurface[1], &digitSurface[2],
    &digitSurface[3], &digitSurface[4], &digitSurface[5],
    &colon, &cover, &secondHandRotated, &secondHandImage, &secondHandCover, &noteTitle,
    &noteLine[0], &noteLine[1], &noteLine[2], &noteLine[3],
    &noteLine[4], &noteLine[5], &noteLine[6], &noteLine[7],
    &arrowUp, &arrowDown, &lightOn, &buttonOff, &buttonOn, &creditText, &logo,
};
static_assert(sizeof surfaces / sizeof surfaces[0] == 29, "29 surfaces to release");

static SDL_Surface *convertPicture(SDL_Surface *loaded, Uint8 type, Uint8 red, Uint8 green,
                                   Uint8 blue, bool rleAccel)
{
    switch (type) {
    case LOAD_COLORKEY: {
        Uint32 key = SDL_MapRGB(loaded->format, red, green, blue);
        SDL_SetColorKey(loaded, rleAccel ? SDL_SRCCOLORKEY | SDL_RLEACCEL : SDL_SRCCOLORKEY, key);
        return SDL_DisplayFormat(loaded);
    }
    case LOAD_ALPHA: {
        SDL_Surface *converted = SDL_DisplayFormatAlpha(loaded);
        // Run-length encoding lets every frame skip the clear pixels of the glass, the hub
        // cap and the arrows instead of blending them.
        if (converted != nullptr && rleAccel)
            SDL_SetAlpha(converted, SDL_SRCALPHA | SDL_RLEACCEL, SDL_ALPHA_OPAQUE);
        return converted;
    }
    default:
        return SDL_DisplayFormat(loaded);
    }
}

// As IMG_Load reads a file: the name's extension hints at its type.
static SDL_Surface *readPicture(const char *path)
{
    SDL_RWops *stream = openDataFile(path);
    if (stream == nullptr)
        return nullptr;
    const char *extension = strrchr(path, '.');
    return IMG_LoadTyped_RW(stream, 1, const_cast<char *>(extension ? extension + 1 : nullptr));
}

SDL_Surface *loadImage(const char *path, Uint8 type, Uint8 red, Uint8 green, Uint8 blue,
                       bool rleAccel)
{
    SDL_Surface *loaded = readPicture(path);
    if (loaded == nullptr) {
        printf("***Image not loaded: %s***\n", SDL_GetError());
        return nullptr;
    }
    SDL_Surface *converted = convertPicture(loaded, type, red, green, blue, rleAccel);
    SDL_FreeSurface(loaded);
    printf("Loaded %s.\n", path);
    return converted;
}

bool loadTextures()
{
    const int count = sizeof pictures / sizeof pictures[0];
    int firstUnchecked = 0;
    for (int i = 0; i < count; i++) {
        const auto &p = pictures[i];
        *p.handle = loadImage(p.path, p.type, p.key, p.key, p.key, true);
        if (!p.checks)
            continue;
        for (; firstUnchecked <= i; firstUnchecked++)
            if (*pictures[firstUnchecked].handle == nullptr)
                return false;
    }
    printf("All textures loaded.\n");
    return true;
}

bool loadFonts()
{
    for (const auto &f : fonts) {
        SDL_RWops *stream = openDataFile(f.path);
        *f.handle = stream ? TTF_OpenFontRW(stream, 1, f.points) : nullptr;
        if (*f.handle == nullptr) {
            printf("***Error opening font: %s***\n", SDL_GetError());
            return false;
        }
    }
    printf("Loaded fonts.\n");
    return true;
}

bool loadSounds()
{
    for (const auto &s : sounds) {
        SDL_RWops *stream = openDataFile(s.path);
        *s.handle = stream ? Mix_LoadWAV_RW(stream, 1) : nullptr;
        if (*s.handle == nullptr) {
            printf("***Failed to load sound: %s***\n", SDL_GetError());
            return false;
        }
    }
    chooseRingSound();
    setSoundVolume();
    return true;
}

bool loadResources()
{
    if (!loadTextures()) {
        printf("***Error loading textures.***\n");
        return false;
    }
    if (!loadFonts()) {
        printf("***Error loading fonts.***\n");
        return false;
    }
    if (!loadSounds()) {
        printf("***Error loading sounds.***\n");
        return false;
    }
    printf("All resources loaded.\n");
    return true;
}

// Handed to the engine before main, so that every stop frees whatever was loaded, by any of the
// loads above.
static const bool releasedOnStop = (releaseMediaOnStop(freeResources), true);

// Each handle is emptied as it is freed: the background clock opens its window again, and
// the next window's first render replaces what it finds there.
void freeSurfaces()
{
    for (SDL_Surface **handle : surfaces) {
        SDL_FreeSurface(*handle);
        *handle = nullptr;
    }
}

void freeResources()
{
    for (const auto &f : fonts) {
        if (*f.handle != nullptr) {
            TTF_CloseFont(*f.handle);
            *f.handle = nullptr;
        }
    }
    Mix_FreeChunk(beepSound);
    Mix_FreeChunk(ringSound);
    beepSound = ringSound = nullptr;
    releaseChosenSound();
    freeSurfaces();
}
