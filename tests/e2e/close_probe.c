/* Records when the program lets go of its window and of its sound stream. Preloaded into the
 * program (LD_PRELOAD), it appends a line "window NS" or "sound NS" to the file named by
 * BRINDLE_CLOSE_LOG each time a connection to the X server or to the PulseAudio server is
 * closed, NS being CLOCK_MONOTONIC in ns: the order of the two at the end of a run, in the
 * program's own time. A connection the process's end closes writes nothing. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

static const char *kindOf(int fd)
{
    struct sockaddr_un peer;
    socklen_t length = sizeof peer;
    memset(&peer, 0, sizeof peer);
    if (getpeername(fd, (struct sockaddr *)&peer, &length) != 0 || peer.sun_family != AF_UNIX)
        return NULL;
    size_t size = length > offsetof(struct sockaddr_un, sun_path)
                      ? length - offsetof(struct sockaddr_un, sun_path) : 0;
    if (memmem(peer.sun_path, size, ".X11-unix", 9))
        return "window";
    if (memmem(peer.sun_path, size, "/native", 7))
        return "sound";
    return NULL;
}

int close(int fd)
{
    const char *kind = kindOf(fd);
    const char *path = getenv("BRINDLE_CLOSE_LOG");
    if (kind && path) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        char line[64];
        int size = snprintf(line, sizeof line, "%s %lld\n", kind,
                            (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
        int log = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (log >= 0) {
            ssize_t written = write(log, line, (size_t)size);
            (void)written;
            ((int (*)(int))dlsym(RTLD_NEXT, "close"))(log);
        }
    }
    return ((int (*)(int))dlsym(RTLD_NEXT, "close"))(fd);
}
