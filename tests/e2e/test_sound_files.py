"""End-to-end: --sound with the files people have. Each form (WAV of 24 bits, of floats, at
48 or 32 kHz; 8-bit mono; AIFF; FLAC; Ogg Vorbis; Opus; MP3) is heard in SDL's disk audio at
its own frequency and for its own length. An hour-long file is streamed: before the first
frame and while the clock waits, the program has read only the start of it, and its memory
at its highest stays within 15 MB of a run without it, after a ring too. --keep-ringing
repeats the user's file without a break until a key, and --volume turns it down as it does
the ring. A chained Ogg plays its first part, and says so."""

import fcntl
import hashlib
import os
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

import numpy as np

import program
from program import (ANALYSED, AUDIO_RATE, FRAME_BYTES, PACED, SILENCE, ProgramTestCase,
                     SoundServerTestCase, heard, peak_frequency, read_samples, wait_until)
from procstatus import status
from soundserver import stop_process

SECONDS = 1.0
# name, sox's options, encoder (None: sox writes the file itself), frequency
FORMATS = (
    ("24bit-48k.wav", "-r 48000 -c 2 -b 24", None, 880.0),
    ("float-32k.wav", "-r 32000 -c 2 -e floating-point -b 32", None, 660.0),
    ("8bit-mono-22k.wav", "-r 22050 -c 1 -b 8", None, 550.0),
    ("16bit.aiff", "-r 44100 -c 2 -b 16", None, 1000.0),
    ("24bit-96k.flac", "-r 96000 -c 2 -b 24", None, 740.0),
    ("48k.ogg", "-r 48000 -c 2 -b 16", ["oggenc", "-Q", "-o", "{out}", "{wav}"], 600.0),
    ("mono.opus", "-r 48000 -c 1 -b 16", ["opusenc", "--quiet", "{wav}", "{out}"], 1200.0),
    ("48k.mp3", "-r 48000 -c 2 -b 16", ["lame", "--quiet", "{wav}", "{out}"], 500.0),
)
LONG_SECONDS = 3600
MEMORY_SLACK_KB = 15 * 1024


# Where the sounds are made once for every leg of this build (CTest names it); unset, each test
# makes its own in `folder`.
SOUND_CACHE = os.environ.get("BRINDLE_SOUND_CACHE", "")


def make_sound(folder, name, sox, encoder, frequency, seconds=SECONDS):
    """The sound file `name`, a sine of `frequency` made by sox with `sox`'s options and, when
    `encoder` names one, encoded by it: the legs of one build share one, made by whichever
    comes first (an hour of Ogg takes seconds of a core), and read only."""
    if SOUND_CACHE:
        key = hashlib.sha256(repr((name, sox, encoder, frequency, seconds)).encode()).hexdigest()
        shared = os.path.join(SOUND_CACHE, key[:16], name)
        os.makedirs(SOUND_CACHE, exist_ok=True)
        # One leg makes it while the others wait, rather than all of them at once; a lock of
        # its own, so that a short sound is not kept waiting while the hour is made.
        with open(os.path.join(SOUND_CACHE, key[:16] + ".lock"), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if not os.path.exists(shared):
                made = tempfile.mkdtemp(dir=SOUND_CACHE)
                write_sound(made, name, sox, encoder, frequency, seconds)
                os.rename(made, os.path.dirname(shared))  # whole, or not there
        return shared
    return write_sound(folder, name, sox, encoder, frequency, seconds)


def write_sound(folder, name, sox, encoder, frequency, seconds):
    path = os.path.join(folder, name)
    wav = path + ".wav" if encoder else path
    subprocess.run(["sox", "-n"] + sox.split() + [wav, "synth", str(seconds), "sine",
                                                  str(frequency), "vol", "0.5"], check=True)
    if encoder:
        subprocess.run([part.format(out=path, wav=wav) for part in encoder], check=True)
    return path


class SoundInTheMaking:
    """make_sound's file, made in a thread of its own while the tests that need no such file
    run: `path()` waits for it."""

    def __init__(self, *arguments, **keywords):
        self.made = None
        self.failure = None
        self.thread = threading.Thread(target=self._make, args=arguments, kwargs=keywords,
                                       daemon=True)
        self.thread.start()

    def _make(self, *arguments, **keywords):
        try:
            self.made = make_sound(*arguments, **keywords)
        except BaseException as failure:  # raised again in the test that needs the file
            self.failure = failure

    def path(self):
        self.thread.join()
        if self.failure is not None:
            raise self.failure
        return self.made


# The hour-long sound takes a core tens of seconds on a busy machine: it is begun as the module
# starts and its test comes last (load_tests), so that the other tests run meanwhile.
LONG_SOUND = None
LONG_SOUND_FOLDER = None


def setUpModule():
    global LONG_SOUND, LONG_SOUND_FOLDER
    program.setUpModule()
    LONG_SOUND_FOLDER = tempfile.mkdtemp(prefix="brindle-long-sound-")
    LONG_SOUND = SoundInTheMaking(LONG_SOUND_FOLDER, "hour.ogg", "-r 8000 -c 1", None, 880.0,
                                  seconds=LONG_SECONDS)


def tearDownModule():
    LONG_SOUND.thread.join()  # sox ends before its folder goes
    shutil.rmtree(LONG_SOUND_FOLDER, ignore_errors=True)


def load_tests(loader, tests, pattern):
    """The module's classes in their usual order, but the hour-long sound's last."""
    return unittest.TestSuite(sorted(tests, key=lambda suite: any(
        isinstance(test, LongSoundTest) for test in suite)))


def status_kb(pid, field):
    return int(status(pid)[field].split()[0])


def read_position(pid, path):
    """Where the program's open descriptor of `path` stands, in bytes."""
    folder = "/proc/%d/fd" % pid
    for fd in os.listdir(folder):
        try:
            if os.readlink(os.path.join(folder, fd)) == path:
                with open("/proc/%d/fdinfo/%s" % (pid, fd)) as info:
                    return int(info.readline().split()[1])
        except FileNotFoundError:
            continue
    raise AssertionError("%s is not open" % path)


class SoundFilesTest(ProgramTestCase):

    def test_each_form_is_heard_at_its_own_frequency_for_its_own_length(self):
        for name, sox, encoder, frequency in FORMATS:
            with self.subTest(name):
                self.setUp()  # a disk audio file of its own
                path = make_sound(self.scratch, name, sox, encoder, frequency)
                run = self.start(arguments=("--sound", path))
                run.key("Return")
                run.key("space")  # counting down from 00:00:00: the first step ends it
                samples = heard(self, run, listen=2.0)
                got = peak_frequency(samples[:ANALYSED])
                self.assertLess(abs(got - frequency), 5, "heard %.1f Hz" % got)
                # A second long: sound to its end, then silence.
                tail = int((SECONDS - 0.1) * AUDIO_RATE)
                self.assertGreater(int(np.abs(samples[tail - AUDIO_RATE // 10:tail]).max()),
                                   SILENCE, "cut short")
                self.assertLessEqual(int(np.abs(samples[int((SECONDS + 0.1) * AUDIO_RATE):])
                                         .max()), SILENCE, "longer than the file")
                self.assertEqual(run.own_errors(), "")
                self.assertEnds(run)


    def test_a_chained_ogg_plays_its_first_part_and_says_so(self):
        """Two Ogg Vorbis files joined with cat, each made by oggenc: the first is heard, at its
        frequency and for its length, and one line on standard error says that only it plays."""
        ogg = ["oggenc", "-Q", "-o", "{out}", "{wav}"]
        first = make_sound(self.scratch, "first.ogg", "-r 44100 -c 2 -b 16", ogg, 600.0)
        second = make_sound(self.scratch, "second.ogg", "-r 44100 -c 2 -b 16", ogg, 900.0)
        path = os.path.join(self.scratch, "chained.ogg")
        with open(path, "wb") as chained:
            for part in (first, second):
                with open(part, "rb") as piece:
                    chained.write(piece.read())
        run = self.start(arguments=("--sound", path))
        self.assertEqual(run.own_errors(), "brindle-alarm-clock: --sound '%s': it is a chained "
                         "Ogg, several sounds one after another; only its first part will "
                         "play\n" % path)
        run.key("Return")
        run.key("space")  # counting down from 00:00:00: the first step ends it
        samples = heard(self, run, listen=2.0)
        got = peak_frequency(samples[:ANALYSED])
        self.assertLess(abs(got - 600.0), 5, "heard %.1f Hz" % got)
        self.assertLessEqual(int(np.abs(samples[int((SECONDS + 0.1) * AUDIO_RATE):]).max()),
                             SILENCE, "more than the first part")
        self.assertEnds(run)

    def test_volume_turns_the_users_sound_down_as_the_ring(self):
        """--volume 25: a quarter of the file's peak, in the mixer's own arithmetic."""
        path = make_sound(self.scratch, "flac.flac", "-r 44100 -c 2 -b 16", None, 440.0)
        peak = int(np.abs(np.frombuffer(subprocess.run(
            ["sox", path, "-t", "raw", "-e", "signed", "-b", "16", "-"], check=True,
            capture_output=True).stdout, dtype="<i2").astype(int)).max())
        run = self.start(arguments=("--sound", path, "--volume", "25"))
        run.key("Return")
        run.key("space")
        samples = heard(self, run, listen=1.0)
        got = int(np.abs(samples[:AUDIO_RATE].astype(int)).max())
        self.assertLessEqual(abs(got - peak * 32 // 128), 1, "peak %d of the file's %d"
                             % (got, peak))
        self.assertEnds(run)


class KeptSoundTest(ProgramTestCase):

    def test_keep_ringing_repeats_the_file_until_a_key(self):
        """An MP3 of half a second, over and over without a break, until Space answers it."""
        path = make_sound(self.scratch, "short.mp3", "-r 48000 -c 2 -b 16",
                          ["lame", "--quiet", "{wav}", "{out}"], 700.0, seconds=0.5)
        run = self.start(arguments=("--keep-ringing", "--sound", path))
        run.key("Return")
        run.key("space")
        samples = heard(self, run, listen=3.0)
        tenth = AUDIO_RATE // 10
        loud = [int(np.abs(samples[i:i + tenth]).max()) > SILENCE
                for i in range(0, 3 * AUDIO_RATE - tenth, tenth)]
        self.assertTrue(all(loud), "the kept sound breaks off: %s" % loud)
        got = peak_frequency(samples[:ANALYSED])
        self.assertLess(abs(got - 700.0), 5, "heard %.1f Hz" % got)
        run.key("space")  # answers the end
        answered = os.path.getsize(self.audio) // FRAME_BYTES
        # Past what the disk writer had taken before the key, silence: waited for in seconds
        # of sound, which a busy machine writes later than the wall clock says.
        wait_until(lambda: os.path.getsize(self.audio) // FRAME_BYTES >= answered + 2 * AUDIO_RATE)
        after = read_samples(self.audio)[answered + int(0.5 * AUDIO_RATE):]
        self.assertTrue(len(after) > 0 and int(np.abs(after).max()) <= SILENCE,
                        "the kept sound goes on after the key")
        self.assertEqual(run.own_errors(), "")
        self.assertEnds(run)


class RestingSoundTest(SoundServerTestCase):
    """Paced, against a PulseAudio of the test's own: the device rests between the ends, and
    each end opens it again and plays the user's file whole from its start."""
    arguments = PACED

    rewinds = False

    def streams(self, expected):
        return wait_until(lambda: len(self.server.sink_inputs()) == expected)

    def test_each_end_after_a_rest_plays_the_file_whole(self):
        path = make_sound(self.scratch, "alarm.opus", "-r 48000 -c 2 -b 16",
                          ["opusenc", "--quiet", "{wav}", "{out}"], 660.0)
        recording = os.path.join(self.scratch, "sink.raw")
        recorder = self.server.record(recording)
        self.addCleanup(stop_process, recorder)
        run = self.start(arguments=PACED + ("--sound", path))
        self.assertTrue(self.streams(0), "the device does not rest after the start")
        run.key("Return")  # counting down from 00:00:00: each Space ends a second later
        for end in (1, 2):
            run.key("space")
            self.assertTrue(self.streams(1), "no stream at end %d" % end)
            self.assertTrue(self.streams(0), "the device does not rest after end %d" % end)
        wait_until(lambda: len(self.ends(recording)) == 2)
        stop_process(recorder)
        ends = self.ends(recording)
        self.assertEqual(len(ends), 2, "sounds of %s s" % [[len(piece) / AUDIO_RATE
                                                            for piece in end] for end in ends])
        for pieces in ends:
            self.assertAlmostEqual(sum(map(len, pieces)) / AUDIO_RATE, SECONDS, delta=0.05)
            # The longest piece: a gap between two breaks the sine's phase. Shorter than the
            # file, it tells the frequency less finely; a wrong rate is 8 % off.
            longest = max(pieces, key=len)
            got = peak_frequency(longest[:ANALYSED])
            self.assertLess(abs(got - 660.0), 10, "heard %.1f Hz" % got)
        self.assertEqual(run.own_errors(), "")
        self.assertEnds(run)

    def ends(self, recording):
        """What reached the sink at each end, apart by more than half a second: the pieces of
        sound between silences of more than a few frames. Where a busy machine
        lets the stream run dry at its start, the sink plays silence that was never sent; the
        sine itself is never silent for more than a few frames."""
        samples = read_samples(recording)
        loud = np.abs(samples).max(axis=1) > SILENCE if len(samples) else np.zeros(0, bool)
        ends, pieces, begin, quiet = [], [], None, 0
        for index, sounding in enumerate(np.append(loud, [False] * AUDIO_RATE)):
            if sounding:
                if begin is None:
                    begin = index
                quiet = 0
                continue
            quiet += 1
            if begin is not None and quiet > 8:
                pieces.append(samples[begin:index - quiet + 1])
                begin = None
            if pieces and quiet > AUDIO_RATE // 2:
                ends.append(pieces)
                pieces = []
        return ends


class LongSoundTest(ProgramTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.long = LONG_SOUND.path()

    def highest_memory(self, arguments):
        """The run's VmHWM (kB) once started, and then after a ring of two seconds."""
        run = self.start(arguments=arguments)
        started = status_kb(run.process.pid, "VmHWM")
        run.key("Return")
        run.key("space")
        heard(self, run, listen=2.0)
        rung = status_kb(run.process.pid, "VmHWM")
        return run, started, rung

    def test_an_hour_long_file_is_streamed(self):
        plain, plain_started, plain_rung = self.highest_memory(())
        self.assertEnds(plain)
        self.setUp()
        run = self.start(arguments=("--sound", self.long))
        size = os.path.getsize(self.long)
        # Before the first frame, only the start was read; waiting, only a few seconds ahead.
        self.assertLess(read_position(run.process.pid, self.long), size // 100)
        time.sleep(1.0)
        self.assertLess(read_position(run.process.pid, self.long), size // 100)
        started = status_kb(run.process.pid, "VmHWM")
        run.key("Return")
        run.key("space")
        samples = heard(self, run, listen=2.0)
        got = peak_frequency(samples[:ANALYSED])
        self.assertLess(abs(got - 880.0), 5, "heard %.1f Hz" % got)
        rung = status_kb(run.process.pid, "VmHWM")
        self.assertLess(read_position(run.process.pid, self.long), size // 100)
        self.assertLess(started - plain_started, MEMORY_SLACK_KB,
                        "VmHWM %d kB, %d kB without" % (started, plain_started))
        self.assertLess(rung - plain_rung, MEMORY_SLACK_KB,
                        "VmHWM %d kB after the ring, %d kB without" % (rung, plain_rung))
        self.assertEqual(run.own_errors(), "")
        self.assertEnds(run)


if __name__ == "__main__":
    unittest.main()
