// The window enlarged by whole pixels (--scale): every frame is drawn as ever on a 640 x 480
// picture, `screen`, which the push copies into the N times larger window, each pixel an N x N
// square, so the digits stay sharp. Without an enlargement `screen` is the window itself.
#include "engine/engine.h"

#include "base/base.h"

#include <string.h>

static int scale = 1;                  // window pixels per picture pixel, across and down
static SDL_Surface *window = nullptr;  // the video surface while it is enlarged; SDL owns it

// The largest factor whose window takes at most three quarters of the desktop across and
// down; SDL reports the desktop's size until the first video mode is set.
static int fittingScale()
{
    const SDL_VideoInfo *desktop = SDL_GetVideoInfo();
    if (desktop == nullptr)
        return 1;
    int n = SCALE_LARGEST;
    while (n > 1 && (4 * SCREEN_WIDTH * n > 3 * desktop->current_w ||
                     4 * SCREEN_HEIGHT * n > 3 * desktop->current_h))
        n--;
    return n;
}

static int chosenScale()
{
    if (options.scale == SCALE_AUTO)
        return fittingScale();
    return options.scale > 1 ? options.scale : 1;
}

// Same depth and masks as the video surface: the pictures converted for the display blit onto
// it exactly as onto the window, and F12 saves the same bytes.
static SDL_Surface *createPicture(const SDL_PixelFormat *format)
{
    SDL_Surface *picture =
        SDL_CreateRGBSurface(SDL_SWSURFACE, SCREEN_WIDTH, SCREEN_HEIGHT, format->BitsPerPixel,
                             format->Rmask, format->Gmask, format->Bmask, format->Amask);
    if (picture != nullptr && format->palette != nullptr)
        SDL_SetColors(picture, format->palette->colors, 0, format->palette->ncolors);
    return picture;
}

SDL_Surface *openWindow()
{
    scale = chosenScale();
    SDL_Surface *video = SDL_SetVideoMode(SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale,
                                          SCREEN_BPP, SCREEN_FLAGS);
    if (video == nullptr || scale == 1)
        return video;
    SDL_Surface *picture = createPicture(video->format);
    if (picture != nullptr)
        window = video;
    return picture;
}

// Each source pixel written n times along its row, then the row copied n - 1 times below.
template <int BYTES>
static void enlargeRows(const SDL_Surface *from, SDL_Surface *to, int n, int width, int height)
{
    const size_t rowBytes = size_t(width) * n * BYTES;
    for (int y = 0; y < height; y++) {
        const Uint8 *source = static_cast<const Uint8 *>(from->pixels) + y * from->pitch;
        Uint8 *row = static_cast<Uint8 *>(to->pixels) + y * n * to->pitch;
        Uint8 *out = row;
        for (int x = 0; x < width; x++, source += BYTES)
            for (int i = 0; i < n; i++, out += BYTES)
                memcpy(out, source, BYTES);
        for (int i = 1; i < n; i++)
            memcpy(row + i * to->pitch, row, rowBytes);
    }
}

static void enlarge(const SDL_Surface *from, SDL_Surface *to, int n)
{
    // Never past the window's edge, should it be smaller than asked for.
    int width = from->w < to->w / n ? from->w : to->w / n;
    int height = from->h < to->h / n ? from->h : to->h / n;
    switch (from->format->BytesPerPixel) {
    case 1: enlargeRows<1>(from, to, n, width, height); break;
    case 2: enlargeRows<2>(from, to, n, width, height); break;
    case 3: enlargeRows<3>(from, to, n, width, height); break;
    default: enlargeRows<4>(from, to, n, width, height); break;
    }
}

void pushScreen()
{
    if (window == nullptr) {
        SDL_UpdateRect(screen, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
        return;
    }
    if (SDL_MUSTLOCK(window) && SDL_LockSurface(window) != 0)
        return;
    enlarge(screen, window, scale);
    if (SDL_MUSTLOCK(window))
        SDL_UnlockSurface(window);
    SDL_UpdateRect(window, 0, 0, 0, 0);
}

// Integer division: a press anywhere on an enlarged pixel lands on that pixel.
void toPicturePosition(SDL_Event &pointer)
{
    if (window == nullptr)
        return;
    if (pointer.type == SDL_MOUSEBUTTONDOWN || pointer.type == SDL_MOUSEBUTTONUP) {
        pointer.button.x = Uint16(pointer.button.x / scale);
        pointer.button.y = Uint16(pointer.button.y / scale);
    } else if (pointer.type == SDL_MOUSEMOTION) {
        pointer.motion.x = Uint16(pointer.motion.x / scale);
        pointer.motion.y = Uint16(pointer.motion.y / scale);
    }
}

void closePicture()
{
    if (window == nullptr)
        return;
    SDL_FreeSurface(screen);
    screen = window;
    window = nullptr;
    scale = 1;
}
