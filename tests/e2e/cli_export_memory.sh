#!/usr/bin/env bash
# vellumark-cli reads a store record by record: exporting, listing and checking a folder of
# 10,000 sets (a 36 MB links file) keeps the tool's peak memory (resident set) at most 16 MiB,
# and the export holds every set. Usage: cli_export_memory.sh BIN_DIR
set -euo pipefail
cli="$(cd "$1" && pwd)/vellumark-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
store=$work/data
pw='Open Sesame'
limit_kib=$((16 * 1024))

printf '%s\n%s\n' "$pw" "$pw" | "$cli" --data-dir "$store" --password-stdin init --compatible >/dev/null 2>&1
python3 - "$work/sets.csv" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    f.write("name,url,username,password,note\n")
    for i in range(10000):
        f.write(f"Example site number {i} - Sign in,https://www.example-{i}.com/account/login"
                f"?return={i * 7},user.{i}@example.org,Pw-{i}-secret,\n")
PY
printf '%s\n' "$pw" | "$cli" --data-dir "$store" --password-stdin import "$work/sets.csv" 2>/dev/null
size=$(stat -c %s "$store/Vellumark QX/VelURL.dab")
[ "$size" = $((10000 * 3584)) ] || { echo "FAIL: links file of $size bytes" >&2; exit 1; }

# Each command's peak resident set, from the kernel's accounting of that finished child.
python3 - "$cli" "$store" "$pw" "$limit_kib" "$work/out.json" <<'PY'
import json, os, subprocess, sys, tempfile
cli, store, pw, limit, out = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
failed = False
for args in (["export", "--format", "json", "--output", out], ["ls"], ["check"]):
    with tempfile.TemporaryFile() as err:
        p = subprocess.Popen([cli, "--data-dir", store, "--password-stdin"] + args,
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=err)
        p.stdin.write((pw + "\n").encode())
        p.stdin.close()
        _, status, usage = os.wait4(p.pid, 0)
        code = os.waitstatus_to_exitcode(status)
        p.returncode = code
        print(f"{args[0]}: exit {code}, peak {usage.ru_maxrss} KiB")
        if code != 0:
            err.seek(0)
            print(err.read().decode(), file=sys.stderr)
            failed = True
    if usage.ru_maxrss > limit:
        print(f"FAIL: {args[0]} peaked at {usage.ru_maxrss} KiB, above {limit} KiB",
              file=sys.stderr)
        failed = True
sets = json.load(open(out))["sets"]
if len(sets) != 10000 or sets[9999]["password"] != "Pw-9999-secret":
    print(f"FAIL: the export holds {len(sets)} sets", file=sys.stderr)
    failed = True
sys.exit(1 if failed else 0)
PY

# A disk that fills part-way through the streamed export: the tool says so and fails, the
# file that was there stays as it was, and no part-written export is left behind.
small=$work/small
mkdir -p "$small"
if mount -t tmpfs -o size=1m tmpfs "$small" 2>/dev/null; then
    trap 'umount "$small" 2>/dev/null || true; rm -rf "$work"' EXIT
    echo "the earlier export" >"$small/out.json"
    set +e
    printf '%s\n' "$pw" | "$cli" --data-dir "$store" --password-stdin export --format json \
        --output "$small/out.json" 2>"$work/full.err"
    rc=$?
    set -e
    [ $rc = 1 ] || { echo "FAIL: export to a full disk exited $rc" >&2; exit 1; }
    grep -q "No space left on device" "$work/full.err" ||
        { echo "FAIL: no reason given: $(cat "$work/full.err")" >&2; exit 1; }
    [ "$(cat "$small/out.json")" = "the earlier export" ] ||
        { echo "FAIL: the earlier file changed" >&2; exit 1; }
    [ "$(ls -A "$small")" = "out.json" ] ||
        { echo "FAIL: left behind: $(ls -A "$small")" >&2; exit 1; }
    umount "$small"
else
    echo "no tmpfs mount here (not root?): full-disk case not run"
fi
echo PASS
