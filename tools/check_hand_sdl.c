/* Turn second.png with SDL_gfx's rotozoomSurface (no smoothing) the way the
 * clock does, for every second, and print the size of the turned image and
 * where the hub (the disc round the pivot) ends up relative to its centre.
 * Build: gcc tools/check_hand_sdl.c $(pkg-config --cflags --libs SDL_image SDL_gfx sdl) -lm
 * Run:   SDL_VIDEODRIVER=dummy ./a.out media/second.png                    */
#include <stdio.h>
#include <math.h>
#include "SDL.h"
#include "SDL_image.h"
#include "SDL_rotozoom.h"

int main(int argc, char **argv)
{
    SDL_Surface *src;
    int s, worst_odd = 0;
    double worst = 0;
    if (SDL_Init(0) < 0) return 1;
    src = IMG_Load(argc > 1 ? argv[1] : "media/second.png");
    if (!src) { fprintf(stderr, "%s\n", IMG_GetError()); return 1; }
    for (s = 0; s < 60; s++) {
        SDL_Surface *r = rotozoomSurface(src, -6.0 * s, 1.0, SMOOTHING_OFF);
        double sx = 0, sy = 0, n = 0, cx = r->w / 2.0, cy = r->h / 2.0, off;
        int x, y;
        SDL_LockSurface(r);
        for (y = 0; y < r->h; y++)
            for (x = 0; x < r->w; x++) {
                Uint32 p = ((Uint32 *)((Uint8 *)r->pixels + y * r->pitch))[x];
                Uint8 cr, cg, cb, ca;
                SDL_GetRGBA(p, r->format, &cr, &cg, &cb, &ca);
                if (ca > 128 && hypot(x + 0.5 - cx, y + 0.5 - cy) < 4.5) {
                    sx += x + 0.5; sy += y + 0.5; n++;
                }
            }
        SDL_UnlockSurface(r);
        off = hypot(sx / n - cx, sy / n - cy);
        if (off > worst) worst = off;
        if ((r->w | r->h) & 1) worst_odd = 1;
        if (s % 15 == 0 || s == 37)
            printf("second %2d: %dx%d hub at %+.2f %+.2f\n", s, r->w, r->h,
                   sx / n - cx, sy / n - cy);
        SDL_FreeSurface(r);
    }
    printf("worst hub offset %.2f px, odd sizes: %s\n", worst, worst_odd ? "yes" : "no");
    return 0;
}
