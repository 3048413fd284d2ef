#!/usr/bin/env bash
# scripts/pick-tests against a small ctest folder: suites run again when a
# program they loaded, a library they opened, or a file of the source tree
# that is not compiled code changes, and only then; a failed suite keeps no
# stamp; a suite that ran a program reading other programs' files depends
# on every built file.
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
for program in alpha beta Diagnostics; do
    cp /bin/true "$build/bin/$program"
done
# gamma fails until the file "gamma-passes" is there.
printf '#!/bin/sh\ntest -e "%s/gamma-passes"\n' "$work" > "$build/bin/gamma"
chmod +x "$build/bin/gamma"
suite() {
    local name=$1
    shift
    echo "add_test([=[$name]=] $*)"
    echo "set_tests_properties([=[$name]=] PROPERTIES ENVIRONMENT" \
        "[=[LD_AUDIT=$record_lib;TW_LOAD_RECORD=$build/Testing/loads/${name//\//%}]=])"
}
{
    suite demo/Alpha "$build/bin/alpha"
    suite demo/Beta "$build/bin/beta"
    suite demo/Gamma "$build/bin/gamma"
    suite demo/Readers "$build/bin/Diagnostics"
} > "$build/CTestTestfile.cmake"

failures=0
# Runs what scripts/test runs and checks which suites were picked.
expect() {
    local what=$1 want=$2
    "$repo/scripts/pick-tests" pick "$build" "$work/list" > /dev/null
    local got
    got=$(awk '{ print $2 }' "$build/Testing/stamps/.picked" | sed 's#demo/##' | tr '\n' ' ' | sed 's/ $//')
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

expect "a first run" "Alpha Beta Gamma Readers"
expect "nothing changed; the failed suite again" "Gamma"
touch "$work/gamma-passes"
expect "the failed suite passes" "Gamma"
expect "nothing changed" ""
touch -d '1 minute ago' "$build/bin/alpha"
expect "a rebuilt program" "Alpha Readers"
echo "two" > "$repo/data/input.txt"
expect "a changed data file" "Alpha Beta Gamma Readers"
echo "int main() { return 1; }" > "$repo/main.cpp"
expect "changed compiled code (reaches tests through the programs)" ""
cp /bin/true "$build/lib/libextra.so"
expect "a new file in the build's lib/" "Alpha Beta Gamma Readers"
TW_TEST_ALL=1 expect "every suite asked for" "Alpha Beta Gamma Readers"
expect "nothing changed" ""
# A library a suite loaded (the C library, through the record) changing is
# seen: the stamp names it.
if ! grep -q "libc.so" "$build/Testing/stamps/demo%Alpha"; then
    echo "FAILED: the stamp of a suite names the libraries its process loaded"
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ]
