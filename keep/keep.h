// Files kept between runs in the user's own folders (the XDG base directories): found, read
// without ever waiting on them, and written whole or not at all, by a worker apart from the
// frames. The timer --remember keeps and the list of kept alarms are both such files.
#ifndef BRINDLE_KEEP_H
#define BRINDLE_KEEP_H

#include <stddef.h>

// --- in kept_file.cpp ---------------------------------------------------------------------------
// The program's own folder under a base directory: an absolute $`variable`, else `fallback`
// under the home folder (a relative value is ignored, as the convention asks); false, with
// `folder` empty, when there is neither or the path does not fit.
bool userFolder(const char *variable, const char *fallback, char *folder, size_t size);

enum KeptRead {
    KEPT_READ,        // text holds the whole file, ended by a zero
    KEPT_MISSING,     // there is no such file (nor the folder it would be in)
    KEPT_NOT_REGULAR, // a folder, a named pipe, a device: never opened to wait on
    KEPT_TOO_LARGE,   // more than `largest` bytes: not one of this program's
    KEPT_UNREADABLE,  // *error says why
    KEPT_NOT_TEXT,    // (readKeptText only) read, but a zero byte in it: no text
};
// Reads the file at `path` whole into `text`, which holds `largest` + 2 bytes. A named pipe or
// a device is turned down before it is opened, and opened without blocking in case one was put
// in the file's place meanwhile.
KeptRead readKeptFile(const char *path, char *text, size_t largest, size_t *length, int *error);

// How a reader says what it finds in its kept file: "PROGRAM: `what` in 'PATH' WHY`after`", WHY
// one of the three below, or "PROGRAM: cannot read `what` in 'PATH': ERROR`after`".
struct KeptWords {
    const char *what;       // "the timers"
    const char *notRegular; // why a folder, a named pipe or a device is none
    const char *tooLarge;   // why a file over the largest is none
    const char *zeroByte;   // why a file with a zero byte is none (text holds none)
    const char *after;      // what the reader does next, or ""
};
// Reads a kept file of text as readKeptFile does, a file with a zero byte turned down too
// (`text` then empty), and says once, in `words`, why what is there cannot be read; nothing is
// said of KEPT_READ or KEPT_MISSING.
KeptRead readKeptText(const char *path, char *text, size_t largest, size_t *length, int *error,
                      const KeptWords &words);

// Writes `text` as the file at `path`, making the folders on the way to `folder` for the user
// alone: to a temporary file of this process's own beside it, synced, then renamed into place,
// so that a reader, another writer or a crash never meets a half-written file. A file that is a
// symbolic link is followed, and the file it points to replaced, so that the link stays; a link
// to nothing or a loop of links is left as it is. False with errno set on failure (ENOLINK: a
// link to nothing).
bool writeKeptFile(const char *folder, const char *path, const char *text, size_t length);
// Makes `folder` and each missing folder on the way to it, for the user alone; false with errno
// set when one cannot be made.
bool makeKeptFolder(const char *folder);
// Holds off every other writer of the files in `folder` (made first if need be) until
// unlockKeptFolder: a process that reads a file, changes it and writes it again finds the
// change of another that did the same at once. -1 with errno set when the folder cannot be
// made or opened; a file system without locks is written unlocked.
int lockKeptFolder(const char *folder);
void unlockKeptFolder(int lock);
// Why a write failed, in the user's words.
const char *whyNotKept(int error);

// --- in worker.cpp : the kept files' work apart from the frames ---------------------------------
// One thread, for every kept file, that lives only while there is work: a slow disk or a home
// folder on a server that does not answer never holds up a frame, and the clock that waits
// between alarms keeps no thread but its own. Called from the program's own thread.
typedef void (*KeepJob)(void *data);
const size_t KEEP_JOB_DATA = 320; // bytes of data a job is handed, at the most
const int KEEP_JOBS = 260;        // jobs that can wait at once
// Hands `job` over with its own copy of `size` bytes of `data` (aligned for any type); jobs run
// one at a time in the order handed, never with a lock held. With `newest`, a job of the same
// function still waiting that was handed so too takes this one's data instead: only the newest
// is done. Where no thread can be had, the work is done at once (said once). False, and the
// job dropped, when it does not fit or every slot is taken.
bool keepApart(KeepJob job, const void *data, size_t size, bool newest);
// True while a job of `job` (nullptr: any job) waits or runs.
bool keptWorkUnderWay(KeepJob job);
// Waits at most `ms` for every job of `job` (nullptr: any job) to be done; false when one is not.
bool waitForKeptWork(KeepJob job, int ms);
// Waits for all the work handed over to be done and ends the thread.
void endKeptWork();

#endif
