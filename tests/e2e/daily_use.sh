#!/usr/bin/env bash
# The real program under a real X server with openbox: Shift+F10 opens the list menu, a
# double-click on the selected set signs in (the page served here receives both values), and
# the desktop session's lock signal (sent on a session bus of
# this test) locks the window. Usage: daily_use.sh BIN_DIR   (run under xvfb-run)
set -euo pipefail

bin=$(cd "${1:?bin dir}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/e2e_common.sh"

# The engine's sandbox refuses to start as root; only a test run by root turns it off.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

# A session bus of our own, and the window manager.
dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$tmp/bus" ||
    fail "no dbus-daemon"
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p "$tmp/bus")
pids+=("$(sed -n 2p "$tmp/bus")")
openbox >/dev/null 2>&1 &
pids+=("$!")
sleep 0.5

# A logon page on 127.0.0.1 that reports what was filled into it.
mkdir -p "$tmp/www"
cat >"$tmp/www/login.html" <<'HTML'
<!DOCTYPE html><html><body><form>
<input type="text" name="login" id="u"><input type="password" name="pw" id="p"></form>
<script>
let sent = false;
setInterval(() => {
  const u = document.getElementById('u').value, p = document.getElementById('p').value;
  if (!sent && u && p) { sent = true; fetch('/got?' + encodeURIComponent(u + ':' + p)); }
}, 100);
</script></body></html>
HTML
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
(cd "$tmp/www" && exec python3 -m http.server --bind 127.0.0.1 "$port") >"$tmp/http.log" 2>&1 &
pids+=("$!")

# The store: the first start makes it; the set comes in through the command line's import.
"$bin/vellumark-qx" >"$tmp/first.log" 2>&1 &
pids+=("$!")
main=$(wait_window '^Vellumark QX') || fail "the main window did not appear"
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
sleep 0.3
xdotool key Escape
for _ in $(seq 50); do xdotool search --onlyvisible --name '^Vellumark QX' >/dev/null 2>&1 || break; sleep 0.2; done
cat >"$tmp/set.json" <<JSON
{"format": "vellumark-qx", "folders": [], "sets": [{"folder": "", "title": "Local logon", "url": "http://127.0.0.1:$port/login.html",
 "username": "alice", "password": "s3cret pw", "method": 1, "userBox": "login", "userId": "u",
 "passBox": "pw", "passId": "p"}], "version": 1}
JSON
printf '%s\n' "$default_password" | "$bin/vellumark-cli" --password-stdin import "$tmp/set.json" ||
    fail "the import failed"

"$bin/vellumark-qx" >"$tmp/run.log" 2>&1 &
prog=$!
pids+=("$prog")
main=$(wait_window '^Vellumark QX') || fail "the main window did not appear again"
read -r wx wy < <(xwininfo -id "$main" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}')
locked=$(pixel $((wx + 200)) $((wy + 8)))
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
sleep 0.3
xdotool type --delay 40 "$default_password"
xdotool key Return
for _ in $(seq 25); do [ "$(pixel $((wx + 200)) $((wy + 8)))" != "$locked" ] && break; sleep 0.2; done
[ "$(pixel $((wx + 200)) $((wy + 8)))" != "$locked" ] || fail "the window did not unlock"

# Shift+F10 on the list (it has the focus after the unlock): the list menu; its "&Delete
# Set(s)" asks, and No keeps the set.
sleep 0.3
xdotool key shift+F10
sleep 0.5
xdotool key d
msg=$(wait_window 'Message') || fail "Shift+F10 did not open the list menu"
xdotool windowactivate --sync "$msg" 2>/dev/null || true
xdotool key --clearmodifiers Escape
for _ in $(seq 25); do xdotool search --onlyvisible --name 'Message' >/dev/null 2>&1 || break; sleep 0.2; done

# A double-click on the selected first set (its title, below the list's header) signs in.
# The main window keeps its place and size when the browser view first shows.
geometry() { xwininfo -id "$main" | awk '/Absolute upper-left|Width:|Height:/ {printf "%s ", $NF}'; }
before=$(geometry)
row_x=$((wx + 240)) row_y=$((wy + 74 + 34))
xdotool mousemove --sync "$row_x" "$row_y" click --repeat 2 --delay 80 1
got=""
for _ in $(seq 150); do
    got=$(grep -o 'GET /got?[^ ]*' "$tmp/http.log" | head -1 || true)
    [ -n "$got" ] && break
    sleep 0.2
done
[ "$got" = "GET /got?alice%3As3cret%20pw" ] || fail "no sign-in (server saw '$got')"
sleep 1
# The engine's view may make the window anew (another id): the window of that name counts.
main=$(wait_window '^Vellumark QX') || fail "the main window is gone"
[ "$(geometry)" = "$before" ] || fail "the main window moved: '$before' became '$(geometry)'"

# No title editor was left open by the double-click: well past the double-click time, keys
# that an editor would take as the new title (and Return that would store it) change nothing.
xdotool type --delay 40 "ZZ"
xdotool key Return
sleep 1
titles=$(printf '%s\n' "$default_password" | "$bin/vellumark-cli" --password-stdin ls 2>/dev/null |
    awk -F'\t' 'NF > 1 {sub(/^  /, "", $1); print $1}' || true)
[ "$titles" = "Local logon" ] || fail "a title editor took the keys (titles now: '$titles')"

# The session locks: the window locks (the cover is back over the banner).
dbus-send --session --type=signal /org/freedesktop/ScreenSaver \
    org.freedesktop.ScreenSaver.ActiveChanged boolean:true
for _ in $(seq 25); do [ "$(pixel $((wx + 200)) $((wy + 8)))" = "$locked" ] && break; sleep 0.2; done
[ "$(pixel $((wx + 200)) $((wy + 8)))" = "$locked" ] || fail "the session lock did not lock the window"
kill -0 "$prog" 2>/dev/null || fail "the program ended"
echo "daily use: ok"
