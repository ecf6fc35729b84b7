// The enlarged window (--scale): every frame is drawn as ever on a 640 x 480 picture, `screen`,
// which the push copies into the larger window. A whole step N makes each pixel an N x N
// square, so the digits stay sharp; the one fractional step, 1.5, shows each window pixel as the
// part of the picture it covers. Without an enlargement `screen` is the window itself.
#include "engine/engine.h"

#include "base/base.h"

#include <string.h>

// A step: `window` pixels of the window for every `picture` pixels of the picture, across and
// down.
struct Step {
    int window;
    int picture;
};

// The steps --scale auto takes. Whole steps keep every pixel a sharp square; between 1 and 2,
// though, the window doubles, and the most common screens (1920 x 1080, 1920 x 1200, 1680 x
// 1050, 1280 x 1024) have room for half as much again but not for twice: 1.5 fills that gap, so
// that each step is at most half as large again as the one below, as 2, 3 and 4 are. A
// fractional step is a little soft, so there is none where a whole one is that close: 2.5 or
// 3.5 would trade a sharp window for a soft one only a quarter or a sixth larger. 3 for 2 is
// also a fraction whose every window pixel is one picture pixel or an even mix of two or four
// (see enlargeByHalf). None above 4 (2560 x 1920), as --scale N has none.
static const Step autoSteps[] = {{1, 1}, {3, 2}, {2, 1}, {3, 1}, {SCALE_LARGEST, 1}};
static const Step ONE_AND_A_HALF = {3, 2};
static const Step UNSCALED = {1, 1};

static Step step = UNSCALED;           // the window's enlargement while it is open
static SDL_Surface *window = nullptr;  // the video surface while it is enlarged; SDL owns it

// The step's window at most three quarters of the desktop across and down, leaving room for
// the desktop's panels, the window's frame and the windows beside it.
static bool fits(Step s, const SDL_VideoInfo &desktop)
{
    return 4 * SCREEN_WIDTH * s.window <= 3 * desktop.current_w * s.picture &&
           4 * SCREEN_HEIGHT * s.window <= 3 * desktop.current_h * s.picture;
}

// The largest step that fits; SDL reports the desktop's size until the first video mode is set.
static Step fittingStep()
{
    const SDL_VideoInfo *desktop = SDL_GetVideoInfo();
    Step chosen = UNSCALED;
    for (Step s : autoSteps)
        if (desktop != nullptr && fits(s, *desktop))
            chosen = s;
    return chosen;
}

static Step chosenStep()
{
    if (options.scale == SCALE_AUTO)
        return fittingStep();
    if (options.scale == SCALE_ONE_AND_A_HALF)
        return ONE_AND_A_HALF;
    return options.scale > 1 ? Step{options.scale, 1} : UNSCALED;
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
    step = chosenStep();
    SDL_Surface *video =
        SDL_SetVideoMode(SCREEN_WIDTH * step.window / step.picture,
                         SCREEN_HEIGHT * step.window / step.picture, SCREEN_BPP, SCREEN_FLAGS);
    if (video == nullptr || step.window == step.picture)
        return video;
    SDL_Surface *picture = createPicture(video->format);
    if (picture != nullptr)
        window = video;
    return picture;
}

// --- whole steps: each pixel an n x n square ---------------------------------------------------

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

// --- 1.5: three window pixels for every two of the picture -------------------------------------

// Of three window pixels over two picture pixels, the first lies on the first picture pixel,
// the last on the second, and the middle one straddles both, a half on each; so across and
// down. Each shows the picture it covers: a corner of the 3 x 3 block is a picture pixel, an
// edge's middle the mean of two, the centre the mean of the four (the mean of the two rows'
// means). Every picture pixel thus weighs one and a half window pixels each way, and a stroke
// one pixel wide is as wide as any other, where repeating every other pixel would draw half
// the strokes twice as wide as the rest. Whatever the picture, each window pixel is a mix of
// the picture pixels under it only: no colour bleeds further, and a plain area stays plain.

template <int BYTES> static Uint32 load(const Uint8 *p)
{
    if (BYTES == 2) {
        Uint16 v;
        memcpy(&v, p, 2);
        return v;
    }
    Uint32 v = 0;
    memcpy(&v, p, BYTES);
    return v;
}

template <int BYTES> static void store(Uint8 *p, Uint32 v)
{
    if (BYTES == 2) {
        Uint16 narrow = Uint16(v);
        memcpy(p, &narrow, 2);
        return;
    }
    memcpy(p, &v, BYTES);
}

// The mean of two pixels, each colour's rounded down, in one step for all colours: the bits
// both share, and half of those they differ in, with each colour's lowest bit taken out of the
// halves (`halves`) so that none shifts into the colour below. A palette's indices have no
// mean: with 8 bits a pixel (no desktop draws so today) the straddling pixel shows the first.
template <int BYTES> static Uint32 meanOf(Uint32 a, Uint32 b, Uint32 halves)
{
    if (BYTES == 1)
        return a;
    return (a & b) + (((a ^ b) & halves) >> 1);
}

// The bits of the format's colours, without each colour's lowest: a mask's lowest bit is
// mask & -mask. SDL's 24-bit formats are a byte a colour, in any order.
static Uint32 halvesOf(const SDL_PixelFormat *format)
{
    if (format->BytesPerPixel == 3) {
        const Uint8 bytes[3] = {0xFE, 0xFE, 0xFE};
        Uint32 halves = 0;
        memcpy(&halves, bytes, 3);
        return halves;
    }
    const Uint32 masks[] = {format->Rmask, format->Gmask, format->Bmask, format->Amask};
    Uint32 halves = 0;
    for (Uint32 mask : masks)
        halves |= mask & ~(mask & (0u - mask));
    return halves;
}

// Two picture rows spread over three window rows: every 2 x 2 block over 3 x 3.
template <int BYTES>
static void spreadBlocks(const Uint8 *upper, const Uint8 *lower, Uint8 *top, int pitch,
                         int pairs, Uint32 halves)
{
    Uint8 *middle = top + pitch, *bottom = top + 2 * pitch;
    for (int i = 0; i < pairs; i++) {
        const int in = 2 * i * BYTES, out = 3 * i * BYTES;
        Uint32 a = load<BYTES>(upper + in), b = load<BYTES>(upper + in + BYTES);
        Uint32 c = load<BYTES>(lower + in), d = load<BYTES>(lower + in + BYTES);
        Uint32 ab = meanOf<BYTES>(a, b, halves), cd = meanOf<BYTES>(c, d, halves);
        store<BYTES>(top + out, a);
        store<BYTES>(top + out + BYTES, ab);
        store<BYTES>(top + out + 2 * BYTES, b);
        store<BYTES>(middle + out, meanOf<BYTES>(a, c, halves));
        store<BYTES>(middle + out + BYTES, meanOf<BYTES>(ab, cd, halves));
        store<BYTES>(middle + out + 2 * BYTES, meanOf<BYTES>(b, d, halves));
        store<BYTES>(bottom + out, c);
        store<BYTES>(bottom + out + BYTES, cd);
        store<BYTES>(bottom + out + 2 * BYTES, d);
    }
}

// The picture's sides are even (640 x 480), so the pairs cover it to its last row and column.
template <int BYTES>
static void spreadRows(const SDL_Surface *from, SDL_Surface *to, int pairsAcross, int pairsDown)
{
    const Uint32 halves = halvesOf(from->format);
    for (int y = 0; y < pairsDown; y++) {
        const Uint8 *upper = static_cast<const Uint8 *>(from->pixels) + 2 * y * from->pitch;
        Uint8 *top = static_cast<Uint8 *>(to->pixels) + 3 * y * to->pitch;
        spreadBlocks<BYTES>(upper, upper + from->pitch, top, to->pitch, pairsAcross, halves);
    }
}

static void enlargeByHalf(const SDL_Surface *from, SDL_Surface *to)
{
    // Never past the window's edge, should it be smaller than asked for.
    int across = from->w / 2 < to->w / 3 ? from->w / 2 : to->w / 3;
    int down = from->h / 2 < to->h / 3 ? from->h / 2 : to->h / 3;
    switch (from->format->BytesPerPixel) {
    case 1: spreadRows<1>(from, to, across, down); break;
    case 2: spreadRows<2>(from, to, across, down); break;
    case 3: spreadRows<3>(from, to, across, down); break;
    default: spreadRows<4>(from, to, across, down); break;
    }
}

// --- the push and the pointer ------------------------------------------------------------------

void pushScreen()
{
    if (window == nullptr) {
        SDL_UpdateRect(screen, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
        return;
    }
    if (SDL_MUSTLOCK(window) && SDL_LockSurface(window) != 0)
        return;
    if (step.picture == 1)
        enlarge(screen, window, step.window);
    else
        enlargeByHalf(screen, window);
    if (SDL_MUSTLOCK(window))
        SDL_UnlockSurface(window);
    SDL_UpdateRect(window, 0, 0, 0, 0);
}

// Rounded down: a press anywhere on an enlarged pixel lands on that pixel; at 1.5 one on a
// window pixel that straddles two lands on the first, left or above.
static Uint16 onPicture(Uint16 position)
{
    return Uint16(position * step.picture / step.window);
}

void toPicturePosition(SDL_Event &pointer)
{
    if (window == nullptr)
        return;
    if (pointer.type == SDL_MOUSEBUTTONDOWN || pointer.type == SDL_MOUSEBUTTONUP) {
        pointer.button.x = onPicture(pointer.button.x);
        pointer.button.y = onPicture(pointer.button.y);
    } else if (pointer.type == SDL_MOUSEMOTION) {
        pointer.motion.x = onPicture(pointer.motion.x);
        pointer.motion.y = onPicture(pointer.motion.y);
    }
}

void closePicture()
{
    if (window == nullptr)
        return;
    SDL_FreeSurface(screen);
    screen = window;
    window = nullptr;
    step = UNSCALED;
}
