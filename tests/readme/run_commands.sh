#!/usr/bin/env bash
# run_commands.sh PREFIX: from the repository root, after `scripts/decode` and
# `cmake --install build/release --prefix PREFIX`, runs what the README shows as a newcomer
# would: every `$ command` of its examples, whose output (standard output and error) must be
# the lines shown under it, and the pkg-config build line with DIR standing for PREFIX.
set -uo pipefail
prefix=$1
failed=0
in_block=0 command="" expected=""

# Each section of the README starts at the repository root; a plain block of a section that
# moves into a folder or puts a program on PATH (`cd examples`, `export PATH=...`) holds for
# the examples after it in that section.
root=$PWD
base_path=$PATH
section_dir=$root section_path=$PATH

check() {
    [ -n "$command" ] || return 0
    local got
    got=$(cd "$section_dir" && PATH=$section_path bash -c "$command" 2>&1)
    if [ "$got" != "${expected%$'\n'}" ]; then
        echo "README command differs: \$ $command"
        diff <(printf '%s\n' "${expected%$'\n'}") <(printf '%s\n' "$got") | sed 's/^/    /'
        failed=1
    else
        echo "ok: \$ $command"
    fi
    command="" expected=""
}

while IFS= read -r line; do
    if [[ $line == '## '* ]]; then
        check
        section_dir=$root section_path=$base_path
        continue
    fi
    if [[ $line == '```'* ]]; then
        check
        in_block=$((1 - in_block))
        continue
    fi
    [ $in_block -eq 1 ] || continue
    if [[ $line == 'cd '* || $line == 'export PATH='* ]]; then
        state=$(cd "$section_dir" && PATH=$section_path && eval "$line" && printf '%s\n%s' "$PWD" "$PATH")
        section_dir=${state%%$'\n'*} section_path=${state#*$'\n'}
    elif [[ $line == '$ '* ]]; then
        check
        command=${line#\$ }
    elif [ -n "$command" ]; then
        expected+="$line"$'\n'
    fi
done <README.md
check

build=$(grep -E '^c\+\+ .*pkg-config' README.md) || { echo "README: no pkg-config line"; exit 1; }
build=${build//DIR/$prefix}
if bash -c "$build" && ./read_config examples/service.toml | diff - tests/package/read_config.expected
then
    echo "ok: $build"
else
    echo "README pkg-config line failed: $build"
    failed=1
fi
rm -f read_config
exit $failed
