#!/usr/bin/env bash
# Back-up, restore and undo of a store of a few hundred sets in tens of folders, each killed
# (SIGKILL) at many points of its run. After each kill and the next run (vellumark-cli for the
# store, the next operation's own settling for the back-up and undo sets) every set is whole:
# the current set, the back-up set and the undo set each equal either what they were before or
# what the operation makes of them, every set of the store decrypts with its one password, and
# nothing is lost. A full disk (a file size limit) fails each operation and changes nothing.
# With "strong" both sets are strong stores of their own (each its key file and password): a
# back-up keeps its own key file, a restore brings the back-up's with it, and the store opens
# under the password of the set it holds.
# Usage: fileset_kill.sh BIN_DIR [strong]
set -euo pipefail
bin="$(cd "$1" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$bin" "$work" "${2:-compatible}" <<'PY'
import json, os, resource, shutil, signal, subprocess, sys, time

bin_dir, work, form = sys.argv[1:4]
strong = form == "strong"
cli = os.path.join(bin_dir, "vellumark-cli")
tool = os.path.join(bin_dir, "vqx-fileset-tool")
pw = "Open Sesame"
# The password of each set: the back-up set is another strong store, under its own password.
passwords = {"A": pw, "B": "Other Sesame" if strong else pw}
failures = []

def fail(msg):
    failures.append(msg)
    print("FAIL:", msg, file=sys.stderr)

def run_cli(app, *args, password=pw):
    p = subprocess.run([cli, "--data-dir", app, "--password-stdin", *args],
                       input=("%s\n%s\n" % (password, password)).encode(), capture_output=True,
                       timeout=120)
    return p.returncode, p.stdout.decode(), p.stderr.decode()

def new_store(app, password):
    if not strong:
        return run_cli(app, "init", "--compatible", password=password)[0] == 0
    # The store's own creation with the cheapest key derivation.
    maker = os.path.join(bin_dir, "vqx-convert-tool")
    return subprocess.run([maker, "make-strong", app],
                          input=(password + "\n").encode()).returncode == 0

def sets_file(name, folders, tag):
    sets = [{"folder": f, "title": "%s-%s-%d" % (tag, f or "root", k), "url": "https://%d.example/" % k,
             "username": "u%d" % k, "password": "pw-%s-%d" % (f, k), "method": 2}
            for f in folders for k in range(7)]
    path = os.path.join(work, name)
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"format": "vellumark-qx", "version": 1, "folders": [], "sets": sets}, f)
    return path

def file_set(base):
    """The set in a base: password file and the data root's tree, as bytes."""
    out = {}
    p = os.path.join(base, "VelFil.ini")
    if os.path.isfile(p):
        out["VelFil.ini"] = open(p, "rb").read()
    root = os.path.join(base, "Vellumark QX")
    for d, dirs, names in os.walk(root):
        out[os.path.relpath(d, base) + "/"] = b""
        for n in names:
            out[os.path.relpath(os.path.join(d, n), base)] = open(os.path.join(d, n), "rb").read()
    return out

# The store: 31 folders, 7 sets each; the back-up holds an older state with other folders.
old_folders = [""] + ["B%02d" % n for n in range(18)] + ["B%02d/In" % n for n in range(6)]
cur_folders = [""] + ["F%02d" % n for n in range(22)] + ["F%02d/Sub" % n for n in range(8)]
base = os.path.join(work, "base")
app, backup = os.path.join(base, "app"), os.path.join(base, "backup")
os.makedirs(backup)
if not new_store(app, passwords["B"]):
    sys.exit("init failed")
rc, _, err = run_cli(app, "import", sets_file("old.json", old_folders, "old"),
                     password=passwords["B"])
if rc != 0:
    sys.exit("import failed: " + err)
if subprocess.run([tool, "backup", app, backup]).returncode != 0:
    sys.exit("the first back-up failed")
shutil.rmtree(os.path.join(app, "Vellumark QX"))
if strong:
    if not new_store(app, passwords["A"]):
        sys.exit("init failed")
else:
    os.makedirs(os.path.join(app, "Vellumark QX"))
rc, _, err = run_cli(app, "import", sets_file("cur.json", cur_folders, "cur"))
if rc != 0:
    sys.exit("import failed: " + err)
A, B = file_set(app), file_set(backup)  # the current and the back-up set
if A == B:
    sys.exit("the two sets do not differ")

def settle(root):
    a, k = os.path.join(root, "app"), os.path.join(root, "backup")
    # The next run of the store settles it (before it asks for a password); the store then
    # opens under the password of the set it holds.
    results = [run_cli(a, "check", password=p) for p in sorted(set(passwords.values()))]
    if not any(rc == 0 for rc, _, _ in results):
        fail("check after the kill: %s" % ["exit %d: %s" % (rc, err) for rc, _, err in results])
    for d in (k, os.path.join(a, "UnDo")):
        if os.path.isdir(d) and subprocess.run([tool, "settle", d],
                                               stderr=subprocess.DEVNULL).returncode != 0:
            fail("cannot settle %s" % d)
    subprocess.run([tool, "settle", a], stderr=subprocess.DEVNULL)
    for d in (a, k, os.path.join(a, "UnDo")):
        if os.path.isdir(d):
            for n in os.listdir(d):
                if n.startswith(".VelSet") or n == "VelSwap.jnl":
                    fail("%s left in %s" % (n, d))

def state(root):
    a, k = os.path.join(root, "app"), os.path.join(root, "backup")
    name = lambda s: "A" if s == A else "B" if s == B else "empty" if not s else "MIXED"
    return name(file_set(a)), name(file_set(k)), name(file_set(os.path.join(a, "UnDo")))

# What each operation may leave: (current, back-up, undo) before and after it.
ops = {
    "backup":  (("A", "B", "empty"), ("A", "A", "empty")),
    "restore": (("A", "B", "empty"), ("B", "B", "A")),
    "undo":    (("B", "B", "A"), ("A", "B", "empty")),
}
# Restore is two replacements: the undo copy first, then the current set.
between = {"restore": [("A", "B", "A")], "undo": [("A", "B", "A")], "backup": []}

def prepare(op):
    root = os.path.join(work, "trial")
    shutil.rmtree(root, ignore_errors=True)
    shutil.copytree(base, root, symlinks=True)
    if op == "undo":
        subprocess.run([tool, "restore", os.path.join(root, "app"), os.path.join(root, "backup")],
                       check=True)
    return root

def start(op, root, **kw):
    a, k = os.path.join(root, "app"), os.path.join(root, "backup")
    return subprocess.Popen([tool, op, a, k], stderr=subprocess.PIPE, **kw)

def trial(op, label, kill_when):
    root = prepare(op)
    p = start(op, root)
    kill_when(p, root)
    try:
        p.kill()
    except ProcessLookupError:
        pass
    _, err = p.communicate()
    if p.returncode not in (0, -signal.SIGKILL):
        fail("%s %s: failed without a kill: %s" % (op, label, err.decode()))
    settle(root)
    got = state(root)
    before, after = ops[op]
    allowed = [before, after] + between[op]
    if got not in allowed:
        fail("%s %s: the sets are %s, not one of %s" % (op, label, got, allowed))
    # Every set of the store reads under its one password: that of the set it holds.
    rc, out, err = run_cli(os.path.join(root, "app"), "export", "--format", "json",
                           password=passwords.get(got[0], pw))
    titles = sorted(s["title"] for s in json.loads(out)["sets"]) if rc == 0 else None
    if rc != 0 or not titles or len({t.split("-")[0] for t in titles}) != 1:
        fail("%s %s: the store does not read as one set: exit %d %s" % (op, label, rc, err))
    return "before" if got == before else "after" if got == after else "between"

for op in ("backup", "restore", "undo"):
    root = prepare(op)
    t0 = time.monotonic()
    p = start(op, root)
    _, err = p.communicate()
    total = time.monotonic() - t0
    if p.returncode != 0:
        sys.exit("%s failed: %s" % (op, err.decode()))
    settle(root)
    if state(root) != ops[op][1]:
        fail("%s uninterrupted: %s" % (op, state(root)))
    outcomes = []
    steps = 9
    for i in range(steps):
        d = total * (i + 0.5) / steps
        outcomes.append(trial(op, "after %.0f ms" % (d * 1000), lambda p, r, d=d: time.sleep(d)))
    def journal_seen(p, r, us):
        a, k = os.path.join(r, "app"), os.path.join(r, "backup")
        js = [os.path.join(x, "VelSwap.jnl") for x in (a, k, os.path.join(a, "UnDo"))]
        while p.poll() is None:
            if any(os.path.exists(j) for j in js):
                end = time.monotonic() + us / 1e6
                while time.monotonic() < end:
                    pass
                return
    for us in (0, 300, 1500):
        outcomes.append(trial(op, "journal+%d us" % us, lambda p, r, us=us: journal_seen(p, r, us)))
    print("%-8s %4.0f ms; stopped: %s" % (op, total * 1000,
          ", ".join("%s %d" % (k, outcomes.count(k)) for k in sorted(set(outcomes)))))
    if sum(1 for o in outcomes[:steps] if o != "after") < 2:
        fail("%s: the timed kills did not land mid-way" % op)

# A full disk: no file may grow past 8 KiB, less than one links file.
def small_files():
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (8192, 8192))
for op in ("backup", "restore", "undo"):
    root = prepare(op)
    before = state(root)
    p = start(op, root, preexec_fn=small_files)
    _, err = p.communicate()
    if p.returncode != 1 or b"File too large" not in err:
        fail("%s on a full disk: exit %d: %r" % (op, p.returncode, err))
    settle(root)
    if state(root) not in ([before] + between[op]):
        fail("%s on a full disk: %s, was %s" % (op, state(root), before))

if failures:
    sys.exit("%d failure(s)" % len(failures))
print("file set kill: all passed")
PY
