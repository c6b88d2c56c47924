#!/usr/bin/env bash
# Conversion of a store of a few dozen sets in several folders to the strong form and back,
# killed (SIGKILL, by the preloaded shim) before each of its file-changing calls in turn, and
# failed as on a full disk (ENOSPC) at each of them in turn. After each, the next vellumark-cli
# run settles the store; then it is wholly in one form (every links file, the key file, the
# password file), no staged file or journal is left, check finds no problem, and every set
# reads as before. A run of the real `vellumark-cli convert` on a disk with no room for a links
# file fails, says so, and changes no file. The other writes of a strong store get the same
# treatment: an import (the real vellumark-cli) leaves every set of the file in or none, and a
# password change, by the tool and by the main window in a process of its own, leaves exactly
# one of the two passwords opening every set (a new store key: the folder files, a conflict
# copy and moved sets waiting are all sealed anew, and the key file of before, put back, reads
# none of them).
# Usage: convert_kill.sh CLI_DIR KILL_SHIM CONVERT_TOOL WINDOW_DRIVER
set -euo pipefail
cli_dir="$(cd "$1" && pwd)"
shim="$2"
tool="$3"
driver="$4"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$cli_dir/vellumark-cli" "$shim" "$tool" "$work" "$driver" <<'PY'
import json, os, resource, shutil, signal, subprocess, sys

cli, shim, tool, work, driver = sys.argv[1:6]
pw = "Open Sesame"
failures = []

def fail(msg):
    failures.append(msg)
    print("FAIL:", msg, file=sys.stderr)

def run_cli(app, *args, lines=(pw,), **kw):
    p = subprocess.run([cli, "--data-dir", app, "--password-stdin", *args],
                       input="".join(l + "\n" for l in lines).encode(), capture_output=True,
                       timeout=120, **kw)
    return p.returncode, p.stdout.decode(), p.stderr.decode()

folders = ["", "Banks", "Mail", "Shops", "Shops/Books", "Work"]
sets = [{"folder": f, "title": "%s-%d café" % (f or "root", k), "url": "https://%d.example/" % k,
         "username": "u%d" % k, "password": "pw-%s-%d€" % (f, k), "method": 1 + k % 3}
        for f in folders for k in range(5)]
with open(os.path.join(work, "sets.json"), "w", encoding="utf-8") as f:
    json.dump({"format": "vellumark-qx", "version": 1, "folders": [], "sets": sets}, f)

def key(s):
    return (tuple(s["folder"]) if isinstance(s["folder"], list) else s["folder"],
            s["title"], s["url"], s["username"], s["password"], s["method"])

def exported(app):
    rc, out, err = run_cli(app, "export", "--format", "json")
    if rc != 0:
        return None, err
    got = []
    for s in json.loads(out)["sets"]:
        s = dict(s, folder="/".join(s["folder"]) if isinstance(s["folder"], list) else s["folder"])
        got.append(key(s))
    return sorted(got), ""

expected = sorted(key(s) for s in sets)

# The two starting stores: compatible (made by the tool everybody uses) and strong.
bases = {}
for form in ("compatible", "strong"):
    app = os.path.join(work, "base-" + form)
    if form == "compatible":
        rc, _, err = run_cli(app, "init", "--compatible", lines=(pw, pw))
    else:
        p = subprocess.run([tool, "make-strong", app], input=(pw + "\n").encode(),
                           capture_output=True)
        rc, err = p.returncode, p.stderr.decode()
    if rc != 0:
        sys.exit("making the %s store failed: %s" % (form, err))
    rc, _, err = run_cli(app, "import", os.path.join(work, "sets.json"))
    if rc != 0:
        sys.exit("import into the %s store failed: %s" % (form, err))
    if exported(app)[0] != expected:
        sys.exit("the %s store does not hold the sets" % form)
    bases[form] = app

def nonempty(path):
    return os.path.isfile(path) and os.path.getsize(path) > 0

def form_of(app, label):
    """Settles the store with the real tool, then tells its one form; fails on anything else."""
    rc, out, err = run_cli(app, "check")
    if rc != 0:
        fail("%s: check after the next run: exit %d: %s%s" % (label, rc, out, err))
        return "broken"
    root = os.path.join(app, "Vellumark QX")
    strong_key = nonempty(os.path.join(root, "VelKey.dab"))
    password_file = nonempty(os.path.join(app, "VelFil.ini"))
    links = []
    for d, _, names in os.walk(app):
        for n in names:
            p = os.path.join(d, n)
            if n.endswith(".new") or n == "VelSwitch.jnl":
                fail("%s: %s was left behind" % (label, os.path.relpath(p, app)))
            if n == "VelURL.dab":
                links.append(open(p, "rb").read(4) == b"VQXS")
    if len(links) != len(folders):
        fail("%s: %d links files, not %d" % (label, len(links), len(folders)))
    if strong_key == password_file or any(l != strong_key for l in links):
        fail("%s: the store is not in one form (key file %s, password file %s, strong links %d "
             "of %d)" % (label, strong_key, password_file, sum(links), len(links)))
        return "broken"
    want = "format: strong" if strong_key else "format: compatible"
    if want not in out:
        fail("%s: check does not say %r: %s" % (label, want, out))
    got, err = exported(app)
    if got != expected:
        fail("%s: the sets do not read as before (%s)" % (label, err or "%d sets" % len(got or [])))
    return "strong" if strong_key else "compatible"

def trial(source, to, env, label):
    app = os.path.join(work, "trial")
    shutil.rmtree(app, ignore_errors=True)
    shutil.copytree(bases[source], app, symlinks=True)
    p = subprocess.run([tool, to, app], input=(pw + "\n").encode(), capture_output=True,
                       env=dict(os.environ, LD_PRELOAD=shim, **env), timeout=60)
    return p, form_of(app, label)

for source, to in (("compatible", "strong"), ("strong", "compatible")):
    p, form = trial(source, to, {"VQX_STEP_COUNT_FILE": os.path.join(work, "steps")},
                    "%s: uninterrupted" % to)
    if p.returncode != 0 or form != to:
        sys.exit("the uninterrupted conversion to %s failed: %s" % (to, p.stderr.decode()))
    steps = int(open(os.path.join(work, "steps")).read())
    killed, failed = [], []
    for n in range(1, steps + 1):
        p, form = trial(source, to, {"VQX_KILL_AT": str(n)}, "%s: kill before call %d" % (to, n))
        if p.returncode != -signal.SIGKILL:
            fail("%s: kill before call %d: exit %d, not killed" % (to, n, p.returncode))
        killed.append(form)
        p, form = trial(source, to, {"VQX_FAIL_AT": str(n)}, "%s: call %d fails" % (to, n))
        if p.returncode == 0 and form != to:
            fail("%s: call %d failed, the tool said it converted, but the store is %s"
                 % (to, n, form))
        if p.returncode not in (0, 1):
            fail("%s: call %d fails: exit %d: %s" % (to, n, p.returncode, p.stderr.decode()))
        failed.append(form)
    print("to %s: %d file-changing calls; after a kill: %s; after a failed call: %s" % (
        to, steps, " ".join("%d:%s" % (i + 1, f[0]) for i, f in enumerate(killed)),
        " ".join("%d:%s" % (i + 1, f[0]) for i, f in enumerate(failed))))
    for outcomes, what in ((killed, "kill"), (failed, "failed call")):
        for want in (source, to):
            if outcomes.count(want) < 2:
                fail("to %s: fewer than two runs cut by a %s left the store %s: the cuts did "
                     "not land at several stages" % (to, what, want))

# The real tool on a full disk (no file may grow past 4 KiB, less than one strong links file
# of a few sets and no room for the compatible ones): refused, said, nothing changed.
def small_files():
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
for source, to in (("compatible", "strong"), ("strong", "compatible")):
    app = os.path.join(work, "full")
    shutil.rmtree(app, ignore_errors=True)
    shutil.copytree(bases[source], app, symlinks=True)
    before = {os.path.relpath(os.path.join(d, n), app): open(os.path.join(d, n), "rb").read()
              for d, _, names in os.walk(app) for n in names if not n.startswith(".vellumark")}
    rc, _, err = run_cli(app, "convert", "--to", to, preexec_fn=small_files)
    if rc != 1 or "File too large" not in err:
        fail("full disk, to %s: exit %d: %r" % (to, rc, err))
    after = {os.path.relpath(os.path.join(d, n), app): open(os.path.join(d, n), "rb").read()
             for d, _, names in os.walk(app) for n in names if not n.startswith(".vellumark")}
    if after != before:
        fail("full disk, to %s: the store's files changed" % to)
    if form_of(app, "full disk, to %s" % to) != source:
        fail("full disk, to %s: the store is not in its old form" % to)
    # And the real tool, uninterrupted, converts.
    rc, _, err = run_cli(app, "convert", "--to", to)
    if rc != 0 or form_of(app, "real tool, to %s" % to) != to:
        fail("vellumark-cli convert --to %s: exit %d: %s" % (to, rc, err))

# --- Import into a strong store (the real tool, its key file made with the cheap derivation) ---
extra = [{"folder": f, "title": "new-%s-%d" % (f, k), "url": "https://new%d.example/" % k,
          "username": "n%d" % k, "password": "Пароль-%d" % k, "method": 2}
         for f in ("", "Mail", "Fresh/Deep") for k in range(2)]
with open(os.path.join(work, "extra.json"), "w", encoding="utf-8") as f:
    json.dump({"format": "vellumark-qx", "version": 1, "folders": [], "sets": extra}, f,
              ensure_ascii=False)
with_extra = sorted(expected + [key(s) for s in extra])

def import_trial(env, label):
    app = os.path.join(work, "trial")
    shutil.rmtree(app, ignore_errors=True)
    shutil.copytree(bases["strong"], app, symlinks=True)
    p = subprocess.run([cli, "--data-dir", app, "--password-stdin", "import",
                        os.path.join(work, "extra.json")], input=(pw + "\n").encode(),
                       capture_output=True, env=dict(os.environ, LD_PRELOAD=shim, **env),
                       timeout=60)
    rc, out, err = run_cli(app, "check")
    if rc != 0:
        fail("%s: check after the next run: exit %d: %s%s" % (label, rc, out, err))
    got, err = exported(app)
    state = "all" if got == with_extra else "none" if got == expected else "broken"
    if state == "broken":
        fail("%s: neither the old sets nor the old and new ones read (%s)" % (label, err))
    if p.returncode == 0 and state != "all":
        fail("%s: the import said it was done, but the store holds %s of it" % (label, state))
    return p, state

p, state = import_trial({"VQX_STEP_COUNT_FILE": os.path.join(work, "steps")}, "import")
if p.returncode != 0 or state != "all":
    sys.exit("the uninterrupted import into the strong store failed: " + p.stderr.decode())
steps = int(open(os.path.join(work, "steps")).read())
outcomes = []
for n in range(1, steps + 1):
    p, state = import_trial({"VQX_KILL_AT": str(n)}, "import: kill before call %d" % n)
    if p.returncode != -signal.SIGKILL:
        fail("import: kill before call %d: exit %d, not killed" % (n, p.returncode))
    outcomes.append(state)
    p, state = import_trial({"VQX_FAIL_AT": str(n)}, "import: call %d fails" % n)
    outcomes.append(state)
print("import into a strong store: %d file-changing calls; %d runs left all, %d none" % (
    steps, outcomes.count("all"), outcomes.count("none")))
if outcomes.count("all") < 2 or outcomes.count("none") < 2:
    fail("import: the cuts did not land both before and after the switch")

# --- Password change of a strong store (the tool: the cheap derivation) ---
# The store of the table above, with a sync tool's conflict copy of Mail's file (one set more)
# and the root's first set moved and waiting to be pasted: the change makes a new store key and
# seals every folder file, the conflict copy and the moved sets anew under it in one switch.
new_pw = "Close Sesame"
conflict_name = "VelURL.sync-conflict-20240101-120000-ABCDEFG.dab"
with open(os.path.join(work, "empty.json"), "w", encoding="utf-8") as f:
    json.dump({"format": "vellumark-qx", "version": 1, "folders": [], "sets": []}, f)
conflict_set = {"folder": "Mail", "title": "from elsewhere", "url": "https://else.example/",
                "username": "e", "password": "pw-else", "method": 2}
with open(os.path.join(work, "conflict.json"), "w", encoding="utf-8") as f:
    json.dump({"format": "vellumark-qx", "version": 1, "folders": [], "sets": [conflict_set]}, f)
rekey_base = os.path.join(work, "base-rekey")
shutil.copytree(bases["strong"], rekey_base, symlinks=True)
elsewhere = os.path.join(work, "elsewhere")
shutil.copytree(bases["strong"], elsewhere, symlinks=True)
rc, _, err = run_cli(elsewhere, "import", os.path.join(work, "conflict.json"))
if rc != 0:
    sys.exit("making the conflict copy failed: " + err)
mail = os.path.join(rekey_base, "Vellumark QX", "Mail")
shutil.copyfile(os.path.join(elsewhere, "Vellumark QX", "Mail", "VelURL.dab"),
                os.path.join(mail, conflict_name))
p = subprocess.run([tool, "stage-moved", rekey_base], input=(pw + "\n").encode(),
                   capture_output=True)
if p.returncode != 0:
    sys.exit("staging a moved set failed: " + p.stderr.decode())

def sealed_files(app):
    """The files the change seals anew, with their bytes."""
    out = {}
    for d, _, names in os.walk(app):
        for n in names:
            if n == "VelURL.dab" or n == conflict_name:
                out[os.path.relpath(os.path.join(d, n), app)] = open(os.path.join(d, n), "rb").read()
    return out
rekey_sealed = sealed_files(rekey_base)
if len(rekey_sealed) != len(folders) + 2:
    sys.exit("the password change's store does not hold its %d sealed files: %s"
             % (len(folders) + 2, sorted(rekey_sealed)))

# The change as the tool makes it, and as the main window makes it ("Change Password" from the
# locked window; the driver's store is APPDATA/data).
def run_change(program, app, env):
    typed = ("%s\n%s\n" % (pw, new_pw)).encode()
    env = dict(os.environ, LD_PRELOAD=shim, **env)
    if program == "tool":
        p = subprocess.run([tool, "passwd", app], input=typed, capture_output=True, env=env,
                           timeout=60)
        return p, p.returncode == 0
    env["QT_QPA_PLATFORM"] = "offscreen"
    p = subprocess.run([driver, os.path.dirname(app), "passwd"], input=typed,
                       capture_output=True, env=env, timeout=120)
    return p, p.returncode == 0 and p.stdout.decode() == "changed\n"

def sets_of(out):
    return sorted(key(dict(s, folder="/".join(s["folder"]) if isinstance(s["folder"], list)
                           else s["folder"])) for s in json.loads(out)["sets"])

def passwd_trial(program, env, label, old_key_file=None):
    app = os.path.join(work, "trial", "data")
    shutil.rmtree(os.path.dirname(app), ignore_errors=True)
    shutil.copytree(rekey_base, app, symlinks=True)
    p, done = run_change(program, app, env)
    # What a killed write left beside the key file goes at the next run that takes the lock. (A
    # kill while the lock file itself was being written leaves it empty, naming no process; that
    # lock is the lock's own matter, not the password change's, and is cleared here.)
    lock = os.path.join(app, ".vellumark-qx.lock")
    opens = []
    for name, word in (("old", pw), ("new", new_pw)):
        if os.path.isfile(lock) and os.path.getsize(lock) == 0:
            os.remove(lock)
        rc, out, err = run_cli(app, "export", "--format", "json", lines=(word,))
        if rc == 0:
            # The moved set waits to be pasted; the window's unlock with the new password puts
            # it back.
            got = sets_of(out)
            if got != waiting and not (program == "window" and name == "new" and got == back):
                fail("%s: under the %s password the sets do not read as before" % (label, name))
            opens.append(name)
        elif rc != 2:
            fail("%s: export with the %s password: exit %d: %s" % (label, name, rc, err))
    if len(opens) != 1:
        fail("%s: %d passwords open the store" % (label, len(opens)))
        return p, done, "none"
    if done and opens != ["new"]:
        fail("%s: the change said it was done, but the new password does not open" % label)
    word = new_pw if opens == ["new"] else pw
    # Under the old password every sealed file is as it was; under the new one each is new.
    now = sealed_files(app)
    # (The put-back empties the staged file in its switch and removes it after.)
    moved_back = program == "window" and opens == ["new"] and not now.get(moved_file)
    for path, before in rekey_sealed.items():
        if path == moved_file and moved_back:
            continue
        if path not in now:
            fail("%s: %s is gone" % (label, path))
        elif (now[path] == before) != (opens == ["old"]):
            fail("%s: %s %s" % (label, path, "changed" if opens == ["old"] else
                                "was not sealed anew"))
    # The key file of before, put back beside the new files, opens with the old password but
    # reads none of them.
    if opens == ["new"] and old_key_file is not None:
        probe = os.path.join(work, "probe")
        shutil.rmtree(probe, ignore_errors=True)
        shutil.copytree(app, probe, symlinks=True)
        with open(os.path.join(probe, "Vellumark QX", "VelKey.dab"), "wb") as f:
            f.write(old_key_file)
        rc, out, err = run_cli(probe, "export", "--format", "json")
        if rc == 0 or "pw-Banks" in out or "pw-Mail" in out:
            fail("%s: the old key file with the old password still reads the store (exit %d)"
                 % (label, rc))
    # The moved set goes back and the conflict copy merges, under the password in force.
    if not moved_back:
        p2 = subprocess.run([tool, "put-back", app], input=(word + "\n").encode(),
                            capture_output=True)
        if p2.returncode != 0:
            fail("%s: the moved set does not go back: %s" % (label, p2.stderr.decode()))
    rc, _, err = run_cli(app, "merge", os.path.join(app, "Vellumark QX", "Mail", conflict_name),
                         lines=(word,))
    if rc != 0:
        fail("%s: the conflict copy does not merge: exit %d: %s" % (label, rc, err))
    rc, out, err = run_cli(app, "export", "--format", "json", lines=(word,))
    if rc != 0 or sets_of(out) != merged:
        fail("%s: after the put-back and the merge the sets do not read (%s)" % (label, err))
    rc, _, err = run_cli(app, "import", os.path.join(work, "empty.json"), lines=(word,))
    if rc != 0:
        fail("%s: an empty import afterwards: exit %d: %s" % (label, rc, err))
    for d, _, names in os.walk(app):
        for n in names:
            if n.endswith(".new") or n == "VelSwitch.jnl":
                fail("%s: %s was left behind" % (label, n))
    return p, done, opens[0]

# What the store reads, under the old password and uncut: with the moved set waiting, with it
# put back, and with the conflict copy merged too. (Sets written through the list's rows keep
# Auto-Enter only with both captured fields: the imported ones become Direct-Enter there, so
# these are the reference, not the imported sets.)
moved_file = os.path.join("MovedSets", "VelURL.dab")
if moved_file not in rekey_sealed:
    sys.exit("the moved set is not staged: %s" % sorted(rekey_sealed))
uncut = os.path.join(work, "uncut")
shutil.copytree(rekey_base, uncut, symlinks=True)
rc, out, err = run_cli(uncut, "export", "--format", "json")
waiting = sets_of(out)
p = subprocess.run([tool, "put-back", uncut], input=(pw + "\n").encode(), capture_output=True)
rc2, out, err2 = run_cli(uncut, "export", "--format", "json")
back = sets_of(out)
rc3, _, err3 = run_cli(uncut, "merge", os.path.join(uncut, "Vellumark QX", "Mail", conflict_name))
rc4, out, err4 = run_cli(uncut, "export", "--format", "json")
merged = sets_of(out)
if (rc, p.returncode, rc2, rc3, rc4) != (0, 0, 0, 0, 0) or len(waiting) != len(expected) - 1 or \
        len(back) != len(expected) or len(merged) != len(back) + 1 or \
        key(conflict_set) not in merged:
    sys.exit("the uncut store does not read as the table expects: %s %s %s %s %s" % (
        err, p.stderr.decode(), err2, err3, err4))
old_key = open(os.path.join(rekey_base, "Vellumark QX", "VelKey.dab"), "rb").read()

for program in ("tool", "window"):
    count = os.path.join(work, "steps")
    p, done, state = passwd_trial(program, {"VQX_STEP_COUNT_FILE": count}, program, old_key)
    if not done or state != "new":
        sys.exit("the uninterrupted password change (%s) failed: %s%s" % (
            program, p.stdout.decode(), p.stderr.decode()))
    steps = int(open(count).read())
    outcomes = []
    for n in range(1, steps + 1):
        for how, env in (("kill before", "VQX_KILL_AT"), ("failed at", "VQX_FAIL_AT")):
            p, done, state = passwd_trial(program, {env: str(n)},
                                          "%s passwd: %s call %d" % (program, how, n), old_key)
            if how == "failed at" and p.returncode not in (0, 1):
                fail("%s passwd: call %d fails: exit %d: %s" % (program, n, p.returncode,
                                                              p.stderr.decode()))
            outcomes.append(state)
    print("password change of a strong store (%s): %d file-changing calls; after each cut: %s"
          % (program, steps, " ".join(outcomes)))
    for want in ("old", "new"):
        if outcomes.count(want) < 2:
            fail("%s passwd: fewer than two cuts left the store under the %s password: the cuts "
                 "did not land at several stages" % (program, want))

if failures:
    sys.exit("%d failure(s)" % len(failures))
print("convert kill: all passed")
PY
