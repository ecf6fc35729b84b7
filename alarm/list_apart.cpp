// The list's file work while a window's frames run: a once alarm that rang is switched off in
// the file, and the list read again after every change, by the kept files' worker, so that a
// slow disk or a home folder on a server that does not answer never holds up a frame.
#include "alarm/kept_alarms.h"
#include "keep/keep.h"

#include <pthread.h>
#include <string.h>

// One piece of work: a switch-off, or a read.
struct ListJob {
    bool switching;
    KeptAlarm rang;
};
static_assert(sizeof(ListJob) <= KEEP_JOB_DATA, "a job is handed over whole");
static_assert(KEEP_JOBS >= MOST_LIST_LINES + 2,
              "every alarm of the list can wait to be switched off, beside a read and a timer");

// Shared with the worker's job, under `lock`, which is never held during a file operation.
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static AlarmList readApart; // the list as last read by the job
static bool readReady;      // readApart is newer than what the frames have

static AlarmList workList;  // the job's own

static bool switchOff(AlarmList *list, void *rang)
{
    return switchOffRungAlarm(list, *static_cast<const KeptAlarm *>(rang));
}

// After either, the list as it now is, and without an alarm on, no autostart entry: nothing
// would be left to start for.
static void workOn(void *data)
{
    ListJob *job = static_cast<ListJob *>(data);
    if (job->switching)
        changeAlarmList(&workList, switchOff, &job->rang);
    if (readAlarmList(&workList) && !anyAlarmOn(workList))
        keepAutostartEntry(false);
    pthread_mutex_lock(&lock);
    memcpy(&readApart, &workList, sizeof readApart);
    readReady = true;
    pthread_mutex_unlock(&lock);
}

void switchOffApart(const KeptAlarm &rang)
{
    ListJob job = {true, rang};
    keepApart(workOn, &job, sizeof job, false);
}

// Reads waiting together are one read: each reads the whole list as it is then.
void readListApart()
{
    ListJob job = {false, {}};
    keepApart(workOn, &job, sizeof job, true);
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
    endKeptWork();
}

// The job's outcome is ready before it counts as done: asked in this order, no moment between
// the two answers false.
bool listWorkUnderWay()
{
    if (keptWorkUnderWay(workOn))
        return true;
    pthread_mutex_lock(&lock);
    bool ready = readReady;
    pthread_mutex_unlock(&lock);
    return ready;
}
