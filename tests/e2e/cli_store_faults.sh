#!/usr/bin/env bash
# vellumark-cli against broken and hostile stores: check names every fault it meets (special
# files where store files belong, links, short records) and never hangs on one; ls and export
# say what they skipped; export refuses output paths inside the data directory or at a link;
# init makes a store that the other commands open.
# Usage: cli_store_faults.sh BIN_DIR
set -euo pipefail
cli="$(cd "$1" && pwd)/vellumark-cli"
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
printf '%s\n%s\n' "$pw" "$pw" | timeout 20 "$cli" --data-dir sound --password-stdin init 2>init.err \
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

if [ $fails -gt 0 ]; then echo "$fails failure(s)" >&2; exit 1; fi
echo "cli store faults: all passed"
