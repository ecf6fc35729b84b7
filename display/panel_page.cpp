// A page drawn in the message panel in place of its messages (the kept alarms, a line being
// typed): the panel's own picture under it, and its texts rendered only when they change.
#include "display/display.h"

#include <stdio.h>
#include <string.h>

// The lines, alternately 12 and 13 pixels apart, as the messages have always stood.
static const int LINE_TOP_Y = 336;
int panelLineY(int line) { return LINE_TOP_Y + 25 * line / 2; }

// The cream inside of the panel's frame, its shading included, as the face's picture has it.
static const SDL_Rect PANEL_INSIDE = {56, 307, 243, 136};

void clearPanel(bool withTitle)
{
    SDL_Rect from = PANEL_INSIDE;
    if (!withTitle) {
        Sint16 top = Sint16(LINE_TOP_Y - 2);
        from.h = Uint16(from.h - (top - from.y));
        from.y = top;
    }
    SDL_Rect to = from;
    SDL_BlitSurface(background, &from, screen, &to);
}

// UTF-8 to Latin-1: each character the fonts' encoding holds as itself, any other as '?'.
static void latin1Of(const char *text, char *shown, size_t size)
{
    const unsigned char *at = reinterpret_cast<const unsigned char *>(text);
    size_t used = 0;
    while (*at != '\0' && used + 1 < size) {
        unsigned code = *at++;
        if (code >= 0xc0 && code < 0xe0 && (*at & 0xc0) == 0x80) {
            code = ((code & 0x1f) << 6) | (*at++ & 0x3f);
        } else if (code >= 0x80) {
            while ((*at & 0xc0) == 0x80)
                at++;
            code = '?';
        }
        shown[used++] = char(code <= 0xff ? code : '?');
    }
    shown[used] = '\0';
}

static bool sameColor(SDL_Color a, SDL_Color b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

void setPanelText(PanelText *shown, TTF_Font *font, SDL_Color color, const char *text)
{
    if ((shown->surface != nullptr || text[0] == '\0') && shown->font == font &&
        sameColor(shown->color, color) && strcmp(shown->text, text) == 0)
        return;
    freePanelText(shown);
    snprintf(shown->text, sizeof shown->text, "%s", text);
    shown->font = font;
    shown->color = color;
    char latin1[PANEL_TEXT_SIZE];
    latin1Of(text, latin1, sizeof latin1);
    if (latin1[0] != '\0')
        shown->surface = renderBlendedText(font, latin1, color);
}

int panelTextWidth(const PanelText &shown)
{
    return shown.surface ? shown.surface->w : 0;
}

void drawPanelText(const PanelText &shown, int x, int y, int width, bool tail)
{
    if (shown.surface == nullptr || width <= 0)
        return;
    SDL_Rect from = {0, 0, Uint16(shown.surface->w), Uint16(shown.surface->h)};
    if (from.w > width) {
        if (tail)
            from.x = Sint16(from.w - width);
        from.w = Uint16(width);
    }
    SDL_Rect to = {Sint16(x), Sint16(y), 0, 0};
    SDL_BlitSurface(shown.surface, &from, screen, &to);
}

void freePanelText(PanelText *shown)
{
    SDL_FreeSurface(shown->surface);
    shown->surface = nullptr;
    shown->text[0] = '\0';
    shown->asked[0] = '\0';
    shown->askedWidth = 0;
}

static int textWidth(TTF_Font *font, const char *text, size_t length)
{
    char part[PANEL_TEXT_SIZE], latin1[PANEL_TEXT_SIZE];
    snprintf(part, sizeof part, "%.*s", int(length), text);
    latin1Of(part, latin1, sizeof latin1);
    int width = 0, height = 0;
    if (TTF_SizeText(font, latin1, &width, &height) != 0)
        return 0;
    return width;
}

void setWrappedPanelText(PanelText *lines, int count, TTF_Font *font, SDL_Color color,
                         const char *text, int width)
{
    for (int i = 0; i < count; i++) {
        text += strspn(text, " ");
        size_t length = strlen(text);
        if (i + 1 < count && textWidth(font, text, length) > width) {
            // The longest run of whole words that fits; a single word too wide is kept whole.
            size_t fits = 0;
            for (size_t at = 0; at < length; at++)
                if (text[at] == ' ' && textWidth(font, text, at) <= width)
                    fits = at;
            if (fits > 0)
                length = fits;
        }
        char part[PANEL_TEXT_SIZE];
        snprintf(part, sizeof part, "%.*s", int(length), text);
        setPanelText(&lines[i], font, color, part);
        text += length;
    }
}

void setFittedPanelText(PanelText *shown, TTF_Font *font, SDL_Color color, const char *text,
                        int width)
{
    if (shown->askedWidth == width && shown->font == font && sameColor(shown->color, color) &&
        strcmp(shown->asked, text) == 0)
        return;
    size_t length = strlen(text);
    char fitted[PANEL_TEXT_SIZE];
    snprintf(fitted, sizeof fitted, "%s", text);
    if (textWidth(font, text, length) > width) {
        // Whole characters off its end until what is left and the dots fit.
        do {
            while (length > 0 && (text[--length] & 0xc0) == 0x80)
                ;
            snprintf(fitted, sizeof fitted, "%.*s...", int(length), text);
        } while (length > 0 && textWidth(font, fitted, strlen(fitted)) > width);
    }
    setPanelText(shown, font, color, fitted);
    snprintf(shown->asked, sizeof shown->asked, "%s", text);
    shown->askedWidth = width;
}
