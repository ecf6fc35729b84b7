"""What /proc says of a running process, for the tests and benchmarks that count its threads,
wake-ups and memory."""


def status(pid):
    """The fields of /proc/PID/status by name, as text ("Threads", "VmHWM", ...)."""
    fields = {}
    with open("/proc/%d/status" % pid) as lines:
        for line in lines:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return fields
