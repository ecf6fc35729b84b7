// The kept files' worker: jobs handed over from the frames run in order on a thread that lives
// only while there is work. The lock is held only to hand a job over or take one, never while a
// job reads or writes a file.
#include "keep/keep.h"
#include "base/base.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

struct Job {
    KeepJob run;
    bool newest; // a later job of the same function handed as newest takes its place
    alignas(max_align_t) unsigned char data[KEEP_JOB_DATA];
};

// Shared with the thread, under `lock`.
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t jobDone = PTHREAD_COND_INITIALIZER;
static Job jobs[KEEP_JOBS]; // a ring: `waiting` jobs from `first` on, oldest first
static int first;
static int waiting;
static KeepJob runningJob; // the job that runs now; nullptr: none
static bool working;       // the jobs are worked through, on the thread or at once
static bool started;       // a thread was started and is not joined yet
static pthread_t worker;
static bool noThreadSaid;

static Job &waitingJob(int n) { return jobs[(first + n) % KEEP_JOBS]; }

static void workThrough()
{
    pthread_mutex_lock(&lock);
    while (waiting > 0) {
        Job job = waitingJob(0);
        first = (first + 1) % KEEP_JOBS;
        waiting--;
        runningJob = job.run;
        pthread_mutex_unlock(&lock);
        job.run(job.data);
        pthread_mutex_lock(&lock);
        runningJob = nullptr;
        pthread_cond_broadcast(&jobDone);
    }
    working = false;
    pthread_mutex_unlock(&lock);
}

static void *work(void *)
{
    workThrough();
    return nullptr;
}

// Called with the lock held. The signals the run listens for (a hang-up, the close request)
// stay the frame loop's.
static bool startWorker()
{
    if (started)
        pthread_join(worker, nullptr); // it has ended: nothing was left to work on
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    started = working = pthread_create(&worker, nullptr, work, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}

// With no thread to be had, the work is done here, as the wait between alarms does it.
static void workHere()
{
    if (!noThreadSaid)
        fprintf(stderr, "%s: no thread for the kept files; they are read and written as the "
                        "window runs\n", PROGRAM_NAME);
    noThreadSaid = true;
    workThrough();
}

// Called with the lock held: the slot the job goes in, or nullptr when there is none.
static Job *slotFor(KeepJob job, bool newest)
{
    for (int n = 0; newest && n < waiting; n++)
        if (waitingJob(n).run == job && waitingJob(n).newest)
            return &waitingJob(n);
    return waiting < KEEP_JOBS ? &waitingJob(waiting++) : nullptr;
}

bool keepApart(KeepJob job, const void *data, size_t size, bool newest)
{
    if (size > KEEP_JOB_DATA)
        return false;
    pthread_mutex_lock(&lock);
    Job *slot = slotFor(job, newest);
    if (slot) {
        slot->run = job;
        slot->newest = newest;
        memcpy(slot->data, data, size);
    }
    bool atOnce = !working && !startWorker();
    working = true;
    pthread_mutex_unlock(&lock);
    if (atOnce)
        workHere();
    return slot != nullptr;
}

// Called with the lock held.
static bool underWay(KeepJob job)
{
    if (runningJob && (!job || runningJob == job))
        return true;
    for (int n = 0; n < waiting; n++)
        if (!job || waitingJob(n).run == job)
            return true;
    return false;
}

bool keptWorkUnderWay(KeepJob job)
{
    pthread_mutex_lock(&lock);
    bool under = underWay(job);
    pthread_mutex_unlock(&lock);
    return under;
}

// On the monotonic clock: a wall clock set meanwhile neither ends the wait nor draws it out.
bool waitForKeptWork(KeepJob job, int ms)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    timespec until = timespecOfMs(now.tv_sec * 1000LL + now.tv_nsec / 1000000 + ms);
    pthread_mutex_lock(&lock);
    int result = 0;
    while (underWay(job) && result != ETIMEDOUT)
        result = pthread_cond_clockwait(&jobDone, &lock, CLOCK_MONOTONIC, &until);
    bool done = !underWay(job);
    pthread_mutex_unlock(&lock);
    return done;
}

void endKeptWork()
{
    pthread_mutex_lock(&lock);
    bool joinable = started;
    started = false;
    pthread_mutex_unlock(&lock);
    if (joinable)
        pthread_join(worker, nullptr);
}
