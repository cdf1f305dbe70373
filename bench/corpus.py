#!/usr/bin/env python3
"""Writes deterministic TOML corpora for the benchmark: the same shape, size and seed always give
the same bytes.

    corpus.py SHAPE SIZE_MB OUT [--seed N]

Shapes: config, strings, numbers, keys (documents of about SIZE_MB megabytes), and the memory
cases bigstring (one basic string) and bigcomment (one comment) of SIZE_MB megabytes.

Every document is valid TOML 1.0 and stays inside what all the compared decoders take and print
alike: arrays are homogeneous, exponents have no leading zeros, fractions of a second have at
most six digits (tomllib keeps microseconds), and arrays never hold inline tables only (tomllib
cannot tell them from arrays of tables). A smaller corpus is the start of a larger one of the
same shape and seed.
"""

import argparse
import random
import re
import sys

MB = 1 << 20

WORDS = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india",
         "juliet", "kilo", "lima", "mike", "november", "oscar", "papa", "quebec", "romeo"]
NON_ASCII = ["é", "ü", "ß", "ø", "日本", "語", "Ω", "λ", "€", "😀", "𝄞", "ñ", "Привет", "中"]
# Escapes that the basic strings of the corpora carry.
ESCAPES = ["\\t", "\\n", "\\\"", "\\\\", "\\b", "\\f", "\\r", "\\u00e9", "\\u2028", "\\U0001F600",
           "\\u0001", "\\u00A0"]


def word(rnd):
    return rnd.choice(WORDS)


def plain_text(rnd, n):
    """Printable text without quotes or backslashes, some of it non-ASCII and JSON-escaped."""
    parts = []
    size = 0
    while size < n:
        r = rnd.random()
        if r < 0.08:
            s = rnd.choice(NON_ASCII)
        elif r < 0.1:
            s = rnd.choice(["<", ">", "&", "'", "#", "=", "[", "{"])
        else:
            s = word(rnd)
        parts.append(s)
        parts.append(" ")
        size += len(s) + 1
    return "".join(parts)


def basic_text(rnd, n):
    """Body of a basic string: plain text with escapes."""
    parts = []
    size = 0
    while size < n:
        s = plain_text(rnd, rnd.randint(8, 40)) + rnd.choice(ESCAPES)
        parts.append(s)
        size += len(s)
    return "".join(parts)


def integer(rnd):
    r = rnd.random()
    if r < 0.4:
        return str(rnd.randint(-10**6, 10**6))
    if r < 0.5:
        return "{:_}".format(rnd.randint(10**6, 10**15))
    if r < 0.6:
        return "+" + str(rnd.randint(0, 99999))
    if r < 0.7:
        return "0x" + rnd.choice(["{:x}", "{:X}"]).format(rnd.randint(0, 2**63 - 1))
    if r < 0.75:
        h = "{:x}".format(rnd.randint(0x10000, 0xffffffff))
        return "0x" + h[:4] + "_" + h[4:]
    if r < 0.85:
        return "0o" + "{:o}".format(rnd.randint(0, 8**12))
    if r < 0.95:
        return "0b" + "{:b}".format(rnd.randint(0, 2**20))
    return rnd.choice(["0", "-0", "+0", "9223372036854775807", "-9223372036854775808"])


def floating(rnd):
    # The decoder takes exponents without leading zeros only.
    return re.sub(r"([eE][+-]?)0+(?=[0-9])", r"\1", float_text(rnd))


def float_text(rnd):
    r = rnd.random()
    if r < 0.4:
        return "{:.{}f}".format(rnd.uniform(-1e4, 1e4), rnd.randint(1, 6))
    if r < 0.6:
        return "{}.{}e{}".format(rnd.randint(-9, 9), rnd.randint(0, 999999), rnd.randint(-300, 300))
    if r < 0.7:
        return "{}e{}{}".format(rnd.randint(1, 99), rnd.choice(["", "+", "-"]), rnd.randint(0, 30))
    if r < 0.8:
        return "{}_{:03}.{}".format(rnd.randint(1, 999), rnd.randint(0, 999), rnd.randint(0, 99))
    if r < 0.9:
        return "{:.17g}".format(rnd.random()).replace("e", "E") if rnd.random() < 0.5 else \
            repr(rnd.random())
    return rnd.choice(["inf", "+inf", "-inf", "nan", "+nan", "-nan", "0.0", "-0.0", "1e6",
                       "123456.0", "1.5e-7", "0.0001", "0.00001", "6.626e-34", "1e+308"])


def date(rnd):
    return "{:04}-{:02}-{:02}".format(rnd.randint(1, 9999), rnd.randint(1, 12), rnd.randint(1, 28))


def clock(rnd):
    s = "{:02}:{:02}:{:02}".format(rnd.randint(0, 23), rnd.randint(0, 59), rnd.randint(0, 59))
    if rnd.random() < 0.5:
        s += "." + "".join(rnd.choice("0123456789") for _ in range(rnd.randint(1, 6)))
    return s


def zone(rnd):
    r = rnd.random()
    if r < 0.3:
        return "Z"
    if r < 0.4:
        return rnd.choice(["+00:00", "-00:00"])
    return "{}{:02}:{:02}".format(rnd.choice("+-"), rnd.randint(0, 23), rnd.choice([0, 15, 30, 45]))


def offset_datetime(rnd):
    return date(rnd) + rnd.choice("T ") + clock(rnd) + zone(rnd)


def local_datetime(rnd):
    return date(rnd) + rnd.choice("T ") + clock(rnd)


def scalar(rnd, kind):
    if kind == "string":
        return '"' + basic_text(rnd, rnd.randint(4, 30)) + '"'
    if kind == "literal":
        return "'" + plain_text(rnd, rnd.randint(4, 30)).replace("'", "") + "'"
    if kind == "integer":
        return integer(rnd)
    if kind == "float":
        return floating(rnd)
    if kind == "bool":
        return rnd.choice(["true", "false"])
    if kind == "datetime":
        return offset_datetime(rnd)
    if kind == "datetime-local":
        return local_datetime(rnd)
    if kind == "date":
        return date(rnd)
    return clock(rnd)


KINDS = ["string", "literal", "integer", "float", "bool", "datetime", "datetime-local", "date",
         "time"]


def array(rnd, kind, n, multiline=False):
    items = [scalar(rnd, kind) for _ in range(n)]
    if not multiline:
        return "[" + ", ".join(items) + "]"
    lines = ["["]
    for i, it in enumerate(items):
        lines.append("  " + it + "," + (" # item {}".format(i) if i % 3 == 0 else ""))
    lines.append("]")
    return "\n".join(lines)


def config_block(rnd, i):
    name = "{}_{}".format(word(rnd), i)
    out = ["# {} -- settings of {}".format(plain_text(rnd, 30).replace("\n", ""), name),
           "[{}]".format(name)]
    for k, kind in enumerate(KINDS):
        comment = "  # " + word(rnd) if rnd.random() < 0.3 else ""
        out.append("{}_{} = {}{}".format(kind.replace("-", "_"), k, scalar(rnd, kind), comment))
    out.append('"quoted key {}" = {}'.format(i, scalar(rnd, "integer")))
    out.append("'literal.key' = {}".format(scalar(rnd, "bool")))
    out.append("tags = {}".format(array(rnd, rnd.choice(["string", "literal"]), rnd.randint(0, 6))))
    out.append("ports = {}".format(array(rnd, "integer", rnd.randint(2, 8), multiline=True)))
    out.append("matrix = [[1, 2], [3, 4, 5], [], [[6]]]")
    out.append("limits = {{ cpu = {}, memory = {}, burst = {}, window = {{ from = {}, to = {} }} }}"
               .format(rnd.randint(1, 64), integer(rnd), scalar(rnd, "bool"), clock(rnd),
                       clock(rnd)))
    out.append("owner.name = {}".format(scalar(rnd, "literal")))
    out.append("owner.since = {}".format(date(rnd)))
    out.append("")
    out.append("[{}.env]".format(name))
    for k in range(rnd.randint(1, 5)):
        out.append("VAR_{} = {}".format(k, scalar(rnd, "string")))
    for r in range(rnd.randint(1, 3)):
        out.append("")
        out.append("[[{}.replica]]".format(name))
        out.append("id = {}".format(r))
        out.append('host = "10.{}.{}.{}"'.format(rnd.randint(0, 255), rnd.randint(0, 255),
                                                 rnd.randint(0, 255)))
        out.append("weight = {}".format(floating(rnd)))
        if rnd.random() < 0.5:
            out.append("[{}.replica.health]".format(name))
            out.append("interval = {}".format(rnd.randint(1, 60)))
    out.append("")
    out.append("")
    return "\n".join(out)


def strings_block(rnd, i):
    out = []
    out.append('basic_{} = "{}"'.format(i, basic_text(rnd, rnd.randint(200, 2000))))
    lit = plain_text(rnd, rnd.randint(200, 2000)).replace("'", "") + "\\no escape\\"
    out.append("literal_{} = '{}'".format(i, lit))
    lines = []
    for _ in range(rnd.randint(3, 20)):
        line = basic_text(rnd, rnd.randint(20, 120)).replace('\\"', '"')
        if rnd.random() < 0.2:
            line += " \\"  # a line-ending backslash joins the next line
        lines.append(line)
    out.append('multi_basic_{} = """\n{}\n"""'.format(i, "\n".join(lines)))
    lines = [plain_text(rnd, rnd.randint(20, 120)).replace("'", "") + " \\ \"q\""
             for _ in range(rnd.randint(3, 20))]
    out.append("multi_literal_{} = '''{}\n'''".format(i, "\n".join(lines)))
    out.append("")
    return "\n".join(out)


def numbers_block(rnd, i):
    out = ["[series_{}]".format(i)]
    out.append("ints = {}".format(array(rnd, "integer", rnd.randint(50, 200))))
    out.append("floats = {}".format(array(rnd, "float", rnd.randint(50, 200))))
    out.append("grid = [{}]".format(", ".join(array(rnd, "integer", 8) for _ in range(4))))
    out.append("stamps = {}".format(array(rnd, "datetime", rnd.randint(5, 30), multiline=True)))
    out.append("locals = {}".format(array(rnd, "datetime-local", rnd.randint(5, 30))))
    out.append("dates = {}".format(array(rnd, "date", rnd.randint(5, 30))))
    out.append("times = {}".format(array(rnd, "time", rnd.randint(5, 30))))
    out.append("one_int = {}".format(integer(rnd)))
    out.append("one_float = {}".format(floating(rnd)))
    out.append("")
    return "\n".join(out)


def key_part(rnd, j):
    r = rnd.random()
    if r < 0.8:
        return "{}{}".format(rnd.choice(["k", "key-", "Key_", "x"]), j)
    if r < 0.9:
        return '"q {} {}"'.format(rnd.choice(["é", ".", "=", "日本", "a\\tb"]), j)
    return "'lit.{}'".format(j)


def keys_block(rnd, i):
    out = []
    depth = rnd.randint(2, 6)
    prefix = ".".join(["grp_{}".format(i)] + [key_part(rnd, j) for j in range(depth)])
    out.append("[{}]".format(prefix))
    for j in range(rnd.randint(5, 30)):
        parts = [key_part(rnd, j)] + ["d{}".format(d) for d in range(rnd.randint(0, 8))]
        out.append("{} = {}".format(" . ".join(parts) if j % 7 == 0 else ".".join(parts),
                                    scalar(rnd, rnd.choice(["integer", "bool", "literal"]))))
    deep = ".".join("n{}".format(d) for d in range(rnd.randint(10, 40)))
    out.append("{} = {}".format(deep, scalar(rnd, "integer")))
    out.append("[grp_{}.sibling_{}]".format(i, i))
    for j in range(rnd.randint(1, 10)):
        out.append("s{} = {}".format(j, j))
    # An implicitly created table defined afterwards by its own header.
    out.append("[grp_{}]".format(i))
    out.append("top = {}".format(i))
    out.append("[[grp_{}.list]]".format(i))
    out.append("[[grp_{}.list]]".format(i))
    out.append("a.b.c = {}".format(i))
    out.append("")
    return "\n".join(out)


BLOCKS = {"config": config_block, "strings": strings_block, "numbers": numbers_block,
          "keys": keys_block}


# One long run of unit, repeated past size bytes, between head and tail; written in slices
# so that the whole run is never held at once.
LONG = {
    "bigstring": ('big = "', "plain text, with some é and ü, and a tab escape \\t. ", '"\n'),
    "bigcomment": ("before = 1\n# ",
                   "a comment keeps nothing, not even é or \" or ''' or # again. ",
                   "\nafter = 2\n"),
}


def generate(shape, size, seed, out):
    if shape in LONG:
        head, unit, tail = LONG[shape]
        out.write(head)
        n = size // len(unit.encode()) + 1
        for _ in range(n // 1024):
            out.write(unit * 1024)
        out.write(unit * (n % 1024))
        out.write(tail)
        return
    block = BLOCKS[shape]
    rnd = random.Random("{}:{}".format(shape, seed))
    out.write("# Benchmark corpus, shape {}, seed {}.\n\n".format(shape, seed))
    written = 0
    i = 0
    while written < size:
        text = block(rnd, i) + "\n"
        out.write(text)
        written += len(text.encode())
        i += 1


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("shape", choices=sorted(list(BLOCKS) + list(LONG)))
    ap.add_argument("size_mb", type=float)
    ap.add_argument("out")
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    with open(args.out, "w", encoding="utf-8", newline="\n") as f:
        generate(args.shape, int(args.size_mb * MB), args.seed, f)


if __name__ == "__main__":
    sys.exit(main())
