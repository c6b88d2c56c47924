#!/usr/bin/env bash
# The real program under a real X server while another program changes the shown folder's file
# (as a sync tool or a second copy of the program does): a set added elsewhere survives a
# delete in the window; after the records were reordered elsewhere a title edit renames the set
# the user selected; a file replaced by a rename reloads the list by itself. Then a Syncthing
# conflict copy: listed by `vellumark-cli check`, merged by `vellumark-cli merge`, and merged by
# the window when the user says Yes to its question.
# Usage: sync_changes.sh BIN_DIR   (run under xvfb-run)
set -euo pipefail

bin=$(cd "${1:?bin dir}" && pwd)
source "$(dirname "$0")/../support/e2e_common.sh"
pid=""
driver=$bin/vqx-edit-driver
[ -x "$driver" ] || fail "no vqx-edit-driver beside the program"
drive() { VQX_DRIVER_PASSWORD=$default_password "$driver" "$VELLUMARK_DATA_DIR" "$@"; }
# "title folder origin" lines: the origin is the set (as set up) whose password it holds.
owners() { drive owners | grep " $1 " | tr '\n' ';' || true; }
cli() { printf '%s\n' "$default_password" | "$bin/vellumark-cli" --password-stdin "$@"; }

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
# Answers the open message with its first button (Yes): a click on it.
answer_yes() {
    local msg
    msg=$(wait_window 'Message') || fail "no question: $1"
    xdotool windowactivate --sync "$msg" 2>/dev/null || true
    sleep 0.3
    xdotool key --clearmodifiers shift+Tab space
    for _ in $(seq 25); do xdotool search --onlyvisible --name 'Message' >/dev/null 2>&1 || break; sleep 0.2; done
}
# Positions in the window (1280x1024 screen, window at 0,0): tree nodes A and B, the list's
# first row.
nodeA=(73 101)
nodeB=(73 119)
row1=(260 101)
delete_first_row() {
    xdotool mousemove "${row1[@]}" click 3
    sleep 0.8
    xdotool key d # "&Delete Set(s)"
    answer_yes "delete"
    sleep 0.5
}

start
stop
drive setup >/dev/null
start
unlock
xdotool mousemove "${nodeB[@]}" click 1
sleep 0.5

# 1. A set added elsewhere (appended in place, as another copy's capture does), then a delete.
drive append
delete_first_row
# 2. Records reordered elsewhere, then a title edit of the set the user selected (B2, first).
xdotool mousemove "${row1[@]}" click 3
xdotool key Escape
sleep 0.3
drive sync-reorder
sleep 1.5
xdotool key F2
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 40 "Renamed"
xdotool key Return
sleep 1
# 3. A new set added by a rename over the file while it is shown: the list shows it first.
drive sync-add
cp "$VELLUMARK_DATA_DIR/Vellumark QX/B/VelURL.dab" "$tmp/B-with-D1.dab"
sleep 1.5
delete_first_row
stop

got=$(owners B)
[ "$got" = "C1 B C1;B3 B B3;Renamed B B2;" ] ||
    fail "B after the changes elsewhere (want C1, B3, B2 renamed; D1 deleted): $got"

# A Syncthing conflict copy beside B's file: check lists it, merge takes its sets in.
copy="$VELLUMARK_DATA_DIR/Vellumark QX/B/VelURL.sync-conflict-20261213-101500-ABCDEFG.dab"
cp "$tmp/B-with-D1.dab" "$copy"
set +e
cli check >"$tmp/check.out" 2>&1
rc=$?
set -e
[ $rc = 3 ] && grep -q "PROBLEM: .*sync-conflict.*conflict copy" "$tmp/check.out" ||
    fail "check did not list the conflict copy (exit $rc): $(cat "$tmp/check.out")"
cli merge "$copy" 2>"$tmp/merge.err" || fail "merge failed: $(cat "$tmp/merge.err")"
[ ! -e "$copy" ] || fail "merge left the conflict copy"
got=$(owners B)
[ "$got" = "D1 B D1;C1 B C1;B3 B B3;Renamed B B2;" ] ||
    fail "B after merging the conflict copy: $got"
cli check >"$tmp/check.out" 2>&1 || fail "check after the merge: $(cat "$tmp/check.out")"

# The same copy beside A's file: the window asks when A is shown, and Yes merges it.
copy="$VELLUMARK_DATA_DIR/Vellumark QX/A/VelURL (laptop's conflicted copy 2026-12-13).dab"
cp "$tmp/B-with-D1.dab" "$copy"
start
unlock
xdotool mousemove "${nodeA[@]}" click 1
answer_yes "conflict copy of A"
sleep 0.5
stop
[ ! -e "$copy" ] || fail "the window left the conflict copy"
got=$(owners A)
[ "$got" = "A1 A A1;A2 A A2;A3 A A3;A4 A A4;A5 A A5;D1 A D1;C1 A C1;B3 A B3;Renamed A B2;" ] ||
    fail "A after the window merged the conflict copy: $got"
echo "sync changes: ok"
