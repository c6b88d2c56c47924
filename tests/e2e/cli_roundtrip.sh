#!/usr/bin/env bash
# vellumark-cli against real stores on disk: every format survives export, import into an empty
# store and export again; wrong passwords, malformed files and folder names that would leave the
# data root are refused without touching the store; check finds a truncated links file.
# Usage: cli_roundtrip.sh BIN_DIR
set -euo pipefail
cli="$(cd "$1" && pwd)/vellumark-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
pw='Open Sesame'
fails=0
fail() { echo "FAIL: $*" >&2; fails=$((fails + 1)); }

# A store is an application-data directory holding the password file "VelFil.ini": two
# 512-byte fields, nine-digit length + cipher + blanks; the password encrypted with itself,
# then "123456789" encrypted with the password (RC4, key = MD5(cp1252)[:5] + 11 zero bytes).
new_store() {
  mkdir -p "$1"
  python3 - "$1/VelFil.ini" "$pw" <<'PY'
import hashlib, sys
def rc4(key, data):
    s = list(range(256)); j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256; s[i], s[j] = s[j], s[i]
    i = j = 0; out = bytearray()
    for b in data:
        i = (i + 1) % 256; j = (j + s[i]) % 256; s[i], s[j] = s[j], s[i]
        out.append(b ^ s[(s[i] + s[j]) % 256])
    return bytes(out)
def field(cipher):
    f = b"%09d" % len(cipher) + cipher
    return f + b" " * (512 - len(f))
pw = sys.argv[2].encode("cp1252")
key = hashlib.md5(pw).digest()[:5] + bytes(11)
open(sys.argv[1], "wb").write(field(rc4(key, pw)) + field(rc4(key, b"123456789")))
PY
}
# Runs the tool on a store with the password on standard input.
run() { local store=$1; shift; printf '%s\n' "$pw" | "$cli" --data-dir "$store" --password-stdin "$@"; }
# Everything a store holds, to show that a refused command changed nothing.
fingerprint() { (cd "$1" && find . -print0 | sort -z | xargs -0 -I{} sh -c 'if [ -f "{}" ]; then sha256sum "{}"; else echo "dir {}"; fi'); }

cat > fixture.json <<'JSON'
{"format": "vellumark-qx", "version": 1,
 "folders": ["", "Empty", "Work", "Work/Mail"],
 "sets": [
  {"folder": "", "title": "Bank, \"main\"", "url": "https://bank.example/login?a=1&b=2",
   "username": "alice", "password": "p,\"w\"\r\nline2 Grüße €", "method": 1,
   "userBox": "user", "userId": "uid", "passBox": "pass", "passId": "pid"},
  {"folder": "", "title": "Shop", "url": "http://shop.example:8080/", "username": "al",
   "password": "s1", "method": 2, "userBox": "", "userId": "", "passBox": "", "passId": ""},
  {"folder": "Work", "title": "Wiki", "url": "https://wiki.example/", "username": "bob",
   "password": "", "method": 3, "userBox": "", "userId": "", "passBox": "", "passId": ""},
  {"folder": "Work/Mail", "title": "Mail", "url": "https://mail.example/", "username": "carol",
   "password": "  padded  ", "method": 2, "userBox": "", "userId": "", "passBox": "", "passId": ""}
 ]}
JSON

new_store main
run main import fixture.json 2>import.err || fail "json import into an empty store: $(cat import.err)"
run main export --format json --output main.json 2>export.err || fail "json export"
grep -q "clear" export.err || fail "export gave no warning about passwords in clear"
[ "$(stat -c %a main.json)" = 600 ] || fail "export file is not owner-only: $(stat -c %a main.json)"
python3 - fixture.json main.json <<'PY' || fail "json export differs from the imported fixture"
import json, sys
a, b = (json.load(open(p, encoding="utf-8")) for p in sys.argv[1:3])
assert a["sets"] == b["sets"], (a["sets"], b["sets"])
assert a["folders"] == b["folders"], (a["folders"], b["folders"])
PY

# Every format: export, import into an empty store, export again, same file.
for fmt in json chrome firefox bitwarden keepassxc; do
  run main export --format "$fmt" --output "first.$fmt" 2>/dev/null || fail "$fmt: export"
  new_store "copy-$fmt"
  run "copy-$fmt" import "first.$fmt" 2>/dev/null || fail "$fmt: import"
  run "copy-$fmt" export --format "$fmt" >"second.$fmt" 2>/dev/null || fail "$fmt: export again"
  cmp -s "first.$fmt" "second.$fmt" || { fail "$fmt: round trip differs"; diff "first.$fmt" "second.$fmt" >&2 || true; }
done
grep -q '^"Root/Work/Mail","Mail","carol","  padded  "' first.keepassxc || fail "keepassxc group path"
# CSV sets come in as Direct-Enter sets; folders named by the file are created.
run copy-bitwarden ls >ls.out 2>/dev/null || fail "ls"
grep -q $'^  Bank, "main"\talice\thttps://bank.example/login?a=1&b=2\tDirect-Enter$' ls.out || fail "bitwarden set not Direct-Enter: $(cat ls.out)"
grep -qx '/Work/Mail' ls.out || fail "bitwarden folder not created"
grep -q 'padded\|s1\|p,' ls.out && fail "ls shows a password"
run main ls Work >ls.out 2>/dev/null || fail "ls Work"
[ "$(grep -c '^/' ls.out)" = 2 ] || fail "ls Work shows other folders: $(cat ls.out)"

# Chrome has no folders: --folder places the sets.
new_store chrome-folder
run chrome-folder import --folder "Imported/Chrome" first.chrome 2>/dev/null || fail "import --folder"
[ -f "chrome-folder/Vellumark QX/Imported/Chrome/VelURL.dab" ] || fail "--folder not created"
[ "$(stat -c %s "chrome-folder/Vellumark QX/Imported/Chrome/VelURL.dab")" = $((4 * 3584)) ] || fail "--folder: wrong record count"

# Wrong password: exit status 2, nothing read or written.
before=$(fingerprint main)
for cmd in "ls" "export --format json" "import fixture.json" "check"; do
  set +e; printf 'open sesame\n' | "$cli" --data-dir main --password-stdin $cmd >out.txt 2>err.txt; rc=$?; set -e
  [ $rc = 2 ] || fail "$cmd with a wrong password: exit $rc"
  [ -s out.txt ] && fail "$cmd with a wrong password wrote output"
  grep -q "Bad Password" err.txt || fail "$cmd: no clear message for a wrong password"
done
printf '   %s  \n' "$pw" | "$cli" --data-dir main --password-stdin ls >/dev/null 2>&1 || fail "blanks around the password are not ignored"
# No password record (file shorter than one record): refused, not taken as a new password.
mkdir nopw && head -c 100 main/VelFil.ini >nopw/VelFil.ini
set +e; run nopw ls >/dev/null 2>err.txt; rc=$?; set -e
[ $rc != 0 ] && grep -q "no password record" err.txt || fail "short password file: exit $rc, $(cat err.txt)"
# Never from the command line, and never without a terminal unless asked to read stdin.
set +e; "$cli" --data-dir main --password "$pw" ls >/dev/null 2>&1; rc=$?; set -e
[ $rc = 1 ] || fail "--password accepted (exit $rc)"
[ "$(fingerprint main)" = "$before" ] || fail "refused commands changed the store"

# Malformed CSV: file and line named, exit non-zero, store unchanged.
printf 'name,url,username,password,note\r\nok,https://a/,u,p,\r\n"broken,https://b/,u,p,\r\n' >bad.csv
set +e; run main import bad.csv >/dev/null 2>err.txt; rc=$?; set -e
[ $rc = 1 ] || fail "malformed CSV: exit $rc"
grep -q "bad.csv:3: unterminated quoted field" err.txt || fail "malformed CSV message: $(cat err.txt)"
printf 'name,url,username,password,note\nok,https://a/,u,p,\nshort,https://b/,u\n' >short.csv
set +e; run main import short.csv >/dev/null 2>err.txt; rc=$?; set -e
[ $rc = 1 ] && grep -q "short.csv:3: 3 fields, expected 5" err.txt || fail "field count: exit $rc, $(cat err.txt)"
set +e; run main import main.json --folder x >/dev/null 2>&1; rc=$?; set -e # (json is fine; this one is accepted)
[ $rc = 0 ] || fail "json import with --folder: exit $rc"
before=$(fingerprint main)
printf 'a,b\n1,2\n' >unknown.csv
set +e; run main import unknown.csv >/dev/null 2>err.txt; rc=$?; set -e
[ $rc = 1 ] && grep -q "unknown.csv:1: unknown header" err.txt || fail "unknown format: exit $rc"
set +e; run main export --format csv >/dev/null 2>&1; rc=$?; set -e
[ $rc = 1 ] || fail "unknown export format: exit $rc"

# Folder names that would leave the data root are refused, whichever way they come.
printf 'folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp\n,,login,ok,,,0,https://a/,u,p,\n../evil,,login,x,,,0,https://b/,u,p,\n' >evil.csv
printf '{"format":"vellumark-qx","version":1,"sets":[{"folder":"Work/../../evil","title":"x"}]}' >evil.json
printf '"Group","Title","Username","Password","URL","Notes","TOTP","Icon","Last Modified","Created"\n"Root/..","x","u","p","https://b/","","","0","",""\n' >evil.kp.csv
for f in evil.csv evil.json evil.kp.csv; do
  set +e; run main import "$f" >/dev/null 2>err.txt; rc=$?; set -e
  [ $rc = 1 ] && grep -q "not allowed" err.txt || fail "$f: exit $rc, $(cat err.txt)"
done
set +e; run main import --folder ../evil first.chrome >/dev/null 2>err.txt; rc=$?; set -e
[ $rc = 1 ] && grep -q "not allowed" err.txt || fail "--folder ../evil: exit $rc"
ln -s "$work/outside" "main/Vellumark QX/Link" && mkdir outside
set +e; run main import --folder Link/in first.chrome >/dev/null 2>err.txt; rc=$?; set -e
[ $rc = 1 ] && grep -q "refused" err.txt || fail "import through a link: exit $rc, $(cat err.txt)"
rm "main/Vellumark QX/Link"
[ -z "$(find "$work" -name evil)" ] && [ -z "$(ls -A outside)" ] || fail "something was created outside the data root"
[ "$(fingerprint main)" = "$before" ] || fail "refused imports changed the store"

# check: sound store 0; a truncated links file is found (exit 3) and named. A whole store has
# a settings file too (the program makes one at its first start; init makes one here).
printf '%s\n%s\n' "$pw" "$pw" | "$cli" --data-dir settings-source --password-stdin init --compatible 2>/dev/null
cp settings-source/VelSetts.ini main/
run main check >check.out 2>&1 || fail "check on a sound store: $(cat check.out)"
grep -q "password opens" check.out || fail "check does not say the password opens the store"
grep -q 'padded\|s1' check.out && fail "check shows a password"
truncate -s -1000 "main/Vellumark QX/Work/VelURL.dab"
set +e; run main check >check.out 2>&1; rc=$?; set -e
[ $rc = 3 ] || fail "check on a truncated links file: exit $rc"
grep -q "Work/VelURL.dab: wrong size" check.out || fail "check does not name the file: $(cat check.out)"

# While the program runs on a store, import refuses to write under it.
if [ -n "${DISPLAY:-}" ] && [ -x "$(dirname "$cli")/vellumark-qx" ]; then
    VELLUMARK_DATA_DIR="$work/main" "$(dirname "$cli")/vellumark-qx" >/dev/null 2>&1 &
    gui=$!
    for _ in $(seq 50); do [ -e main/.vellumark-qx.lock ] && break; sleep 0.1; done
    sleep 0.5 # the program has finished its own start-up writes
    before=$(fingerprint main)
    if run main import first.chrome >busy.out 2>&1; then
        fail "import while the program runs was not refused"
    fi
    grep -q "in use by Vellumark QX" busy.out || fail "no in-use message: $(cat busy.out)"
    [ "$(fingerprint main)" = "$before" ] || fail "a refused import changed the store"
    kill "$gui"
    wait "$gui" 2>/dev/null || true
fi

# At a terminal the password is read with echo off.
python3 - "$cli" "$work/copy-json" "$pw" <<'PY' || fail "terminal password prompt"
import os, pty, sys, select
cli, store, pw = sys.argv[1:4]
pid, fd = pty.fork()
if pid == 0:
    os.execv(cli, [cli, "--data-dir", store, "ls"])
out = b""
def read_until(marker):
    global out
    while marker not in out:
        r, _, _ = select.select([fd], [], [], 20)
        if not r:
            raise SystemExit("timed out waiting for %r, got %r" % (marker, out))
        out += os.read(fd, 4096)
read_until(b"password: ")
os.write(fd, pw.encode() + b"\n")
try:
    read_until(b"/Work/Mail")
except OSError:
    pass
_, status = os.waitpid(pid, 0)
assert os.WEXITSTATUS(status) == 0, (status, out)
assert pw.encode() not in out, out
assert b"alice" in out, out
PY

if [ $fails -gt 0 ]; then echo "$fails failure(s)" >&2; exit 1; fi
echo "cli round trip: all passed"
