"""Desktop entries as a desktop reads them: the keys of the [Desktop Entry] group, a string
value's escapes, and the words of an Exec value."""

import re


def read_entry(path, group="Desktop Entry"):
    """The keys and values of one group of the entry, [Desktop Entry] by default: a menu
    entry's actions are groups of their own, each with an Exec of its own."""
    keys, within = {}, None
    with open(path, encoding="utf-8") as entry:
        for line in entry:
            line = line.rstrip("\n")
            if line.startswith("["):
                within = line[1:-1] if line.endswith("]") else None
            elif within == group and "=" in line and not line.startswith("#"):
                name, value = line.split("=", 1)
                keys.setdefault(name, value)
    return keys


def entry_value(text):
    """A string value of a desktop entry, its escapes (\\s, \\n, \\t, \\r, \\\\) undone."""
    return re.sub(r"\\(.)", lambda m: {"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(
        m.group(1), m.group(1)), text)


def exec_words(value):
    """The words of an Exec value, as a launcher splits it: spaces between words, double
    quotes around a word, and inside them a backslash before '"', '`', '$' or '\\'."""
    words, word, quoted, at = [], None, False, 0
    while at < len(value):
        char = value[at]
        if quoted and char == "\\" and at + 1 < len(value):
            word, at = word + value[at + 1], at + 2
            continue
        if char == '"':
            quoted, word = not quoted, word or ""
        elif char == " " and not quoted:
            if word is not None:
                words.append(word.replace("%%", "%"))
            word = None
        else:
            word = (word or "") + char
        at += 1
    if word is not None:
        words.append(word.replace("%%", "%"))
    return words
