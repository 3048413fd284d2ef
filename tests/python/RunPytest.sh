#!/usr/bin/env bash
# Runs the Python client's pytest suites: RunPytest.sh <python> <package folder> <build folder>.
# Exits non-zero on a failing test; a run that collects no test at all (pytest's
# status 5) is no failure.
set -uo pipefail
python=$1 package=$2 build=$3
export TIDEWELL_BUILD=$build
export PYTHONDONTWRITEBYTECODE=1
cd "$package" || exit 1
# A test still running after 120 s prints every thread's stack, so that a
# hang shows where it waits in the suite's output.
"$python" -m pytest -q -p no:cacheprovider -o faulthandler_timeout=120 tests
status=$?
[ "$status" -eq 5 ] && status=0
exit "$status"
