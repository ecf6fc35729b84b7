// The message panel: a title naming the counting direction over the last eight messages,
// newest at the top.
#include "display/display.h"

#include <stdio.h>
#include <string.h>

static const char *const FREE_LINE = "---";
static const char *const TOO_LONG = "String to be rendered is too long.";
static const int LONGEST_MESSAGE = NOTE_LINE_SIZE - 1;

// Title, and the lines below it (panelLineY).
static const Place TITLE_PLACE = PANEL_TITLE_PLACE;
static const int LINE_X = 68;
static int lineY(int line) { return panelLineY(line); }

Note::Note()
{
    snprintf(title, sizeof title, "%s", "Counting: UP");
    for (auto &line : lines)
        snprintf(line, sizeof line, "%s", FREE_LINE);
    printf("Note class constructed.\n");
}

static void replaceSurface(SDL_Surface *&surface, TTF_Font *font, const char *text)
{
    SDL_FreeSurface(surface);
    surface = renderBlendedText(font, text, noteColor);
}

void Note::renderTitle(bool countingUp)
{
    snprintf(title, sizeof title, "%s", countingUp ? "Counting: UP" : "Counting: DOWN");
    replaceSurface(noteTitle, boldFont, title);
}

static void renderLines(const char (*lines)[NOTE_LINE_SIZE])
{
    for (int i = 0; i < NOTE_LINE_COUNT; i++)
        replaceSurface(noteLine[i], regularFont, lines[i]);
}

void Note::renderAll(bool countingUp)
{
    renderTitle(countingUp);
    renderLines(lines);
}

// The message goes to line 0. Older ones move down into the first free line; with none
// free, the oldest falls out of line 7.
void Note::add(const char *message)
{
    if (strlen(message) > size_t(LONGEST_MESSAGE))
        message = TOO_LONG;
    int freeLine = 0;
    while (freeLine < NOTE_LINE_COUNT - 1 && strcmp(lines[freeLine], FREE_LINE) != 0)
        freeLine++;
    for (int i = freeLine; i > 0; i--)
        memcpy(lines[i], lines[i - 1], sizeof lines[i]);
    snprintf(lines[0], sizeof lines[0], "%s", message);
    renderLines(lines);
}

// The timers that run beside the face's own count take the panel's last lines while they run,
// the messages the lines above them; the messages themselves are kept whole.
static SDL_Surface *timerLine[MOST_PANEL_TIMERS];
static int timerLineCount;

void showPanelTimers(const char (*lines)[NOTE_LINE_SIZE], int count)
{
    freePanelTimers();
    timerLineCount = count < MOST_PANEL_TIMERS ? count : MOST_PANEL_TIMERS;
    for (int i = 0; i < timerLineCount; i++)
        timerLine[i] = renderBlendedText(regularFont, lines[i], noteColor);
}

void freePanelTimers()
{
    for (auto &line : timerLine) {
        SDL_FreeSurface(line);
        line = nullptr;
    }
    timerLineCount = 0;
}

void Note::draw()
{
    blitAt(noteTitle, TITLE_PLACE.x, TITLE_PLACE.y);
    int messages = NOTE_LINE_COUNT - timerLineCount;
    for (int i = 0; i < messages; i++)
        blitAt(noteLine[i], LINE_X, lineY(i));
    for (int i = 0; i < timerLineCount; i++)
        blitAt(timerLine[i], LINE_X, lineY(messages + i));
}
