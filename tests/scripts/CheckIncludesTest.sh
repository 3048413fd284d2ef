#!/usr/bin/env bash
# scripts/check-includes against a small tree whose build compiles two
# sources in one batch: a source that compiles only because its batch
# neighbour included a header for it fails the run, and so does one whose
# missing header shows only where a template is instantiated; the mended
# tree passes; an include dropped from a header fails the sources that
# relied on it (a run compiles again what a changed header reaches). With a
# recorded commit, a fresh build folder compiles only the sources that
# differ from it or reach a changed file, and fails on a missing include
# planted there; a changed build file checks every source.
#   CheckIncludesTest.sh <source tree> <C++ compiler>
set -euo pipefail
source_tree=$1
compiler=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
repo=$work/repo
build=$repo/build/check
mkdir -p "$repo/scripts" "$repo/src" "$build/Unity"
cp "$source_tree/scripts/check-includes" "$repo/scripts/"
# A cache of its own: nothing from an earlier run answers for a compile.
export CCACHE_DIR=$work/ccache

cat >"$repo/src/Names.h" <<'EOF'
#pragma once
#include <string>
inline std::string Greeting() { return "hello"; }
EOF
cat >"$repo/src/Sum.h" <<'EOF'
#pragma once
#include <numeric>
template <class C> auto Sum(const C &c) { return std::accumulate(c.begin(), c.end(), 0); }
EOF
cat >"$repo/src/First.cpp" <<'EOF'
#include <vector>
#include "src/Names.h"
int FirstSize() { return static_cast<int>(std::vector<int>{1, 2}.size() + Greeting().size()); }
EOF
cat >"$repo/src/Second.cpp" <<'EOF'
#include "src/Names.h"
int SecondSize() { return static_cast<int>(std::vector<char>(Greeting().begin(), Greeting().end()).size()); }
EOF
# The header it uses names std::accumulate only in a template, so the
# missing <numeric> shows where Sum is instantiated.
cat >"$repo/src/Third.cpp" <<'EOF'
#include <vector>
#include "src/Sum.h"
int Total() { return Sum(std::vector<int>{1, 2, 3}); }
EOF
printf '#include "%s"\n' "$repo/src/First.cpp" "$repo/src/Second.cpp" >"$build/Unity/unity_0_cxx.cxx"
# compile_commands.json as CMake writes it: one field a line.
{
    echo "["
    for file in "$build/Unity/unity_0_cxx.cxx" "$repo/src/Third.cpp"; do
        echo "{"
        echo "  \"directory\": \"$build\","
        echo "  \"command\": \"$compiler -I$repo -Wall -std=c++20 -o out.o -c $file\","
        echo "  \"file\": \"$file\","
        echo "  \"output\": \"out.o\""
        echo "},"
    done
    echo "]"
} >"$build/compile_commands.json"

failures=0
# expect <what> <pass|fail> [source a failure names]
expect() {
    local what=$1 want=$2 names=${3:-} got=pass
    TW_JOBS=2 "$repo/scripts/check-includes" "$build" >"$work/out" 2>&1 || got=fail
    if [[ "$got" != "$want" ]] || { [[ -n "$names" ]] && ! grep -q "$names" "$work/out"; }; then
        echo "FAILED: $what: the run ended in $got, expected $want${names:+ naming $names}:"
        sed 's/^/  | /' "$work/out"
        failures=$((failures + 1))
    else
        echo "ok: $what: $got"
    fi
}

# Sum.h's <numeric> is dropped: the template's use fails.
sed -i '/<numeric>/d' "$repo/src/Sum.h"
expect "a source using a vector only its batch neighbour included" fail "src/Second.cpp"
grep -q "src/Third.cpp" "$work/out" ||
    { echo "FAILED: a missing header seen only where a template is instantiated passed"; failures=$((failures + 1)); }
sed -i '1a #include <numeric>' "$repo/src/Sum.h"
sed -i '1i #include <vector>' "$repo/src/Second.cpp"
expect "the includes mended" pass
log=$build/include-check/.ninja_log
compiles=$(wc -l <"$log")
expect "nothing changed" pass
[[ "$(wc -l <"$log")" -eq "$compiles" ]] ||
    { echo "FAILED: a run with nothing changed compiled again"; failures=$((failures + 1)); }
# Names.h now relies on whoever includes it for <string>: both users fail.
sed -i '/<string>/d' "$repo/src/Names.h"
expect "an include dropped from a shared header" fail "src/First.cpp"
grep -q "src/Second.cpp" "$work/out" ||
    { echo "FAILED: the second user of the changed header was not compiled again"; failures=$((failures + 1)); }

sed -i '1a #include <string>' "$repo/src/Names.h"
expect "the header mended" pass

# The recorded commit.
export GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@localhost GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@localhost
echo "build/" >"$repo/.gitignore"
git -C "$repo" init -q
git -C "$repo" add -A
git -C "$repo" commit -qm "checked tree"
"$repo/scripts/check-includes" --record "$build" >"$work/out" 2>&1 ||
    { echo "FAILED: --record on a clean tree:"; cat "$work/out"; failures=$((failures + 1)); }
git -C "$repo" add -A
git -C "$repo" commit -qm "recorded"
# checked <what> <sources, in order>: the sources the last run compiled and passed.
checked() {
    local got
    got=$(cd "$build/include-check" && find . -name '*.ok' | sed 's#^\./##; s/\.ok$//' | sort | tr '\n' ' ' | sed 's/ $//')
    if [[ "$got" != "$2" ]]; then
        echo "FAILED: $1: compiled [$got], expected [$2]"
        failures=$((failures + 1))
    fi
}
fresh() { rm -rf "$build/include-check"; }
fresh
expect "a fresh build folder at the recorded commit" pass
checked "a fresh build folder at the recorded commit" ""
sed -i '/<numeric>/d' "$repo/src/Sum.h"
fresh
expect "a header changed since the recorded commit" fail "src/Third.cpp"
checked "a header changed since the recorded commit" ""
git -C "$repo" checkout -q src/Sum.h
sed -i '/<vector>/d' "$repo/src/Second.cpp"
fresh
expect "a missing include planted in a source" fail "src/Second.cpp"
checked "a missing include planted in a source" ""
git -C "$repo" checkout -q src/Second.cpp
echo "# a build file" >"$repo/CMakeLists.txt"
fresh
expect "a build file changed" pass
checked "a build file changed" "src/First.cpp src/Second.cpp src/Third.cpp"

if [[ $failures -gt 0 ]]; then
    echo "$failures failures"
    exit 1
fi
echo "all passed"
