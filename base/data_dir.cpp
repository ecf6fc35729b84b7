// Where an installed program finds its data: beside its own binary, at the same relative place
// the install put it, so that any prefix works and the installed tree can be moved as a whole.
#include "base/base.h"
#include "base/config.h"

#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// From the binary's folder to the data folder, as the build configured the install
// ("../share/brindle-alarm-clock" for the usual layout).
#ifndef BRINDLE_DATA_FROM_BINDIR
#define BRINDLE_DATA_FROM_BINDIR "../share/" FOLDER_NAME
#endif

static char dataFolder[PATH_MAX];

// The folder that holds the running binary. The kernel's link names the file itself, with every
// symbolic link resolved: a link to the program in ~/bin still finds the tree it points into.
static bool findBinaryFolder(char *folder, size_t size)
{
    ssize_t length = readlink("/proc/self/exe", folder, size - 1);
    if (length <= 0 || size_t(length) >= size - 1)
        return false;
    folder[length] = '\0';
    char *slash = strrchr(folder, '/');
    if (slash == nullptr)
        return false;
    *slash = '\0';
    return true;
}

// Appends the relative path to the folder, taking each ".." off the end of it, so that the
// folder reads as a plain path (/usr/share/brindle-alarm-clock). The binary's folder has no
// symbolic links left in it, so dropping its last part is what ".." would do.
static bool appendRelative(char *folder, size_t size, const char *relative)
{
    while (strncmp(relative, "../", 3) == 0) {
        char *slash = strrchr(folder, '/');
        if (slash == nullptr)
            return false;
        *slash = '\0';
        relative += 3;
    }
    size_t used = strlen(folder);
    return snprintf(folder + used, size - used, "/%s", relative) < int(size - used);
}

static const char *lookUpDataFolder()
{
    struct stat info;
    if (!findBinaryFolder(dataFolder, sizeof dataFolder) ||
        !appendRelative(dataFolder, sizeof dataFolder, BRINDLE_DATA_FROM_BINDIR) ||
        stat(dataFolder, &info) != 0 || !S_ISDIR(info.st_mode))
        return nullptr;
    return dataFolder;
}

// Looked up once: the answer cannot change while the program runs.
const char *installedDataDir()
{
    static bool lookedUp = false;
    static const char *found = nullptr;
    if (!lookedUp) {
        found = lookUpDataFolder();
        lookedUp = true;
    }
    return found;
}
