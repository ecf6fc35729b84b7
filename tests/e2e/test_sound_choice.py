"""End-to-end: the ends' sounds as the user wants them. --sound plays the user's WAV or Ogg
file at the timer's end, heard in SDL's disk audio at the file's own frequency; one it cannot
play leaves the ring, with one line on standard error. --volume 25 plays the ring at a quarter
of its peak."""

import os
import subprocess
import wave

import numpy as np

from program import (ANALYSED, AUDIO_RATE, LOUD, RING_SECONDS, SILENCE, TENTH, ProgramTestCase,
                     heard, make_workdir, peak_frequency, setUpModule)  # noqa: F401

SOURCE_DIR = os.environ.get("BRINDLE_SOURCE_DIR", "")
RING_FILE = os.path.join(SOURCE_DIR, "media", "ring.wav")


def write_tone(path, frequency, seconds, rate=AUDIO_RATE, channels=2, amplitude=0.5):
    """A sine as a 16-bit PCM WAV file."""
    t = np.arange(int(seconds * rate)) / rate
    mono = np.round(amplitude * 32767 * np.sin(2 * np.pi * frequency * t)).astype("<i2")
    with wave.open(path, "wb") as out:
        out.setnchannels(channels)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(np.repeat(mono[:, None], channels, axis=1).tobytes())


def ring_peak():
    with wave.open(RING_FILE, "rb") as ring:
        data = np.frombuffer(ring.readframes(ring.getnframes()), dtype="<i2")
    return int(np.abs(data.astype(int)).max())


class SoundChoiceTest(ProgramTestCase):

    def end_of_timer(self, arguments, env=None, workdir=None):
        """Counts down from 00:00:00, so that the first step ends the timer; returns the run
        and the samples from the first loud one on, once `RING_SECONDS` and a half have come."""
        run = self.start(arguments=arguments, env=env, workdir=workdir)
        run.key("Return")
        run.key("space")
        return run, heard(self, run)

    def test_a_wav_and_an_ogg_are_heard_at_their_own_frequency(self):
        for name, frequency in (("alarm.wav", 660.0), ("alarm.ogg", 880.0)):
            with self.subTest(name):
                self.setUp()  # a disk audio file of its own
                path = os.path.join(self.scratch, name)
                write_tone(path + ".wav" if name.endswith(".ogg") else path, frequency, 1.0)
                if name.endswith(".ogg"):
                    subprocess.run(["oggenc", "-Q", "-o", path, path + ".wav"], check=True)
                run, samples = self.end_of_timer(("--sound", path))
                heard = peak_frequency(samples[:ANALYSED])
                self.assertLess(abs(heard - frequency), 5, "heard %.1f Hz" % heard)
                # The file is a second long: then silence, where the ring would go on.
                self.assertLessEqual(int(np.abs(samples[int(1.1 * AUDIO_RATE):]).max()), SILENCE)
                self.assertEqual(run.own_errors(), "")
                self.assertEnds(run)

    def test_a_path_relative_to_the_working_directory(self):
        workdir = make_workdir(self.tmp)
        write_tone(os.path.join(workdir, "mine.wav"), 550.0, 1.0)
        run, samples = self.end_of_timer(("--sound", "mine.wav", "--data-dir", SOURCE_DIR),
                                         workdir=workdir)
        self.assertLess(abs(peak_frequency(samples[:ANALYSED]) - 550.0), 5)
        self.assertEnds(run)

    def test_a_file_that_is_no_sound_leaves_the_ring_and_one_line(self):
        for name in ("notes.txt", "cut.wav"):
            with self.subTest(name):
                self.setUp()  # a disk audio file of its own
                path = os.path.join(self.scratch, name)
                if name == "cut.wav":  # the header says a second, the file holds a tenth
                    write_tone(path, 440.0, 1.0)
                    os.truncate(path, os.path.getsize(path) // 10)
                else:
                    with open(path, "w") as out:
                        out.write("ring ring\n")
                run, samples = self.end_of_timer(("--sound", path))
                self.assertGreater(peak_frequency(samples[:ANALYSED]), 1500, "not the ring")
                self.assertTrue(all(int(np.abs(samples[i:i + TENTH]).max()) > LOUD
                                    for i in range(0, int(2.5 * AUDIO_RATE), TENTH)),
                                "the ring is cut short")
                self.assertRegex(run.own_errors(), r"^brindle-alarm-clock: --sound '%s': .+; the "
                                 r"clock's own ring plays instead\n$" % path)
                self.assertEnds(run)

    def test_volume_25_is_a_quarter_of_the_peak(self):
        run, samples = self.end_of_timer(("--volume", "25"))
        ring = samples[:int(RING_SECONDS * AUDIO_RATE) + TENTH]
        peak = int(np.abs(ring.astype(int)).max())
        # The mixer scales each sample by 32/128 and drops the fraction.
        self.assertLessEqual(abs(peak - ring_peak() * 32 // 128), 1,
                             "peak %d of the ring's %d" % (peak, ring_peak()))
        self.assertEnds(run)


if __name__ == "__main__":
    import unittest
    unittest.main()
