#!/usr/bin/env bash
# scripts/test in a small tree whose steps are stand-ins: the include check
# and the package test run beside the build and the tests, their output and
# cost are printed once they end, a failed one fails the run, ctest's
# closing lines come last, a package test that passed is not run again on
# the same tree, and the processor time printed for the tests is theirs
# alone.
#   TestScriptTest.sh <source tree>
set -euo pipefail
source_tree=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
repo=$work/repo
mkdir -p "$repo/scripts" "$repo/tests/packaging"
cp "$source_tree/scripts/test" "$repo/scripts/"
# Stand-ins: each side step says it ran and ends as the file beside it says.
stub() {
    printf '#!/usr/bin/env bash\n%s\n' "$2" >"$repo/$1"
    chmod +x "$repo/$1"
}
stub scripts/setup 'exit 0'
stub scripts/check-layers 'exit 0'
stub scripts/check-includes "echo \"include check ran\"; exit \$(cat $work/includes-status)"
# The package test stand-in may also keep a processor busy, as the real one
# does while it compiles: for as many seconds of processor time as
# package-busy says (the limit ends the loop however loaded the machine is).
# It leaves package-ended when it is done.
stub tests/packaging/PackageTest.sh "echo \"package test ran\" | tee -a $work/package-runs
busy=\$(cat $work/package-busy)
[ \"\$busy\" = 0 ] || { (ulimit -t \"\$busy\"; exec sh -c 'while :; do :; done') || true; } 2>/dev/null
touch $work/package-ended
exit \$(cat $work/package-status)"
# The one suite passes; when test-waits says 1, it first waits for the
# package test stand-in to end (at most a minute), and a second more.
stub tests/stand-in-suite.sh "[ \"\$(cat $work/test-waits)\" = 0 ] && exit 0
for _ in \$(seq 600); do [ -e $work/package-ended ] && break; sleep 0.1; done
sleep 1"
# Every suite is picked; nothing is stamped.
stub scripts/pick-tests 'if [ "$1" = pick ]; then echo 1,1 >"$3"; fi'
cat >"$repo/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(Stand LANGUAGES NONE)
enable_testing()
add_test(NAME stand/Passes COMMAND ${CMAKE_SOURCE_DIR}/tests/stand-in-suite.sh)
EOF
echo 0 >"$work/package-busy"
echo 0 >"$work/test-waits"
echo "/build/" >"$repo/.gitignore"
export GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@localhost GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@localhost
git -C "$repo" init -q
git -C "$repo" add -A
git -C "$repo" commit -qm "stand-in tree"

failures=0
# run <what> <includes status> <package status> <expected exit>: runs
# scripts/test and checks its exit status and that ctest's line is last but one.
run() {
    local what=$1 status=0
    echo "$2" >"$work/includes-status"
    echo "$3" >"$work/package-status"
    (cd "$repo" && CI=true TW_JOBS=2 scripts/test </dev/null >"$work/out" 2>&1) || status=$?
    if [[ "$status" -ne "$4" ]]; then
        echo "FAILED: $what: exit status $status, expected $4"
        failures=$((failures + 1))
    elif ! tail -n 3 "$work/out" | grep -q 'tests passed, 0 tests failed out of 1'; then
        echo "FAILED: $what: ctest's closing lines are not last"
        failures=$((failures + 1))
    else
        echo "ok: $what"
    fi
}
# has <what> <text>: the last run's output holds the text.
has() {
    if ! grep -q -- "$2" "$work/out"; then
        echo "FAILED: $1: no \"$2\" in:"
        sed 's/^/  | /' "$work/out"
        failures=$((failures + 1))
    fi
}

run "every step passes" 0 0 0
has "every step passes" "include check ran"
has "every step passes" "check-includes: .* s wall, .* s user + .* s system"
has "every step passes" "package test ran"
has "every step passes" "package-test: .* s wall"
run "the same tree again" 0 0 0
has "the same tree again" "passed its test on this same source tree before"
[[ "$(wc -l <"$work/package-runs")" -eq 1 ]] ||
    { echo "FAILED: the package test ran again on the same tree"; failures=$((failures + 1)); }
echo "# changed" >>"$repo/CMakeLists.txt"
run "the include check fails" 1 0 1
has "the include check fails" "check-includes FAILED"
echo "# changed again" >>"$repo/CMakeLists.txt"
run "the package test fails" 0 1 1
has "the package test fails" "package-test FAILED"
run "the failed package test runs again" 0 0 0
has "the failed package test runs again" "package test ran"
# A step's processor time is its own: the package test, busy for 2 s of
# processor time and ended while the tests still run, is not counted in the
# tests' time.
echo 2 >"$work/package-busy"
echo 1 >"$work/test-waits"
rm -f "$work/package-ended"
echo "# changed once more" >>"$repo/CMakeLists.txt"
run "a step beside the tests ends during them" 0 0 0
has "a step beside the tests ends during them" "package-test: .* s wall, [1-9][0-9.]* s user"
has "a step beside the tests ends during them" "test: tests: .* s wall, 0\.[0-9] s user"

if [[ $failures -gt 0 ]]; then
    echo "$failures failures"
    exit 1
fi
echo "all passed"
