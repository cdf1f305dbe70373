"""Reads TOML files with Python's tomllib and compares each with the tagged JSON it was
encoded from, by value. Arguments: pairs of paths, TOML then tagged JSON. Prints one line per
file that differs and exits 1 if any does."""

import datetime
import json
import math
import sys
import tomllib


def fraction(text):
    """Microseconds of a clock text's fraction, truncated as tomllib does."""
    if "." not in text:
        return 0
    digits = text.split(".", 1)[1]
    end = 0
    while end < len(digits) and digits[end].isdigit():
        end += 1
    return int((digits[:end] + "000000")[:6])


def clock(text):
    h, m, s = int(text[0:2]), int(text[3:5]), int(text[6:8])
    return (h, m, s, fraction(text))


# toml-test's tags for the local kinds, as tessel-tester names them.
LOCAL_TAGS = {"datetime-local": "local_datetime", "date-local": "local_date",
              "time-local": "local_time"}


def scalar(tag, text):
    tag = LOCAL_TAGS.get(tag, tag)
    if tag == "string":
        return ("string", text)
    if tag == "integer":
        return ("integer", int(text))
    if tag == "float":
        f = float(text.replace("Inf", "inf"))
        if math.isnan(f):
            return ("float", "nan")
        return ("float", f, math.copysign(1, f))
    if tag == "bool":
        return ("bool", text == "true")
    if tag == "local_time":
        return ("time", clock(text))
    date = (int(text[0:4]), int(text[5:7]), int(text[8:10]))
    if tag == "local_date":
        return ("date", date)
    rest = text[11:]
    if tag == "local_datetime":
        return ("datetime-local", date, clock(rest))
    zone = rest[8:].lstrip(".0123456789")
    offset = 0
    if zone not in ("Z", "z"):
        sign = -1 if zone[0] == "-" else 1
        offset = sign * (int(zone[1:3]) * 60 + int(zone[4:6]))
    return ("datetime", date, clock(rest), offset)


def from_tagged(node):
    if isinstance(node, list):
        return ("list", [from_tagged(n) for n in node])
    if set(node) == {"type", "value"} and isinstance(node["type"], str):
        if node["type"] == "array":
            return ("list", [from_tagged(n) for n in node["value"]])
        return scalar(node["type"], node["value"])
    return ("table", {k: from_tagged(v) for k, v in node.items()})


def from_toml(v):
    if isinstance(v, dict):
        return ("table", {k: from_toml(x) for k, x in v.items()})
    if isinstance(v, list):
        return ("list", [from_toml(x) for x in v])
    if isinstance(v, bool):
        return ("bool", v)
    if isinstance(v, int):
        return ("integer", v)
    if isinstance(v, float):
        if math.isnan(v):
            return ("float", "nan")
        return ("float", v, math.copysign(1, v))
    if isinstance(v, str):
        return ("string", v)
    if isinstance(v, datetime.datetime):
        date = (v.year, v.month, v.day)
        c = (v.hour, v.minute, v.second, v.microsecond)
        if v.tzinfo is None:
            return ("datetime-local", date, c)
        return ("datetime", date, c, int(v.utcoffset().total_seconds()) // 60)
    if isinstance(v, datetime.date):
        return ("date", (v.year, v.month, v.day))
    if isinstance(v, datetime.time):
        return ("time", (v.hour, v.minute, v.second, v.microsecond))
    raise TypeError(type(v))


def main(args):
    failed = 0
    for toml_path, json_path in zip(args[0::2], args[1::2]):
        with open(json_path, "rb") as f:
            want = from_tagged(json.load(f))
        try:
            with open(toml_path, "rb") as f:
                got = from_toml(tomllib.load(f))
        except tomllib.TOMLDecodeError as e:
            print(f"{json_path}: tomllib refuses the encoder's output: {e}")
            failed += 1
            continue
        if got != want:
            print(f"{json_path}: tomllib reads other values")
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
