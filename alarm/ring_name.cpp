// The name the kept alarms due at one moment ring under, in the log, in the notification and
// as the alarm's end: each alarm in full, its time and its label, as many as the name holds,
// and the rest counted. An alarm is never cut: a name cut inside a character is no UTF-8, which
// a notification service refuses whole, and the ring would have no notification at all.
#include "alarm/kept_alarms.h"

#include <stdio.h>
#include <string.h>

static const char *const FIRST = "Alarm ";
static const char *const BETWEEN = ", ";
// The end of the name is kept for the count of the rest: 256 alarms at most.
static const size_t MORE_ROOM = sizeof ", and 256 more";
static const size_t NAMED_ROOM = ALARM_NAME_SIZE - MORE_ROOM;

static void countTheRest(RingName *ring)
{
    ring->name[ring->namedLength] = '\0';
    if (ring->named < ring->count)
        snprintf(ring->name + ring->namedLength, sizeof ring->name - ring->namedLength,
                 ", and %d more", ring->count - ring->named);
}

// Once one alarm did not fit, the later ones are counted with it: the names keep their order.
static bool named(RingName *ring, const char *piece, size_t length)
{
    if (ring->named < ring->count || ring->namedLength + length >= NAMED_ROOM)
        return false;
    memcpy(ring->name + ring->namedLength, piece, length);
    ring->namedLength += length;
    return true;
}

void nameRing(RingName *ring, const KeptAlarm &alarm)
{
    char time[16], piece[LABEL_BYTES + 32];
    timeOfDayLabel(alarm.timeOfDay, time, sizeof time);
    int length = snprintf(piece, sizeof piece, "%s%s%s%s", ring->count ? BETWEEN : FIRST, time,
                          alarm.label[0] ? " " : "", alarm.label);
    if (ring->count == 0)
        ring->timeOfDay = alarm.timeOfDay;
    bool inName = named(ring, piece, size_t(length));
    ring->count++;
    ring->named += inName;
    countTheRest(ring);
}

void joinRingNames(RingName *ring, const RingName &more)
{
    if (more.count == 0)
        return;
    if (ring->count == 0) {
        *ring = more;
        return;
    }
    char piece[ALARM_NAME_SIZE];
    size_t from = strlen(FIRST);
    int length = snprintf(piece, sizeof piece, "%s%.*s", BETWEEN, int(more.namedLength - from),
                          more.name + from);
    bool inName = named(ring, piece, size_t(length));
    ring->count += more.count;
    ring->named += inName ? more.named : 0;
    countTheRest(ring);
}
