"""A private session bus for the end-to-end tests: a dbus-daemon of the test's own, with
python3-dbusmock's stand-in notification service when asked, and a dbus-monitor that records
the taskbar's Update signals. Run with the system Python, whose dbus module it uses."""

import os
import re
import signal
import subprocess
import threading
import time

import dbus

from identity import APP_ID, APP_OBJECT, APPLICATION_INTERFACE

NOTIFICATIONS = "org.freedesktop.Notifications"
NOTIFICATIONS_OBJECT = "/org/freedesktop/Notifications"
SDL3_NO_PROGRESS = (APP_ID + ".desktop",
                    {"progress": 0.0, "progress-visible": False})
LAUNCHER_INTERFACE = "com.canonical.Unity.LauncherEntry"


class SessionBus:
    """A private session bus at DIR/bus; with `service`, dbusmock's notification daemon on it.
    A bus started again in the same folder has the same address."""

    def __init__(self, folder, service=True):
        self.daemon = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1",
             "--address=unix:path=" + os.path.join(folder, "bus")],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.address = self.daemon.stdout.readline().decode().strip().split(",guid=")[0]
        self.mock = None
        self.monitors = []
        if not self.address:
            self.stop()
            raise RuntimeError("dbus-daemon reported no address")
        self.connection = dbus.bus.BusConnection(self.address)
        if service:
            self.mock = subprocess.Popen(
                ["/usr/bin/python3", "-m", "dbusmock", "--session", "-t", "notification_daemon"],
                env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address),
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 30
            while not self.connection.name_has_owner(NOTIFICATIONS):
                if time.monotonic() > deadline:
                    self.stop()
                    raise RuntimeError("the stand-in notification service did not start")
                time.sleep(0.1)
            self.service = dbus.Interface(
                self.connection.get_object(NOTIFICATIONS, NOTIFICATIONS_OBJECT),
                "org.freedesktop.DBus.Mock")

    def owner_pid(self, name):
        """The process id of the connection that owns `name` on the bus."""
        return int(self.connection.call_blocking(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetConnectionUnixProcessID", "s", [name]))

    def calls(self):
        """(method, [arguments]) of every call the notification service took, oldest first."""
        return [(str(method), [unwrap(value) for value in arguments])
                for _, method, arguments in self.service.GetCalls()]

    def wait_for_calls(self, count, timeout=30):
        deadline = time.monotonic() + timeout
        while len(self.calls()) < count and time.monotonic() < deadline:
            time.sleep(0.05)
        return self.calls()

    def emit(self, name, signature, arguments):
        """A signal from the notification service, as if the desktop sent it."""
        self.service.EmitSignal(NOTIFICATIONS, name, signature, arguments)

    def application(self):
        """The clock's freedesktop Application interface, at the clock's name on this bus."""
        return dbus.Interface(self.connection.get_object(APP_ID, APP_OBJECT),
                              APPLICATION_INTERFACE)

    def launcher_monitor(self):
        monitor = LauncherMonitor(self.address)
        self.monitors.append(monitor)
        return monitor

    def hang(self):
        """The bus stops answering: its socket still takes connections and bytes."""
        self.daemon.send_signal(signal.SIGSTOP)

    def resume(self):
        self.daemon.send_signal(signal.SIGCONT)

    def stop(self):
        for monitor in self.monitors:
            monitor.stop()
        if self.daemon.poll() is None:
            self.resume()
        for process in (self.mock, self.daemon):
            if process and process.poll() is None:
                process.terminate()
                process.wait(10)
        self.daemon.stdout.close()


class OnPrivateBus:
    """For a test case of the program: each test has a private bus of its own, with no service
    on it unless `service` says so, whose address the program's environment carries."""
    service = False  # the stand-in notification service on the bus

    def setUp(self):
        super().setUp()
        self.bus = SessionBus(self.scratch, service=self.service)
        self.addCleanup(lambda: self.bus.stop())  # the bus of the moment: a test may replace it

    def environment(self, **changes):
        changes.setdefault("DBUS_SESSION_BUS_ADDRESS", self.bus.address)
        return super().environment(**changes)


class InPrivateSession(OnPrivateBus):
    """For a test case of the session's clock: a private bus as OnPrivateBus's, with the stand-in
    notification service unless `service` is False, and a configuration folder of the test's
    own (`self.config`: the kept alarms, the autostart entry), both in the program's
    environment."""
    service = True

    def setUp(self):
        super().setUp()
        self.config = os.path.join(self.scratch, "config")

    def environment(self, **changes):
        changes.setdefault("XDG_CONFIG_HOME", self.config)
        return super().environment(**changes)


def unwrap(value):
    """A D-Bus value as plain Python, a byte as an int."""
    if isinstance(value, dbus.Dictionary):
        return {str(key): unwrap(item) for key, item in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct)):
        return [unwrap(item) for item in value]
    if isinstance(value, dbus.String):
        return str(value)
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Byte, dbus.Int32, dbus.UInt32, dbus.Int64, dbus.UInt64)):
        return int(value)
    if isinstance(value, dbus.Double):
        return float(value)
    return value


SIGNAL_LINE = re.compile(r"^signal time=\S+ sender=(\S+) .*member=(\S+)$")
VALUE_LINE = re.compile(r"^\s*(?:variant\s+)?(string|double|boolean)\s+(.*)$")


class LauncherMonitor:
    """dbus-monitor on the bus, watching the taskbar's Update signals as a dock does. Each
    update is (sender, app_uri, {property: value})."""

    def __init__(self, address):
        self.process = subprocess.Popen(
            ["dbus-monitor", "--address", address,
             "type='signal',interface='%s'" % LAUNCHER_INTERFACE],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            text=True)
        self.lock = threading.Lock()
        self.parsed = []
        self.current = None
        self.ready = threading.Event()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        # dbus-monitor says it has become a monitor with NameLost for its own name.
        if not self.ready.wait(20):
            raise RuntimeError("dbus-monitor did not start")

    def _read(self):
        for line in self.process.stdout:
            line = line.rstrip("\n")
            if line == "   ]":  # the end of the properties
                self._finish()
                continue
            header = SIGNAL_LINE.match(line)
            if header:
                self._finish()
                if header.group(2) == "NameLost":
                    self.ready.set()
                if header.group(2) == "Update":
                    self.current = [header.group(1), None, {}, None]
                continue
            value = VALUE_LINE.match(line)
            if not value or self.current is None:
                continue
            kind, text = value.groups()
            if kind == "string" and self.current[1] is None:
                self.current[1] = text.strip('"')
            elif kind == "string":
                self.current[3] = text.strip('"')
            elif self.current[3] is not None:
                self.current[2][self.current[3]] = (float(text) if kind == "double"
                                                    else text == "true")
                self.current[3] = None
        self._finish()

    def _finish(self):
        if self.current is not None:
            with self.lock:
                self.parsed.append((self.current[0], self.current[1], self.current[2]))
        self.current = None

    def updates(self):
        """The program's updates seen so far, oldest first. SDL 3 itself says, as a window
        opens, that it shows no progress, naming the entry in its own way: those updates are
        the library's, and only exactly those are left out."""
        with self.lock:
            return [update for update in self.parsed if update[1:] != SDL3_NO_PROGRESS]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
