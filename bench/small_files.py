#!/usr/bin/env python3
"""Writes small real-world-shaped TOML documents for the one-process-per-file benchmark.

    bench/small_files.py OUTDIR COUNT [--seed N]

Each file is 1 to 5 KB and has the shape of a Cargo manifest, a Python project file or a
service's configuration, in turn: comments, tables and dotted keys, inline tables of
dependencies, arrays of strings over several lines, arrays of tables, dates, floats and
multi-line strings, the way such files are written by hand. The same seed gives the same files.
"""

import argparse
import os
import random

WORDS = ("serde tokio anyhow clap regex rand log tracing hyper reqwest chrono uuid bytes "
         "futures itertools thiserror once_cell parking_lot crossbeam rayon axum tower "
         "numpy pandas requests pytest click rich pydantic httpx jinja2 attrs typer "
         "alpha beta gamma delta ledger vault relay beacon harbor quarry meadow summit").split()
LICENSES = ["MIT", "Apache-2.0", "MIT OR Apache-2.0", "BSD-3-Clause", "MPL-2.0"]


def version(rng):
    return "{}.{}.{}".format(rng.randint(0, 3), rng.randint(0, 40), rng.randint(0, 20))


def name(rng, n=2, sep="-"):
    return sep.join(rng.choice(WORDS) for _ in range(n))


def people(rng, n):
    return ['"{} {} <{}@example.org>"'.format(rng.choice(WORDS).title(), rng.choice(WORDS).title(),
                                              rng.choice(WORDS)) for _ in range(n)]


def cargo(rng, target):
    out = ["[package]",
           'name = "{}"'.format(name(rng)),
           'version = "{}"'.format(version(rng)),
           'edition = "2021"',
           'rust-version = "1.{}"'.format(rng.randint(60, 80)),
           "authors = [{}]".format(", ".join(people(rng, rng.randint(1, 3)))),
           'description = "A {} for {} and {}"'.format(*rng.sample(WORDS, 3)),
           'license = "{}"'.format(rng.choice(LICENSES)),
           'repository = "https://example.org/{}/{}"'.format(rng.choice(WORDS), name(rng)),
           'keywords = ["{}", "{}", "{}"]'.format(*rng.sample(WORDS, 3)),
           "", "[dependencies]"]
    used = set()
    while sum(len(x) + 1 for x in out) < target * 0.6:
        dep, v = rng.choice(WORDS), version(rng)
        while dep in used:  # a key stands once in its table
            dep += "-" + rng.choice(WORDS)
        used.add(dep)
        form = rng.randrange(4)
        if form == 0:
            out.append('{} = "{}"'.format(dep, v))
        elif form == 1:
            out.append('{} = {{ version = "{}", features = [{}] }}'.format(
                dep, v, ", ".join('"{}"'.format(w) for w in rng.sample(WORDS, rng.randint(1, 4)))))
        elif form == 2:
            out.append('{} = {{ version = "{}", default-features = false, optional = true }}'
                       .format(dep, v))
        else:
            out.append('{} = {{ path = "../{}" }}'.format(dep, name(rng)))
    out += ["", "[dev-dependencies]", 'criterion = "0.5"', 'proptest = "1.{}"'.format(
        rng.randint(0, 4)), "", "[features]", 'default = ["std"]', "std = []",
        'full = ["std", "{}", "{}"]'.format(*rng.sample(WORDS, 2)), ""]
    while sum(len(x) + 1 for x in out) < target:
        out += ["[[bin]]", 'name = "{}"'.format(name(rng)),
                'path = "src/bin/{}.rs"'.format(name(rng, sep="_")), ""]
    out += ["[profile.release]", "lto = true", "codegen-units = 1", 'opt-level = 3',
            "debug = false", ""]
    return out


def pyproject(rng, target):
    deps = ['    "{}>={}",'.format(rng.choice(WORDS), version(rng)) for _ in range(rng.randint(4, 12))]
    out = ["[build-system]", 'requires = ["setuptools>=61", "wheel"]',
           'build-backend = "setuptools.build_meta"', "",
           "[project]", 'name = "{}"'.format(name(rng)), 'version = "{}"'.format(version(rng)),
           'description = "{} {} tools"'.format(*rng.sample(WORDS, 2)),
           'readme = "README.md"', 'requires-python = ">=3.{}"'.format(rng.randint(8, 12)),
           'license = {{ text = "{}" }}'.format(rng.choice(LICENSES)),
           "authors = [", '    {{ name = "{}", email = "{}@example.org" }},'.format(
               rng.choice(WORDS).title(), rng.choice(WORDS)), "]",
           "classifiers = [", '    "Programming Language :: Python :: 3",',
           '    "License :: OSI Approved :: MIT License",', '    "Operating System :: OS Independent",',
           "]", "dependencies = ["] + deps + ["]", "",
           "[project.optional-dependencies]",
           'dev = ["pytest>=7", "ruff", "mypy"]', 'docs = ["sphinx", "furo"]', "",
           "[project.scripts]", '{} = "{}.cli:main"'.format(name(rng), name(rng, sep="_")), "",
           "[tool.ruff]", "line-length = {}".format(rng.choice([88, 100, 120])),
           'target-version = "py3{}"'.format(rng.randint(8, 12)), "",
           "[tool.ruff.lint]", 'select = ["E", "F", "I", "B", "UP"]', 'ignore = ["E501"]', "",
           "[tool.pytest.ini_options]", 'minversion = "7.0"', 'addopts = "-ra -q"',
           'testpaths = ["tests"]', ""]
    while sum(len(x) + 1 for x in out) < target:
        module = name(rng, sep="_")
        out += ["[[tool.mypy.overrides]]", 'module = "{}.*"'.format(module),
                "ignore_missing_imports = true", "disallow_untyped_defs = {}".format(
                    rng.choice(["true", "false"])), ""]
    return out


def service(rng, target):
    out = ["# {} service configuration".format(name(rng)),
           'title = "{}"'.format(name(rng, 3, " ").title()),
           "", "[server]", 'host = "0.0.0.0"', "port = {}".format(rng.randint(1024, 65535)),
           "ports = [{}]".format(", ".join(str(rng.randint(1024, 65535)) for _ in range(3))),
           "timeout = {:.1f}".format(rng.uniform(0.5, 60)),
           "started = 2024-{:02d}-{:02d}T{:02d}:30:00+01:00".format(
               rng.randint(1, 12), rng.randint(1, 28), rng.randint(0, 23)),
           "tls.enabled = true", 'tls.cert = "/etc/ssl/{}.pem"'.format(rng.choice(WORDS)),
           "", "[database]", 'url = "postgres://{}@db.internal:5432/{}"'.format(
               rng.choice(WORDS), rng.choice(WORDS)),
           "pool = {{ min = {}, max = {} }}".format(rng.randint(1, 4), rng.randint(8, 64)),
           "retry_backoff = [0.1, 0.5, 2.0]", "",
           "[logging]", 'level = "info"', "# Fields written on every line.",
           'fields = ["time", "level", "msg", "trace_id"]', "",
           "[motd]", 'text = """', "Welcome to {}.".format(name(rng)),
           "Maintenance every {} at 03:00 UTC.\"\"\"".format(rng.choice(["Monday", "Sunday"])), ""]
    while sum(len(x) + 1 for x in out) < target:
        out += ["[[upstreams]]", 'name = "{}"'.format(name(rng)),
                'address = "10.{}.{}.{}:{}"'.format(rng.randint(0, 255), rng.randint(0, 255),
                                                    rng.randint(1, 254), rng.randint(1024, 9999)),
                "weight = {}".format(rng.randint(1, 100)),
                "health = {{ path = \"/{}\", interval = \"{}s\" }}".format(
                    rng.choice(WORDS), rng.randint(1, 30)),
                "since = 20{:02d}-{:02d}-{:02d}".format(rng.randint(15, 24), rng.randint(1, 12),
                                                     rng.randint(1, 28)), ""]
    return out


SHAPES = [("Cargo", cargo), ("pyproject", pyproject), ("service", service)]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("outdir")
    ap.add_argument("count", type=int)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    os.makedirs(args.outdir, exist_ok=True)
    for i in range(args.count):
        label, make = SHAPES[i % len(SHAPES)]
        text = "\n".join(make(rng, rng.randint(900, 4700))) + "\n"
        with open(os.path.join(args.outdir, "{:05d}-{}.toml".format(i, label)), "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
