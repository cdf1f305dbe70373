#!/usr/bin/env python3
"""Runs the examples of the README's section on the tessel command as shown there: each
"$ command" line in the examples folder with the built tessel first on the path, its output
(both streams, as a terminal shows them) compared with the lines shown after it."""
import os
import subprocess
import sys

readme, examples, tessel_dir = (os.path.abspath(a) for a in sys.argv[1:4])
text = open(readme, encoding="utf-8").read()
start = text.index("## tessel: TOML at the shell")
section = text[start:text.index("\n## ", start + 1)]

runs = []  # (command, expected output)
in_block = False
for line in section.split("\n"):
    if line.startswith("```"):
        in_block = not in_block
        continue
    if not in_block:
        continue
    if line.startswith("$ "):
        runs.append([line[2:], ""])
    elif runs:
        runs[-1][1] += line + "\n"

env = dict(os.environ, PATH=tessel_dir + os.pathsep + os.environ["PATH"])
env.pop("NO_COLOR", None)
failed = 0
for command, expected in runs:
    got = subprocess.run(["bash", "-c", command], cwd=examples, env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout
    if got != expected:
        failed += 1
        print(f"$ {command}\n--- shown\n{expected}--- got\n{got}", end="")
print(f"{len(runs) - failed} of {len(runs)} README examples run as shown")
sys.exit(1 if failed or len(runs) < 5 else 0)
