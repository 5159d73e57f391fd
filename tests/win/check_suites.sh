#!/bin/sh
# check_suites.sh WINE_DIR PROGRAM SUITE...: the suites PROGRAM lists under
# Wine are exactly the SUITEs that have a CTest entry of their own.
wine_dir=$1
program=$2
shift 2
listed=$(sh "$(dirname "$0")/../wine/wine-run.sh" "$wine_dir" "$program" --gtest_list_tests) || {
    printf '%s\n' "$listed"
    exit 1
}
# Suite lines end in "." (a TEST_P suite reads "Instance/Suite.").
actual=$(printf '%s\n' "$listed" | tr -d '\r' | sed -n 's|^\([A-Za-z0-9_/]*\)\.\( *#.*\)\{0,1\}$|\1|p' |
         sed 's|^.*/||' | sort -u)
expected=$(printf '%s\n' "$@" | sort -u)
missing=$(printf '%s\n' "$actual" | grep -vxF "$expected")
idle=$(printf '%s\n' "$expected" | grep -vxF "$actual")
[ -z "$missing" ] || echo "suites with no CTest entry (configure again, or see tests/win/suites.cmake):" $missing
[ -z "$idle" ] || echo "CTest entries whose suite runs no test:" $idle
[ -z "$missing$idle" ] && echo "$(printf '%s\n' "$expected" | wc -l) suites, each in one CTest entry"
