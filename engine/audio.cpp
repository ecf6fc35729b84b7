// The audio mixer: opens the device with fixed settings, reports what it obtained,
// allocates the two mixing channels, and closes it again at the end of the run.
#include "engine/engine.h"

#include <SDL/SDL_mixer.h>
#include <stdio.h>

int audioRate = 44100;
Uint16 audioFormat = AUDIO_S16LSB;
int audioChannels = 2;
int audioChunkSize = 4096;
int mixChannels = 2;

int openedRate;
Uint16 openedFormat;
int openedChannels;

static bool (*restEnd)(); // handed by the sound room, whose device may rest (see engine.h)

static const struct {
    Uint16 format;
    const char *name;
} formatNames[] = {
    {AUDIO_U8, "AUDIO_U8"},
    {AUDIO_U16LSB, "AUDIO_U16LSB"},
    {AUDIO_U16MSB, "AUDIO_U16MSB"},
    {AUDIO_S8, "AUDIO_S8"},
    {AUDIO_S16LSB, "AUDIO_S16LSB"},
};

static const char *formatName(Uint16 format)
{
    for (const auto &row : formatNames)
        if (row.format == format)
            return row.name;
    return "***Problem getting audio format info.***";
}

static void reportOpenedSpec()
{
    if (Mix_QuerySpec(&openedRate, &openedFormat, &openedChannels) == 0) {
        printf("***Error querying audio specs: %s***\n", SDL_GetError());
        return;
    }
    printf("Freq=%d\n", openedRate);
    printf("Frmt=");
    printf("%s\n", formatName(openedFormat));
    printf("Channels=%d\n", openedChannels);
}

bool initAudio()
{
    printf("\nStarting the audio system.\n");
    if (Mix_OpenAudio(audioRate, audioFormat, audioChannels, audioChunkSize) == -1) {
        printf("***SDL_mixer failed to init: %s***\n", SDL_GetError());
        return false;
    }
    printf("SDL_mixer initalized.\n");
    // A failed query is only reported: the channels are allocated either way.
    reportOpenedSpec();
    return allocateChannels();
}

bool allocateChannels()
{
    int allocated = Mix_AllocateChannels(mixChannels);
    if (allocated == mixChannels) {
        printf("All channels allocated successfully.\n");
        return true;
    }
    if (allocated == 0) {
        printf("***No audio channels allocated: %s***\n", SDL_GetError());
        return false;
    }
    printf("***Specified number of channels not allocated.***\n");
    printf("***Number of allocated channels: %d***\n", allocated);
    return true;
}

void endRestOnClose(bool (*endRest)())
{
    restEnd = endRest;
}

void closeSoundDevice()
{
    int rate = 0, channels = 0;
    Uint16 format = 0;
    for (int open = Mix_QuerySpec(&rate, &format, &channels); open > 0; open--)
        Mix_CloseAudio();
}

void closeAudio()
{
    openedRate = 0;
    openedFormat = 0;
    openedChannels = 0;
    // Opened once at start and closed since while it rested: the log is that of one open
    // closed once, without taking the device again only to close it.
    if (restEnd != nullptr && restEnd()) {
        printf("SDL_mix closed.\n");
        return;
    }
    int timesOpened = Mix_QuerySpec(&openedRate, &openedFormat, &openedChannels);
    if (timesOpened > 0 && holdSoundForProcessEnd()) {
        printf("SDL_mix closed.\n");
        return;
    }
    if (timesOpened > 0) {
        closeSoundDevice();
    } else {
        if (openedRate == 0 && openedFormat == 0 && openedChannels == 0)
            printf("***Error getting number of times audio opened.***\n");
        printf("***SDL_mix not even open.***\n");
    }
    int stillOpen = Mix_QuerySpec(&openedRate, &openedFormat, &openedChannels);
    if (stillOpen != 0)
        printf("***SDL_mix still open %d times.***\n", stillOpen);
    else
        printf("SDL_mix closed.\n");
}
