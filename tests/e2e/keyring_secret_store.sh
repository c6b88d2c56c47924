#!/usr/bin/env bash
# The remembered window password in a real desktop keyring: gnome-keyring-daemon as the
# Secret Service on a D-Bus session of the test's own keeps, gives back and forgets it, one
# entry per application-data directory; on a D-Bus session with no Secret Service the keyring
# refuses it. The main window over a strong store remembers its password there, unlocks
# through it at the next start, and a password change replaces it. Usage:
# keyring_secret_store.sh BIN-DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
tool=$bin/vqx-secret-store-tool
here=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")

fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "${2:-}" = --inside ]; then
  work=$3
  mode=$4
  if [ "$mode" = none ]; then
    printf 'Pw none 1' | "$tool" "$work/a" store 2>/dev/null && fail "stored with no Secret Service"
    "$tool" "$work/a" read >/dev/null 2>&1 && fail "read with no Secret Service"
    echo "no Secret Service: refused"
    exit 0
  fi
  # The daemon runs in the foreground so the test can stop it; the login keyring opens with
  # a known password on its standard input.
  printf 'keyring-test' | gnome-keyring-daemon --foreground --unlock --components=secrets >"$work/daemon.log" 2>&1 &
  daemon=$!
  trap 'kill "$daemon" 2>/dev/null || true; wait "$daemon" 2>/dev/null || true' EXIT
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
      grep -q 'boolean true' && break
    sleep 0.1
  done

  printf 'Pw A \xc3\xa9 1' | "$tool" "$work/a" store || fail "store a"
  printf 'Pw B 2' | "$tool" "$work/b" store || fail "store b"
  [ "$("$tool" "$work/a" read)" = "$(printf 'Pw A \xc3\xa9 1')" ] || fail "read a"
  [ "$("$tool" "$work/b" read)" = "Pw B 2" ] || fail "read b"
  # The key is the canonical directory: a link to it finds the same entry.
  [ "$("$tool" "$work/link-a" read)" = "$(printf 'Pw A \xc3\xa9 1')" ] || fail "read through a link"
  printf 'Pw A 3' | "$tool" "$work/a" store || fail "replace a"
  [ "$("$tool" "$work/a" read)" = "Pw A 3" ] || fail "read the replaced a"
  "$tool" "$work/a" remove || fail "remove a"
  "$tool" "$work/a" read >/dev/null 2>&1 && fail "a still kept after remove"
  "$tool" "$work/a" remove || fail "removing what is not kept"
  [ "$("$tool" "$work/b" read)" = "Pw B 2" ] || fail "b lost with a"
  # Nothing of the secrets reaches a file in clear under the keyring's home.
  if grep -rqa 'Pw B 2' "$work/home" 2>/dev/null; then fail "secret in clear on disk"; fi
  echo "Secret Service: stored, read, replaced, removed"

  # The main window over a strong store (in a process of its own, offscreen): the option keeps
  # its password in the keyring, the next start unlocks through it, and a password change
  # replaces it there so that the start after it unlocks with the new one.
  driver=$bin/vqx-strong-window-driver
  store=$work/strong
  mkdir -p "$store"
  printf 'Strong One\n' | "$bin/vqx-convert-tool" make-strong "$store/data" || fail "make a strong store"
  [ "$(printf 'Strong One\n' | QT_QPA_PLATFORM=offscreen "$driver" "$store" remember)" = remembered ] ||
    fail "strong store: the option was not taken"
  [ "$("$tool" "$store/data" read)" = "Strong One" ] || fail "strong store: not in the keyring"
  [ "$(QT_QPA_PLATFORM=offscreen "$driver" "$store" auto </dev/null)" = "unlocked 0" ] ||
    fail "strong store: the start did not unlock through the keyring"
  [ "$(printf 'Strong One\nStrong Two\n' | QT_QPA_PLATFORM=offscreen "$driver" "$store" passwd keyring)" = changed ] ||
    fail "strong store: the password change failed"
  [ "$("$tool" "$store/data" read)" = "Strong Two" ] || fail "strong store: the keyring kept the old password"
  [ "$(QT_QPA_PLATFORM=offscreen "$driver" "$store" auto </dev/null)" = "unlocked 0" ] ||
    fail "strong store: the start after the change did not unlock through the keyring"
  echo "strong store: remembered, unlocked through the keyring, changed there"
  exit 0
fi

if ! command -v gnome-keyring-daemon >/dev/null; then
  echo "SKIP: gnome-keyring-daemon is not installed"
  exit 0
fi
command -v dbus-run-session >/dev/null || fail "dbus-run-session is not installed"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/a" "$work/b" "$work/home" "$work/run"
chmod 700 "$work/run"
ln -s "$work/a" "$work/link-a"
# A session bus that starts no service by itself, so only what the test runs is there.
cat >"$work/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work/run</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
export HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_DATA_HOME=$work/home/.local/share
export XDG_CONFIG_HOME=$work/home/.config XDG_CURRENT_DESKTOP=GNOME
unset DBUS_SESSION_BUS_ADDRESS
for mode in none keyring; do
  timeout 60 dbus-run-session --config-file="$work/session.conf" -- \
    bash "$here" "$bin" --inside "$work" "$mode" || fail "the $mode session"
done
echo "keyring secret store: all checks passed"
