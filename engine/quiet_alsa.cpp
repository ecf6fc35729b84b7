// ALSA's library writes its own lines on standard error when it cannot open a device (no sound
// card, a sound server gone: eight to sixteen lines of "ALSA lib conf.c:..."), around the
// clock's own account of the same failure. SDL loads it only when it tries ALSA; loaded here
// first, it says nothing: the clock's lines say what the user needs, once.
#include "engine/engine.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

typedef void (*AlsaErrorHandler)(const char *file, int line, const char *function, int error,
                                 const char *format, ...);

static void sayNothing(const char *, int, const char *, int, const char *, ...) {}

void quietAlsa()
{
    // Another driver the user chose never loads ALSA: nor does this.
    const char *driver = getenv("SDL_AUDIODRIVER");
    if (driver != nullptr && driver[0] != '\0' && strcmp(driver, "alsa") != 0)
        return;
    void *alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr)
        return;
    auto setHandler = reinterpret_cast<int (*)(AlsaErrorHandler)>(
        dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler != nullptr)
        setHandler(sayNothing);
    // Kept loaded: SDL's own dlopen finds this copy, with its handler set.
}
