#!/usr/bin/env bash
# Builds the Debian package (scripts/package), unpacks it into a temporary
# root (dpkg -x) and checks it as installed software: the layout, every
# desktop entry (desktop-file-validate) with its launcher and icons, the
# private library's one export, the documentation and the user service;
# then runs the installed twvendorsim, twconnect and watchlist to live quotes
# from that root (test_installed_package of the given test build).
#
# Usage: tests/packaging/PackageTest.sh <build folder with bin/test_installed_package>
set -euo pipefail
cd "$(dirname "$0")/../.."
tests_build=$(cd "${1:?usage: PackageTest.sh <test build folder>}" && pwd)

failures=0
fail() {
    echo "package test: FAILED: $*" >&2
    failures=$((failures + 1))
}

scripts/package
package_build=${TW_PACKAGE_BUILD_DIR:-build/package}
deb=$(ls "$package_build"/tidewell_*_amd64.deb)
version=$(sed -n 's/^project(Tidewell VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[[ "$(basename "$deb")" == "tidewell_${version}_amd64.deb" ]] || fail "package file name $(basename "$deb")"

root=$(mktemp -d "${TMPDIR:-/tmp}/tidewell-package.XXXXXX")
trap 'rm -rf "$root" "$root.control"' EXIT
dpkg -x "$deb" "$root"
usr=$root/usr

# Its dependencies come from the programs' own links.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libspdlog1 libsqlite3-0 libssl3 libcurl4 libc6; do
    [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

# Every file of the package lies in the layout, and nothing else is there.
while read -r path; do
    case "$path" in
    ./usr/bin/* | ./usr/lib/tidewell/* | ./usr/lib/systemd/user/tidewell-twconnect.service | \
        ./usr/share/applications/tidewell-*.desktop | ./usr/share/icons/hicolor/* | ./usr/share/doc/tidewell/* | \
        ./usr/lib/python3/dist-packages/tidewell/*.py | ./usr/lib/python3/dist-packages/tidewell/py.typed) ;;
    *) [[ -d "$root/$path" ]] || fail "file outside the layout: $path" ;;
    esac
done < <(cd "$root" && find . -mindepth 1)

# Programs in lib/tidewell/bin, each with a launcher in bin that leads to it.
programs=(twconnect:twconnect TWWatchlist:tidewell-watchlist TWTimeAndSales:tidewell-timeandsales
    TWCharts:tidewell-charts TWOptionChains:tidewell-optionchains TWMarketDepth:tidewell-marketdepth
    DUVazu:tidewell-duvazu TWScans:tidewell-scans TWSnapQuote:tidewell-snapquote
    Diagnostics:tidewell-diagnostics twvendorsim:twvendorsim)
for entry in "${programs[@]}"; do
    program=${entry%%:*}
    launcher=${entry#*:}
    [[ -x "$usr/lib/tidewell/bin/$program" && -f "$usr/lib/tidewell/bin/$program" ]] || fail "no program $program"
    [[ -L "$usr/bin/$launcher" ]] || fail "no launcher $launcher"
    [[ "$(readlink -f "$usr/bin/$launcher")" == "$(readlink -f "$usr/lib/tidewell/bin/$program")" ]] ||
        fail "launcher $launcher does not lead to $program"
    if readelf -d "$usr/lib/tidewell/bin/$program" | grep -q 'R.*PATH'; then
        fail "$program carries a run path"
    fi
done
[[ -x "$usr/bin/tidewell-demo" ]] && bash -n "$usr/bin/tidewell-demo" || fail "tidewell-demo missing or broken"

# The installer support library exports its one function and nothing else.
exports=$(nm -D --defined-only "$usr/lib/tidewell/libSetupAide.so" | awk '$2 ~ /^[TW]$/ {print $3}')
[[ "$exports" == "GetMacOSXMajorVersionFromWine" ]] || fail "libSetupAide.so exports: $exports"

# A PNG's width and height, from its header.
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'
}
entries=("$usr"/share/applications/*.desktop)
[[ ${#entries[@]} -eq 10 ]] || fail "${#entries[@]} desktop entries, not 10"
for desktop in "${entries[@]}"; do
    name=$(basename "$desktop" .desktop)
    report=$(desktop-file-validate "$desktop" 2>&1) || fail "$name: $report"
    [[ -z "$report" ]] || fail "$name: $report"
    grep -qx 'Categories=Office;Finance;' "$desktop" || fail "$name: categories"
    exec_line=$(sed -n 's/^Exec=//p' "$desktop")
    command=${exec_line%% *}
    [[ -L "$usr/bin/$command" && -x "$usr/bin/$command" ]] || fail "$name: Exec $command is no launcher"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    [[ "$icon" == "$name" ]] || fail "$name: icon $icon"
    for size in 16 32 48 256; do
        png=$usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
        [[ -f "$png" && "$(png_size "$png")" == "${size}x${size}" ]] || fail "$name: icon at $size px"
    done
    grep -q '<svg' "$usr/share/icons/hicolor/scalable/apps/$icon.svg" 2>/dev/null || fail "$name: scalable icon"
done

for doc in README.md copyright; do
    [[ -s "$usr/share/doc/tidewell/$doc" ]] || fail "no $doc in share/doc/tidewell"
done

# The user service runs the installed twconnect headless, restarts it on a
# failure, and is not enabled by the package.
unit=$usr/lib/systemd/user/tidewell-twconnect.service
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
[[ -x "$root${exec_start%% *}" && "$(basename "${exec_start%% *}")" == twconnect ]] || fail "service ExecStart: $exec_start"
grep -qx 'Restart=on-failure' "$unit" || fail "service restart"
grep -q '^UnsetEnvironment=.*DISPLAY' "$unit" || fail "service not headless"
if command -v systemd-analyze >/dev/null; then
    # systemd checks the unit's program exists: the copy names the unpacked one.
    sed "s#^ExecStart=/usr/#ExecStart=$usr/#" "$unit" >"$root/tidewell-twconnect.service"
    report=$(systemd-analyze verify "$root/tidewell-twconnect.service" 2>&1) || fail "service unit: $report"
    rm "$root/tidewell-twconnect.service"
fi
control=$root.control
mkdir "$control"
dpkg-deb -e "$deb" "$control"
if cat "$control"/postinst "$control"/prerm "$control"/postrm 2>/dev/null | grep -q 'systemctl\|deb-systemd'; then
    fail "a maintainer script turns the service on or off"
fi

if command -v lintian >/dev/null; then
    if lintian_report=$(lintian "$deb" 2>&1) && ! grep -q '^E:' <<<"$lintian_report"; then
        echo "package test: lintian found no error"
    else
        fail "lintian: $(grep '^E:' <<<"$lintian_report")"
    fi
fi

# The installed programs, live.
TW_BIN_DIR=$usr/lib/tidewell/bin QT_QPA_PLATFORM=offscreen "$tests_build/bin/test_installed_package" ||
    fail "the installed programs did not serve live quotes"

# The Python client as Debian's python3 finds it, live against the installed programs.
/usr/bin/python3 tests/packaging/PythonPackageCheck.py "$usr" || fail "the installed Python client"

if [[ $failures -gt 0 ]]; then
    echo "package test: $failures failures" >&2
    exit 1
fi
echo "package test: passed"
