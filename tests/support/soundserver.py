"""A PulseAudio sound server of a test's or a benchmark's own: no card, one null sink, its
runtime folder in a temporary directory. Clients reach it through `env` (XDG_RUNTIME_DIR and
PULSE_SERVER)."""

import os
import subprocess
import time

SINK = "null"


class SoundServer:
    def __init__(self, folder, suspend_when_idle=False, rewinds=True):
        """With `suspend_when_idle`, the sink sleeps a second after its last stream closed, as
        with a desktop's stock configuration (module-suspend-on-idle).

        Without `rewinds`, the sink never mixes again what it has already mixed, for a test
        that records the sink's monitor and judges every sample of it. A sink that rewinds
        does so when a stream that ran dry is written again ("Requesting rewind due to end of
        underrun" in the server's log): it mixes the new samples over the silence it had
        mixed ahead, but the monitor has handed that silence to the recorder already, and the
        recorder gets the rest of the new samples without the rewound part, up to the sink's
        latency of them (10 ms under a recorder's). Without rewinds, the new samples follow
        the silence, all of them."""
        self.runtime = os.path.join(folder, "pulse-runtime")
        home = os.path.join(folder, "pulse-home")
        for path in (self.runtime, home):
            os.makedirs(path, mode=0o700, exist_ok=True)
        socket = os.path.join(self.runtime, "native")
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, HOME=home,
                        PULSE_SERVER="unix:" + socket)
        self.log = open(os.path.join(folder, "pulseaudio.log"), "wb")
        sink = "module-null-sink sink_name=%s%s" % (SINK, "" if rewinds else " norewinds=1")
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
             "--use-pid-file=no", "--load=" + sink,
             "--load=module-native-protocol-unix socket=%s auth-anonymous=1" % socket]
            + (["--load=module-suspend-on-idle timeout=1"] if suspend_when_idle else []),
            env=self.env, stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 30
        while not self.takes_streams():
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("PulseAudio did not start; see %s" % self.log.name)
            time.sleep(0.1)

    def takes_streams(self):
        """The server answers, and a playback stream opens and closes on its sink: it is ready
        for a client such as the clock, not only for questions."""
        return all(subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=20).returncode == 0
                   for command in (["pactl", "info"], ["pacat", "--playback", "-d", SINK]))

    def sink_inputs(self):
        """The playback streams open on the server, one line each."""
        return subprocess.run(["pactl", "list", "short", "sink-inputs"], env=self.env,
                              capture_output=True, text=True, check=True,
                              timeout=20).stdout.splitlines()

    def record(self, path):
        """Records what reaches the sink, as signed 16-bit stereo at 44.1 kHz, from the moment
        it returns; the caller stops the returned process."""
        with open(path, "wb") as output:
            recorder = subprocess.Popen(
                ["parec", "-d", SINK + ".monitor", "--raw", "--format=s16le", "--rate=44100",
                 "--channels=2", "--latency-msec=10"],
                env=self.env, stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while os.path.getsize(path) == 0:
            if recorder.poll() is not None or time.monotonic() > deadline:
                stop_process(recorder)
                raise RuntimeError("parec records nothing")
            time.sleep(0.02)
        return recorder

    def stop(self):
        stop_process(self.process)
        self.log.close()


def stop_process(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
