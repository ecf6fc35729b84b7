/* Stands in for a disk busy with other work. Preloaded into the program (LD_PRELOAD), it makes
 * every wait for the disk (fsync, fdatasync, syncfs, sync) take five seconds longer, as a disk
 * under a large copy does; writes into the system's buffers stay as fast as ever. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <unistd.h>

static const unsigned int SLOW_SECONDS = 5;

static void *real(const char *name)
{
    return dlsym(RTLD_NEXT, name);
}

int fsync(int fd)
{
    sleep(SLOW_SECONDS);
    return ((int (*)(int))real("fsync"))(fd);
}

int fdatasync(int fd)
{
    sleep(SLOW_SECONDS);
    return ((int (*)(int))real("fdatasync"))(fd);
}

int syncfs(int fd)
{
    sleep(SLOW_SECONDS);
    return ((int (*)(int))real("syncfs"))(fd);
}

void sync(void)
{
    sleep(SLOW_SECONDS);
    ((void (*)(void))real("sync"))();
}
