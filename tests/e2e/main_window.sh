#!/usr/bin/env bash
# The real program under a real X server: first start creates the store, a second start is
# refused with the instance message while the first runs on, the default password unlocks the
# window, Escape ends the program. Usage: main_window.sh BIN_DIR   (run under xvfb-run)
# A screenshot of the unlocked window is left in ${VQX_SHOT:-/tmp/vellumark-shot-UID.png} (UID:
# the user running the test, so that users do not write over each other's).
set -euo pipefail

bin=$(cd "${1:?bin dir}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
shot=${VQX_SHOT:-/tmp/vellumark-shot-$(id -u).png}
source "$(dirname "$0")/../support/e2e_common.sh"


# First start: the store is created.
"$bin/vellumark-qx" >"$tmp/first.log" 2>&1 &
first=$!
pids+=("$first")
main=$(wait_window '^Vellumark QX') || fail "the main window did not appear"
[ -d "$VELLUMARK_DATA_DIR/Vellumark QX" ] || fail "no data root"
[ "$(stat -c %s "$VELLUMARK_DATA_DIR/VelSetts.ini")" = 1313 ] || fail "no settings file"
[ "$(stat -c %s "$VELLUMARK_DATA_DIR/VelFil.ini")" = 1024 ] || fail "no password file"

# Locked: the cover hides the banner.
read -r wx wy < <(xwininfo -id "$main" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}')
locked=$(pixel $((wx + 200)) $((wy + 8)))

# Second start: refused with the instance message; the first instance runs on.
"$bin/vellumark-qx" >"$tmp/second.log" 2>&1 &
second=$!
pids+=("$second")
msg=$(wait_window 'Message') || fail "no instance message"
xdotool windowfocus --sync "$msg" 2>/dev/null || true
xdotool key --clearmodifiers Return
for _ in $(seq 50); do kill -0 "$second" 2>/dev/null || break; sleep 0.2; done
kill -0 "$second" 2>/dev/null && fail "the second instance did not end"
wait "$second" || true
kill -0 "$first" 2>/dev/null || fail "the first instance ended"
[ "$(xdotool search --onlyvisible --name '^Vellumark QX' | head -1)" = "$main" ] ||
    fail "the first instance's window is gone"

# Unlock with the default password typed into the focused password box.
xdotool windowfocus --sync "$main" 2>/dev/null || true
sleep 0.3
xdotool type --delay 40 "$default_password"
xdotool key Return
unlocked=""
for _ in $(seq 25); do
    unlocked=$(pixel $((wx + 200)) $((wy + 8)))
    [ "$unlocked" != "$locked" ] && break
    sleep 0.2
done
[ "$unlocked" != "$locked" ] || fail "the window did not unlock (pixel $locked)"
read -r r g b <<<"$unlocked"
[ "$b" -gt "$r" ] || fail "the banner is not showing after the unlock ($unlocked)"
xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$shot"
echo "screenshot: $shot"

# Escape ends the program, which writes its settings (start state 2 after the first activation).
xdotool key Escape
for _ in $(seq 50); do kill -0 "$first" 2>/dev/null || break; sleep 0.2; done
kill -0 "$first" 2>/dev/null && fail "Escape did not end the program"
wait "$first" || fail "the program ended with an error"
start_state=$(od -An -t d4 -j 184 -N 4 "$VELLUMARK_DATA_DIR/VelSetts.ini" | tr -d ' ')
[ "$start_state" = 2 ] || fail "start state $start_state written at close"
echo "main window: ok"
