#!/usr/bin/env bash
# Builds the Debian package as a new user does, with scripts/package as the
# first command in a fresh clone of this tree (its uncommitted changes
# included), unpacks it into a temporary root (dpkg -x) and checks it as
# installed software: the layout, the hardening of every program and
# library, every desktop entry (desktop-file-validate) with its launcher and
# icons, the private library's one export, the documentation, the user
# service and its confinement; then runs the installed twvendorsim,
# twconnect and watchlist to live quotes from that root
# (test_installed_package of the given test build).
#
# The clone lies in the test build folder, at the same place each run, so
# that its compiles (hashed with the clone's precompiled headers) are found
# in the compiler cache; it is removed when the test ends.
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

clone=$tests_build/package-clone
root=$(mktemp -d "${TMPDIR:-/tmp}/tidewell-package.XXXXXX")
trap 'rm -rf "$root" "$root.control" "$root.index" "$clone"' EXIT

# The tree as it is now, as a commit of its own: HEAD with every tracked
# change and every file git does not ignore, written through an index of
# its own so the tree's index and stash stay untouched.
export GIT_INDEX_FILE=$root.index
git read-tree HEAD
git add -A
snapshot=$(git commit-tree "$(git write-tree)" -p HEAD -m "the tree the package test builds")
unset GIT_INDEX_FILE
rm -rf "$clone"
git clone -q --shared --no-checkout "$PWD" "$clone"
git -C "$clone" -c advice.detachedHead=false checkout -q "$snapshot"

# The build runs at a lower priority: scripts/test runs this beside the
# tests, which go first.
(cd "$clone" && env -u TW_PACKAGE_BUILD_DIR nice -n 10 scripts/package) || { fail "scripts/package in a fresh clone"; exit 1; }
deb=$(ls "$clone"/build/package/tidewell_*_amd64.deb)
version=$(sed -n 's/^project(Tidewell VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[[ "$(basename "$deb")" == "tidewell_${version}_amd64.deb" ]] || fail "package file name $(basename "$deb")"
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
        ./usr/share/mime/packages/tidewell.xml | \
        ./usr/lib/python3/dist-packages/tidewell/*.py | ./usr/lib/python3/dist-packages/tidewell/py.typed | \
        ./usr/lib/python3/dist-packages/tidewell-*.dist-info/*) ;;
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

# Every program and library carries Debian's hardening: position-independent
# programs, relocations read-only after start (RELRO) and bound at start
# (BIND_NOW), and the stack protector. _FORTIFY_SOURCE leaves a libc call
# unchecked where the compiler cannot know the buffer's size (and clang
# never checks the printf family here), so it is checked in the build's
# commands, which all carry it, and in the programs, which call the checked
# forms where the size is known.
commands=$clone/build/package/compile_commands.json
for flag in -D_FORTIFY_SOURCE=2 -fstack-protector-strong; do
    unhardened=$(grep '"command":' "$commands" | grep -cv -- "$flag" || true)
    [[ "$unhardened" -eq 0 ]] || fail "$unhardened compiles of the package without $flag"
done
checked=0
while read -r binary; do
    name=${binary#"$usr/"}
    header=$(readelf -hW "$binary")
    dynamic=$(readelf -dW "$binary")
    symbols=$(readelf --dyn-syms -W "$binary" | awk '$7 == "UND" {sub(/@.*/, "", $8); print $8}')
    if [[ "$binary" != *.so ]]; then
        grep -q 'Type: *DYN' <<<"$header" && grep -q 'FLAGS_1.*PIE' <<<"$dynamic" || fail "$name is no PIE"
    fi
    readelf -lW "$binary" | grep -q GNU_RELRO || fail "$name has no RELRO"
    grep -Eq 'BIND_NOW|FLAGS_1.* NOW' <<<"$dynamic" || fail "$name is not bound now"
    grep -qx '__stack_chk_fail' <<<"$symbols" || fail "$name has no stack protector"
    checked=$((checked + $(grep -vx '__stack_chk_fail' <<<"$symbols" | grep -Ec '^__[a-z_]+_chk$' || true)))
done < <(find "$usr/lib/tidewell" -type f \( -perm -u+x -o -name '*.so' \))
[[ $checked -gt 0 ]] || fail "no program calls a fortified libc function"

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
    # The entry's own command (its actions have theirs).
    exec_line=$(sed -n '/^\[Desktop Entry\]/,/^\[Desktop Action/s/^Exec=//p' "$desktop")
    command=${exec_line%% *}
    [[ -L "$usr/bin/$command" && -x "$usr/bin/$command" ]] || fail "$name: Exec $command is no launcher"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    [[ "$icon" == "$name" ]] || fail "$name: icon $icon"
    for size in 16 32 48 256; do
        png=$usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
        [[ -f "$png" && "$(png_size "$png")" == "${size}x${size}" ]] || fail "$name: icon at $size px"
    done
    grep -q '<svg' "$usr/share/icons/hicolor/scalable/apps/$icon.svg" 2>/dev/null || fail "$name: scalable icon"
    # The program's windows carry its file name as their class: the dock
    # matches them to this entry.
    program=$(basename "$(readlink -f "$usr/bin/$command")")
    grep -qx "StartupWMClass=$program" "$desktop" || fail "$name: StartupWMClass is not $program"
    # A display program's quick tasks are its entry's actions: the other
    # seven display programs, each through its launcher.
    actions=$(sed -n 's/^Actions=//p' "$desktop")
    case "$program" in
    twconnect | Diagnostics) [[ -z "$actions" ]] || fail "$name: actions $actions" ;;
    *)
        IFS=';' read -ra keys <<<"$actions"
        [[ ${#keys[@]} -eq 7 ]] || fail "$name: ${#keys[@]} actions, not 7: $actions"
        for key in "${keys[@]}"; do
            action_exec=$(sed -n "/^\[Desktop Action $key\]/,/^\[/s/^Exec=//p" "$desktop")
            [[ -L "$usr/bin/$action_exec" && "$action_exec" != "$command" ]] || fail "$name: action $key runs '$action_exec'"
        done
        ;;
    esac
done

# ".wat" files are a file type of their own, opened with the watchlist.
watchlist_entry=$usr/share/applications/tidewell-watchlist.desktop
grep -qx 'Exec=tidewell-watchlist %f' "$watchlist_entry" || fail "the watchlist's entry takes no file"
grep -qx 'MimeType=application/x-tidewell-watchlist;' "$watchlist_entry" || fail "the watchlist's entry names no file type"
mime=$usr/share/mime/packages/tidewell.xml
grep -q '<mime-type type="application/x-tidewell-watchlist">' "$mime" && grep -q '<glob pattern="\*.wat"/>' "$mime" ||
    fail "no .wat file type in $mime"
if command -v update-mime-database >/dev/null; then
    # The type as the desktop's database reads it, built from the package's file alone.
    mime_db=$root/mime-db
    mkdir -p "$mime_db/packages"
    cp "$mime" "$mime_db/packages/"
    update-mime-database "$mime_db" >/dev/null 2>&1 || fail "update-mime-database refused $mime"
    grep -q 'application/x-tidewell-watchlist:\*\.wat' "$mime_db/globs2" 2>/dev/null || fail "the .wat glob is not in the database"
    rm -rf "$mime_db"
fi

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
    # The service is confined: systemd's exposure score (0 to 10) is 5 or less.
    runtime=$root/runtime
    mkdir -m 700 "$runtime"
    if report=$(XDG_RUNTIME_DIR=$runtime systemd-analyze security --user --offline=yes --no-pager \
        "$root/tidewell-twconnect.service" 2>&1); then
        score=$(sed -n 's/.*Overall exposure level for .*: \([0-9.]*\) .*/\1/p' <<<"$report")
        echo "package test: the user service's exposure score is $score"
        awk -v s="$score" 'BEGIN { exit !(s != "" && s <= 5.0) }' || fail "service exposure score ${score:-unknown}: $report"
    else
        fail "systemd-analyze security: $report"
    fi
    rm "$root/tidewell-twconnect.service"
fi
# The only maintainer scripts byte-compile the Python client at install and
# remove what was compiled at removal: the service stays as each user left
# it, and the private library needs no ldconfig.
control=$root.control
mkdir "$control"
dpkg-deb -e "$deb" "$control"
for script in "$control"/*; do
    case "$(basename "$script")" in
    control | md5sums) ;;
    postinst) grep -q 'py3compile -p tidewell' "$script" || fail "postinst: $(head -c 300 "$script")" ;;
    prerm) grep -q 'py3clean -p tidewell' "$script" || fail "prerm: $(head -c 300 "$script")" ;;
    *) fail "maintainer file $(basename "$script"): $(head -c 300 "$script")" ;;
    esac
    if grep -Eq 'ldconfig|systemctl|deb-systemd' "$script"; then
        fail "maintainer file $(basename "$script") does more than the Python client's work"
    fi
done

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

# Installed and removed for real (as root, when the suite is not installed
# already): byte-compiled, its metadata read, nothing left after removal.
tests/packaging/PythonInstallCheck.sh "$deb" || fail "the Python client's install and removal"

if [[ $failures -gt 0 ]]; then
    echo "package test: $failures failures" >&2
    exit 1
fi
echo "package test: passed"
