#!/usr/bin/env bash
# Reset of the window password on a store of a few dozen sets in several folders, killed
# (SIGKILL, by the preloaded shim) before each of its file-changing calls in turn. After each
# kill and the next start-up, either the old store is in place (the old password opens it and
# every set reads) or the reset is complete (the default password opens an empty store, and the
# dated folder holds the old password file and every old set, readable with the old password);
# the password file is never missing. A full disk fails the reset, says so, and leaves the old
# store in place. Given CONVERT_TOOL, the store is in the strong form (made by its make-strong,
# key files with the cheapest derivation) and stays strong: the key file, never a password file,
# is in place after every kill, and the reset's new key file opens with the default password.
# Usage: reset_kill.sh CLI_DIR KILL_SHIM FILESET_TOOL [CONVERT_TOOL]
set -euo pipefail
cli_dir="$(cd "$1" && pwd)"
shim="$2"
tool="$3"
convert_tool="${4:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$cli_dir/vellumark-cli" "$shim" "$tool" "$work" "$convert_tool" <<'PY'
import glob, json, os, resource, shutil, signal, subprocess, sys

cli, shim, tool, work, convert_tool = sys.argv[1:6]
strong = bool(convert_tool)
old_pw, default_pw = "Open Sesame", "Wicket"
failures = []
settled = []  # what each start-up said it settled

def fail(msg):
    failures.append(msg)
    print("FAIL:", msg, file=sys.stderr)

def run_cli(app, pw, *args):
    p = subprocess.run([cli, "--data-dir", app, "--password-stdin", *args],
                       input=("%s\n%s\n" % (pw, pw)).encode(), capture_output=True, timeout=120)
    return p.returncode, p.stdout.decode(), p.stderr.decode()

def titles(app, pw):
    """The titles of every set of the store under pw, or None when it does not open."""
    rc, out, _ = run_cli(app, pw, "export", "--format", "json")
    return sorted(s["title"] for s in json.loads(out)["sets"]) if rc == 0 else None

folders = ["", "Banks", "Mail", "Shops", "Shops/Books", "Work", "Work/Old"]
sets = [{"folder": f, "title": "%s-%d" % (f or "root", k), "url": "https://%d.example/" % k,
         "username": "u%d" % k, "password": "pw-%s-%d" % (f, k), "method": 2}
        for f in folders for k in range(6)]
base = os.path.join(work, "base")
app = os.path.join(base, "app")
if strong:
    made = subprocess.run([convert_tool, "make-strong", app], input=(old_pw + "\n").encode(),
                          capture_output=True, timeout=60)
    if made.returncode != 0:
        sys.exit("make-strong failed: " + made.stderr.decode())
elif run_cli(app, old_pw, "init", "--compatible")[0] != 0:
    sys.exit("init failed")
with open(os.path.join(work, "sets.json"), "w", encoding="utf-8") as f:
    json.dump({"format": "vellumark-qx", "version": 1, "folders": [], "sets": sets}, f)
rc, _, err = run_cli(app, old_pw, "import", os.path.join(work, "sets.json"))
if rc != 0:
    sys.exit("import failed: " + err)
all_titles = titles(app, old_pw)
if all_titles is None or len(all_titles) != len(sets):
    sys.exit("the store does not hold the %d sets" % len(sets))

def prepare():
    root = os.path.join(work, "trial")
    shutil.rmtree(root, ignore_errors=True)
    shutil.copytree(base, root, symlinks=True)
    return root

def reset(root, env=None, preexec_fn=None):
    return subprocess.run([tool, "reset", os.path.join(root, "app")] + (["fast"] if strong else []),
                          env=env, preexec_fn=preexec_fn, capture_output=True, timeout=60)

def state(root, label):
    """Starts the program on the store and tells "old" or "reset" apart; fails on anything else."""
    a = os.path.join(root, "app")
    p = subprocess.run([tool, "start", os.path.join(root, "prog"), a],
                       capture_output=True, timeout=60)
    if p.returncode != 0:
        fail("%s: the next start failed: %s" % (label, p.stderr.decode()))
        return "broken"
    settled.append(p.stderr.decode())
    key = os.path.join(a, "Vellumark QX", "VelKey.dab")
    if strong and (not os.path.isfile(key) or os.path.getsize(key) == 0 or
                   os.path.exists(os.path.join(a, "VelFil.ini"))):
        fail("%s: the store is not strong after the start (key file %s, password file %s)" % (
            label, os.path.isfile(key), os.path.exists(os.path.join(a, "VelFil.ini"))))
        return "broken"
    if not strong and not os.path.isfile(os.path.join(a, "VelFil.ini")):
        fail("%s: no password file after the start" % label)
        return "broken"
    if titles(a, "not the password") is not None:
        fail("%s: the store opens with a wrong password" % label)
    kept = sorted(glob.glob(os.path.join(a, "Password Reset *")))
    if titles(a, old_pw) == all_titles:
        if kept:
            fail("%s: the old store is in place but %s was left" % (label, kept))
        return "old"
    if titles(a, default_pw) != []:
        fail("%s: neither the old password opens every old set nor the default password an "
             "empty store" % label)
        return "broken"
    if len(kept) != 1:
        fail("%s: the store is reset but %d dated folders hold old files" % (label, len(kept)))
        return "broken"
    # The dated folder read as a store of its own, with the old password.
    look = os.path.join(root, "look")
    shutil.copytree(kept[0], look, symlinks=True)
    shutil.copy(os.path.join(a, "VelSetts.ini"), look)
    if titles(look, old_pw) != all_titles:
        fail("%s: %s does not hold every old set under the old password" % (label, kept[0]))
        return "broken"
    return "reset"

# The whole run, counting its file-changing calls.
root = prepare()
env = dict(os.environ, LD_PRELOAD=shim, VQX_STEP_COUNT_FILE=os.path.join(work, "steps"))
p = reset(root, env)
if p.returncode != 0:
    sys.exit("reset failed: " + p.stderr.decode())
if state(root, "uninterrupted") != "reset":
    fail("the uninterrupted reset did not reset the store")
steps = int(open(os.path.join(work, "steps")).read())

outcomes = {}
for n in range(1, steps + 1):
    root = prepare()
    p = reset(root, dict(os.environ, LD_PRELOAD=shim, VQX_KILL_AT=str(n)))
    if p.returncode != -signal.SIGKILL:
        fail("kill before call %d: exit %d, not killed: %s" % (n, p.returncode, p.stderr.decode()))
        continue
    outcomes[n] = state(root, "kill before call %d" % n)
print("reset: %d file-changing calls; after a kill: %s" % (
    steps, " ".join("%d:%s" % kv for kv in sorted(outcomes.items()))))
# Kills landed after the data root moved and after the password file followed it (a strong
# store has no password file: its reset is decided once the data root has moved).
for said in (("finished an interrupted reset",) if strong else
             ("undid an interrupted reset", "finished an interrupted reset")):
    if not any(said in e for e in settled):
        fail("no start-up after a kill %s" % said)
for want in ("old", "reset"):
    if list(outcomes.values()).count(want) < 2:
        fail("fewer than two kills left the %s store: the kills did not land at several stages"
             % ("old" if want == "old" else "reset"))

# A full disk: no file may grow past 100 bytes, less than a password record or a key file.
def small_files():
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))
root = prepare()
p = reset(root, preexec_fn=small_files)
if p.returncode != 1 or b"File too large" not in p.stderr:
    fail("reset on a full disk: exit %d: %r" % (p.returncode, p.stderr))
if state(root, "full disk") != "old":
    fail("reset on a full disk did not leave the old store in place")

if failures:
    sys.exit("%d failure(s)" % len(failures))
print("reset kill: all passed")
PY
