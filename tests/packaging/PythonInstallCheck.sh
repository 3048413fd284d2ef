#!/usr/bin/env bash
# Installs the package (dpkg -i), checks the Python client as Debian's
# python3 sees it once installed: byte-compiled at install, its metadata read
# by importlib.metadata and pip, a run as root writes nothing the package's
# removal leaves behind; then removes and purges the package and checks that
# nothing of the client is left.
#
# Needs root and a machine where the suite is not installed already (it is
# never replaced here): otherwise it says why and checks nothing.
#
# Usage: tests/packaging/PythonInstallCheck.sh <tidewell_<version>_amd64.deb>
set -uo pipefail
deb=${1:?usage: PythonInstallCheck.sh <package file>}
site=/usr/lib/python3/dist-packages

if [[ $(id -u) -ne 0 ]]; then
    echo "package install check: skipped (not root)"
    exit 0
fi
if dpkg-query -W -f='${Status}' tidewell 2>/dev/null | grep -q 'installed'; then
    echo "package install check: skipped (tidewell is installed on this machine)"
    exit 0
fi

failures=0
fail() {
    echo "package install check: FAILED: $*" >&2
    failures=$((failures + 1))
}

removed=0
remove() {
    [[ $removed -eq 1 ]] && return
    removed=1
    dpkg --purge tidewell >/dev/null 2>&1 || true
}
trap remove EXIT

dpkg -i "$deb" >/tmp/tidewell-install.$$ 2>&1 || { cat /tmp/tidewell-install.$$ >&2; rm -f /tmp/tidewell-install.$$;
    fail "dpkg -i"; exit 1; }
rm -f /tmp/tidewell-install.$$

# Compiled at install: a .pyc of every module, for the default python3.
compiled=$(/usr/bin/python3 - <<'PY'
import importlib.util, pathlib
folder = pathlib.Path("/usr/lib/python3/dist-packages/tidewell")
missing = [p.name for p in folder.glob("*.py") if not pathlib.Path(importlib.util.cache_from_source(str(p))).is_file()]
print(" ".join(missing))
PY
)
[[ -z "$compiled" ]] || fail "not byte-compiled at install: $compiled"

# Its metadata, as importlib.metadata and pip read it.
version=$(sed -n 's/^version = "\(.*\)"/\1/p' "$(dirname "$0")/../../python/pyproject.toml")
got=$(cd / && /usr/bin/python3 -c 'import importlib.metadata as m; print(m.version("tidewell"))') || got=""
[[ "$got" == "$version" ]] || fail "importlib.metadata.version(\"tidewell\") gave '$got', not '$version'"
top=$(cd / && /usr/bin/python3 -c 'import importlib.metadata as m; print(m.distribution("tidewell").read_text("top_level.txt").strip())')
[[ "$top" == tidewell ]] || fail "top_level.txt: $top"
if /usr/bin/python3 -m pip --version >/dev/null 2>&1; then
    shown=$(cd / && /usr/bin/python3 -m pip show tidewell 2>/dev/null | sed -n 's/^Version: //p')
    [[ "$shown" == "$version" ]] || fail "pip show tidewell: '$shown'"
fi

# Run once as root with Python's default of writing byte-compiled files.
(cd / && env -u PYTHONDONTWRITEBYTECODE -u PYTHONPATH /usr/bin/python3 -m tidewell --help >/dev/null) ||
    fail "python3 -m tidewell --help as root"
(cd / && env -u PYTHONDONTWRITEBYTECODE -u PYTHONPATH /usr/bin/python3 -c 'import tidewell.testing, tidewell.pytest_plugin') ||
    fail "import of the test kit as root"

# Removed: nothing of the client is left; purged: nor of the package.
dpkg -r tidewell >/dev/null 2>&1 || fail "dpkg -r"
left=$(ls -d "$site"/tidewell "$site"/tidewell-*.dist-info 2>/dev/null)
[[ -z "$left" ]] || fail "left after removal: $left $(find $left 2>/dev/null | head -5)"
remove
dpkg-query -W tidewell >/dev/null 2>&1 && fail "the package is still known to dpkg after purge"

if [[ $failures -gt 0 ]]; then
    exit 1
fi
echo "package install check: passed (compiled at install, metadata $version, nothing left after removal)"
