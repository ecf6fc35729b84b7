/* Render the digit font with SDL_ttf exactly as the clock does (65 pt,
 * TTF_RenderText_Solid, red) and print the metrics that fix the layout:
 * font height/ascent/descent, each digit's surface size and ink box.
 * Build: gcc tools/check_font_sdl.c $(pkg-config --cflags --libs SDL_ttf sdl)
 * Run:   SDL_VIDEODRIVER=dummy ./a.out media/DS_DIGI.TTF [out.bmp]        */
#include <stdio.h>
#include "SDL.h"
#include "SDL_ttf.h"

int main(int argc, char **argv)
{
    const char *path = argc > 1 ? argv[1] : "media/DS_DIGI.TTF";
    SDL_Color red = {255, 0, 0, 0};
    TTF_Font *font;
    char text[2] = "0";
    int d;
    if (SDL_Init(0) < 0 || TTF_Init() < 0) return 1;
    font = TTF_OpenFont(path, 65);
    if (!font) { fprintf(stderr, "%s\n", TTF_GetError()); return 1; }
    printf("height %d ascent %d descent %d\n", TTF_FontHeight(font),
           TTF_FontAscent(font), TTF_FontDescent(font));
    for (d = 0; d < 10; d++) {
        SDL_Surface *s;
        int x, y, x0 = 9999, y0 = 9999, x1 = -1, y1 = -1;
        text[0] = (char)('0' + d);
        s = TTF_RenderText_Solid(font, text, red);
        if (!s) return 1;
        SDL_LockSurface(s);
        for (y = 0; y < s->h; y++)
            for (x = 0; x < s->w; x++)
                if (((Uint8 *)s->pixels)[y * s->pitch + x]) {
                    if (x < x0) x0 = x; if (x > x1) x1 = x;
                    if (y < y0) y0 = y; if (y > y1) y1 = y;
                }
        SDL_UnlockSurface(s);
        printf("digit %d surface %dx%d ink x %d..%d y %d..%d\n",
               d, s->w, s->h, x0, x1, y0, y1);
        if (d == 8 && argc > 2) SDL_SaveBMP(s, argv[2]);
        SDL_FreeSurface(s);
    }
    TTF_CloseFont(font);
    TTF_Quit();
    SDL_Quit();
    return 0;
}
