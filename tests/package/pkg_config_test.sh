#!/usr/bin/env bash
# pkg_config_test.sh PREFIX CXX OUTDIR [FLAGS]: builds the example program with nothing but the
# link line pkg-config gives for the installed tessel-toml, and checks what it prints (run
# through $EMULATOR when that is set, for a cross build).
set -euo pipefail
prefix=$1 cxx=$2 out=$3 flags=${4:-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
examples="$here/../../examples"
pcdir=$(dirname "$(find "$prefix" -name tessel-toml.pc -print -quit)")
mkdir -p "$out"
line=$(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs tessel-toml)
echo "pkg-config --cflags --libs tessel-toml: $line"
# shellcheck disable=SC2086  # the flags are words
"$cxx" $flags "$examples/read_config.cpp" -o "$out/read_config" $line
program="$out/read_config"
[ -e "$program.exe" ] && program="$program.exe"  # what a compiler for Windows makes
# No LD_LIBRARY_PATH: against shared libraries the link line carries their run path.
# shellcheck disable=SC2086  # the emulator may be a command with arguments
${EMULATOR:-} "$program" "$examples/service.toml" |
    diff --strip-trailing-cr - "$here/read_config.expected"
