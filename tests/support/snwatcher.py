"""A panel's StatusNotifierWatcher of the test's own, on a private session bus: a small dbus
service (run with the system Python, as `python3 snwatcher.py ADDRESS`) that owns
org.kde.StatusNotifierWatcher, takes RegisterStatusNotifierItem and prints one line for each
registration and each signal of the items, as a panel's host sees them:
    registered SENDER SERVICE
    signal SENDER MEMBER
The test reads the item's properties and menu itself, through `StatusWatcher`."""

import os
import subprocess
import sys
import threading

import dbus

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_OBJECT = "/StatusNotifierWatcher"
ITEM_OBJECT = "/StatusNotifierItem"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"
PROPERTIES = "org.freedesktop.DBus.Properties"


def serve(address):
    import dbus.mainloop.glib
    import dbus.service
    from gi.repository import GLib

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(address)

    class Watcher(dbus.service.Object):
        @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
        def RegisterStatusNotifierItem(self, service, sender=None):
            print("registered", sender, service, flush=True)
            self.StatusNotifierItemRegistered(service)

        @dbus.service.signal(WATCHER, signature="s")
        def StatusNotifierItemRegistered(self, service):
            pass

    def item_signal(*args, member=None, sender=None, path=None):
        print("signal", sender, member, flush=True)

    bus.add_signal_receiver(item_signal, dbus_interface=ITEM_INTERFACE,
                            member_keyword="member", sender_keyword="sender",
                            path_keyword="path")
    bus.add_signal_receiver(item_signal, dbus_interface=MENU_INTERFACE,
                            member_keyword="member", sender_keyword="sender",
                            path_keyword="path")
    Watcher(bus, WATCHER_OBJECT)
    bus.request_name(WATCHER)
    print("ready", flush=True)
    GLib.MainLoop().run()


class StatusWatcher:
    """The watcher above, started on the bus at `address`; `connection` is the test's own."""

    def __init__(self, address, connection):
        self.connection = connection
        self.process = subprocess.Popen(
            ["/usr/bin/python3", os.path.abspath(__file__), address],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            text=True)
        self.lock = threading.Lock()
        self.lines = []
        self.ready = threading.Event()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        if not self.ready.wait(20):
            self.stop()
            raise RuntimeError("the watcher did not start")

    def _read(self):
        for line in self.process.stdout:
            if line == "ready\n":
                self.ready.set()
                continue
            with self.lock:
                self.lines.append(line.split())

    def registrations(self):
        """(sender, service) of each registration, oldest first."""
        with self.lock:
            return [tuple(line[1:]) for line in self.lines if line[0] == "registered"]

    def signals(self):
        with self.lock:
            return [line[2] for line in self.lines if line[0] == "signal"]

    def item(self, service):
        return self.connection.get_object(service, ITEM_OBJECT)

    def property(self, service, name):
        return self.item(service).Get(ITEM_INTERFACE, name, dbus_interface=PROPERTIES)

    def menu(self, service):
        path = self.property(service, "Menu")
        return dbus.Interface(self.connection.get_object(service, path), MENU_INTERFACE)

    def layout(self, service):
        """[(id, label, enabled)] of the menu's items; a separator's label is "-"."""
        revision, (root, properties, children) = self.menu(service).GetLayout(0, -1, [])
        items = []
        for child in children:
            number, item, _ = child
            label = "-" if item.get("type") == "separator" else str(item.get("label", ""))
            items.append((int(number), label, bool(item.get("enabled", True))))
        return items

    def click(self, service, label):
        for number, shown, _ in self.layout(service):
            if shown == label:
                self.menu(service).Event(number, "clicked", dbus.Int32(0, variant_level=1),
                                         dbus.UInt32(0))
                return
        raise AssertionError("no menu item %r in %r" % (label, self.layout(service)))

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        self.process.stdout.close()


if __name__ == "__main__":
    serve(sys.argv[1])
