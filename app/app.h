// The application: the run of the program, the frame loop and its event dispatch, and the
// media resources. This header lists every global the program shares, and who defines it.
#ifndef BRINDLE_APP_H
#define BRINDLE_APP_H

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <SDL/SDL_ttf.h>

// --- in globals.cpp : the state of the run -------------------------------------------------
extern bool quit;       // set by Escape and by the window's close request; ends the frame loop
extern bool showInfo;   // the info overlay is drawn while true; f inverts it
extern SDL_Event event; // the event this frame polled; the pointer controls read the click here

extern const SDL_Color digitColor; // red clock digits
extern const SDL_Color infoColor;  // light grey frame count and credit line
extern const SDL_Color noteColor;  // black message panel text

// Copies the whole surface onto the screen with its top-left corner at (x, y).
void blitAt(SDL_Surface *surface, int x, int y);

// --- in loop.cpp : the story of a run --------------------------------------------------------
// Start, load, first render, frames until quit, stop. Returns the process exit status.
int runAlarmClock();
enum ExitStatus {
    EXIT_NORMAL = 0,         // the frame loop ended on Escape or the close request
    EXIT_ENGINE_FAILED = 1,  // a start-up step failed
    EXIT_OUTPUT_FAILED = 1,  // --help or --version could not be written
    EXIT_MEDIA_FAILED = 2,   // a media file did not load
    EXIT_USAGE = 64,         // the command line was wrong; nothing was started
};
// The first render, once the media are loaded: the frame count, the digits, the hand, the panel.
void renderFirstTexts();
// One frame: advance the clock, draw everything, push the screen, count, handle one event.
void runFrame();
// The clock's step, and the ring or the beep of an end it reached.
void advanceClock();
// Takes at most one event from the queue and acts on it.
void handleEvent();
// True for an event that changes what the next frame shows or ends the run: the close
// request, an expose, a key in the key table, a left click; and while an end waits for the
// user, any key or button press and the focus coming to the window. Pointer motion, releases
// and other keys and buttons do nothing.
bool eventActs(const SDL_Event &polled);
// Space: starts or stops the clock and, always with it, frees or freezes the hand; nothing in
// set mode.
void toggleRun();

// --- in options.cpp : the command line -------------------------------------------------------
extern const char *const PROGRAM_NAME; // "brindle-alarm-clock", as messages on standard error begin
struct Options {
    int maxFps;          // 0: frames back to back; otherwise at most this many a second
    const char *dataDir; // the folder holding media/ and docs/; null: the working directory
                         // (--data-dir, else the installed data folder)
    bool countSuspend;   // the clock's steps count the time the machine is suspended
    int scale;           // window pixels per picture pixel, 1 to 4, or SCALE_AUTO; 0: not asked
    bool notify;         // an end also notifies the desktop and asks for attention
    bool keepRinging;    // the timer's ring goes on until answered, 10 minutes at most
    long countDown;      // seconds to count down from, shown stopped; 0: none asked for
    bool start;          // the clock runs from the first frame
    bool remember;       // the preset and the direction are kept between runs
    const char *sound;   // the timer's end plays this file, as typed; null: media/ring.wav
    int volume = 100;    // the ends' sounds at this percent of full volume, 0 to 100
    bool wakeUp;         // a suspended computer is woken for the timer's end
    bool progress;       // the taskbar shows the count-down's progress; the title the time
    bool unique;         // one clock per desktop session, which takes the desktop's commands
    const char *at;      // --at: the time of day the alarm rings at, as typed; null: none
    int snoozeMinutes = 10; // the alarm's Snooze counts down this many minutes, 1 to 60
    bool daily;          // after each end the alarm counts to the next day's time by itself
                         // (--snooze and --daily go only with --at)
};
const int SCALE_AUTO = -1;   // --scale auto: the largest that fits the desktop
const int SCALE_LARGEST = 4; // the largest --scale N
extern Options options;
// Reads the options into `options`. True: run the clock. False: the run ends here with
// *exitStatus, after the help or the version on standard output or one line on standard error.
bool readCommandLine(int argc, char *argv[], int *exitStatus);

// --- in data_dir.cpp : the installed data folder ----------------------------------------------
// The data folder of an installed tree, found from the program's own location; null when the
// program does not run from one (a repository build: the working directory is the default).
const char *installedDataDir();

// --- in pacing.cpp : the wait between paced frames --------------------------------------------
// Called before the window opens when a frame rate was asked for: pointer motion and key and
// button releases are dropped as they arrive from then on.
void dropIdleEvents();
// Called once before the first paced frame.
void beginPacedFrames();
// Called after each frame when a frame rate was asked for, with the tick at which the frame
// began: sleeps until the next frame is due, an event that acts waits, the clock's next step
// falls due or a hang-up arrives, whichever comes first. Events that do nothing are taken off
// the queue without a frame.
void waitForNextFrame(Uint32 frameBegan);

// --- in attention.cpp : an end that reaches a user who is not looking ------------------------
enum CountEnd { NO_END, TIMER_END, COUNTER_END };
// Called by the clock at an end, just before its sound plays: takes a resting sound device
// again, notifies the desktop and asks for attention, as the options say. False when the
// device rests and could not be taken again: then no sound may be played, as the mixer's
// channels are gone with it.
bool alertEnd(CountEnd end);
// The ring's loops and time limit for Mix_PlayChannelTimed: once, or until answered.
int ringLoops();
int ringTimeLimit();
// An end is waiting for the user: a key press or a button press answers it, and so acts.
bool alertPending();
// A key or a click in the window after an end: stops a kept ring, withdraws the notification,
// ends the request for attention. True when an end was waiting: the key or click was its
// answer and does nothing else.
bool answerAlert();
// Called once when the frame loop has ended, however it ended: answers a waiting end and
// withdraws any notification still shown.
void endAlerts();
// The window got the input focus: it no longer asks for attention.
void focusGained();
// Once per frame: the focus that ends the request for attention, the kept ring's ten minutes,
// the end of the user's sound, and with paced frames the sound device's rest.
void tendAlert();

// --- in desktop_commands.cpp : what the desktop asks of the clock (--unique, --notify) ---------
// Called by readCommandLine with --unique: true when a clock that runs already took this
// start's --count-down and --start, and this start ends here.
bool handedToRunningClock();
// One command, from the bus or the notification.
struct DesktopCommand;
void runDesktopCommand(const DesktopCommand &command);
// Once a frame, before it is drawn: the commands that came over the bus, each done as the
// user does it in the window.
void runDesktopCommands();
// Called by the wait between paced frames, with the tick count and the frame period: raises
// the window for the Activate calls that came; true when another command waits and no frame
// was started for a command less than a period ago. Activate alone starts no frame.
bool desktopCommandsWantFrame(Uint32 now, Uint32 period);
// Once a frame, after its event: the bus's replies and calls, and with --progress the taskbar
// and the title.
void tendDesktop();
// Once at the end of the run: the taskbar shows nothing more, the connection closes.
void leaveDesktop();

// --- in glance.cpp : the clock at a glance (--progress) ---------------------------------------
// The part of the preset a count-down showing `shown` has counted down, 0 to 1; 1 for a
// preset of 00:00:00, 0 while the time shown is above the preset.
double countDownProgress(const Sint8 shown[], const Sint8 preset[]);
// Where the count-down that runs began, followed frame by frame.
struct CountDownStart {
    bool seen;      // a time was shown before
    bool running;   // a count-down ran at the last call
    long lastShown; // the seconds shown then
    long highest;   // the seconds the count-down began from
};
// The progress of a count-down that is `running`, 0 to 1, measured from where it began: the
// preset, or a time above it it was set to ("+1 minute"); 0 while none runs.
double trackCountDownProgress(CountDownStart *start, const Sint8 shown[], const Sint8 preset[],
                              bool running);
// The window's title while the clock runs: "00:24:13 – Brindle Alarm Clock", with `dash`
// between the time and the name.
void runningTitle(const Sint8 shown[], char *title, size_t size, const char *dash);
// Once a frame: the taskbar's progress and urgency, and the time in the title.
void tendGlance();

// --- in process.cpp : the standard streams and signals --------------------------------------
// Opens any closed standard stream on /dev/null, ignores SIGPIPE and SIGXFSZ, and holds the
// log until the command line has been read. Runs before the global objects are constructed;
// returns true.
bool prepareStandardStreams();
// Called once the command line has been read: the held lines go out and the log is
// line-buffered from then on when the clock runs; they are dropped when it does not.
void releaseHeldLog();
void dropHeldLog();
// A hang-up (the terminal that started the clock closed) ends the run like the close request.
void watchForHangUp();
bool hangUpReceived();

// --- in files.cpp : the files the program reads and writes -----------------------------------
// Opens a data file for reading if it is a regular file, without ever waiting on it; null with
// SDL's error set otherwise. The stream closes the file.
SDL_RWops *openDataFile(const char *path);
// Opens a file the user named, as typed (relative to the working directory), with the same
// care, as a file descriptor for the libraries that read it; -1 with SDL's error set to why
// alone ("No such file or directory", "not a regular file"), for a message that names the
// file itself.
int openUserFileDescriptor(const char *path);
// F12: writes the screen to screenshot.bmp in the working directory, replacing the previous
// one only when the new one is complete. Logs nothing; a screenshot that was not saved is
// one line on standard error.
void saveScreenshot();

// --- in resources.cpp : every picture, font and sound, and the surfaces drawn from them -----
enum LoadType {
    LOAD_PLAIN = 0,    // opaque, converted to the display format
    LOAD_COLORKEY = 1, // one key colour transparent
    LOAD_ALPHA = 2,    // per-pixel alpha kept
};

const int DIGIT_COUNT = 6;      // hh:mm:ss, least significant first
const int NOTE_LINE_COUNT = 8;  // message panel lines, newest first

extern SDL_Surface *background;                  // media/BG.png
extern SDL_Surface *fpsText;                     // the frame count, rendered by FPS
extern SDL_Surface *digitSurface[DIGIT_COUNT];   // one clock digit each, rendered by DigiClock
extern SDL_Surface *colon;                       // media/colon.png, white transparent
extern SDL_Surface *cover;                       // media/cover.png, glass over the digits
extern SDL_Surface *secondHandRotated;           // the turned hand, made by SecondHand
extern SDL_Surface *secondHandImage;             // media/second.png, source of every turn
extern SDL_Surface *secondHandCover;             // media/secondhand_cover.png, the hub cap
extern SDL_Surface *noteTitle;                   // message panel title, rendered by Note
extern SDL_Surface *noteLine[NOTE_LINE_COUNT];   // message panel lines, rendered by Note
extern SDL_Surface *arrowUp;                     // media/arrow_up.png
extern SDL_Surface *arrowDown;                   // media/arrow_down.png
extern SDL_Surface *lightOn;                     // media/light_on.png, the set-mode lamp
extern SDL_Surface *buttonOn;                    // media/button_on.png, set button pressed
extern SDL_Surface *buttonOff;                   // media/button_off.png, set button raised
extern SDL_Surface *creditText;                  // the credit line, rendered by FPS
extern SDL_Surface *logo;                        // media/logo.png

extern TTF_Font *digitFont;   // media/DS_DIGI.TTF at 65 points
extern TTF_Font *boldFont;    // media/LiberationSans-Bold.ttf at 20 points
extern TTF_Font *regularFont; // media/LiberationSans-Regular.ttf at 12 points

extern Mix_Chunk *ringSound;  // media/ring.wav, the timer's end
extern Mix_Chunk *beepSound;  // media/beep.wav, the counter's end

// Text for the frame loop, made once and blitted every frame: run-length encoded, so that a
// blit touches only the ink. Null when the text could not be rendered.
SDL_Surface *renderSolidText(TTF_Font *font, const char *text, SDL_Color color);
SDL_Surface *renderBlendedText(TTF_Font *font, const char *text, SDL_Color color);

// Loads one picture and converts it for fast blits; null on failure. The caller owns it.
SDL_Surface *loadImage(const char *path, Uint8 type, Uint8 red, Uint8 green, Uint8 blue,
                       bool rleAccel);
bool loadTextures();
bool loadFonts();
bool loadSounds();
// Called once by runAlarmClock after the engine started; stops at the first group that fails.
bool loadResources();
void freeSurfaces();
// Called once by stopEngine, before the libraries stop; passes over whatever never loaded.
void freeResources();

// --- in sound_choice.cpp : the ends' sounds as the user wants them (--sound, --volume) -------
// Called by loadSounds once both sounds loaded: the timer's end plays the user's file instead
// of the ring, when it can be played; otherwise one line on standard error, the ring stays.
void chooseRingSound();
// Called after it: the ring (or the user's sound) and the beep at the volume asked for.
void setSoundVolume();
// The timer's end: the ring or the user's sound on the ring channel, once or, with
// --keep-ringing, until answered.
void playRing();
// Called once by freeResources, after the sounds: the user's sound is no longer read.
void releaseChosenSound();

// --- in sound_file.cpp : the user's sound file, decoded as the mixer plays it ---------------
// What the mixer mixes: its rate, sample format and channels, as Mix_QuerySpec reports them.
struct MixSpec {
    int rate;
    Uint16 format;
    int channels;
};
const int MOST_MIX_CHANNELS = 8;
int frameBytes(const MixSpec &mix);
// Takes the open file `fd` (closed on failure too) and reads its header: false, with SDL's
// error set to libsndfile's reason, when it is no sound it can play. It is then ready to be
// read from its start for `mix`; with `loop` it goes on from its start at its end, for ever.
bool openSoundFile(int fd, const MixSpec &mix, bool loop);
// From the start again, for `mix`; false with SDL's error set when it cannot be.
bool restartSoundFile(const MixSpec &mix);
// Up to `frames` frames of the sound, in the mixer's format; fewer only at the end of the
// sound, where a file that is cut short or damaged also ends.
long readSoundFrames(Uint8 *to, long frames);
void closeSoundFile();

// --- in sound_stream.cpp : the user's sound streamed to the ring channel ---------------------
// Takes the open file `fd` (closed on failure too), decodes its first second and starts the
// thread that decodes the rest as it is played: the chunk to play on the ring channel, or
// null with SDL's error set to why the file cannot be played.
Mix_Chunk *startSoundStream(int fd, bool loop);
// Plays the user's sound on the ring channel when `sound` is its chunk: false otherwise.
bool playSoundStream(Mix_Chunk *sound, int timeLimit);
// Once a frame: the ring ends when the user's sound has played to its end.
void tendSoundStream();
// At the end of the run, after the chunk was freed: the thread stops.
void stopSoundStream();

// --- in quickstart.cpp : the timer of the first frame -----------------------------------------
// Called once after the first render, before the first frame: the remembered timer, then
// --count-down, then --start (alone: counting up from 00:00:00), each set as a user would.
void applyStartOptions();
// --count-down's seconds (0: none) and --start, set as a user would: at the first frame, or
// handed over by a later start. A stopwatch that runs already goes on.
void setStartTimer(long countDown, bool start);

// --- in alarm_at.cpp : an alarm at a time of day (--at, --daily, --snooze) -------------------
// --at, and the desktop's alarm-at: the clock counts down, running, to the next moment the local
// wall clock reads the alarm's time of day: today if it is still ahead, else tomorrow. Its
// --daily and --snooze are the alarm's own from then on.
struct AlarmSetting;
void setAlarm(const AlarmSetting &alarm);
// The alarm set last, as it was set.
const AlarmSetting &heldAlarm();
// Once a frame, before the clock's step: while the count is the alarm's, each step takes the
// time left from the wall clock, so that a clock set or a suspend re-aims it within a second;
// after the end of a daily alarm, the count to the next day's time begins.
void aimAlarm();
// Space started the clock: a count that is the alarm's is aimed at its time afresh.
void alarmStarted();
// r, Enter, set mode, a timer from the command line or the desktop: the clock is an ordinary
// timer from here.
void leaveAlarm();
// "Alarm 07:30" while the end being sounded is the alarm's; null otherwise.
const char *endingAlarmName();
// Snooze: the alarm's snooze minutes, ending as the alarm ends; without an alarm, a timer of the
// default minutes.
void snoozeAlarm();
// Again after the alarm's end: the same time of day tomorrow. False when the last end was not
// the alarm's.
bool alarmAgain();
// The wall-clock ms at which the running alarm ends, for the waking timer; 0 when none runs.
long long alarmMoment();

// --- in remember.cpp : the timer kept between runs (--remember) ------------------------------
// A preset and a direction, as the clock holds them.
struct KeptTimer {
    Sint8 preset[DIGIT_COUNT];
    bool countingUp;
};
// Reads the timer the last run kept; false when there is none to use (no file: silently;
// a damaged one: one line on standard error). Never waits on the file.
bool recallTimer(KeptTimer *timer);
// The clock's timer as it stands now is the one kept: written from now on only when it changes.
void watchTimer();
// Called after each frame's event: outside set mode, a preset or a direction that changed is
// handed to a writer thread, which writes it to the file whole or not at all. Never waits.
void keepTimerChanges();
// Called at the end of the run: waits, at most two seconds, for the writer to finish what it
// was handed. False when it has not.
bool waitForKeptTimer();

#endif
