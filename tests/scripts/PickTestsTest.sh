#!/usr/bin/env bash
# scripts/pick-tests against a small ctest folder: suites run again when a
# program they loaded, a library they opened, or a file of the source tree
# that is not compiled code changes, and only then; a failed suite, or one
# whose record does not name its test program, keeps no stamp; a suite that
# ran a program reading other programs' files depends on every built file.
#   PickTestsTest.sh <load record module> <source tree>
set -euo pipefail
record_lib=$1
source_tree=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A source tree of its own (the run's key reads its files), holding the
# script under test.
repo="$work/repo"
mkdir -p "$repo/scripts" "$repo/data"
cp "$source_tree/scripts/pick-tests" "$repo/scripts/"
echo "one" > "$repo/data/input.txt"
echo "int main() { return 0; }" > "$repo/main.cpp"
git -C "$repo" init -q
git -C "$repo" add .
build="$work/build"
mkdir -p "$build/bin" "$build/lib" "$build/Testing/loads"
# The suites' test program is a shell; the programs they start are copies of
# true; gamma fails until the file "gamma-passes" is there.
cp "$(readlink -f /bin/sh)" "$build/bin/test_demo"
for program in alpha beta Diagnostics; do
    cp /bin/true "$build/bin/$program"
done
suite() {
    local name=$1
    shift
    printf 'add_test([=[%s]=] %s)\n' "$name" "$*"
    echo "set_tests_properties([=[$name]=] PROPERTIES ENVIRONMENT" \
        "[=[LD_AUDIT=$record_lib;TW_LOAD_RECORD=$build/Testing/loads/${name//\//%}]=])"
}
{
    suite demo/Alpha "$build/bin/test_demo" -c "$build/bin/alpha"
    suite demo/Beta "$build/bin/test_demo" -c "$build/bin/beta"
    suite demo/Gamma "$build/bin/test_demo" -c "[=[test -e $work/gamma-passes]=]"
    suite demo/Readers "$build/bin/test_demo" -c "$build/bin/Diagnostics"
    # Its record cannot name its test program (there is no test_other).
    suite other/Plain "$build/bin/alpha"
} > "$build/CTestTestfile.cmake"

failures=0
# Runs what scripts/test runs and checks which suites were picked.
expect() {
    local what=$1 want=$2
    "$repo/scripts/pick-tests" pick "$build" "$work/list" > /dev/null
    local got
    got=$(awk '{ print $2 }' "$build/Testing/stamps/.picked" | sed 's#[a-z]*/##' | tr '\n' ' ' | sed 's/ $//')
    if [ "$got" != "$want" ]; then
        echo "FAILED: $what: picked [$got], expected [$want]"
        failures=$((failures + 1))
    else
        echo "ok: $what: [$got]"
    fi
    if [ -s "$work/list" ]; then
        ctest --test-dir "$build" -I "$work/list" --output-junit "$work/junit.xml" > /dev/null 2>&1 || true
        "$repo/scripts/pick-tests" stamp "$build" "$work/list" "$work/junit.xml"
    fi
}

expect "a first run" "Alpha Beta Gamma Readers Plain"
expect "nothing changed; the failed suite again" "Gamma Plain"
touch "$work/gamma-passes"
expect "the failed suite passes" "Gamma Plain"
expect "nothing changed" "Plain"
touch -d '1 minute ago' "$build/bin/alpha"
expect "a rebuilt program" "Alpha Readers Plain"
echo "two" > "$repo/data/input.txt"
expect "a changed data file" "Alpha Beta Gamma Readers Plain"
echo "int main() { return 1; }" > "$repo/main.cpp"
expect "changed compiled code (reaches tests through the programs)" "Plain"
cp /bin/true "$build/lib/libextra.so"
expect "a new file in the build's lib/" "Alpha Beta Gamma Readers Plain"
TW_KEEP_TEST_HOME=1 expect "a setting the tests read" "Alpha Beta Gamma Readers Plain"
TW_TEST_ALL=1 expect "every suite asked for" "Alpha Beta Gamma Readers Plain"
expect "nothing changed" "Plain"
touch -d '2 minutes ago' "$build/bin/test_demo"
expect "a rebuilt test program" "Alpha Beta Gamma Readers Plain"
# A library a suite loaded (the C library, through the record) changing is
# seen: the stamp names it.
if ! grep -q "libc.so" "$build/Testing/stamps/demo%Alpha"; then
    echo "FAILED: the stamp of a suite names the libraries its process loaded"
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ]
