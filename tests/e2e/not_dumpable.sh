#!/usr/bin/env bash
# The program and vellumark-cli mark themselves not dumpable at start: no core file can hold
# the window password, and no other process of the same user can attach to them or read their
# memory. The kernel shows it in /proc: the files of a process that is not dumpable belong to
# root even when it runs as another user. Needs root (to run them as "nobody"); skipped else.
# Usage: not_dumpable.sh BIN_DIR
set -euo pipefail
bin="$(cd "$1" && pwd)"
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
  echo "skipped: needs root and setpriv to run the programs as another user"
  exit 0
fi
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
cp "$bin/vellumark-cli" "$bin/vellumark-qx" "$bin/VelSetts.ini" "$work/"
mkdir -m 700 "$work/data" && chown 65534:65534 "$work/data"
as_nobody() { exec setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work/data" "$@"; }
fails=0
owner_of() { stat -c %u "/proc/$1/environ"; }

# The control: an ordinary process of that user owns its /proc files.
as_nobody sleep 30 &
pids+=($!)
sleep 0.5
control=$(pgrep -u 65534 -x sleep | head -1)
[ "$(owner_of "$control")" = 65534 ] || { echo "FAIL: the control process is not owned by nobody"; fails=$((fails + 1)); }

# vellumark-cli waiting for the password on its standard input.
mkfifo "$work/in" && chmod 666 "$work/in"
as_nobody "$work/vellumark-cli" --data-dir "$work/data/store" --password-stdin ls <"$work/in" &
pids+=($!)
exec 7>"$work/in"
# The main window (offscreen: the other user may not use this display).
as_nobody env QT_QPA_PLATFORM=offscreen VELLUMARK_DATA_DIR="$work/data/app" "$work/vellumark-qx" &
pids+=($!)

for name in vellumark-cli vellumark-qx; do
  pid=""
  for _ in $(seq 50); do
    pid=$(pgrep -u 65534 -x "$name" | head -1 || true)
    [ -n "$pid" ] && break
    sleep 0.1
  done
  if [ -z "$pid" ]; then
    echo "FAIL: $name did not start"; fails=$((fails + 1)); continue
  fi
  sleep 0.5
  if [ "$(owner_of "$pid")" != 0 ]; then
    echo "FAIL: $name is dumpable"; fails=$((fails + 1))
  else
    echo "ok: $name is not dumpable"
  fi
done
exec 7>&-
[ "$fails" -eq 0 ]
