// The list's file work while a window's frames run: a once alarm that rang is switched off in
// the file, and the list read again after every change, by the kept files' worker, so that a
// slow disk or a home folder on a server that does not answer never holds up a frame.
#include "alarm/kept_alarms.h"
#include "keep/keep.h"

#include "base/config.h"

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

// One piece of work: a read, a switch-off, or one of the window's changes. The alarm changed
// is known by its time, days and label's hash, so that the job fits the worker's slot beside
// the new alarm it carries.
enum JobKind { READ, SWITCH_OFF, ADD, REPLACE, REMOVE };
struct ListJob {
    JobKind kind;
    long wasTime;
    unsigned wasDays;
    uint32_t wasLabel;
    KeptAlarm alarm; // SWITCH_OFF: the alarm that rang; ADD, REPLACE: the alarm as it is to be
};
static_assert(sizeof(ListJob) <= KEEP_JOB_DATA, "a job is handed over whole");
static_assert(KEEP_JOBS >= MOST_LIST_LINES + 2,
              "every alarm of the list can wait to be switched off, beside a read and a timer");

// Shared with the worker's job, under `lock`, which is never held during a file operation.
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static AlarmList readApart; // the list as last read by the job
static bool readReady;      // readApart is newer than what the frames have
static bool changeFailed;   // a change of the window's was not written

static AlarmList workList;  // the job's own

static bool switchOff(AlarmList *list, void *rang)
{
    return switchOffRungAlarm(list, *static_cast<const KeptAlarm *>(rang));
}

// FNV-1a: two labels of one time and days that share a hash are as good as the same alarm.
static uint32_t labelHash(const char *label)
{
    uint32_t hash = 2166136261u;
    for (const unsigned char *at = reinterpret_cast<const unsigned char *>(label); *at; at++)
        hash = (hash ^ *at) * 16777619u;
    return hash;
}

static int numberOf(AlarmList &list, const ListJob &job)
{
    for (int number = 1; number <= alarmCount(list); number++) {
        const KeptAlarm &alarm = *alarmNumber(list, number);
        if (alarm.timeOfDay == job.wasTime && alarm.days == job.wasDays &&
            labelHash(alarm.label) == job.wasLabel)
            return number;
    }
    return 0;
}

// False, and nothing written, for an alarm that is no longer there.
static bool workWasOn; // the list held an alarm switched on before the change

static bool applyChange(AlarmList *list, void *data)
{
    const ListJob &job = *static_cast<const ListJob *>(data);
    workWasOn = anyAlarmOn(*list);
    if (job.kind == ADD) {
        if (addAlarm(list, job.alarm))
            return true;
        fprintf(stderr, "%s: the list of alarms is full (%d lines)\n", PROGRAM, MOST_LIST_LINES);
        return false;
    }
    int number = numberOf(*list, job);
    if (number == 0)
        return false;
    if (job.kind == REMOVE)
        return removeAlarm(list, number);
    *alarmNumber(*list, number) = job.alarm;
    return true;
}

// A change that could not be read or written is said by changeAlarmList; one whose alarm went
// meanwhile is no failure: the list read next shows it gone.
static void change(ListJob *job)
{
    if (changeAlarmList(&workList, applyChange, job)) {
        if (!workWasOn && anyAlarmOn(workList))
            keepAutostartEntry(true);
        return;
    }
    bool gone = job->kind != ADD && workList.writable && numberOf(workList, *job) == 0;
    pthread_mutex_lock(&lock);
    changeFailed = changeFailed || !gone;
    pthread_mutex_unlock(&lock);
}

// After each, the list as it now is, and without an alarm on, no autostart entry: nothing
// would be left to start for.
static void workOn(void *data)
{
    ListJob *job = static_cast<ListJob *>(data);
    if (job->kind == SWITCH_OFF)
        changeAlarmList(&workList, switchOff, &job->alarm);
    else if (job->kind != READ)
        change(job);
    if (readAlarmList(&workList) && !anyAlarmOn(workList))
        keepAutostartEntry(false);
    pthread_mutex_lock(&lock);
    memcpy(&readApart, &workList, sizeof readApart);
    readReady = true;
    pthread_mutex_unlock(&lock);
}

void switchOffApart(const KeptAlarm &rang)
{
    ListJob job = {SWITCH_OFF, 0, 0, 0, rang};
    keepApart(workOn, &job, sizeof job, false);
}

// Reads waiting together are one read: each reads the whole list as it is then.
void readListApart()
{
    ListJob job = {READ, 0, 0, 0, {}};
    keepApart(workOn, &job, sizeof job, true);
}

void changeListApart(ListChangeKind kind, const KeptAlarm &was, const KeptAlarm &alarm)
{
    static const JobKind kinds[] = {ADD, REPLACE, REMOVE};
    ListJob job = {kinds[kind], was.timeOfDay, was.days, labelHash(was.label), alarm};
    if (!keepApart(workOn, &job, sizeof job, false)) {
        pthread_mutex_lock(&lock);
        changeFailed = true;
        pthread_mutex_unlock(&lock);
    }
}

bool takeListChangeFailed()
{
    pthread_mutex_lock(&lock);
    bool failed = changeFailed;
    changeFailed = false;
    pthread_mutex_unlock(&lock);
    return failed;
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
