#!/usr/bin/env python3
"""Peer for the benchmark: decodes TOML from standard input with Python's tomllib and prints the
same tagged JSON line as tessel-tester.

tomllib keeps no difference between an array of tables and an array of inline tables; a
non-empty array of tables only is printed as an array of tables.
"""

import datetime
import math
import sys
import tomllib
import unicodedata

VALUE_ESCAPES = {i: "\\u%04x" % i for i in range(0x20)}
VALUE_ESCAPES.update({ord('"'): '\\"', ord("\\"): "\\\\", ord("\n"): "\\n", ord("\r"): "\\r",
                      ord("\t"): "\\t", ord("<"): "\\u003c", ord(">"): "\\u003e",
                      ord("&"): "\\u0026", 0x2028: "\\u2028", 0x2029: "\\u2029"})
KEY_ESCAPES = {0x08: "\\b", 0x0C: "\\f", 0x0A: "\\n", 0x0D: "\\r", 0x09: "\\t",
               ord('"'): '\\"', ord("\\"): "\\\\"}


def json_string(s):
    return '"' + s.translate(VALUE_ESCAPES) + '"'


def key_char(c):
    """Keys keep printable characters (letters, marks, numbers, punctuation, symbols, the space)
    and escape the rest as JSON does, in UTF-16 units."""
    o = ord(c)
    if o in KEY_ESCAPES:
        return KEY_ESCAPES[o]
    if c == " " or (o >= 0x20 and unicodedata.category(c)[0] in "LMNPS"):
        return c
    if o <= 0xFFFF:
        return "\\u%04x" % o
    o -= 0x10000
    return "\\u%04x\\u%04x" % (0xD800 + (o >> 10), 0xDC00 + (o & 0x3FF))


def quote_key(k):
    if k.isascii() and k.isprintable() and '"' not in k and "\\" not in k:
        return '"' + k + '"'
    return '"' + "".join(key_char(c) for c in k) + '"'


def float_text(f):
    if math.isnan(f):
        return "NaN"
    if math.isinf(f):
        return "+Inf" if f > 0 else "-Inf"
    if f == 0:
        return "-0" if math.copysign(1, f) < 0 else "0"
    r = repr(abs(f))
    mant, _, exp = r.partition("e")
    whole, _, frac = mant.partition(".")
    digits = whole + frac
    point = len(whole) + (int(exp) if exp else 0)  # value = 0.digits times 10 to the point
    stripped = digits.lstrip("0")
    point -= len(digits) - len(stripped)
    digits = stripped.rstrip("0")
    x = point - 1
    if x < -4 or x >= 6:
        text = digits[0] + ("." + digits[1:] if len(digits) > 1 else "")
        text += "e" + ("-" if x < 0 else "+") + "%02d" % abs(x)
    elif x >= 0:
        text = digits[:x + 1].ljust(x + 1, "0")
        if len(digits) > x + 1:
            text += "." + digits[x + 1:]
    else:
        text = "0." + "0" * (-x - 1) + digits
    return ("-" if f < 0 else "") + text


def clock_text(t):
    s = "%02d:%02d:%02d" % (t.hour, t.minute, t.second)
    if t.microsecond:
        s += "." + ("%09d" % (t.microsecond * 1000)).rstrip("0")
    return s


def date_text(d):
    return "%04d-%02d-%02d" % (d.year, d.month, d.day)


def scalar(tag, text):
    return '{"type": "' + tag + '", "value": ' + json_string(text) + "}"


def tessel(v, out):
    if isinstance(v, dict):
        out.append("{")
        first = True
        for k in sorted(v):
            if not first:
                out.append(", ")
            first = False
            out.append(quote_key(k))
            out.append(": ")
            tessel(v[k], out)
        out.append("}")
    elif isinstance(v, list):
        tables = len(v) > 0 and all(isinstance(i, dict) for i in v)
        out.append("[" if tables else '{"type": "array", "value": [')
        for n, item in enumerate(v):
            if n:
                out.append(", ")
            tessel(item, out)
        out.append("]" if tables else "]}")
    elif isinstance(v, str):
        out.append(scalar("string", v))
    elif isinstance(v, bool):
        out.append(scalar("bool", "true" if v else "false"))
    elif isinstance(v, int):
        out.append(scalar("integer", str(v)))
    elif isinstance(v, float):
        out.append(scalar("float", float_text(v)))
    elif isinstance(v, datetime.datetime):
        text = date_text(v) + "%s" + clock_text(v)
        if v.tzinfo is None:
            out.append(scalar("local_datetime", text % " "))
            return
        minutes = int(v.utcoffset().total_seconds()) // 60
        if minutes == 0:
            zone = "Z"
        else:
            sign = "-" if minutes < 0 else "+"
            zone = "%s%02d:%02d" % (sign, abs(minutes) // 60, abs(minutes) % 60)
        out.append(scalar("datetime", text % "T" + zone))
    elif isinstance(v, datetime.date):
        out.append(scalar("local_date", date_text(v)))
    elif isinstance(v, datetime.time):
        out.append(scalar("local_time", clock_text(v)))
    else:
        raise TypeError(type(v))


def main():
    try:
        doc = tomllib.load(sys.stdin.buffer)
    except tomllib.TOMLDecodeError as e:
        print("Error decoding TOML: %s" % e, file=sys.stderr)
        return 1
    out = []
    tessel(doc, out)
    out.append("\n")
    sys.stdout.buffer.write("".join(out).encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
