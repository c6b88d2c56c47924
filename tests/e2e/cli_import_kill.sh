#!/usr/bin/env bash
# A multi-folder import killed (SIGKILL) at many points: after increasing delays, and at moments
# picked by watching the import's own journal (while it stages the new files, and while it
# renames them into place). After each kill the next vellumark-cli run finishes or undoes the
# change and says so, check passes, every set that was there before is still there, and either
# every folder holds all of its imported sets or none does.
# With "strong" and the store-making tool, the same over a store in the strong form, its imported
# sets holding texts only that form keeps (the window's import runs the same operation).
# Usage: cli_import_kill.sh BIN_DIR [strong CONVERT_TOOL]
set -euo pipefail
cli="$(cd "$1" && pwd)/vellumark-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$cli" "$work" "${2:-compatible}" "${3:-}" <<'PY'
import json, os, shutil, signal, subprocess, sys, time

cli, work, form, tool = sys.argv[1:5]
pw = "Open Sesame"
failures = []

def fail(msg):
    failures.append(msg)
    print("FAIL:", msg, file=sys.stderr)

def new_store(app):
    # A new store as a user makes one without a display: password, data root, settings. The
    # strong one with the cheapest key derivation, so that each run opens it at once.
    if form == "strong":
        p = subprocess.run([tool, "make-strong", app], input=(pw + "\n").encode(),
                           capture_output=True)
    else:
        p = subprocess.run([cli, "--data-dir", app, "--password-stdin", "init", "--compatible"],
                           input=("%s\n%s\n" % (pw, pw)).encode(), capture_output=True)
    if p.returncode != 0:
        sys.exit("init failed: " + p.stderr.decode())

def start(app, *args):
    p = subprocess.Popen([cli, "--data-dir", app, "--password-stdin", *args],
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    p.stdin.write((pw + "\n").encode()); p.stdin.close(); p.stdin = None
    return p

def run(app, *args):
    p = start(app, *args)
    out, err = p.communicate(timeout=60)
    return p.returncode, out.decode(), err.decode()

def sets_file(path, sets):
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"format": "vellumark-qx", "version": 1, "folders": [], "sets": sets}, f)

def a_set(folder, title, k):
    user = ("χρήστης-%s" if form == "strong" else "user-%s") % title
    return {"folder": folder, "title": title, "url": "https://%s.example/%d" % (title, k),
            "username": user, "password": "pw-%s-%d" % (title, k), "method": 2}

# The store before: the root and 60 folders, each with sets of its own.
old_folders = [""] + ["F%03d" % n for n in range(60)]
old_sets = [a_set(f, "old-%s-%d" % (f or "root", k), k) for f in old_folders for k in range(6)]
# The import: more sets for every one of those folders and 10 new nested ones: 71 files.
new_folders = old_folders + ["New%02d/Inner" % n for n in range(10)]
new_sets = [a_set(f, ("new-%s-%d" % (f or "root", k)).replace("/", "_"), k)
            for f in new_folders for k in range(4)]
sets_file(os.path.join(work, "old.json"), old_sets)
sets_file(os.path.join(work, "import.json"), new_sets)
imported = os.path.join(work, "import.json")

base = os.path.join(work, "base")
new_store(base)
rc, _, err = run(base, "import", os.path.join(work, "old.json"))
if rc != 0:
    sys.exit("cannot build the store: " + err)
root = os.path.join(base, "Vellumark QX")
base_size = {f: os.path.getsize(os.path.join(root, f, "VelURL.dab")) for f in old_folders}

def key(s):
    return (s["title"], s["url"], s["username"], s["password"])

def by_folder(sets):
    out = {}
    for s in sets:
        out.setdefault(s["folder"], []).append(key(s))
    return out

old_by = by_folder(old_sets)
new_by = by_folder(new_sets)

def staged_count(app):
    """New links files written beside the old ones so far."""
    data = os.path.join(app, "Vellumark QX")
    return sum(os.path.isfile(os.path.join(data, f, ".VelURL.dab.new")) for f in new_folders)

def stage_of(app):
    """Where the killed import stopped, read from what it left on disk."""
    journal = os.path.join(app, "VelSwitch.jnl")
    data = os.path.join(app, "Vellumark QX")
    switched = sum(os.path.isfile(os.path.join(data, f, "VelURL.dab")) and
                   os.path.getsize(os.path.join(data, f, "VelURL.dab")) != base_size.get(f, 0)
                   for f in new_folders)
    if not os.path.exists(journal):
        return ("before" if switched == 0 else "finished"), switched
    lines = open(journal, "rb").read().split(b"\n")
    if lines[1] == b"stage":
        return "staging", staged_count(app)
    if switched == 0:
        return "marked", 0  # decided, nothing renamed yet
    return ("renaming" if switched < len(new_folders) else "renamed"), switched

def verify(app, label):
    """The next runs settle the store; returns True when the import is in, False when not."""
    had_journal = os.path.exists(os.path.join(app, "VelSwitch.jnl"))
    rc, _, err = run(app, "ls")
    if rc != 0:
        fail("%s: ls after the kill: exit %d: %s" % (label, rc, err))
    if had_journal and "interrupted" not in err:
        fail("%s: the interrupted change was not reported: %r" % (label, err))
    if os.path.exists(os.path.join(app, "VelSwitch.jnl")):
        fail("%s: the journal is still there after ls" % label)
    rc, out, err = run(app, "check")
    if rc != 0:
        fail("%s: check: exit %d: %s%s" % (label, rc, out, err))
    rc, out, err = run(app, "export", "--format", "json")
    if rc != 0:
        fail("%s: export: exit %d: %s" % (label, rc, err))
        return None
    got = by_folder(json.loads(out)["sets"])
    states = set()
    for f in new_folders:
        have = got.get(f, [])
        before = old_by.get(f, [])
        if have[:len(before)] != before:
            fail("%s: folder %r lost or changed sets it had" % (label, f))
        rest = have[len(before):]
        if rest == new_by[f]:
            states.add(True)
        elif rest == []:
            states.add(False)
        else:
            fail("%s: folder %r holds %d of its %d imported sets" % (label, f, len(rest), len(new_by[f])))
    for f in got:
        if f not in new_by:
            fail("%s: unexpected folder %r" % (label, f))
    if len(states) != 1:
        fail("%s: some folders were switched and some were not" % label)
        return None
    return states.pop()

def trial(label, kill_when):
    app = os.path.join(work, "trial")
    shutil.rmtree(app, ignore_errors=True)
    shutil.copytree(base, app, symlinks=True)
    p = start(app, "import", imported)
    kill_when(p, app)
    try:
        p.kill()
    except ProcessLookupError:
        pass
    p.communicate()
    stage, count = stage_of(app)
    if p.returncode != -signal.SIGKILL:
        stage = "completed" if p.returncode == 0 else "failed"
    result = verify(app, "%s (%s %d)" % (label, stage, count))
    expected = {"before": False, "staging": False, "marked": True, "renaming": True, "renamed": True,
                "finished": True, "completed": True}.get(stage)
    if result is not None and expected is not None and result != expected:
        fail("%s: stopped while %s, but the import is %s" % (label, stage, "in" if result else "out"))
    if stage == "failed":
        fail("%s: the import failed without being killed" % label)
    print("%-14s killed while %-9s %3d  -> import %s" % (label, stage, count, "in" if result else "out"))
    return stage, count

# An uninterrupted run first: how long the import takes here.
app = os.path.join(work, "timed")
shutil.copytree(base, app, symlinks=True)
t0 = time.monotonic()
rc, _, err = run(app, "import", imported)
total = time.monotonic() - t0
if rc != 0 or verify(app, "uninterrupted") is not True:
    sys.exit("the uninterrupted import failed: " + err)
print("an uninterrupted import takes %.0f ms" % (total * 1000))

stages = []
# Kills after increasing delays spread over the whole run.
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

# Kills once a given number of new files were staged.
for n in (1, 20, 50, len(new_folders)):
    stages.append(trial("staged %3d" % n, lambda p, a, n=n: watch(
        a, p, lambda t: t.split(b"\n")[1] == b"stage" and staged_count(a) >= n)))
# Kills at moments after the journal was marked for switching.
for us in (0, 300, 1000, 3000, 8000, 15000):
    def after_switch(p, a, us=us):
        if watch(a, p, lambda t: t.split(b"\n")[1] == b"switch"):
            end = time.monotonic() + us / 1e6
            while time.monotonic() < end:
                pass
    stages.append(trial("switch+%5d us" % us, after_switch))

# A retry after an undone import brings every set in exactly once.
app = os.path.join(work, "retry")
shutil.copytree(base, app, symlinks=True)
p = start(app, "import", imported)
watch(app, p, lambda t: t.split(b"\n")[1] == b"stage" and staged_count(app) >= 30)
if stage_of(app)[0] != "staging":
    fail("the retry test's first run was not stopped while staging: %s" % (stage_of(app),))
p.kill(); p.communicate()
verify(app, "retry, first run")
rc, _, err = run(app, "import", imported)
if rc != 0 or verify(app, "retry") is not True:
    fail("the retried import did not bring every set in once: " + err)

print("stopped: " + ", ".join("%s %d" % (k, sum(1 for s, _ in stages if s == k))
                              for k in sorted(set(s for s, _ in stages))))
if not any(s == "staging" for s, _ in stages):
    fail("no run was killed while staging the new files")
if not any(s == "renaming" for s, _ in stages):
    fail("no run was killed part-way through the renames")
if sum(1 for s, _ in stages[:steps] if s in ("staging", "marked", "renaming", "renamed")) < 2:
    fail("the timed kills did not land mid-way; the input is too small for this machine")
if failures:
    sys.exit("%d failure(s)" % len(failures))
print("cli import kill: all passed")
PY
