// What rings when, for the kept alarms and the snooze that counts on from a closed window:
// which rings are due at a moment, which were missed, which once alarms are to be switched
// off, and the moment to wake for next. Plain data and functions over it, with no state of
// their own and no clock read here: the caller passes the clocks' readings in, and does what
// the answer asks (rings, says, notifies, writes the list), so that the same decisions hold in
// the background's wait and in the window's frames, and a test can drive them with any clock.
//
// A second header of the schedule's room, beside the running timers (schedule/timers.h).
#ifndef BRINDLE_SCHEDULE_H
#define BRINDLE_SCHEDULE_H

#include "alarm/alarm.h"
#include "alarm/kept_alarms.h"

// The two clocks as read at one moment, ms. The kept alarms and the snooze go by the wall
// clock, as a time of day does, whether it jumped because it was set or because the machine
// slept; the boot clock (CLOCK_BOOTTIME, a suspend counts) is the running timers'.
struct Now {
    long long wall;
    long long boot;
};

// The day an alarm last rang (or was missed) on: it rings once that day, also when the clock
// is set back over its ring.
struct RungDay {
    KeptAlarm alarm;
    LocalDay on;
};

struct AlarmSchedule {
    RungDay rung[MOST_LIST_LINES];
    int rungCount;
    long long handledUpTo; // wall ms up to which every ring was rung or missed
    long long onceFrom;    // a once alarm kept before this (the list's last change when the
                           // clock started) can have been due only after it
    long long snoozeAt;    // wall ms a snooze from a closed window ends at; 0: none
    RingName snoozed;      // the rings it snoozes
};

// Where the clock starts: from `seen` (wall ms up to which the last clock handled every ring,
// 0: no clock ran before) with the list last changed at `listWritten` (0: no list). A first run
// starts from now, or from the list's change when that came within a late ring's reach, so
// that an alarm kept a moment before its time, by a command that then started this clock on a
// busy machine, rings late rather than never; nothing counts as missed. A `seen` ahead of now
// (the clock was set back) starts from now.
void startSchedule(AlarmSchedule *schedule, long long seen, long long listWritten,
                   const Now &now);

struct MissedRing {
    KeptAlarm alarm;
    long long dueAt; // wall ms
};
struct DueRings {
    RingName ringing;                         // count 0: nothing rings
    MissedRing missed[MOST_LIST_LINES];       // in the list's order
    int missedCount;
    KeptAlarm switchOff[MOST_LIST_LINES];     // once alarms that rang or were missed
    int switchOffCount;
};

// Every ring from handledUpTo to now: late by 30 minutes at most it rings now, later it is
// missed; after days away only each alarm's latest ring is looked at. Several due at once ring
// once, named together, after a snooze whose end has come. Each alarm taken is done for its
// day; handledUpTo becomes now.
void takeDue(AlarmSchedule *schedule, const AlarmList &list, const Now &now, DueRings *due);

// The list was read again (`readBefore`: when the one before it was read): an alarm kept
// before its moment in a change read only after that moment (the clock busy, its disk slow)
// rings now, late rather than never, as its rings are taken again from the list's change.
// What rang or was missed already is not rung twice; a list written before the last one was
// read, or after handledUpTo (the next take sees it), holds nothing new. False, and nothing
// taken, for those.
bool takeKeptMeanwhile(AlarmSchedule *schedule, const AlarmList &list, long long readBefore,
                       const Now &now, DueRings *due);

struct Wake {
    long long at;       // wall ms to wake at: the next ring, the snooze's end, or the start of
                        // the next local day (a new day may begin summer time, or the zone may
                        // have changed), whichever comes first
    long long ringAt;   // the next kept ring, wall ms; 0: none
    int ringNumber;     // its alarm's number in the list (alarmNumber); the first of those due
                        // together; 0: none
};
Wake nextWake(const AlarmSchedule &schedule, const AlarmList &list, const Now &now);

// The window closed while the alarm's Snooze counted to `endsAt` (wall ms) for `rings`: the
// schedule rings them at that end. False, and nothing kept, for no count, one whose end has
// come, or nothing it snoozes.
bool snoozeFromWindow(AlarmSchedule *schedule, long long endsAt, const RingName &rings,
                      const Now &now);
// The window opened again with the alarm counting to `countsTo` (wall ms; 0: none): the snooze
// that count is rings in the window, and is not rung from the schedule as well.
void snoozeBackInWindow(AlarmSchedule *schedule, long long countsTo);

#endif
