/* Stands in for a disk busy with other work. Preloaded into the program (LD_PRELOAD), it makes
 * every wait for the disk (fsync, fdatasync, syncfs, sync) take five seconds longer, as a disk
 * under a large copy does; writes into the system's buffers stay as fast as ever. With
 * BRINDLE_SYNC_SECONDS=N, N seconds: a large N is a file server that stopped answering. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

static unsigned int slowSeconds(void)
{
    const char *seconds = getenv("BRINDLE_SYNC_SECONDS");
    return seconds != NULL ? (unsigned int)strtoul(seconds, NULL, 10) : 5;
}

static void *real(const char *name)
{
    return dlsym(RTLD_NEXT, name);
}

int fsync(int fd)
{
    sleep(slowSeconds());
    return ((int (*)(int))real("fsync"))(fd);
}

int fdatasync(int fd)
{
    sleep(slowSeconds());
    return ((int (*)(int))real("fdatasync"))(fd);
}

int syncfs(int fd)
{
    sleep(slowSeconds());
    return ((int (*)(int))real("syncfs"))(fd);
}

void sync(void)
{
    sleep(slowSeconds());
    ((void (*)(void))real("sync"))();
}
