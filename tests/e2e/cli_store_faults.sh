#!/usr/bin/env bash
# vellumark-cli against broken and hostile stores: check names every fault it meets (special
# files where store files belong, links, short records) and never hangs on one; ls and export
# say what they skipped; export refuses output paths inside the data directory or at a link;
# init makes a store that the other commands open.
# Usage: cli_store_faults.sh BIN_DIR
set -euo pipefail
cli="$(cd "$1" && pwd)/vellumark-cli"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
pw='Open Sesame'
fails=0
fail() { echo "FAIL: $*" >&2; fails=$((fails + 1)); }
# Every run is bounded: a read that blocks on a FIFO or grows on /dev/zero shows as exit 124.
run() { local store=$1; shift; printf '%s\n' "$pw" | timeout 20 "$cli" --data-dir "$store" --password-stdin "$@"; }
fingerprint() { (cd "$1" && find . -print0 | sort -z | xargs -0 -I{} sh -c 'if [ -L "{}" ]; then echo "link {}"; elif [ -f "{}" ]; then sha256sum "{}"; else echo "other {}"; fi'); }

# A sound store: made by init, then filled by an import into two folders.
printf '%s\n%s\n' "$pw" "$pw" | timeout 20 "$cli" --data-dir sound --password-stdin init --compatible 2>init.err \
  || { cat init.err >&2; fail "init"; }
cat > sets.json <<'JSON'
{"format": "vellumark-qx", "version": 1, "folders": ["", "Work", "Work/Mail"],
 "sets": [
  {"folder": "", "title": "Bank", "url": "https://bank.example/", "username": "alice",
   "password": "s3cret", "method": 2, "userBox": "", "userId": "", "passBox": "", "passId": ""},
  {"folder": "Work", "title": "Wiki", "url": "https://wiki.example/", "username": "bob",
   "password": "w1ki", "method": 2, "userBox": "", "userId": "", "passBox": "", "passId": ""},
  {"folder": "Work/Mail", "title": "Mail", "url": "https://mail.example/", "username": "carol",
   "password": "m4il", "method": 2, "userBox": "", "userId": "", "passBox": "", "passId": ""}
 ]}
JSON
run sound import sets.json 2>/dev/null || fail "import into the new store"
set +e; run sound check >check.out 2>&1; rc=$?; set -e
[ $rc = 0 ] && grep -qx "no problems found" check.out || fail "check on a sound store: exit $rc, $(cat check.out)"

# --- check: every fault is named, none hangs -----------------------------------------------
# Each row: a name, the change made to a copy of the sound store (in "$s"), and what check
# must say. A special file stands where a store file belongs in several rows: a read that
# blocked or followed it would show as a timeout (exit 124) or a missing message.
nul_flags() { python3 - "$1" <<'PY'
import sys
p = sys.argv[1]; b = bytearray(open(p, "rb").read())
b[8:12] = b"\x00\x00\xc0\x7f"      # window width: NaN
b[763:863] = b"\x00" * 100           # message flags: never written
open(p, "wb").write(bytes(b))
PY
}
check_case() {
  local name=$1 change=$2 want=$3
  rm -rf case; cp -a sound case
  local s="$work/case" r="$work/case/Vellumark QX"
  eval "$change" || { fail "$name: cannot set up"; return; }
  set +e; run case check >check.out 2>&1; local rc=$?; set -e
  if [ $rc = 124 ]; then fail "$name: check hung"; return; fi
  [ $rc = 3 ] || fail "$name: exit $rc, expected 3: $(cat check.out)"
  grep -q -- "PROBLEM: .*$want" check.out || fail "$name: no \"$want\" in: $(cat check.out)"
  grep -q "no problems found" check.out && fail "$name: said no problems found"
  grep -q 's3cret\|w1ki\|m4il' check.out && fail "$name: check showed a password"
  return 0
}
check_case "data root is a plain file" 'rm -r "$r" && echo x >"$r"' "data root .* is not a directory"
check_case "data root is a link" 'mv "$r" "$s/elsewhere" && ln -s "$s/elsewhere" "$r"' "data root .* is a symbolic link"
check_case "settings file empty" ': >"$s/VelSetts.ini"' "VelSetts.ini: 0 bytes, not a whole settings record"
check_case "settings file short" 'truncate -s 1312 "$s/VelSetts.ini"' "VelSetts.ini: 1312 bytes, not a whole settings record"
check_case "settings file long" 'truncate -s 2000 "$s/VelSetts.ini"' "VelSetts.ini: wrong size 2000 bytes"
check_case "settings file missing" 'rm "$s/VelSetts.ini"' "VelSetts.ini: missing"
check_case "settings fields unusable" 'nul_flags "$s/VelSetts.ini"' "VelSetts.ini: the window width is not a number"
check_case "settings flags unusable" 'nul_flags "$s/VelSetts.ini"' "VelSetts.ini: the message flags are unreadable"
check_case "settings file a FIFO" 'rm "$s/VelSetts.ini" && mkfifo "$s/VelSetts.ini"' "VelSetts.ini: cannot read: .*not a regular file"
check_case "password file short" 'truncate -s 1000 "$s/VelFil.ini"' "VelFil.ini: 1000 bytes, no password record"
check_case "password file a FIFO" 'rm "$s/VelFil.ini" && mkfifo "$s/VelFil.ini"' "VelFil.ini: cannot read: .*not a regular file"
check_case "a folder is a link" 'mv "$r/Work" "$s/Work.real" && ln -s "$s/Work.real" "$r/Work"' "Work is a symbolic link to a directory"
check_case "a dangling folder link" 'ln -s "$s/gone" "$r/Gone"' "Gone is a symbolic link to something missing"
check_case "links file a FIFO" 'rm "$r/VelURL.dab" && mkfifo "$r/VelURL.dab"' "Vellumark QX/VelURL.dab: cannot read: .*not a regular file"
check_case "links file a link to /dev/zero" 'rm "$r/Work/VelURL.dab" && ln -s /dev/zero "$r/Work/VelURL.dab"' "Work/VelURL.dab: cannot read: .*symbolic link"
check_case "links file a directory" 'rm "$r/Work/Mail/VelURL.dab" && mkdir "$r/Work/Mail/VelURL.dab"' "Mail/VelURL.dab: cannot read: .*not a regular file"
check_case "links file truncated" 'truncate -s -1000 "$r/Work/VelURL.dab"' "Work/VelURL.dab: wrong size"
check_case "data directory missing" 'rm -r "$s"' "no Vellumark QX data directory"
if mknod "$work/probe-dev" c 1 5 2>/dev/null; then # a device node of its own (needs the right to make one)
  check_case "links file a device" 'rm "$r/VelURL.dab" && mknod "$r/VelURL.dab" c 1 5' "VelURL.dab: cannot read: .*not a regular file"
fi
# A folder that cannot be listed. Root reads any directory, so as root this runs as nobody.
unreadable=$(mktemp -d) && chmod 755 "$unreadable" && cp -a sound "$unreadable/case"
chmod 300 "$unreadable/case/Vellumark QX/Work"
runner=() case_cli=$cli
if [ "$(id -u)" = 0 ]; then
  chown -R 65534:65534 "$unreadable/case" && runner=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  # The checkout may lie under a directory only its owner can enter: nobody runs its own copy.
  mkdir -m 755 "$unreadable/bin" && cp "$cli" "$unreadable/bin/" && case_cli=$unreadable/bin/vellumark-cli
fi
if [ "$(id -u)" != 0 ] || command -v setpriv >/dev/null; then
  set +e; printf '%s\n' "$pw" | (cd "$unreadable" && "${runner[@]}" timeout 20 "$case_cli" --data-dir "$unreadable/case" --password-stdin check) >check.out 2>&1; rc=$?; set -e
  [ $rc = 3 ] && grep -q "PROBLEM: Cannot read the directory .*Work$" check.out || fail "folder not readable: exit $rc, $(cat check.out)"
fi
chmod -R u+rwx "$unreadable" && rm -rf "$unreadable"
set +e; run sound check >check.out 2>&1; rc=$?; set -e
[ $rc = 0 ] && grep -qx "no problems found" check.out || fail "check after the cases: exit $rc, $(cat check.out)"

# --- ls and export name what they skip and exit 3 ------------------------------------------
rm -rf case; cp -a sound case
mv "case/Vellumark QX/Work" case/Work.real && ln -s "$work/case/Work.real" "case/Vellumark QX/Work"
for cmd in "ls" "export --format json"; do
  set +e; run case $cmd >out.txt 2>err.txt; rc=$?; set -e
  [ $rc = 3 ] || fail "$cmd with a linked folder: exit $rc"
  grep -q "skipped.*Work is a symbolic link" err.txt || fail "$cmd does not name the linked folder: $(cat err.txt)"
  grep -q "Bank" out.txt || fail "$cmd left out what it could read"
  grep -q "Wiki\|Mail" out.txt && fail "$cmd read through the link"
done
rm -rf case; cp -a sound case
rm "case/Vellumark QX/Work/VelURL.dab" && mkfifo "case/Vellumark QX/Work/VelURL.dab"
for cmd in "ls" "export --format json"; do
  set +e; run case $cmd >out.txt 2>err.txt; rc=$?; set -e
  [ $rc = 3 ] || fail "$cmd with a FIFO as a links file: exit $rc"
  grep -q "not .*Work/VelURL.dab: cannot read" err.txt || fail "$cmd does not name the FIFO: $(cat err.txt)"
  grep -q "Mail" out.txt || fail "$cmd stopped at the FIFO"
done
rm -rf case; cp -a sound case
rm -r "case/Vellumark QX" && echo x >"case/Vellumark QX"
set +e; run case export --format json >out.txt 2>err.txt; rc=$?; set -e
[ $rc = 3 ] && grep -q "skipped, not exported: the data root .* is not a directory" err.txt \
  || fail "export of a store whose data root is a file: exit $rc, $(cat err.txt)"
# A folder whose name starts with "." is a folder like any other (import makes them).
printf '{"format":"vellumark-qx","version":1,"sets":[{"folder":".dot","title":"Dot","url":"https://dot.example/","username":"d","password":"d0t","method":2,"userBox":"","userId":"","passBox":"","passId":""}]}' >dot.json
rm -rf case; cp -a sound case
run case import dot.json 2>/dev/null || fail "import into a folder named .dot"
run case export --format json 2>/dev/null | grep -q '"d0t"' || fail "export left out the folder .dot"
run case ls 2>/dev/null | grep -qx '/.dot' || fail "ls left out the folder .dot"

# --- export: output paths that are refused, before the password is asked for -------------
mkdir -p outside
ln -s "$work/sound/Vellumark QX" outside/link-to-root
ln -s "$work/outside/elsewhere.json" outside/link.json
ln -s "$work/sound" outside/link-to-appdata
before=$(fingerprint sound)
while IFS='|' read -r output why; do
  set +e; timeout 20 "$cli" --data-dir sound export --format json --output "$output" </dev/null >out.txt 2>err.txt; rc=$?; set -e
  [ $rc = 1 ] && grep -q "refused: .*$why" err.txt || fail "export --output $output: exit $rc, $(cat err.txt)"
done <<'TABLE'
sound/Vellumark QX/VelURL.dab|inside the Vellumark QX data directory
sound/Vellumark QX/Work/VelURL.dab|inside the Vellumark QX data directory
sound/VelFil.ini|inside the Vellumark QX data directory
sound/VelSetts.ini|inside the Vellumark QX data directory
sound/Vellumark QX/Work/../../new.json|inside the Vellumark QX data directory
sound/new.json|inside the Vellumark QX data directory
outside/link-to-root/VelURL.dab|inside the Vellumark QX data directory
outside/link-to-appdata/VelFil.ini|inside the Vellumark QX data directory
outside/link.json|is a symbolic link
outside|is a directory
missing-dir/all.json|does not exist
TABLE
[ "$(fingerprint sound)" = "$before" ] || fail "a refused export changed the store"
[ ! -e outside/elsewhere.json ] || fail "an export was written through a link"
run sound export --format json --output outside/all.json 2>/dev/null || fail "export to a plain path outside"
grep -q '"s3cret"' outside/all.json || fail "the export outside holds no passwords"

# --- init: refusals, and the terminal prompts without echo -----------------------------------
before=$(fingerprint sound)
while IFS='|' read -r store input why; do
  set +e; printf "$input" | timeout 20 "$cli" --data-dir "$store" --password-stdin init >/dev/null 2>err.txt; rc=$?; set -e
  [ $rc = 1 ] && grep -q -- "$why" err.txt || fail "init $store with $input: exit $rc, $(cat err.txt)"
done <<'TABLE'
sound|x\nx\n|a store exists
fresh1|abc\nabd\n|the two passwords differ
fresh2|abc\n|two lines of standard input
fresh3| \n \n|must not be empty
fresh4|Ωmega\nΩmega\n|Windows-1252
TABLE
[ "$(fingerprint sound)" = "$before" ] || fail "a refused init changed the store"
ls -d fresh* >/dev/null 2>&1 && fail "a refused init left a directory behind: $(ls -d fresh*)"
python3 - "$cli" "$work/tty-store" "$pw" <<'PY' || fail "init at a terminal"
import os, pty, sys, select
cli, store, pw = sys.argv[1:4]
pid, fd = pty.fork()
if pid == 0:
    os.execv(cli, [cli, "--data-dir", store, "init", "--compatible"])
out = b""
def read_until(marker):
    global out
    while marker not in out:
        r, _, _ = select.select([fd], [], [], 20)
        if not r:
            raise SystemExit("timed out waiting for %r, got %r" % (marker, out))
        out += os.read(fd, 4096)
read_until(b"New Vellumark QX password: ")
os.write(fd, pw.encode() + b"\n")
read_until(b"again: ")
os.write(fd, pw.encode() + b"\n")
try:
    read_until(b"created a new store")
except OSError:
    pass
_, status = os.waitpid(pid, 0)
assert os.WEXITSTATUS(status) == 0, (status, out)
assert pw.encode() not in out, out
PY
run tty-store check >check.out 2>&1 || fail "check of the store made at the terminal: $(cat check.out)"
[ "$(stat -c %a tty-store "tty-store/Vellumark QX" tty-store/VelFil.ini tty-store/VelSetts.ini | tr '\n' ' ')" = "700 700 600 600 " ] \
  || fail "init made files others can read: $(stat -c '%n %a' tty-store/*)"

# --- --version and --help ---------------------------------------------------------------------
version=$(sed -n 's/^project(VellumarkQX VERSION \([^ ]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ "$("$cli" --version)" = "vellumark-cli $version" ] || fail "--version: $("$cli" --version), build has $version"
"$cli" --help >help.txt
for phrase in "40-bit RC4" "obfuscation, not strong" "encrypted disk" "init " "convert --to strong" "--version" "refused inside the data directory"; do
  grep -q -- "$phrase" help.txt || fail "--help does not say \"$phrase\""
done

if [ $fails -gt 0 ]; then echo "$fails failure(s)" >&2; exit 1; fi
echo "cli store faults: all passed"
