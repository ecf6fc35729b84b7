// Started at login: while an alarm is kept switched on, an XDG autostart entry in the user's
// own folder ($XDG_CONFIG_HOME/autostart) starts the background clock when the session
// begins; it is written with the first alarm switched on and removed with the last.
//
// The entry is the user's, written by the commands, rather than one the package installs for
// everyone: a user with no alarm gets no process at login at all (an installed entry would
// start one at every login of every user of the machine, only to find nothing to do), the
// entry names this very program (also a build that was never installed), and a user who
// switches it off in the desktop's settings (which edit, hide or remove it there) keeps that
// choice: an entry that is not exactly as written here is neither replaced nor removed, and a
// removed one is written again only when the first alarm is switched on anew.
#include "alarm/kept_alarms.h"
#include "base/base.h"
#include "keep/keep.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char *const ENTRY_NAME = "brindle-alarm-clock-alarms.desktop";
// The menu entry's options for the window, less what --background implies.
static const char *const WINDOW_OPTIONS = "--max-fps 1 --remember --count-suspend --scale auto "
                                          "--progress";
static const size_t LARGEST_ENTRY = 4096;

// A word of Exec, quoted as the desktop entry convention asks: inside double quotes, '"', '`',
// '$' and '\' take a backslash; then, as the file's string values do, every '\' is doubled and
// '%' is written '%%'. False for a path no entry can hold (a control character in it).
static bool quotedWord(const char *word, char *quoted, size_t size)
{
    size_t used = 0;
    quoted[used++] = '"';
    for (const char *at = word; *at != '\0'; at++) {
        const char *written = *at == '"' ? "\\\\\""
                              : *at == '`' ? "\\\\`"
                              : *at == '$' ? "\\\\$"
                              : *at == '\\' ? "\\\\\\\\"
                              : *at == '%' ? "%%"
                                           : nullptr;
        char plain[2] = {*at, '\0'};
        if ((unsigned char)*at < 0x20 || *at == 0x7f)
            return false;
        if (written == nullptr)
            written = plain;
        size_t length = strlen(written);
        if (used + length + 2 > size)
            return false;
        memcpy(quoted + used, written, length);
        used += length;
    }
    quoted[used++] = '"';
    quoted[used] = '\0';
    return true;
}

// A string value of the file: its backslashes doubled.
static bool stringValue(const char *text, char *value, size_t size)
{
    size_t used = 0;
    for (const char *at = text; *at != '\0'; at++) {
        if (used + 3 > size)
            return false;
        if (*at == '\\')
            value[used++] = '\\';
        value[used++] = *at;
    }
    value[used] = '\0';
    return true;
}

// This program, by the absolute path it was started from, and the data folder a build that was
// never installed reads: the working directory the commands were given in.
static bool formatEntry(char *entry, size_t size)
{
    char program[PATH_MAX], folder[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0)
        return false;
    program[length] = '\0';
    char exec[2 * PATH_MAX + 8], tryExec[2 * PATH_MAX], dataDir[2 * PATH_MAX + 32] = "";
    if (!quotedWord(program, exec, sizeof exec) || !stringValue(program, tryExec, sizeof tryExec))
        return false;
    if (installedDataDir() == nullptr) {
        char quotedFolder[2 * PATH_MAX + 8];
        const char *data = options.dataDir;
        if (data == nullptr || data[0] != '/')
            data = getcwd(folder, sizeof folder);
        if (data == nullptr || !quotedWord(data, quotedFolder, sizeof quotedFolder))
            return false;
        snprintf(dataDir, sizeof dataDir, " --data-dir %s", quotedFolder);
    }
    int written = snprintf(entry, size,
                           "[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=Brindle Alarm Clock alarms\n"
                           "Comment=Rings the kept alarms with no window open\n"
                           "Exec=%s --background %s%s\n"
                           "TryExec=%s\n"
                           "Icon=io.github.brindle.AlarmClock\n"
                           "Terminal=false\n"
                           "NoDisplay=true\n"
                           "X-GNOME-Autostart-enabled=true\n",
                           exec, WINDOW_OPTIONS, dataDir, tryExec);
    return written > 0 && size_t(written) < size;
}

static bool entryPath(char *folder, size_t folderSize, char *path, size_t size)
{
    char config[PATH_MAX];
    if (!userFolder("XDG_CONFIG_HOME", ".config", config, sizeof config))
        return false;
    // The program's own folder under it is ".../brindle-alarm-clock"; autostart is beside it.
    snprintf(folder, folderSize, "%.*s/autostart", int(strrchr(config, '/') - config), config);
    return snprintf(path, size, "%s/%s", folder, ENTRY_NAME) < int(size);
}

void keepAutostartEntry(bool wanted)
{
    char folder[PATH_MAX], path[PATH_MAX], entry[LARGEST_ENTRY], found[LARGEST_ENTRY + 2];
    if (!entryPath(folder, sizeof folder, path, sizeof path) || !formatEntry(entry, sizeof entry))
        return;
    size_t length = 0;
    int error = 0;
    KeptRead there = readKeptFile(path, found, LARGEST_ENTRY, &length, &error);
    bool ours = there == KEPT_READ && strcmp(found, entry) == 0;
    if (wanted && there == KEPT_MISSING && !writeKeptFile(folder, path, entry, strlen(entry)))
        fprintf(stderr, "brindle-alarm-clock: the kept alarms will not ring after the next "
                        "login: cannot write '%s': %s\n", path, whyNotKept(errno));
    if (!wanted && ours && unlink(path) != 0)
        fprintf(stderr, "brindle-alarm-clock: cannot remove '%s': %s\n", path, strerror(errno));
}
