// The background clock's footprint between alarms. The program links the whole SDL stack, and
// through SDL_mixer a synthesizer with its own libraries, so at start-up the loader touches
// pages of some sixty libraries the wait never runs: two thirds of the waiting process's
// resident memory. Those pages are the files' own, unchanged, and stay in the page cache that
// every process shares; the wait hands them back to the kernel, and the window that opens at
// an alarm faults in again what it runs, from that cache.
#include "app/app.h"

#include <stdio.h>
#include <string.h>
#include <sys/mman.h>

// A mapping of a file, read-only and private: the pages of a library's code or constant data.
struct FileMapping {
    unsigned long start, end;
    bool readOnlyFile;
};

// "7f12a4000000-7f12a4028000 r--p 00000000 08:01 1234   /usr/lib/.../libc.so.6"
static bool readMappingLine(const char *line, FileMapping *mapping)
{
    unsigned long start, end;
    char permissions[8], path[2];
    int fields = sscanf(line, "%lx-%lx %7s %*s %*s %*s %1s", &start, &end, permissions, path);
    if (fields < 3)
        return false; // one of the mapping's figures ("Anonymous:   0 kB")
    mapping->start = start;
    mapping->end = end;
    mapping->readOnlyFile = fields == 4 && path[0] == '/' && permissions[1] != 'w' &&
                            permissions[3] == 'p';
    return true;
}

void handBackIdlePages()
{
    FILE *maps = fopen("/proc/self/smaps", "re");
    if (maps == nullptr)
        return; // no /proc: the wait only keeps more pages than it needs
    char line[512];
    FileMapping mapping = {0, 0, false};
    long anonymousKb;
    bool lineBegins = true;
    while (fgets(line, sizeof line, maps) != nullptr) {
        bool whole = lineBegins && strchr(line, '\n') != nullptr;
        lineBegins = strchr(line, '\n') != nullptr;
        if (!whole) {
            mapping.readOnlyFile = false; // a path longer than the line: left as it is
            continue;
        }
        if (readMappingLine(line, &mapping))
            continue;
        // A mapping whose pages were all read from the file (none copied by a write, as the
        // loader's relocations copy some) is dropped from the process: a page needed again
        // comes back from the file as it was. A copied page would lose its writes.
        if (mapping.readOnlyFile && sscanf(line, "Anonymous: %ld kB", &anonymousKb) == 1) {
            if (anonymousKb == 0)
                madvise(reinterpret_cast<void *>(mapping.start), mapping.end - mapping.start,
                        MADV_DONTNEED);
            mapping.readOnlyFile = false;
        }
    }
    fclose(maps);
}
