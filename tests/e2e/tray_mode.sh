#!/usr/bin/env bash
# The real program in tray mode under a real X server with a window manager (openbox) and a
# system-tray host (trayer): the title bar's close (Alt+F4 through the window manager) only
# hides the window, a click on the tray icon brings it back, Escape ends the program.
# Usage: tray_mode.sh BIN_DIR   (run under xvfb-run)
set -euo pipefail

bin=$(cd "${1:?bin dir}" && pwd)
source "$(dirname "$0")/../support/e2e_common.sh"
# Waits up to ~10 s for the process to end.
wait_end() {
    for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.2; done
    return 1
}

openbox >"$tmp/openbox.log" 2>&1 &
pids+=("$!")
trayer --edge top --align right --SetDockType false >"$tmp/trayer.log" 2>&1 &
pids+=("$!")
sleep 1

# First start creates the store; Escape ends it.
"$bin/vellumark-qx" >"$tmp/first.log" 2>&1 &
first=$!
pids+=("$first")
main=$(wait_window '^Vellumark QX') || fail "the main window did not appear"
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key Escape
wait_end "$first" || fail "Escape did not end the first run"

# Tray mode for the next run: the settings record's TrayIconNext (16-bit at offset 1285).
printf '\001\000' | dd of="$VELLUMARK_DATA_DIR/VelSetts.ini" bs=1 seek=1285 conv=notrunc status=none

"$bin/vellumark-qx" >"$tmp/tray.log" 2>&1 &
run=$!
pids+=("$run")
main=$(wait_window '^Vellumark QX') || fail "the main window did not appear in tray mode"
sleep 1
if xdotool search --onlyvisible --name '^Message' >/dev/null 2>&1; then
    fail "a message appeared although the desktop has a tray"
fi

# The title bar's close through the window manager: hidden, still running.
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key alt+F4
for _ in $(seq 50); do
    xdotool search --onlyvisible --name '^Vellumark QX' >/dev/null 2>&1 || break
    sleep 0.2
done
xdotool search --onlyvisible --name '^Vellumark QX' >/dev/null 2>&1 &&
    fail "the title bar's close did not hide the window"
sleep 0.5
kill -0 "$run" 2>/dev/null || fail "the title bar's close ended the program in tray mode"

# A left click on the tray icon brings the window back: the icon is the program's small
# window embedded in the tray, named " Vellumark QX " without the main window's "last run".
# Its absolute place and size from the window tree: "WxH+x+y  +absX+absY".
icon=""
for _ in $(seq 50); do
    icon=$(xwininfo -root -tree | awk '/"Vellumark QX": \("vellumark-qx"/ {
        split($(NF-1), g, /[x+]/); split($NF, a, /\+/);
        if (g[1] <= 64) { print a[2] + int(g[1] / 2), a[3] + int(g[2] / 2); exit } }' ||
        true)
    [ -n "$icon" ] && break
    sleep 0.2
done
[ -n "$icon" ] || fail "no tray icon"
read -r X Y <<<"$icon"
xdotool mousemove "$X" "$Y" click 1
main=$(wait_window '^Vellumark QX') || fail "the tray icon did not bring the window back"

# Escape ends the program even in tray mode.
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key Escape
wait_end "$run" || fail "Escape did not end the program in tray mode"
wait "$run" || fail "the program ended with an error"
echo "tray mode: ok"
