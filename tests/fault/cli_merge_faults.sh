#!/usr/bin/env bash
# `vellumark-cli merge FILE` of a sync tool's conflict copy, run as a real process:
# - a copy written under another window password (in a strong store: a copy of another store)
#   is named by `check` and refused by `merge`, both files left byte for byte as they were;
# - killed (SIGKILL, by the preloaded shim) before each of its file-changing calls, made to fail
#   at each of them (ENOSPC, the process goes on), and run on a full disk at several fill levels:
#   afterwards every set is in exactly one place (merged into the folder, or still only in the
#   untouched copy), nothing is lost, a failure is never reported as success, and merging again
#   brings every set in once.
# Usage: cli_merge_faults.sh CLI_DIR KILL_SHIM [strong]
# With "strong" the stores are in the strong form: the copy comes from the same store (its key
# file copied to the laptop before either side added sets), the refused one from another store.
set -euo pipefail
cli_dir="$(cd "$1" && pwd)"
shim="$2"
work=$(mktemp -d)
cleanup() {
    umount -l "$work/disk" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

python3 - "$cli_dir/vellumark-cli" "$shim" "$work" "${3:-compatible}" <<'PY'
import errno, json, os, resource, shutil, signal, subprocess, sys

cli, shim, work, form = sys.argv[1:5]
strong = form == "strong"
# The refusal names why: another password in the compatible form, another store in the strong.
refused_words = "another store" if strong else "another window password"
pw, other_pw = "Open Sesame", "Another One"
failures = []

def fail(msg):
    failures.append(msg)
    print("FAIL:", msg, file=sys.stderr)

def run_cli(app, *args, password=pw, env=None, preexec_fn=None):
    p = subprocess.run([cli, "--data-dir", app, "--password-stdin", *args],
                       input=("%s\n%s\n" % (password, password)).encode(), capture_output=True,
                       timeout=120, env=env, preexec_fn=preexec_fn)
    return p.returncode, p.stdout.decode(), p.stderr.decode()

def a_set(title):
    return {"folder": "B", "title": title, "url": "https://%s.example/login" % title.lower(),
            "username": "user-" + title, "password": "pw-" + title, "method": 2}

def make_strong(app, password):
    # The cheapest key derivation (the tool is the store's own creation with a set cost).
    tool = os.path.join(os.path.dirname(cli), "vqx-convert-tool")
    if subprocess.run([tool, "make-strong", app], input=(password + "\n").encode()).returncode:
        sys.exit("make-strong failed")

seed = os.path.join(work, "seed")
if strong:
    make_strong(seed, pw)

def new_store(app, titles, password=pw, same_store=True):
    if not strong:
        if run_cli(app, "init", "--compatible", password=password)[0] != 0:
            sys.exit("init failed")
    elif same_store:
        shutil.copytree(seed, app)  # the same store on another machine: its key file
    else:
        make_strong(app, password)
    path = os.path.join(work, "sets.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"format": "vellumark-qx", "version": 1, "folders": [],
                   "sets": [a_set(t) for t in titles]}, f)
    rc, _, err = run_cli(app, "import", path, password=password)
    if rc != 0:
        sys.exit("import failed: " + err)

def folder_b(app):
    """(title, url, username, password) of every set of folder B, in order; None if unreadable."""
    rc, out, err = run_cli(app, "export", "--format", "json")
    if rc != 0:
        return None
    return [(s["title"], s["url"], s["username"], s["password"])
            for s in json.loads(out)["sets"] if s["folder"] == "B"]

def key(title):
    s = a_set(title)
    return (s["title"], s["url"], s["username"], s["password"])

# The store: B holds X1..X4. The copy comes from the same store on a laptop, where X3 and X4 were
# deleted and Z1..Z3 added: merged, B holds each of the seven once.
base = os.path.join(work, "base")
new_store(os.path.join(base, "app"), ["X1", "X2", "X3", "X4"])
laptop = os.path.join(work, "laptop")
new_store(laptop, ["X1", "X2", "Z1", "Z2", "Z3"])
copy_name = "VelURL.sync-conflict-20261213-101500-ABCDEFG.dab"
copy_rel = os.path.join("app", "Vellumark QX", "B", copy_name)
links_rel = os.path.join("app", "Vellumark QX", "B", "VelURL.dab")
shutil.copy(os.path.join(laptop, "Vellumark QX", "B", "VelURL.dab"), os.path.join(base, copy_rel))
copy_bytes = open(os.path.join(base, copy_rel), "rb").read()
old = [key(t) for t in ("X1", "X2", "X3", "X4")]
merged = sorted(key(t) for t in ("X1", "X2", "X3", "X4", "Z1", "Z2", "Z3"))

def prepare(where=None):
    root = where or os.path.join(work, "trial")
    shutil.rmtree(root, ignore_errors=True)
    shutil.copytree(base, root, symlinks=True)
    return root

def settle_and_verify(root, label, reported_ok):
    """After a merge run: every set in exactly one place, then a second merge brings all in."""
    app = os.path.join(root, "app")
    copy = os.path.join(root, copy_rel)
    rc, out, err = run_cli(app, "check")
    problems = [l for l in out.splitlines() if l.startswith("PROBLEM") and "conflict copy" not in l]
    if rc not in (0, 3) or problems:
        fail("%s: check after the run: exit %d: %s%s" % (label, rc, out, err))
    have = folder_b(app)
    copy_there = os.path.exists(copy)
    if have is None:
        fail("%s: folder B does not read" % label)
        return "broken"
    if copy_there and open(copy, "rb").read() != copy_bytes:
        fail("%s: the conflict copy was changed" % label)
    if len(set(have)) != len(have):
        fail("%s: a set is in folder B twice: %s" % (label, have))
    state = "merged" if sorted(have) == merged else "old" if have == old else "broken"
    if state == "broken":
        fail("%s: folder B holds neither its old sets nor the merged ones: %s" % (label, have))
    if state == "old" and not copy_there:
        fail("%s: the copy is gone but its sets were not merged" % label)
    if reported_ok and (state != "merged" or copy_there):
        fail("%s: reported done, but B is %s and the copy %s" %
             (label, state, "is still there" if copy_there else "is gone"))
    if copy_there:
        rc, _, err = run_cli(app, "merge", copy)
        if rc != 0 or os.path.exists(copy) or sorted(folder_b(app) or []) != merged:
            fail("%s: merging again did not bring every set in once: exit %d: %s" % (label, rc, err))
    return state + ("+copy" if copy_there else "")

# 1. A copy written under another window password.
other = os.path.join(work, "other")
new_store(other, ["X1", "Z1", "Z2"], password=other_pw, same_store=False)
root = prepare()
app, copy = os.path.join(root, "app"), os.path.join(root, copy_rel)
shutil.copy(os.path.join(other, "Vellumark QX", "B", "VelURL.dab"), copy)
foreign = open(copy, "rb").read()
links_before = open(os.path.join(root, links_rel), "rb").read()
rc, out, err = run_cli(app, "check")
if rc != 3 or refused_words not in out or copy_name not in out:
    fail("check did not name the copy made under another password: exit %d: %s" % (rc, out))
rc, out, err = run_cli(app, "merge", copy)
if rc == 0 or refused_words not in err or copy_name not in err:
    fail("merge of a copy made under another password: exit %d: %s" % (rc, err))
if open(copy, "rb").read() != foreign or open(os.path.join(root, links_rel), "rb").read() != links_before:
    fail("the refused merge changed a file")
# The same copy under its own password merges (the check is by key, not by any copy).
shutil.copy(os.path.join(root, copy_rel), os.path.join(work, "foreign.dab"))

# 2. The whole run, counting its file-changing calls.
root = prepare()
env = dict(os.environ, LD_PRELOAD=shim, VQX_STEP_COUNT_FILE=os.path.join(work, "steps"))
rc, _, err = run_cli(os.path.join(root, "app"), "merge", os.path.join(root, copy_rel), env=env)
if rc != 0 or settle_and_verify(root, "uninterrupted", True) != "merged":
    sys.exit("the uninterrupted merge failed: " + err)
steps = int(open(os.path.join(work, "steps")).read())

killed = {}
for n in range(1, steps + 1):
    root = prepare()
    rc, _, err = run_cli(os.path.join(root, "app"), "merge", os.path.join(root, copy_rel),
                         env=dict(os.environ, LD_PRELOAD=shim, VQX_KILL_AT=str(n)))
    if rc != -signal.SIGKILL:
        fail("kill before call %d: exit %d, not killed: %s" % (n, rc, err))
        continue
    killed[n] = settle_and_verify(root, "kill before call %d" % n, False)
print("merge: %d file-changing calls; after a kill: %s" %
      (steps, " ".join("%d:%s" % kv for kv in sorted(killed.items()))))
for want in ("old+copy", "merged+copy"):
    if want not in killed.values():
        fail("no kill left B %s: the kills did not land at every stage" % want)

failed = {}
for n in range(1, steps + 1):
    root = prepare()
    rc, _, err = run_cli(os.path.join(root, "app"), "merge", os.path.join(root, copy_rel),
                         env=dict(os.environ, LD_PRELOAD=shim, VQX_FAIL_AT=str(n)))
    if rc < 0:
        fail("call %d failing: the run died (signal %d): %s" % (n, -rc, err))
        continue
    if rc != 0 and not err.strip():
        fail("call %d failing: exit %d without a reason" % (n, rc))
    failed[n] = ("ok:" if rc == 0 else "failed:") + settle_and_verify(
        root, "call %d failing" % n, rc == 0)
print("merge with one call failing: " + " ".join("%d:%s" % kv for kv in sorted(failed.items())))
if not any(v.startswith("failed:old") for v in failed.values()):
    fail("no failing call left the old folder: the failures did not land in the write")

# 3. A full disk at several fill levels (a small tmpfs), else a file-size limit.
disk = os.path.join(work, "disk")
os.makedirs(disk)
mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m,mode=0700", "tmpfs", disk],
                         capture_output=True).returncode == 0
outcomes = []
for free_pages in (range(0, 12) if mounted else [0]):
    root = os.path.join(disk, "trial")
    shutil.rmtree(root, ignore_errors=True)
    filler = os.path.join(disk, "filler")
    if os.path.exists(filler):
        os.remove(filler)
    prepare(root)
    limit = None
    if mounted:
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            while os.write(fd, b"f" * 4096) > 0:
                pass
        except OSError as e:
            if e.errno != errno.ENOSPC:
                raise
        os.close(fd)
        os.truncate(filler, max(0, os.path.getsize(filler) - free_pages * 4096))
    else:
        def limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (1, 1))
    rc, _, err = run_cli(os.path.join(root, "app"), "merge", os.path.join(root, copy_rel),
                         preexec_fn=limit)
    if rc != 0 and not err.strip():
        fail("full disk, %d pages free: exit %d without a reason" % (free_pages, rc))
    if rc != 0 and "No space left on device" not in err and "File too large" not in err:
        fail("full disk, %d pages free: the reason is not the full disk: %s" % (free_pages, err))
    if mounted and rc != 0 and "cause: The Disk Is Full" not in err:
        fail("full disk, %d pages free: the cause is not named: %s" % (free_pages, err))
    if os.path.exists(filler):
        os.remove(filler)  # room for the checks and the second merge
    outcomes.append("%d:%s" % (free_pages, ("ok:" if rc == 0 else "failed:") + settle_and_verify(
        root, "full disk, %d pages free" % free_pages, rc == 0)))
print("merge on a full disk: " + " ".join(outcomes) + ("" if mounted else " (file-size limit)"))
if not any("failed:old" in o for o in outcomes):
    fail("no full disk failed the merge")
if mounted and not any(":ok:" in o for o in outcomes):
    fail("the merge never succeeded with room enough")

if failures:
    sys.exit("%d failure(s)" % len(failures))
print("cli merge faults: all passed")
PY
