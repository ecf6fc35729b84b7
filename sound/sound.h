// The ends' sounds: as the user wants them (--sound, --volume, --keep-ringing), the user's own
// file decoded and streamed to the ring channel, what an end sounds like from the device woken
// to its rest, and the device resting between sounds when frames are paced. The end's
// attention (desktop/) sounds each end through here.
#ifndef BRINDLE_SOUND_H
#define BRINDLE_SOUND_H

#include "base/base.h"

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>

// --- in sound_choice.cpp : the ends' sounds as the user wants them (--sound, --volume) -------
// The ring's loops and time limit for Mix_PlayChannelTimed: once, or until answered.
int ringLoops();
int ringTimeLimit();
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

// --- in end_sound.cpp : what an end sounds like ------------------------------------------------
// The end's sound, first of all that an end does: the device woken, then the ring (kept going
// until answered with --keep-ringing) for a timer's end, the beep for any other. False when the
// device could not be opened: nothing plays.
bool soundTheEnd(CountEnd end);
// The end was answered: a kept ring stops.
void silenceEnd();
// A kept ring goes on, not yet answered.
bool endRingGoesOn();
// Once a frame: the kept ring's limit, the user's sound's end, and with paced frames the
// device's rest (kept open while a sound is due soon).
void tendEndSound(bool soundDueSoon);

// --- in sound_rest.cpp : the device at rest, only when frames are paced ---------------------
// Called after each paced frame: opens the device when a sound is due soon, closes it when
// nothing plays.
void tendSoundDevice(bool soundDue);
// Before a sound plays: opens the resting device again. False when it cannot be opened; that
// is said on standard error once until it opens again, it is tried again at the next sound,
// and the run goes on.
bool wakeSoundDevice();
// A sound plays, or the device is open and may rest: the paced frames go on until
// tendSoundDevice has closed it.
bool soundDeviceBusy();
// The engine's closeAudio ends a rest: the next device starts with nothing said and no quiet
// timed (handed to it with endRestOnClose, engine/engine.h).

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

// --- within sound/ only -----------------------------------------------------------------------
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

#endif
