#!/usr/bin/env bash
# compare_decoders.sh REFERENCE CANDIDATE CASES_DIR [JOBS]: runs two builds of the decoder on
# every .toml file under CASES_DIR, as it is and with each line feed made CR LF, and fails
# unless both write the same bytes to standard output and standard error and end with the
# same status. The candidate writes once to a file and once to a pipe. Each program may be a
# command with arguments (an emulator and the program). Exit status 77 when there are no cases.
set -euo pipefail
export REFERENCE=$1 CANDIDATE=$2
cases=$3 jobs=${4:-4}
[ -d "$cases" ] || { echo "no cases at $cases"; exit 77; }
WORK=$(mktemp -d)
export WORK
trap 'rm -rf "$WORK"' EXIT

# One case: prints "FAIL name: what differs" for each difference.
compare_one() {
    local in=$1 d variant input what
    d=$(mktemp -d "$WORK/case.XXXXXX")
    sed -z 's/\n/\r\n/g' "$in" >"$d/crlf"
    for variant in lf crlf; do
        input=$in
        [ "$variant" = crlf ] && input=$d/crlf
        # shellcheck disable=SC2086  # the commands are words
        {
            set +e
            $REFERENCE <"$input" >"$d/ref.out" 2>"$d/ref.err"
            echo $? >"$d/ref.status"
            $CANDIDATE <"$input" >"$d/file.out" 2>"$d/file.err"
            echo $? >"$d/file.status"
            $CANDIDATE <"$input" 2>"$d/pipe.err" | cat >"$d/pipe.out"
            echo "${PIPESTATUS[0]}" >"$d/pipe.status"
        }
        for what in file pipe; do
            for part in out err status; do
                cmp -s "$d/ref.$part" "$d/$what.$part" ||
                    echo "FAIL $in ($variant, to a $what): $part differs:" \
                        "[$(head -c 200 "$d/ref.$part" | cat -v)]" \
                        "[$(head -c 200 "$d/$what.$part" | cat -v)]"
            done
        done
    done
    rm -rf "$d"
}
export -f compare_one

total=$(find "$cases" -name '*.toml' | wc -l)
find "$cases" -name '*.toml' -print0 | sort -z |
    xargs -0 -n 1 -P "$jobs" bash -c 'compare_one "$1"' _ >"$WORK/report"
failures=$(wc -l <"$WORK/report")
cat "$WORK/report"
echo "$total cases, each as it is and in CR LF, to a file and to a pipe: $failures differences"
[ "$total" -gt 0 ] && [ "$failures" -eq 0 ]
