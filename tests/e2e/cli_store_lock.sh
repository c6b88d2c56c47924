#!/usr/bin/env bash
# Who holds the store's lock, said truthfully: a second import while one runs names the other
# run's pid; a lock file that cannot be created is reported with the system's reason; an
# unfinished change that belongs to a running import is left alone by readers.
# Usage: cli_store_lock.sh BIN_DIR
set -euo pipefail
cli="$(cd "$1" && pwd)/vellumark-cli"
work=$(mktemp -d)
first=""
cleanup() {
  [ -n "$first" ] && kill "$first" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
pw='Open Sesame'
fails=0
fail() { echo "FAIL: $*" >&2; fails=$((fails + 1)); }

# A store as init makes one: password file, data root, settings.
new_store() { printf '%s\n%s\n' "$pw" "$pw" | "$cli" --data-dir "$1" --password-stdin init --compatible 2>/dev/null; }
run() { local store=$1; shift; printf '%s\n' "$pw" | "$cli" --data-dir "$store" --password-stdin "$@"; }
fingerprint() { (cd "$1" && find . -print0 | sort -z | xargs -0 -I{} sh -c 'if [ -f "{}" ]; then sha256sum "{}"; else echo "dir {}"; fi'); }

printf 'name,url,username,password,note\nSite,https://site.example/,al,pw1,\n' >one.csv
new_store s
run s import one.csv 2>/dev/null || fail "first import"

# An import that waits for its password holds the lock; a second one is refused and names it.
mkfifo pwpipe
exec 3<>pwpipe
"$cli" --data-dir s --password-stdin import one.csv <pwpipe >first.out 2>&1 &
first=$!
for _ in $(seq 100); do [ -s s/.vellumark-qx.lock ] && break; sleep 0.05; done
[ "$(head -n1 s/.vellumark-qx.lock 2>/dev/null)" = "$first" ] || fail "the waiting import holds no lock"
before=$(fingerprint s)
set +e; run s import one.csv >/dev/null 2>err.txt; rc=$?; set -e
[ $rc = 1 ] || fail "second import at the same time: exit $rc"
grep -q "another vellumark-cli run (pid $first)" err.txt || fail "second import: $(cat err.txt)"
grep -q "nothing was imported" err.txt || fail "second import does not say nothing was imported"
grep -q "Vellumark QX (pid" err.txt && fail "a vellumark-cli run reported as the program"
# Reading needs no lock.
run s ls >/dev/null 2>err.txt || fail "ls while an import waits: $(cat err.txt)"
# A change in progress belongs to the lock's holder: a reader leaves its journal alone.
target="$work/s/Vellumark QX/VelURL.dab"
printf 'VQX-SWITCH 1\nstage\n%s\n' "$target" >s/VelSwitch.jnl
printf 'half-written' >"s/Vellumark QX/.VelURL.dab.new"
run s ls >/dev/null 2>err.txt || fail "ls beside another run's journal: $(cat err.txt)"
grep -q "another vellumark-cli run (pid $first)" err.txt || fail "ls does not name the run: $(cat err.txt)"
[ -f s/VelSwitch.jnl ] && [ -f "s/Vellumark QX/.VelURL.dab.new" ] || fail "ls touched another run's journal"
rm s/VelSwitch.jnl "s/Vellumark QX/.VelURL.dab.new"
[ "$(fingerprint s)" = "$before" ] || fail "refused commands changed the store"
printf '%s\n' "$pw" >&3
exec 3>&-
wait "$first" || fail "the waiting import failed: $(cat first.out)"
first=""
[ "$(stat -c %s "$target")" = $((2 * 3584)) ] || fail "the waiting import did not write its set"

# A lock file that cannot be created (the file-size limit stands in for a full disk): the
# system's reason, not "in use".
before=$(fingerprint s)
# (Messages go through a pipe: the limit applies to every file the process writes.)
limited() { (ulimit -f 0; trap '' XFSZ; run "$@" 2>&1 >/dev/null) | cat >err.txt; return "${PIPESTATUS[0]}"; }
set +e; limited s import one.csv; rc=$?; set -e
[ $rc = 1 ] || fail "import without a lock file: exit $rc"
grep -q "cannot create the lock file .*File too large" err.txt || fail "lock file reason: $(cat err.txt)"
grep -q "in use" err.txt && fail "a lock that cannot be made reported as in use: $(cat err.txt)"
# A reader that must finish a change but cannot take the lock refuses, keeping the journal.
printf 'VQX-SWITCH 1\nstage\n%s\n' "$target" >s/VelSwitch.jnl
set +e; limited s ls; rc=$?; set -e
[ $rc = 1 ] && grep -q "interrupted and cannot be finished now: cannot create the lock file" err.txt ||
  fail "ls with an unfinished change and no lock: exit $rc, $(cat err.txt)"
[ -f s/VelSwitch.jnl ] || fail "the journal was removed without the lock"
run s ls >/dev/null 2>err.txt || fail "ls finishing the change: $(cat err.txt)"
grep -q "undid an interrupted change of 1 file" err.txt || fail "ls did not report the undo: $(cat err.txt)"
[ ! -e s/VelSwitch.jnl ] || fail "the journal is still there"
rm -f s/.vellumark-qx.lock
[ "$(fingerprint s)" = "$before" ] || fail "the undone change altered the store"
if [ "$(id -u)" != 0 ]; then # the superuser writes anywhere
  chmod 500 s
  set +e; run s import one.csv >/dev/null 2>err.txt; rc=$?; set -e
  chmod 700 s
  [ $rc = 1 ] && grep -q "cannot create the lock file .*Permission denied" err.txt ||
    fail "read-only directory: exit $rc, $(cat err.txt)"
fi

# The program's own lock is named as the program's.
if [ -n "${DISPLAY:-}" ] && [ -x "$(dirname "$cli")/vellumark-qx" ]; then
  VELLUMARK_DATA_DIR="$work/s" "$(dirname "$cli")/vellumark-qx" >/dev/null 2>&1 &
  gui=$!
  for _ in $(seq 50); do [ -s s/.vellumark-qx.lock ] && break; sleep 0.1; done
  set +e; run s import one.csv >/dev/null 2>err.txt; rc=$?; set -e
  [ $rc = 1 ] && grep -q "in use by Vellumark QX (pid $gui); close the program" err.txt ||
    fail "import while the program runs: exit $rc, $(cat err.txt)"
  kill "$gui"
  wait "$gui" 2>/dev/null || true
fi

if [ $fails -gt 0 ]; then echo "$fails failure(s)" >&2; exit 1; fi
echo "cli store lock: all passed"
