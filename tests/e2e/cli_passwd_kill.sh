#!/usr/bin/env bash
# A password change killed (SIGKILL) at many points of its run on a store of a few hundred sets
# in tens of folders: after increasing delays, and at moments picked by watching its journal
# (while it writes the new files, and after the switch was decided). After each kill the next
# vellumark-cli run finishes or undoes the change; then exactly one of the two passwords opens
# the store (the other is refused), every set reads under it exactly as before, and it is the
# old one when the kill came before the switch was decided, the new one after. A run on a full
# disk (a file size limit) fails, says so, and leaves every file as it was.
# Usage: cli_passwd_kill.sh BIN_DIR
set -euo pipefail
cli="$(cd "$1" && pwd)/vellumark-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$cli" "$work" <<'PY'
import json, os, resource, shutil, signal, subprocess, sys, time

cli, work = sys.argv[1:3]
old_pw, new_pw = "Open Sesame", "Close Sesame!"
failures = []

def fail(msg):
    failures.append(msg)
    print("FAIL:", msg, file=sys.stderr)

def start(app, lines, *args, **kw):
    p = subprocess.Popen([cli, "--data-dir", app, "--password-stdin", *args],
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)
    # A run refused at once (the store locked) may end before it reads its input.
    try:
        p.stdin.write("".join(l + "\n" for l in lines).encode())
        p.stdin.close()
    except BrokenPipeError:
        pass
    p.stdin = None
    return p

def run(app, lines, *args, **kw):
    p = start(app, lines, *args, **kw)
    out, err = p.communicate(timeout=120)
    return p.returncode, out.decode(), err.decode()

def passwd(app, **kw):
    return start(app, [old_pw, new_pw, new_pw], "passwd", **kw)

# The store: the root and 40 folders (some nested), 8 sets each, some without a password.
folders = [""] + ["F%02d" % n for n in range(30)] + ["F%02d/Sub%d" % (n, n) for n in range(10)]
sets = [{"folder": f, "title": "t-%s-%d" % (f or "root", k), "url": "https://%d.example/%s" % (k, f),
         "username": "u%d" % k, "password": "" if k == 3 else "pw-%s-%d" % (f, k), "method": 1 + k % 3}
        for f in folders for k in range(8)]
with open(os.path.join(work, "sets.json"), "w", encoding="utf-8") as f:
    json.dump({"format": "vellumark-qx", "version": 1, "folders": [], "sets": sets}, f)
base = os.path.join(work, "base")
rc, _, err = run(base, [old_pw, old_pw], "init", "--compatible")
if rc != 0:
    sys.exit("init failed: " + err)
rc, _, err = run(base, [old_pw], "import", os.path.join(work, "sets.json"))
if rc != 0:
    sys.exit("import failed: " + err)

def key(s):
    return (s["folder"], s["title"], s["url"], s["username"], s["password"], s["method"])

expected = sorted(key(s) for s in sets)
targets = [os.path.join(base, "Vellumark QX", f, "VelURL.dab") for f in folders]

def files_of(app):
    out = {}
    for d, _, names in os.walk(app):
        for n in names:
            p = os.path.join(d, n)
            if n != ".vellumark-qx.lock":
                out[os.path.relpath(p, app)] = open(p, "rb").read()
    return out

def opens(app, label):
    """Which password opens the settled store; checks every set under it."""
    had_journal = os.path.exists(os.path.join(app, "VelSwitch.jnl"))
    results = {}
    for name, pw in (("old", old_pw), ("new", new_pw)):
        rc, out, err = run(app, [pw], "export", "--format", "json")
        if name == "old" and had_journal and "interrupted" not in err:
            fail("%s: the interrupted change was not reported: %r" % (label, err))
        if rc == 0:
            results[name] = out
        elif rc != 2:
            fail("%s: export with the %s password: exit %d: %s" % (label, name, rc, err))
    if os.path.exists(os.path.join(app, "VelSwitch.jnl")):
        fail("%s: the journal is still there" % label)
    if len(results) != 1:
        fail("%s: %d passwords open the store" % (label, len(results)))
        return None
    name, out = results.popitem()
    got = sorted(key(s) for s in json.loads(out)["sets"])
    if got != expected:
        lost = len(set(expected) - set(got))
        fail("%s: under the %s password %d of %d sets do not read as before" %
             (label, name, lost, len(expected)))
    pw = old_pw if name == "old" else new_pw
    rc, out, err = run(app, [pw], "check")
    if rc != 0:
        fail("%s: check: exit %d: %s%s" % (label, rc, out, err))
    for left in files_of(app):
        if left.endswith(".new"):
            fail("%s: a new file was left behind: %s" % (label, left))
    return name

def stage_of(app):
    journal = os.path.join(app, "VelSwitch.jnl")
    if not os.path.exists(journal):
        return "no journal"
    lines = open(journal, "rb").read().split(b"\n")
    return "staging" if lines[1] == b"stage" else "switching"

def trial(label, kill_when):
    app = os.path.join(work, "trial")
    shutil.rmtree(app, ignore_errors=True)
    shutil.copytree(base, app, symlinks=True)
    p = passwd(app)
    kill_when(p, app)
    try:
        p.kill()
    except ProcessLookupError:
        pass
    _, err = p.communicate()
    stage = stage_of(app)
    if p.returncode != -signal.SIGKILL:
        stage = "completed" if p.returncode == 0 else "failed: " + err.decode()
    result = opens(app, "%s (%s)" % (label, stage))
    want = {"staging": "old", "switching": "new", "completed": "new"}.get(stage)
    if result and want and result != want:
        fail("%s: stopped while %s, but the %s password opens the store" % (label, stage, result))
    if stage.startswith("failed"):
        fail("%s: the change %s" % (label, stage))
    print("%-16s stopped while %-10s -> %s password" % (label, stage, result))
    return stage

# An uninterrupted change first: how long it takes here.
app = os.path.join(work, "timed")
shutil.copytree(base, app, symlinks=True)
t0 = time.monotonic()
p = passwd(app)
_, err = p.communicate()
total = time.monotonic() - t0
if p.returncode != 0 or opens(app, "uninterrupted") != "new":
    sys.exit("the uninterrupted change failed: " + err.decode())
print("an uninterrupted change takes %.0f ms" % (total * 1000))

stages = []
steps = 16
for i in range(steps):
    delay = total * (i + 0.5) / steps
    stages.append(trial("after %4.0f ms" % (delay * 1000), lambda p, a, d=delay: time.sleep(d)))

def watch(app, p, ready):
    journal = os.path.join(app, "VelSwitch.jnl")
    while p.poll() is None:
        try:
            if ready(open(journal, "rb").read()):
                return True
        except (FileNotFoundError, IndexError):
            pass
    return False

def staged(app):
    return sum(os.path.isfile(os.path.join(app, "Vellumark QX", f, ".VelURL.dab.new")) for f in folders)

for n in (1, 15, len(folders)):
    stages.append(trial("staged %3d" % n, lambda p, a, n=n: watch(
        a, p, lambda t: t.split(b"\n")[1] == b"stage" and staged(a) >= n)))
stages.append(trial("password staged", lambda p, a: watch(
    a, p, lambda t: os.path.isfile(os.path.join(a, ".VelFil.ini.new")))))
for us in (0, 200, 600, 1500, 4000):
    def after_switch(p, a, us=us):
        if watch(a, p, lambda t: t.split(b"\n")[1] == b"switch"):
            end = time.monotonic() + us / 1e6
            while time.monotonic() < end:
                pass
    stages.append(trial("switch+%5d us" % us, after_switch))

print("stopped: " + ", ".join("%s %d" % (k, stages.count(k)) for k in sorted(set(stages))))
if "staging" not in stages or "switching" not in stages:
    fail("the kills did not land both before and after the switch was decided")
if sum(1 for s in stages[:steps] if s in ("staging", "switching")) < 2:
    fail("the timed kills did not land mid-way; the store is too small for this machine")

# A full disk: no file may grow past 8 KiB, less than one links file.
app = os.path.join(work, "full")
shutil.copytree(base, app, symlinks=True)
before = files_of(app)
def small_files():
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (8192, 8192))
p = passwd(app, preexec_fn=small_files)
_, err = p.communicate()
err = err.decode()
if p.returncode != 1 or "File too large" not in err or "the password was not changed" not in err:
    fail("full disk: exit %d: %r" % (p.returncode, err))
if files_of(app) != before:
    fail("full disk: the store's files changed")
if opens(app, "full disk") != "old":
    fail("full disk: the old password does not open the store")

# Refused while another process holds the store's lock (the program takes the same lock): here
# an import that waits for its password. A wrong current password and two different new ones
# change nothing either.
app = os.path.join(work, "locked")
shutil.copytree(base, app, symlinks=True)
holder = subprocess.Popen([cli, "--data-dir", app, "--password-stdin", "import",
                           os.path.join(work, "sets.json")],
                          stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
lock = os.path.join(app, ".vellumark-qx.lock")
for _ in range(200):
    if os.path.exists(lock) and open(lock).readline().strip() == str(holder.pid):
        break
    time.sleep(0.05)
rc, _, err = run(app, [old_pw, new_pw, new_pw], "passwd")
holder.kill(); holder.communicate()
if rc != 1 or "(pid %d)" % holder.pid not in err or "not changed" not in err:
    fail("while the store is locked: exit %d: %r" % (rc, err))
rc, _, err = run(app, ["wrong", new_pw, new_pw], "passwd")
if rc != 2:
    fail("a wrong current password: exit %d: %r" % (rc, err))
rc, _, err = run(app, [old_pw, new_pw, new_pw + "x"], "passwd")
if rc != 1 or "differ" not in err:
    fail("two different new passwords: exit %d: %r" % (rc, err))
if opens(app, "refusals") != "old":
    fail("a refused change changed the password")

if failures:
    sys.exit("%d failure(s)" % len(failures))
print("cli passwd kill: all passed")
PY
