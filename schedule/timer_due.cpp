// Which running timers end when: the timers beside the face's own count ring at their ends, on
// the boot clock, which counts a suspend. One that ended while no clock ran (the clock was
// killed, the computer off) rings late, as a kept alarm does, up to half an hour; later than
// that it is missed. Plain functions over the list: the clock that rings them owns the list.
#include "schedule/timers.h"

bool isShownTimer(const RunningTimer &timer, long long shownEnd)
{
    long long apart = timer.endsAtBoot - shownEnd;
    return shownEnd != 0 && timer.state != TIMER_PAUSED && apart < SAME_END_MS &&
           apart > -SAME_END_MS;
}

static bool hasEnded(const RunningTimer &timer, long long bootNow)
{
    return timer.state == TIMER_ENDED ||
           (timer.state == TIMER_RUNNING && timer.endsAtBoot <= bootNow);
}

DueTimers takeDueTimers(TimerList *list, long long bootNow, long long shownEnd)
{
    DueTimers due = {};
    int kept = 0;
    for (int i = 0; i < list->count; i++) {
        const RunningTimer &timer = list->timers[i];
        if (isShownTimer(timer, shownEnd) || !hasEnded(timer, bootNow)) {
            list->timers[kept++] = timer;
            continue;
        }
        if (bootNow - timer.endsAtBoot <= LATE_TIMER_MS)
            due.ringing[due.ringingCount++] = timer;
        else
            due.missed[due.missedCount++] = timer;
    }
    list->count = kept;
    return due;
}

long long nextTimerEnd(const TimerList &list, long long shownEnd)
{
    long long next = 0;
    for (int i = 0; i < list.count; i++) {
        const RunningTimer &timer = list.timers[i];
        if (timer.state == TIMER_PAUSED || isShownTimer(timer, shownEnd))
            continue;
        if (next == 0 || timer.endsAtBoot < next)
            next = timer.endsAtBoot;
    }
    return next;
}
