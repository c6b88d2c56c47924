// Editing operations killed (SIGKILL) before each call that changes a file: after what the next
// start does, every set is readable in exactly one place and nothing waits in staging.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QSet>

#include <functional>
#include <map>

namespace {

struct Outcome {
    bool killed = false;
    int exitCode = -1;
    QString out;
};

Outcome run(const QString& appData, const QString& command, const QProcessEnvironment& env = {}) {
    QProcess p;
    QProcessEnvironment e = env.isEmpty() ? QProcessEnvironment::systemEnvironment() : env;
    p.setProcessEnvironment(e);
    p.start(QStringLiteral(VQX_EDIT_DRIVER), {appData, command});
    EXPECT_TRUE(p.waitForFinished(30000));
    Outcome r;
    r.killed = p.exitStatus() == QProcess::CrashExit;
    r.exitCode = p.exitCode();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    if (!r.killed && r.exitCode != 0)
        ADD_FAILURE() << command.toStdString() << ": " << p.readAllStandardError().toStdString();
    return r;
}

QProcessEnvironment failing(long failAt, const QString& countFile) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VQX_KILL_SHIM));
    if (failAt > 0)
        e.insert(QStringLiteral("VQX_FAIL_AT"), QString::number(failAt));
    if (!countFile.isEmpty())
        e.insert(QStringLiteral("VQX_STEP_COUNT_FILE"), countFile);
    return e;
}

QProcessEnvironment shimmed(long killAt, const QString& countFile) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VQX_KILL_SHIM));
    if (killAt > 0)
        e.insert(QStringLiteral("VQX_KILL_AT"), QString::number(killAt));
    if (!countFile.isEmpty())
        e.insert(QStringLiteral("VQX_STEP_COUNT_FILE"), countFile);
    return e;
}

// The store's form for the driver runs of a test (inherited by every run): with it set the
// driver makes and opens a strong store.
struct StoreForm {
    explicit StoreForm(bool strong) {
        if (strong)
            qputenv("VQX_DRIVER_STRONG", "1");
    }
    ~StoreForm() { qunsetenv("VQX_DRIVER_STRONG"); }
};

// Names the cases of a test run over both forms of the store.
std::string formName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Strong" : "Compatible";
}

// Every set of the store, once each, readable; the folder each is in. `added`: the set an
// append was adding, there at most once.
void expectEverySetOnce(const QString& out, const QString& context, const char* added = nullptr) {
    SCOPED_TRACE(context.toStdString());
    std::map<QString, int> seen;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char(' '));
        ASSERT_NE(f.value(0), QStringLiteral("damaged")) << line.toStdString();
        EXPECT_EQ(f.value(2), QStringLiteral("ok")) << line.toStdString();
        ++seen[f.value(0)];
    }
    for (const char* t : {"A1", "A2", "A3", "A4", "A5", "B1", "B2", "B3", "S1", "S2"})
        EXPECT_EQ(seen[QString::fromLatin1(t)], 1) << t;
    const auto it = added ? seen.find(QString::fromLatin1(added)) : seen.end();
    const int extra = it != seen.end() ? it->second : 0;
    EXPECT_LE(extra, 1);
    EXPECT_EQ(seen.size(), 10u + (extra > 0 ? 1u : 0u));
}

class EditKilled : public ::testing::TestWithParam<const char*> {};

TEST_P(EditKilled, AtEveryStepLosesNothing) {
    const QString op = QString::fromLatin1(GetParam());
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // How many file-changing calls the whole operation makes.
    const QString probe = tmp.filePath(QStringLiteral("probe"));
    const QString countFile = tmp.filePath(QStringLiteral("count"));
    run(probe, QStringLiteral("setup"));
    ASSERT_FALSE(run(probe, op, shimmed(0, countFile)).killed);
    QFile f(countFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const long steps = f.readAll().trimmed().toLong();
    ASSERT_GT(steps, 3);

    int killedRuns = 0;
    for (long at = 1; at <= steps + 1; ++at) {
        const QString appData = tmp.filePath(QStringLiteral("run%1").arg(at));
        run(appData, QStringLiteral("setup"));
        const Outcome cut = run(appData, op, shimmed(at, {}));
        EXPECT_EQ(cut.killed, at <= steps) << "step " << at;
        killedRuns += cut.killed ? 1 : 0;
        const Outcome after = run(appData, QStringLiteral("check"));
        expectEverySetOnce(after.out, QStringLiteral("%1 killed before step %2").arg(op).arg(at));
        // Nothing was left waiting: the staging areas are empty or gone.
        EXPECT_FALSE(QFileInfo::exists(appData + QStringLiteral("/MovedSets/VelURL.dab")));
        EXPECT_FALSE(QFileInfo::exists(appData + QStringLiteral("/TempCopy.origin")));
        EXPECT_FALSE(QFileInfo::exists(appData + QStringLiteral("/VelSwitch.jnl")));
        QDir(appData).removeRecursively();
        if (HasFailure())
            return;
    }
    EXPECT_EQ(killedRuns, steps);
}

// A set appended to a folder's file (what a capture does): killed before each of its calls, the
// file holds the old sets and at most the whole new one; never a part of a record.
TEST(AppendKilled, AtEveryStepLeavesWholeRecords) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString probe = tmp.filePath(QStringLiteral("probe"));
    const QString countFile = tmp.filePath(QStringLiteral("count"));
    run(probe, QStringLiteral("setup"));
    ASSERT_FALSE(run(probe, QStringLiteral("append"), shimmed(0, countFile)).killed);
    expectEverySetOnce(run(probe, QStringLiteral("check")).out, QStringLiteral("whole run"), "C1");
    EXPECT_TRUE(run(probe, QStringLiteral("check")).out.contains(QStringLiteral("C1 B ok")));
    QFile f(countFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const long steps = f.readAll().trimmed().toLong();
    ASSERT_GE(steps, 1);
    for (long at = 1; at <= steps; ++at) {
        const QString appData = tmp.filePath(QStringLiteral("run%1").arg(at));
        run(appData, QStringLiteral("setup"));
        EXPECT_TRUE(run(appData, QStringLiteral("append"), shimmed(at, {})).killed) << at;
        expectEverySetOnce(run(appData, QStringLiteral("check")).out,
                           QStringLiteral("append killed before step %1").arg(at), "C1");
        QDir(appData).removeRecursively();
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, EditKilled,
                         ::testing::Values("move-sets", "move-folder", "save", "merge-save"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

// Adding or replacing one set from the Enter/Edit window, killed before each of its
// file-changing calls: folder B holds its old sets or its new ones, whole, never a mix or a
// part of a record.
struct EnterCase {
    const char* op;
    const char* newTitles;
};

class EnterKilled : public ::testing::TestWithParam<EnterCase> {};

TEST_P(EnterKilled, LeavesTheFolderWholeOldOrWholeNew) {
    const EnterCase c = GetParam();
    const QString op = QString::fromLatin1(c.op);
    const QStringList oldTitles = {QStringLiteral("B1"), QStringLiteral("B2"),
                                   QStringLiteral("B3")};
    const QStringList newTitles = QString::fromLatin1(c.newTitles).split(QLatin1Char(' '));
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString probe = tmp.filePath(QStringLiteral("probe"));
    const QString countFile = tmp.filePath(QStringLiteral("count"));
    run(probe, QStringLiteral("setup"));
    ASSERT_FALSE(run(probe, op, shimmed(0, countFile)).killed);
    QFile f(countFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const long steps = f.readAll().trimmed().toLong();
    ASSERT_GT(steps, 2);

    bool sawOld = false;
    bool sawNew = false;
    for (long at = 1; at <= steps + 1; ++at) {
        SCOPED_TRACE(QStringLiteral("%1 killed before step %2").arg(op).arg(at).toStdString());
        const QString appData = tmp.filePath(QStringLiteral("run%1").arg(at));
        run(appData, QStringLiteral("setup"));
        EXPECT_EQ(run(appData, op, shimmed(at, {})).killed, at <= steps);
        QStringList inB;
        for (const QString& line : run(appData, QStringLiteral("check"))
                                       .out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(QLatin1Char(' '));
            ASSERT_NE(fields.value(0), QStringLiteral("damaged")) << line.toStdString();
            EXPECT_EQ(fields.value(2), QStringLiteral("ok")) << line.toStdString();
            if (fields.value(1) == QLatin1String("B"))
                inB << fields.value(0);
        }
        EXPECT_TRUE(inB == oldTitles || inB == newTitles)
            << inB.join(QLatin1Char(' ')).toStdString();
        sawOld = sawOld || inB == oldTitles;
        sawNew = sawNew || inB == newTitles;
        QDir(appData).removeRecursively();
        if (HasFailure())
            return;
    }
    // Killed early the old sets remain; run to the end the new ones are there.
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
}

INSTANTIATE_TEST_SUITE_P(EnterEdit, EnterKilled,
                         ::testing::Values(EnterCase{"add-set", "B1 B2 B3 N1"},
                                           EnterCase{"replace-set", "B1 N1 B3"}),
                         [](const auto& info) {
                             std::string name = info.param.op;
                             std::erase(name, '-');
                             return name;
                         });

// A back-up killed before each of its file calls, over an earlier back-up: some kills leave the
// back-up directory between its renames (no data root), where Restore answered "No Back-Up
// Directory Files (Root Dir Missing)". What the next start does with the back-up directory
// finishes it, so a restore takes it and brings back every set. A strong store's back-up keeps
// its own key file, and its sets open with it after the restore.
class BackupKilled : public ::testing::TestWithParam<bool> {};

TEST_P(BackupKilled, AtEveryStepTheNextStartLeavesAWholeBackupSet) {
    const StoreForm form(GetParam());
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const auto prepare = [&](const QString& appData) {
        run(appData, QStringLiteral("setup"));
        run(appData, QStringLiteral("backup"));
    };
    const QString probe = tmp.filePath(QStringLiteral("probe"));
    const QString countFile = tmp.filePath(QStringLiteral("count"));
    prepare(probe);
    ASSERT_FALSE(run(probe, QStringLiteral("backup"), shimmed(0, countFile)).killed);
    QFile f(countFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const long steps = f.readAll().trimmed().toLong();
    ASSERT_GT(steps, 3);

    int rootMissing = 0;
    for (long at = 1; at <= steps; ++at) {
        const QString context = QStringLiteral("back-up killed before step %1").arg(at);
        SCOPED_TRACE(context.toStdString());
        const QString appData = tmp.filePath(QStringLiteral("run%1").arg(at));
        const QString backup = appData + QStringLiteral(".bak");
        prepare(appData);
        EXPECT_TRUE(run(appData, QStringLiteral("backup"), shimmed(at, {})).killed);
        rootMissing += QFileInfo::exists(backup + QStringLiteral("/Vellumark QX")) ? 0 : 1;
        run(appData, QStringLiteral("settle-backup")); // fails the test unless restorable
        EXPECT_FALSE(QFileInfo::exists(backup + QStringLiteral("/VelSwap.jnl")));
        EXPECT_FALSE(QFileInfo::exists(backup + QStringLiteral("/.VelSet.new")));
        run(appData, QStringLiteral("restore"));
        expectEverySetOnce(run(appData, QStringLiteral("check")).out, context);
        QDir(appData).removeRecursively();
        QDir(backup).removeRecursively();
        if (HasFailure())
            return;
    }
    // The fault this shows: kills between the renames left no data root behind.
    EXPECT_GT(rootMissing, 0);
}

// The same kills, settled by the command-line tool instead of the window's start: it reads the
// back-up directory from the window's settings and finishes the back-up as the start does, so a
// restore after it takes the set (it did not look at the back-up directory at all before).
TEST_P(BackupKilled, TheCommandLineToolFinishesItAsTheWindowDoes) {
    const StoreForm form(GetParam());
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const auto prepare = [&](const QString& appData) {
        run(appData, QStringLiteral("setup"));
        run(appData, QStringLiteral("backup"));
        run(appData, QStringLiteral("name-backup-dir"));
    };
    const QString probe = tmp.filePath(QStringLiteral("probe"));
    const QString countFile = tmp.filePath(QStringLiteral("count"));
    prepare(probe);
    ASSERT_FALSE(run(probe, QStringLiteral("backup"), shimmed(0, countFile)).killed);
    QFile f(countFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const long steps = f.readAll().trimmed().toLong();
    ASSERT_GT(steps, 3);

    int leftJournal = 0;
    for (long at = 1; at <= steps; ++at) {
        const QString context = QStringLiteral("back-up killed before step %1").arg(at);
        SCOPED_TRACE(context.toStdString());
        const QString appData = tmp.filePath(QStringLiteral("run%1").arg(at));
        const QString backup = appData + QStringLiteral(".bak");
        prepare(appData);
        EXPECT_TRUE(run(appData, QStringLiteral("backup"), shimmed(at, {})).killed);
        const bool journal = QFileInfo::exists(backup + QStringLiteral("/VelSwap.jnl"));
        leftJournal += journal ? 1 : 0;
        // Any run of the tool settles before it reads; check's own verdict on this
        // driver-made store does not matter here.
        QProcess cli;
        cli.start(QStringLiteral(VQX_CLI),
                  {QStringLiteral("--data-dir"), appData, QStringLiteral("check")});
        cli.closeWriteChannel();
        ASSERT_TRUE(cli.waitForFinished(30000));
        const QString said = QString::fromLocal8Bit(cli.readAllStandardError());
        EXPECT_FALSE(QFileInfo::exists(backup + QStringLiteral("/VelSwap.jnl")))
            << said.toStdString();
        EXPECT_TRUE(QFileInfo::exists(backup + QStringLiteral("/Vellumark QX")))
            << said.toStdString();
        if (journal) {
            EXPECT_TRUE(said.contains(QStringLiteral("interrupted"))) << said.toStdString();
        }
        run(appData, QStringLiteral("restore"));
        expectEverySetOnce(run(appData, QStringLiteral("check")).out, context);
        QDir(appData).removeRecursively();
        QDir(backup).removeRecursively();
        if (HasFailure())
            return;
    }
    EXPECT_GT(leftJournal, 0);
}

INSTANTIATE_TEST_SUITE_P(Forms, BackupKilled, ::testing::Bool(), formName);

// Step count of a whole run of `op` after `prepare` (counted by the shim).
long stepsOf(const QString& probe, const std::function<void(const QString&)>& prepare,
             const QString& op) {
    prepare(probe);
    const QString countFile = probe + QStringLiteral(".count");
    EXPECT_FALSE(run(probe, op, shimmed(0, countFile)).killed);
    QFile f(countFile);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll().trimmed().toLong();
}

// A copied folder waiting to be pasted is brought under the new window password at the unlock
// after a restore under another one. Killed before each of its file calls: after what the next
// start does, each of the copy's files is wholly under one key and all under the same one
// (never a file, or a set, half re-keyed), and the store's own sets are untouched.
TEST(RekeyKilled, ACopiedFolderIsWhollyUnderOneKeyAfterEveryKill) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const auto prepare = [](const QString& appData) {
        run(appData, QStringLiteral("setup"));
        run(appData, QStringLiteral("stage-copy"));
    };
    const long steps =
        stepsOf(tmp.filePath(QStringLiteral("probe")), prepare, QStringLiteral("rekey-copy"));
    ASSERT_GT(steps, 3);
    QSet<QString> seen;
    for (long at = 1; at <= steps + 1; ++at) {
        const QString context = QStringLiteral("re-keying killed before step %1").arg(at);
        SCOPED_TRACE(context.toStdString());
        const QString appData = tmp.filePath(QStringLiteral("run%1").arg(at));
        prepare(appData);
        EXPECT_EQ(run(appData, QStringLiteral("rekey-copy"), shimmed(at, {})).killed, at <= steps);
        const QStringList lines = run(appData, QStringLiteral("staged-keys"))
                                      .out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('|')).toStdString();
        QSet<QString> keys;
        for (const QString& line : lines) {
            const QStringList f = line.split(QLatin1Char(' '));
            keys << f.value(f.size() - 2);
            EXPECT_EQ(f.value(f.size() - 1), line.contains(QStringLiteral("Sub/")) ? "2" : "5")
                << line.toStdString();
        }
        EXPECT_EQ(keys.size(), 1) << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(keys.contains(QStringLiteral("mixed")));
        seen += keys;
        EXPECT_FALSE(QFileInfo::exists(appData + QStringLiteral("/VelSwitch.jnl")));
        expectEverySetOnce(run(appData, QStringLiteral("check")).out, context);
        QDir(appData).removeRecursively();
        if (HasFailure())
            return;
    }
    // Killed early the copy keeps the old key; run to the end it has the new one.
    EXPECT_TRUE(seen.contains(QStringLiteral("old")));
    EXPECT_TRUE(seen.contains(QStringLiteral("new")));
}

// Moved sets put back at start-up, one of them damaged: the sound one goes back to its folder
// and the damaged one to a file of its own ("MovedSets damaged <date>.dab"), in one switch.
// Killed before each of its file calls, then what the next start does: every sound set once in
// the store, the damaged one in exactly one kept-aside file (never dropped, never kept twice),
// nothing left in staging. In a strong store the sets are opened with the store key and sealed
// anew into the folder; a sealed record cannot be cut out of its file, so the staged file is
// kept aside whole (it opens with the key).
class PutBackKilled : public ::testing::TestWithParam<bool> {};

TEST_P(PutBackKilled, ADamagedMovedSetIsKeptAsideOnceAfterEveryKill) {
    const StoreForm form(GetParam());
    // The kept file: the damaged record, or the staged strong file (header and two records).
    const qint64 keptSize = GetParam() ? 64 + 2 * 3904 : 3584;
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const auto prepare = [](const QString& appData) {
        run(appData, QStringLiteral("setup"));
        run(appData, QStringLiteral("stage-damaged-move"));
    };
    const long steps =
        stepsOf(tmp.filePath(QStringLiteral("probe")), prepare, QStringLiteral("put-back"));
    ASSERT_GT(steps, 3);
    for (long at = 1; at <= steps + 1; ++at) {
        const QString context = QStringLiteral("put-back killed before step %1").arg(at);
        SCOPED_TRACE(context.toStdString());
        const QString appData = tmp.filePath(QStringLiteral("run%1").arg(at));
        prepare(appData);
        EXPECT_EQ(run(appData, QStringLiteral("put-back"), shimmed(at, {})).killed, at <= steps);
        std::map<QString, int> count;
        for (const QString& line : run(appData, QStringLiteral("check"))
                                       .out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList f = line.split(QLatin1Char(' '));
            ASSERT_NE(f.value(0), QStringLiteral("damaged")) << line.toStdString();
            EXPECT_EQ(f.value(2), QStringLiteral("ok")) << line.toStdString();
            ++count[f.value(0)];
        }
        for (const char* t : {"A1", "A2", "A3", "A5", "B1", "B2", "B3", "S1", "S2"})
            EXPECT_EQ(count[QString::fromLatin1(t)], 1) << t;
        EXPECT_EQ(count.size(), 9u); // A4, the damaged one, is not in a folder
        const QStringList aside = QDir(appData).entryList(
            {QStringLiteral("MovedSets damaged *.dab")}, QDir::Files | QDir::Hidden);
        ASSERT_EQ(aside.size(), 1) << aside.join(QLatin1Char('|')).toStdString();
        QFile kept(appData + QLatin1Char('/') + aside[0]);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.size(), keptSize);
        EXPECT_FALSE(QFileInfo::exists(appData + QStringLiteral("/MovedSets/VelURL.dab")));
        EXPECT_FALSE(QFileInfo::exists(appData + QStringLiteral("/VelSwitch.jnl")));
        QDir(appData).removeRecursively();
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, PutBackKilled, ::testing::Bool(), formName);

// A change whose N-th file call fails (as on a full disk) while the process goes on, followed in
// the same process by another change, then a restart: every set in exactly one place, the
// second change's set there exactly when it was reported done, and a failure always reported.
// Before a decided but unfinished change stopped further writes, a restore failing at its swap
// lost the set added after it at the restart, and a move failing after its switch was marked had
// its journal overwritten by the next move.
struct FailCase {
    const char* first;
    const char* then;
    const char* added; // the set the second change adds, if any
    bool strong = false;
};

class ChangeFailed : public ::testing::TestWithParam<FailCase> {};

TEST_P(ChangeFailed, AtEveryStepThenAnotherChangeLosesNothing) {
    const FailCase c = GetParam();
    const StoreForm form(c.strong);
    const QString first = QString::fromLatin1(c.first);
    const QString then = QString::fromLatin1(c.then);
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const auto prepare = [&](const QString& appData) {
        run(appData, QStringLiteral("setup"));
        run(appData, QStringLiteral("backup"));
    };
    const QString probe = tmp.filePath(QStringLiteral("probe"));
    const QString countFile = tmp.filePath(QStringLiteral("count"));
    prepare(probe);
    ASSERT_FALSE(run(probe, first, failing(0, countFile)).killed);
    QFile f(countFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const long steps = f.readAll().trimmed().toLong();
    ASSERT_GT(steps, 3);

    int failedRuns = 0;
    for (long at = 1; at <= steps; ++at) {
        const QString context =
            QStringLiteral("%1 failing at step %2, then %3").arg(first).arg(at).arg(then);
        SCOPED_TRACE(context.toStdString());
        const QString appData = tmp.filePath(QStringLiteral("run%1").arg(at));
        prepare(appData);
        QProcess p;
        p.setProcessEnvironment(failing(at, {}));
        p.start(QStringLiteral(VQX_EDIT_DRIVER), {appData, first, then});
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitStatus(), QProcess::NormalExit);
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        const bool firstFailed = out.contains(QStringLiteral("result %1 failed").arg(first));
        const bool thenDone = out.contains(QStringLiteral("result %1 ok").arg(then));
        ASSERT_TRUE(firstFailed || out.contains(QStringLiteral("result %1 ok").arg(first)))
            << out.toStdString();
        // A failure names its reason.
        if (firstFailed) {
            EXPECT_FALSE(err.trimmed().isEmpty());
        }
        failedRuns += firstFailed ? 1 : 0;

        const Outcome after = run(appData, QStringLiteral("check"));
        expectEverySetOnce(after.out, context, c.added);
        if (c.added) {
            const bool there =
                after.out.contains(QStringLiteral("%1 B ok").arg(QString::fromLatin1(c.added)));
            EXPECT_EQ(there, thenDone) << out.toStdString() << err.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(appData + QStringLiteral("/VelSwitch.jnl")));
        EXPECT_FALSE(QFileInfo::exists(appData + QStringLiteral("/VelSwap.jnl")));
        QDir(appData).removeRecursively();
        QDir(appData + QStringLiteral(".bak")).removeRecursively();
        if (HasFailure())
            return;
    }
    // Some steps' failures are only tidying (removing the old copy) and still report done.
    EXPECT_GT(failedRuns, 0);
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangeFailed,
                         ::testing::Values(FailCase{"restore", "add-set", "N1"},
                                           FailCase{"move-sets", "move-back", nullptr},
                                           FailCase{"restore", "add-set", "N1", true},
                                           FailCase{"move-sets", "move-back", nullptr, true}),
                         [](const auto& info) {
                             std::string name = info.param.first;
                             std::erase(name, '-');
                             return name + (info.param.strong ? "Strong" : "");
                         });

} // namespace
