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
#include "base/config.h"
#include "base/base.h"
#include "keep/keep.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

static const char *const ENTRY_NAME = PROGRAM "-alarms.desktop";
// The menu entry's options for the window, less what --background implies.
static const char *const WINDOW_WORDS[] = {"--desktop"}; // the window the menu opens
static const int WINDOW_WORD_COUNT = int(sizeof WINDOW_WORDS / sizeof WINDOW_WORDS[0]);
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
// never installed reads: the working directory the commands were given in; "" when installed.
static bool backgroundClock(char *program, char *folder)
{
    ssize_t length = readlink("/proc/self/exe", program, PATH_MAX - 1);
    if (length <= 0)
        return false;
    program[length] = '\0';
    folder[0] = '\0';
    if (installedDataDir() != nullptr)
        return true;
    const char *data = options.dataDir;
    if (data != nullptr && data[0] == '/')
        return snprintf(folder, PATH_MAX, "%s", data) < PATH_MAX;
    return getcwd(folder, PATH_MAX) != nullptr;
}

static bool formatEntry(char *entry, size_t size)
{
    char program[PATH_MAX], folder[PATH_MAX];
    if (!backgroundClock(program, folder))
        return false;
    char exec[2 * PATH_MAX + 8], tryExec[2 * PATH_MAX], dataDir[2 * PATH_MAX + 32] = "";
    if (!quotedWord(program, exec, sizeof exec) || !stringValue(program, tryExec, sizeof tryExec))
        return false;
    if (folder[0] != '\0') {
        char quotedFolder[2 * PATH_MAX + 8];
        if (!quotedWord(folder, quotedFolder, sizeof quotedFolder))
            return false;
        snprintf(dataDir, sizeof dataDir, " --data-dir %s", quotedFolder);
    }
    char windowOptions[128] = "";
    for (int i = 0; i < WINDOW_WORD_COUNT; i++)
        snprintf(windowOptions + strlen(windowOptions), sizeof windowOptions - strlen(windowOptions),
                 "%s%s", i ? " " : "", WINDOW_WORDS[i]);
    int written = snprintf(entry, size,
                           "[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=" CAPTION " alarms\n"
                           "Comment=Rings the kept alarms with no window open\n"
                           "Exec=%s --background %s%s\n"
                           "TryExec=%s\n"
                           "Icon=" APP_ID "\n"
                           "Terminal=false\n"
                           "NoDisplay=true\n"
                           "X-GNOME-Autostart-enabled=true\n",
                           exec, windowOptions, dataDir, tryExec);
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

// The entry as it is (*there): missing, or read, and then exactly as written here (*ours) or
// the user's. False when no entry can be made (no folder, no path to this program).
static bool lookAtEntry(char *folder, char *path, char *entry, KeptRead *there, bool *ours)
{
    char found[LARGEST_ENTRY + 2];
    if (!entryPath(folder, PATH_MAX, path, PATH_MAX) || !formatEntry(entry, LARGEST_ENTRY))
        return false;
    size_t length = 0;
    int error = 0;
    *there = readKeptFile(path, found, LARGEST_ENTRY, &length, &error);
    *ours = *there == KEPT_READ && strcmp(found, entry) == 0;
    return true;
}

void keepAutostartEntry(bool wanted)
{
    char folder[PATH_MAX], path[PATH_MAX], entry[LARGEST_ENTRY];
    KeptRead there;
    bool ours;
    if (!lookAtEntry(folder, path, entry, &there, &ours))
        return;
    if (wanted && there == KEPT_MISSING && !writeKeptFile(folder, path, entry, strlen(entry)))
        fprintf(stderr, PROGRAM ": the kept alarms will not ring after the next "
                        "login: cannot write '%s': %s\n", path, whyNotKept(errno));
    if (!wanted && ours && unlink(path) != 0)
        fprintf(stderr, PROGRAM ": cannot remove '%s': %s\n", path, strerror(errno));
}

// True when the session has a bus and no clock holds the clock's name on it: one started now
// would be the only one. With no bus there is nothing to keep two apart, and none is started.
// What the session's bus says of the clock's name.
enum SessionClock { CLOCK_HOLDS_NAME, NAME_FREE, NO_BUS_TO_ASK };

static SessionClock sessionClock()
{
    sd_bus *bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) {
        sd_bus_flush_close_unref(bus);
        return NO_BUS_TO_ASK;
    }
    int held = 1;
    if (sd_bus_set_method_call_timeout(bus, BUS_ANSWER_US) >= 0) {
        sd_bus_message *reply = nullptr;
        if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "NameHasOwner", nullptr, &reply, "s",
                               APP_ID) < 0 ||
            sd_bus_message_read(reply, "b", &held) < 0)
            held = 1; // a bus that does not answer: no second clock is started beside one
        sd_bus_message_unref(reply);
    }
    sd_bus_flush_close_unref(bus);
    return held == 0 ? NAME_FREE : CLOCK_HOLDS_NAME;
}

// Started as the session would start it at login, in a session of its own, with nothing of the
// command's: no terminal, no standard streams, and none of the other files the command was
// handed by what started it (a shell's or a script's pipe the clock held open would keep its
// reader waiting for an end as long as the clock runs). The words are given as they are,
// through no shell.
static bool spawnBackgroundClock(const char *program, const char *folder)
{
    const int WORDS = 2 + WINDOW_WORD_COUNT + 3;
    char *words[WORDS];
    int count = 0;
    words[count++] = const_cast<char *>(program);
    words[count++] = const_cast<char *>("--background");
    for (const char *word : WINDOW_WORDS)
        words[count++] = const_cast<char *>(word);
    if (folder[0] != '\0') {
        words[count++] = const_cast<char *>("--data-dir");
        words[count++] = const_cast<char *>(folder);
    }
    words[count] = nullptr;
    posix_spawn_file_actions_t streams;
    posix_spawnattr_t apart;
    posix_spawn_file_actions_init(&streams);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++)
        posix_spawn_file_actions_addopen(&streams, fd, "/dev/null", O_RDWR, 0);
    posix_spawn_file_actions_addclosefrom_np(&streams, STDERR_FILENO + 1);
    posix_spawnattr_init(&apart);
    posix_spawnattr_setflags(&apart, POSIX_SPAWN_SETSID);
    pid_t clock;
    int error = posix_spawn(&clock, program, &streams, &apart, words, environ);
    posix_spawnattr_destroy(&apart);
    posix_spawn_file_actions_destroy(&streams);
    errno = error;
    return error == 0;
}

SessionClockStart startSessionClock()
{
    char program[PATH_MAX], folder[PATH_MAX];
    switch (sessionClock()) {
    case NO_BUS_TO_ASK:
        return NO_SESSION_BUS;
    case CLOCK_HOLDS_NAME:
        return NO_CLOCK_STARTED;
    case NAME_FREE:
        break;
    }
    if (!backgroundClock(program, folder))
        return NO_CLOCK_STARTED;
    return spawnBackgroundClock(program, folder) ? CLOCK_STARTED : CLOCK_START_FAILED;
}

bool startBackgroundClockNow()
{
    // As the session would at login: only where the entry is there, as written here.
    char entryFolder[PATH_MAX], path[PATH_MAX], entry[LARGEST_ENTRY];
    KeptRead there;
    bool ours;
    if (!lookAtEntry(entryFolder, path, entry, &there, &ours) || !ours)
        return false;
    SessionClockStart started = startSessionClock();
    if (started == CLOCK_START_FAILED)
        fprintf(stderr, PROGRAM ": the kept alarms ring from the next login on: "
                        "cannot start the background clock: %s\n", strerror(errno));
    return started == CLOCK_STARTED;
}
