"""The names the clock is known by on the desktop: its application id (the menu entry's, the
icon's and the window's name, its name on the session bus), the object and interface it
answers there, and the login entry its kept alarms start it by."""

APP_ID = "io.github.brindle.AlarmClock"
APP_OBJECT = "/" + APP_ID.replace(".", "/")
APPLICATION_INTERFACE = "org.freedesktop.Application"
AUTOSTART_ENTRY = "brindle-alarm-clock-alarms.desktop"
