"""Times of day as the clock writes them: "07:30" on a whole minute, "07:30:15" otherwise, so
that a test that keeps an alarm for a moment a few seconds ahead waits for the very line the
clock prints, whatever second that moment falls on."""

import time


def time_of_day_label(moment):
    """The label of a time.struct_time, as the clock's log and notifications name it."""
    return time.strftime("%H:%M" if moment.tm_sec == 0 else "%H:%M:%S", moment)
