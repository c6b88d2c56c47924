#!/usr/bin/env bash
# The real program and its on-screen keyboard under a window manager (openbox, started here):
# the relay socket is made at start-up in a directory only the user can open and removed at
# the close; with the keyboard set to come with the main window, Glyphpad opens once, is found
# by its title, the window password clicked on it is typed into the main window (XTest) and
# unlocks it, and the unlock closes the keyboard (it renames and resizes it; Glyphpad ends).
# With Glyphpad moved away, the not-found message shows instead.
# Usage: glyphpad.sh BIN_DIR   (run under xvfb-run)
set -euo pipefail

bin=$(cd "${1:?bin dir}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$(dirname "$0")/../support/e2e_common.sh"
window_tries=200 # ~40 s: the keyboard starts after the main window
socket=$XDG_RUNTIME_DIR/vellumark-qx/glyphpad-relay
# Gone, or a zombie nobody reaps.
gone() {
    [ ! -e "/proc/$1" ] || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]
}
wait_gone() {
    for _ in $(seq 75); do gone "$1" && return 0; sleep 0.2; done
    return 1
}
end_program() {
    xdotool windowactivate --sync "$2" 2>/dev/null || true
    xdotool key --clearmodifiers Escape
    wait_gone "$1" || fail "Escape did not end the program"
}


openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
pids+=("$!")
for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.2
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" || fail "no window manager"
sleep 1 # it may still be reading its configuration

# First start: the store and the relay; the close removes the relay.
"$bin/vellumark-qx" >"$tmp/first.log" 2>&1 &
first=$!
pids+=("$first")
main=$(wait_window '^Vellumark QX') || fail "the main window did not appear"
for _ in $(seq 25); do [ -S "$socket" ] && break; sleep 0.2; done
[ -S "$socket" ] || fail "no relay socket"
[ "$(stat -c %a "$(dirname "$socket")")" = 700 ] || fail "the relay's directory is open to others"
[ -z "$(xdotool search --name 'Glyphpad' 2>/dev/null || true)" ] || fail "a keyboard opened unasked"
end_program "$first" "$main"
[ ! -e "$socket" ] || fail "the relay socket outlived the program"

# The keyboard comes with the main window from now on.
printf '\001\000' | dd of="$VELLUMARK_DATA_DIR/VelSetts.ini" bs=1 seek=863 conv=notrunc status=none

"$bin/vellumark-qx" >"$tmp/second.log" 2>&1 &
second=$!
pids+=("$second")
main=$(wait_window '^Vellumark QX - last run:') || fail "the main window did not appear"
pad=$(wait_window '^ llll  Glyphpad - Vellumark QX - Open$') || fail "Glyphpad was not found by its title"
padpid=$(xdotool getwindowpid "$pad")
pids+=("$padpid")
sleep 1
[ "$(xdotool search --name '^ llll  Glyphpad' | wc -l)" = 1 ] || fail "more than one keyboard"

# Click the password on the keyboard; the keys go to the main window's password box.
while read -r name x y; do
    xdotool mousemove --window "$pad" "$x" "$y" click 1
    sleep 0.15
done < <("$bin/vqx-glyphpad-keys" "$default_password")
# Glyphpad never took the focus: the main window has it, and Enter unlocks.
[ "$(xdotool getactivewindow)" != "$pad" ] || fail "the keyboard took the focus"
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key --clearmodifiers Return
# The unlock tells the keyboard to close: renamed "(closing)", resized, and it ends itself.
wait_gone "$padpid" || fail "the keyboard did not close after the unlock (wrong password typed?)"
end_program "$second" "$main"

# Glyphpad moved away: the program directory without it shows the not-found message.
prog=$tmp/prog/bin
mkdir -p "$prog"
cp "$bin/vellumark-qx" "$bin/VelSetts.ini" "$prog/"
cp "$bin"/*.htm "$prog/" 2>/dev/null || true
"$prog/vellumark-qx" >"$tmp/third.log" 2>&1 &
third=$!
pids+=("$third")
main=$(wait_window '^Vellumark QX - last run:') || fail "the main window did not appear"
msg=$(wait_window 'Message') || fail "no not-found message"
[ -z "$(xdotool search --name 'Glyphpad' 2>/dev/null || true)" ] || fail "a keyboard started"
xdotool windowactivate --sync "$msg" 2>/dev/null || true
xdotool key --clearmodifiers Return
for _ in $(seq 25); do xdotool search --onlyvisible --name 'Message' >/dev/null 2>&1 || break; sleep 0.2; done
end_program "$third" "$main"
echo "glyphpad: ok"
