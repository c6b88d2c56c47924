#!/usr/bin/env bash
# The Debian package as a user gets it: built with CPack from this build, unpacked into a
# scratch root (dpkg -x), its dependencies checked against what the programs load, and the
# installed programs run from there: vellumark-cli --help, its manual page, and Vellumark QX up
# to its locked main window (it must find its template settings file beside the real
# executable, through the link in usr/bin). Usage: install_package.sh BIN_DIR  (under xvfb-run)
set -euo pipefail

bin=$(cd "${1:?bin dir}" && pwd)
build=$(dirname "$bin")
source "$(dirname "$0")/../support/e2e_common.sh"

# Build the package.
cpack --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$tmp"/pkg/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "cpack made no .deb"
echo "package: $(basename "$deb")"
dpkg-deb -c "$deb" | awk '{print $6, $7, $8}' | sed 's/ *$//' >"$tmp/contents"
cat "$tmp/contents"

for f in ./usr/lib/vellumark-qx/vellumark-qx ./usr/lib/vellumark-qx/vellumark-cli \
    ./usr/lib/vellumark-qx/vellumark-qx-browser.so \
    ./usr/lib/vellumark-qx/VelSetts.ini ./usr/lib/vellumark-qx/DefPage.htm \
    ./usr/lib/vellumark-qx/StopPops.htm ./usr/share/applications/vellumark-qx.desktop \
    ./usr/share/metainfo/org.vellumark.VellumarkQX.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/vellumark-qx.svg \
    ./usr/share/icons/hicolor/48x48/apps/vellumark-qx.png \
    ./usr/share/icons/hicolor/128x128/apps/vellumark-qx.png; do
    grep -q "^$f\$" "$tmp/contents" || fail "$f is not in the package"
done
grep -q '^./usr/share/man/man1/vellumark-cli.1' "$tmp/contents" || fail "no manual page"
grep -q '^./usr/share/man/man1/vellumark-qx.1' "$tmp/contents" || fail "no program manual page"
# Every page of the source's resources/ ships (the help page too, once it exists).
for page in "$bin"/*.htm; do
    grep -q "^./usr/lib/vellumark-qx/$(basename "$page")\$" "$tmp/contents" ||
        fail "$(basename "$page") is not in the package"
done

root=$tmp/root
dpkg -x "$deb" "$root"
[ -L "$root/usr/bin/vellumark-qx" ] || fail "usr/bin/vellumark-qx is not a link"
[ -x "$root/usr/bin/vellumark-cli" ] || fail "usr/bin/vellumark-cli does not lead to the program"

# The icons are pictures of the sizes their directories name.
for px in 48 128; do
    size=$(pngtopnm "$root/usr/share/icons/hicolor/${px}x${px}/apps/vellumark-qx.png" 2>/dev/null | pnmfile || true)
    case "$size" in *"$px by $px"*) ;; *) fail "the ${px} px icon is $size" ;; esac
done
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$root/usr/share/metainfo/org.vellumark.VellumarkQX.metainfo.xml" ||
        fail "the metainfo file does not validate"
fi

# Dependencies: every package whose libraries the programs load directly is named in Depends,
# and every package named there exists on this system.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
needed=$(cd "$tmp" && mkdir -p debian && printf 'Source: x\n\nPackage: x\nArchitecture: any\n' \
    >debian/control && dpkg-shlibdeps -O "$root/usr/lib/vellumark-qx/vellumark-qx" \
    "$root/usr/lib/vellumark-qx/vellumark-cli" "$root/usr/lib/vellumark-qx/vellumark-qx-browser.so" \
    2>/dev/null | sed 's/^shlibs:Depends=//')
[ -n "$needed" ] || fail "dpkg-shlibdeps found nothing"
for pkg in $(echo "$needed" | tr ',' '\n' | sed 's/(.*//;s/|.*//' | tr -d ' '); do
    echo ",$depends," | tr -d ' ' | grep -q ",$pkg[,(]" || fail "Depends lacks $pkg (from $needed)"
done
# A package installed here, or a virtual one (an ABI) that an installed package provides.
# (Read whole first: an early grep -q would end the writer with a broken pipe under pipefail.)
provided=$(dpkg-query -W -f='${db:Status-Abbrev} ${Provides}\n' 2>/dev/null | grep '^ii' || true)
installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed' && return 0
    grep -qE "[ ,]$1( |,|$)" <<<"$provided"
}
for pkg in $(echo "$depends" | tr ',' '\n' | sed 's/(.*//' | tr -d ' '); do
    installed "$pkg" || fail "Depends names $pkg, which is not installed here"
done

# The tool and its manual page from the scratch root.
"$root/usr/bin/vellumark-cli" --help >"$tmp/help.txt" || fail "vellumark-cli --help failed"
grep -q '^Usage: vellumark-cli' "$tmp/help.txt" || fail "no usage text"
man -l "$root"/usr/share/man/man1/vellumark-cli.1* >"$tmp/man.txt" 2>"$tmp/man.err" ||
    { cat "$tmp/man.err" >&2; fail "man -l failed"; }
grep -q 'vellumark-cli' "$tmp/man.txt" || fail "the manual page does not name the tool"
grep -q 'password-stdin' "$tmp/man.txt" || fail "the manual page lacks the options"
grep -qi 'exit status' "$tmp/man.txt" || fail "the manual page lacks the exit status"
man -l "$root"/usr/share/man/man1/vellumark-qx.1* >"$tmp/qxman.txt" 2>"$tmp/man.err" ||
    { cat "$tmp/man.err" >&2; fail "man -l failed on the program's page"; }
grep -q 'Ctrl+L' "$tmp/qxman.txt" || fail "the program's manual page is not the written one"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/' \
    "$root/usr/share/doc/vellumark-qx/copyright" || fail "no copyright file"

# The program from the scratch root, with a scratch data directory, up to its locked window.
"$root/usr/bin/vellumark-qx" >"$tmp/qx.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name '^Vellumark QX' 2>/dev/null | head -1 || true)
    [ -n "$id" ] && break
    kill -0 "${pids[0]}" 2>/dev/null || { cat "$tmp/qx.log" >&2; fail "the program ended"; }
    sleep 0.2
done
[ -n "${id:-}" ] || { cat "$tmp/qx.log" >&2; fail "the main window did not appear"; }
# The web engine is not loaded to show the window (the browser module comes on first use), and
# the installed module finds every library it needs.
grep -q 'libQt6WebEngineCore' "/proc/${pids[0]}/maps" && fail "the web engine was loaded at start-up"
ldd "$root/usr/lib/vellumark-qx/vellumark-qx-browser.so" | grep -q 'not found' &&
    fail "the browser module lacks a library"
grep -q 'libQt6WebEngineCore' <(ldd "$root/usr/lib/vellumark-qx/vellumark-qx-browser.so") ||
    fail "the browser module does not bring the web engine"
[ -f "$VELLUMARK_DATA_DIR/VelSetts.ini" ] || fail "the settings file was not made from the template"
[ -f "$VELLUMARK_DATA_DIR/VelFil.ini" ] || fail "no password file"
echo "PASS"
