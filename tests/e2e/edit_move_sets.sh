#!/usr/bin/env bash
# The real program under a real X server: a set is moved from folder A to folder B through the
# list menu and pasted there; after a restart B holds it and A does not. A second move is cut
# short by killing the program before the paste: the next start puts the set back into A and
# says so in one message. Usage: edit_move_sets.sh BIN_DIR   (run under xvfb-run)
set -euo pipefail

bin=$(cd "${1:?bin dir}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$(dirname "$0")/../support/e2e_common.sh"
pid=""
driver=$bin/vqx-edit-driver
[ -x "$driver" ] || fail "no vqx-edit-driver beside the program"

# Where a set is now, as the store's own loading reads it: "title folder ok". (Only while the
# program is not running: it is what a start does, moves left unpasted go back.)
where() { VQX_DRIVER_PASSWORD=$default_password "$driver" "$VELLUMARK_DATA_DIR" check | grep "^$1 " || true; }

start() {
    "$bin/vellumark-qx" >>"$tmp/run.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    main=$(wait_window '^Vellumark QX') || fail "the main window did not appear"
    xdotool windowmove --sync "$main" 0 0 2>/dev/null || true
}
unlock() {
    xdotool windowfocus --sync "$main" 2>/dev/null || true
    sleep 0.3
    xdotool type --delay 40 "$default_password"
    xdotool key Return
    sleep 1
}
stop() {
    xdotool windowfocus --sync "$main" 2>/dev/null || true
    xdotool key Escape
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    kill -0 "$pid" 2>/dev/null && fail "Escape did not end the program"
    wait "$pid" || fail "the program ended with an error"
    pid=""
}
# Positions in the window (1280x1024 screen, window at 0,0): tree nodes A and B, the list's
# first row.
nodeA=(73 101)
nodeB=(73 119)
row1=(260 101)
# Right-clicks the list's first row (which selects it; a left click on the selected row would
# start editing its title) and picks a list menu item by its access key.
list_menu() {
    xdotool mousemove "${row1[@]}" click 3
    sleep 0.8
    xdotool key "$1"
    sleep 0.8
}

# A store with the default password, then folders A (A1..A5) and B (B1..B3).
start
stop
VQX_DRIVER_PASSWORD=$default_password "$driver" "$VELLUMARK_DATA_DIR" setup

start
unlock
xdotool mousemove "${nodeA[@]}" click 1
sleep 0.5
list_menu m # "&Move Set(s) (in Vellumark) (copy && delete source)": A1
[ -f "$VELLUMARK_DATA_DIR/MovedSets/VelURL.dab" ] || fail "the move kept nothing in staging"
xdotool mousemove "${nodeB[@]}" click 1
sleep 0.5
list_menu p # "&Paste Set(s) before selelected set"
stop
[ "$(where A1)" = "A1 B ok" ] || fail "A1 is not in B after the paste: $(where A1)"
order=$(VQX_DRIVER_PASSWORD=$default_password "$driver" "$VELLUMARK_DATA_DIR" check |
    awk '$2 == "B" {printf "%s ", $1}')
[ "$order" = "A1 B1 B2 B3 " ] || fail "B does not hold A1 before its first set: $order"
[ ! -e "$VELLUMARK_DATA_DIR/MovedSets" ] || fail "staging was left behind"

# A restart shows B with A1 first; no message waits.
start
unlock
[ -z "$(xdotool search --onlyvisible --name 'Message' 2>/dev/null || true)" ] ||
    fail "a message appeared at the restart"
stop

# Move A2 and kill the program before any paste: the next start puts it back and says so.
start
unlock
xdotool mousemove "${nodeA[@]}" click 1
sleep 0.5
list_menu m
[ -f "$VELLUMARK_DATA_DIR/MovedSets/VelURL.dab" ] || fail "the second move kept nothing"
kill -KILL "$pid"
wait "$pid" 2>/dev/null || true
pid=""
start_bg() {
    "$bin/vellumark-qx" >>"$tmp/run.log" 2>&1 &
    pid=$!
    pids+=("$pid")
}
start_bg
msg=$(wait_window 'Message') || fail "no message about the set put back"
xdotool windowfocus --sync "$msg" 2>/dev/null || true
xdotool key --clearmodifiers Return
main=$(wait_window '^Vellumark QX') || fail "the main window did not appear"
stop
[ "$(where A2)" = "A2 A ok" ] || fail "A2 was not put back into A (once): $(where A2)"
echo "edit move sets: ok"
