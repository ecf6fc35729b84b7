// The list's file work while a window's frames run: a once alarm that rang is switched off in
// the file, and the list read again after every change, by a thread of its own, so that a slow
// disk or a home folder on a server that does not answer never holds up a frame. The thread
// lives only while there is work: the clock that waits between alarms keeps no thread but its
// own.
#include "alarm/kept_alarms.h"

#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>

static const char *const PROGRAM = "brindle-alarm-clock";

// Shared with the thread, under `lock`, which is never held during a file operation.
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static KeptAlarm toSwitchOff[MOST_LIST_LINES]; // once alarms that rang, oldest first
static int switchOffCount;
static bool readWanted;     // the list changed: read it again
static AlarmList readApart; // the list as last read by the thread
static bool readReady;      // readApart is newer than what the frames have
static bool running;        // the thread works; it ends when nothing is left
static bool started;        // a thread was started and is not joined yet
static pthread_t worker;
static bool noThreadSaid;

static AlarmList workList;  // the thread's own

static bool switchOff(AlarmList *list, void *rang)
{
    return switchOffRungAlarm(list, *static_cast<const KeptAlarm *>(rang));
}

// One piece of work: a switch-off, or a read. After either, the list as it now is, and
// without an alarm on, no autostart entry: nothing would be left to start for.
static void workOn(bool switching, KeptAlarm rang)
{
    if (switching)
        changeAlarmList(&workList, switchOff, &rang);
    if (readAlarmList(&workList) && !anyAlarmOn(workList))
        keepAutostartEntry(false);
}

static void *work(void *)
{
    pthread_mutex_lock(&lock);
    while (switchOffCount > 0 || readWanted) {
        bool switching = switchOffCount > 0;
        KeptAlarm rang = toSwitchOff[0];
        if (switching)
            memmove(&toSwitchOff[0], &toSwitchOff[1], sizeof rang * size_t(--switchOffCount));
        else
            readWanted = false;
        pthread_mutex_unlock(&lock);
        workOn(switching, rang);
        pthread_mutex_lock(&lock);
        memcpy(&readApart, &workList, sizeof readApart);
        readReady = true;
    }
    running = false;
    pthread_mutex_unlock(&lock);
    return nullptr;
}

// Called with the lock held. The signals the run listens for stay the frame loop's.
static bool startWorker()
{
    if (running)
        return true;
    if (started)
        pthread_join(worker, nullptr); // it has ended: `running` went false
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    started = running = pthread_create(&worker, nullptr, work, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return running;
}

// With no thread to be had, the work is done here, as the wait between alarms does it.
static void workHere()
{
    if (!noThreadSaid)
        fprintf(stderr, "%s: no thread for the kept alarms' file; it is read and written as "
                        "the window runs\n", PROGRAM);
    noThreadSaid = true;
    running = true;
    pthread_mutex_unlock(&lock);
    work(nullptr);
    pthread_mutex_lock(&lock);
}

static void handOver()
{
    if (!startWorker())
        workHere();
    pthread_mutex_unlock(&lock);
}

void switchOffApart(const KeptAlarm &rang)
{
    pthread_mutex_lock(&lock);
    if (switchOffCount < MOST_LIST_LINES)
        toSwitchOff[switchOffCount++] = rang;
    handOver();
}

void readListApart()
{
    pthread_mutex_lock(&lock);
    readWanted = true;
    handOver();
}

bool takeListReadApart(AlarmList *list)
{
    pthread_mutex_lock(&lock);
    bool ready = readReady;
    if (ready)
        memcpy(list, &readApart, sizeof *list);
    readReady = false;
    pthread_mutex_unlock(&lock);
    return ready;
}

void endListWork()
{
    pthread_mutex_lock(&lock);
    bool joinable = started;
    started = false;
    pthread_mutex_unlock(&lock);
    if (joinable)
        pthread_join(worker, nullptr);
}

bool listWorkUnderWay()
{
    pthread_mutex_lock(&lock);
    bool underWay = running || readReady;
    pthread_mutex_unlock(&lock);
    return underWay;
}
