// The program's identity and its tunables, each said once: the names the desktop and the user's
// folders know it by, the limits of a count, and how long or how often it waits for what is
// outside it. Included by the code that reads them; it includes no room.
#ifndef BRINDLE_CONFIG_H
#define BRINDLE_CONFIG_H

#include <stdint.h>

// --- the names ---------------------------------------------------------------------------------
// Macros, so that the texts made of them are joined as the program is compiled.
#define PROGRAM "brindle-alarm-clock"              // the command; its messages begin with it
#define APP_ID "io.github.brindle.AlarmClock"      // the menu entry, window class, bus name, icon
#define APP_OBJECT "/io/github/brindle/AlarmClock" // the object the bus name is served at
#define CAPTION "Brindle Alarm Clock"              // the window's title; the name people read
#define FOLDER_NAME PROGRAM // the data folder under share/, the user's under the XDG folders

// --- the limits --------------------------------------------------------------------------------
const int ONE_SECOND = 1000;                          // ms
const long LONGEST_COUNT = 99L * 3600 + 59 * 60 + 59; // 99:59:59 in seconds: six digits' most
const int KEPT_RING_MS = 10 * 60 * ONE_SECOND;        // a kept ring (--keep-ringing) gives up then
const int DEFAULT_SNOOZE_MINUTES = 10;                // the alarm's Snooze without --snooze
const int LONGEST_SNOOZE_MINUTES = 60;                // the longest --snooze
const int LATE_RING_MS = 30 * 60 * ONE_SECOND; // an alarm or a timer whose moment passed while no
                                               // clock could ring it rings this late at most

// --- the checks and waits ----------------------------------------------------------------------
// An open window of the session's clock looks at the kept alarms' timer and list this often,
// besides the moment the paced wait wakes for them (ms).
const uint32_t WINDOW_CHECK_MS = 250;
// A flood of the desktop's Activate calls raises the window once this often at most (ms).
const uint32_t RAISE_INTERVAL = 250;
// While the window asks for attention, the window system is asked this often whether the focus
// came (ms).
const uint32_t FOCUS_CHECK_MS = 100;
// The quiet after a sound before the resting device closes: longer than the device's and the
// sound server's buffers hold, a few tenths of a second (ms).
const uint32_t PLAYED_OUT = 500;
// The user's sound's reading thread is waited for this long at the end, then left behind (ms).
const int STOP_WAIT_MS = ONE_SECOND;
// A missing session bus is looked for again at most this often: the busy frame loop asks each
// frame (ms).
const long BUS_RETRY_MS = ONE_SECOND;
// A command that may start the background clock takes a session bus that does not answer in
// this long for none (µs).
const uint64_t BUS_ANSWER_US = 2 * 1000 * 1000;
// One clock per session: a start waits this long for the bus to answer its claim of the name
// before it runs as a clock of its own (µs)...
const uint64_t CLAIM_WAIT_US = 400 * 1000;
// ...a start that found the name taken asks the bus this often whether the clock that holds it
// is still there (µs)...
const uint64_t OWNER_CHECK_US = 1000 * 1000;
// ...gives up only when the bus itself does not answer within this (µs)...
const uint64_t BUS_SILENCE_US = 5 * 1000 * 1000;
// ...and after this long says on standard error what it waits for (µs).
const uint64_t WAIT_NOTICE_US = 3 * 1000 * 1000;

#endif
