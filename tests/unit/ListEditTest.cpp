// Editing a folder's list: the moves, copy, move, delete and paste of sets, in the rows and in
// the folder's links file.

#include "StoreFixtures.h"
#include "ui/LogonListFixture.h"

#include "base/PasswordRecord.h"
#include "cli/Commands.h"
#include "cli/StoreLock.h"
#include "crypto/StrongKey.h"
#include "store/CopyState.h"
#include "store/FolderList.h"
#include "store/FolderStaging.h"
#include "store/ListEdit.h"
#include "store/MovedSets.h"
#include "store/Unpasted.h"

#include <QFileInfo>
#include <QLockFile>

#include <sodium.h>
#include <unistd.h>

using namespace vqx;
using vqx::test::SetFields;

namespace {

class ListEdit : public vqx::test::StoreFixture {
protected:
    // A folder holding sets titled "1".."n" (set 2 without a password).
    QString folderOf(const QString& rel, int n, const QString& prefix = {}) {
        const QString dir = folder(rel);
        for (int i = 1; i <= n; ++i)
            addSet(dir, SetFields(prefix + QString::number(i), QStringLiteral("https://e.example/"),
                                  QStringLiteral("user%1").arg(i),
                                  i == 2 ? QString() : QStringLiteral("pw%1").arg(i)));
        return dir;
    }
    std::vector<ListRow> load(const QString& dir) {
        LoadResult res = loadFolderList(dir, state.crypt, state.windowPassword, false);
        EXPECT_FALSE(res.readError);
        EXPECT_FALSE(res.damaged());
        return res.rows;
    }
    static QStringList titles(const std::vector<ListRow>& rows) {
        QStringList out;
        for (const ListRow& r : rows)
            out << r.text;
        return out;
    }
    static QStringList keyNumbers(const std::vector<ListRow>& rows) {
        QStringList out;
        for (const ListRow& r : rows)
            out << r.keyNumber().value_or(QStringLiteral("?"));
        return out;
    }
    Status save(const QString& dir, const std::vector<ListRow>& rows) {
        return saveFolderList(dir, rows, state.crypt, state.windowPassword);
    }
    QString password(const ListRow& row) {
        CryptSession session(state.crypt);
        const QString cipher = row.passwordCipher().value_or(QString());
        return cipher.isEmpty() ? QString() : state.crypt.DecryptStr(cipher, state.windowPassword);
    }
};

TEST_F(ListEdit, MovesFollowTheirTableAndTheFileFollowsTheList) {
    struct Case {
        RowMove move;
        int pos; // from 0
        int rows;
        std::optional<int> to;
        const char* order; // of the titles after the move
    };
    const Case cases[] = {
        {RowMove::Up, 0, 1, {}, "1"},        {RowMove::Down, 0, 1, {}, "1"},
        {RowMove::Top, 0, 1, {}, "1"},       {RowMove::Bottom, 0, 1, {}, "1"},
        {RowMove::Up, 0, 4, {}, "1234"},     {RowMove::Up, 2, 4, 1, "1324"},
        {RowMove::Down, 3, 4, {}, "1234"},   {RowMove::Down, 1, 4, 2, "1324"},
        {RowMove::Top, 0, 4, {}, "1234"},    {RowMove::Top, 2, 4, 0, "3124"},
        {RowMove::Bottom, 3, 4, {}, "1234"}, {RowMove::Bottom, 0, 4, 3, "2341"},
        {RowMove::Bottom, 2, 4, 3, "1243"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "move " << int(c.move) << " of row " << c.pos + 1 << " of " << c.rows);
        QTemporaryDir dirTmp;
        const QString dir = dirTmp.path();
        for (int i = 1; i <= c.rows; ++i)
            addSet(dir, SetFields(QString::number(i), QStringLiteral("u"), QStringLiteral("n"),
                                  QStringLiteral("p%1").arg(i)));
        std::vector<ListRow> rows = load(dir);
        const QString movedKey = rows[size_t(c.pos)].key;
        const std::optional<int> to = moveRow(rows, c.pos, c.move, false);
        EXPECT_EQ(to, c.to);
        EXPECT_EQ(titles(rows).join(QString()), QString::fromLatin1(c.order));
        if (!to)
            continue;
        EXPECT_EQ(rows[size_t(*to)].key, movedKey); // the moved row keeps its key number
        ASSERT_TRUE(save(dir, rows).ok());
        const std::vector<ListRow> reloaded = load(dir);
        EXPECT_EQ(titles(reloaded).join(QString()), QString::fromLatin1(c.order));
        EXPECT_EQ(password(reloaded[size_t(*to)]), QStringLiteral("p%1").arg(c.pos + 1));
    }
}

TEST_F(ListEdit, MovedRowTakesTheUsernameMaskInForce) {
    const QString dir = folderOf(QStringLiteral("A"), 3);
    std::vector<ListRow> rows = load(dir);
    ASSERT_EQ(moveRow(rows, 2, RowMove::Top, true), 0);
    EXPECT_EQ(rows[0].sub[1], kMask);
    EXPECT_EQ(rows[0].tag, QStringLiteral("user3"));
}

TEST_F(ListEdit, MoveTwoOfFiveThenPasteBeforeTheFirstRow) {
    const QString dir = folderOf(QStringLiteral("A"), 5);
    std::vector<ListRow> rows = load(dir);
    const std::vector<CopiedSet> buffer = copySets(rows, {3, 1}); // rows 4 and 2, any order
    ASSERT_EQ(buffer.size(), 2u);
    EXPECT_EQ(buffer[0].title, QStringLiteral("2"));
    EXPECT_EQ(buffer[0].passwordField, QStringLiteral("000000000")); // set 2 has no password
    EXPECT_EQ(removeRows(rows, {1, 3}), 2);
    ASSERT_TRUE(
        stageMovedSets(state.paths, dir, rows, buffer, state.crypt, state.windowPassword).ok());
    EXPECT_EQ(titles(rows), QStringList({"1", "3", "5"}));
    EXPECT_EQ(titles(load(dir)), QStringList({"1", "3", "5"}));
    EXPECT_TRUE(hasMovedSets(state.paths));

    ASSERT_TRUE(insertSets(rows, 0, buffer, false).ok());
    ASSERT_TRUE(pasteMovedSets(state.paths, dir, rows, state.crypt, state.windowPassword).ok());
    EXPECT_EQ(titles(rows), QStringList({"2", "4", "1", "3", "5"}));
    // Rows 1, 3, 5 kept their numbers; the pasted sets took the lowest free ones.
    EXPECT_EQ(keyNumbers(rows), QStringList({"2", "4", "1", "3", "5"}));
    // Every pasted row shows the password mask, also the one without a password.
    EXPECT_EQ(rows[0].sub[2], kMask);
    EXPECT_EQ(rows[1].sub[2], kMask);
    EXPECT_EQ(rows[0].tag, QStringLiteral("user2"));

    const std::vector<ListRow> reloaded = load(dir);
    EXPECT_EQ(titles(reloaded), QStringList({"2", "4", "1", "3", "5"}));
    EXPECT_EQ(password(reloaded[0]), QString());
    EXPECT_EQ(password(reloaded[1]), QStringLiteral("pw4"));
    EXPECT_EQ(reloaded[0].sub[2], QString()); // after a load the mask is the password's again
    EXPECT_FALSE(hasMovedSets(state.paths));
    EXPECT_FALSE(QFileInfo::exists(movedSetsDir(state.paths)));
}

TEST_F(ListEdit, CopyPastesAfterTheLastRowOfAnotherFolderWithFreshKeys) {
    const QString a = folderOf(QStringLiteral("A"), 3);
    const QString b = folderOf(QStringLiteral("B"), 3, QStringLiteral("b"));
    const std::vector<ListRow> source = load(a);
    const std::vector<CopiedSet> buffer = copySets(source, {0, 2});

    std::vector<ListRow> target = load(b);
    removeRows(target, {0}); // numbers 2, 3 in use: the pasted sets take 1, then 4
    ASSERT_TRUE(insertSets(target, int(target.size()), buffer, true).ok());
    EXPECT_EQ(titles(target), QStringList({"b2", "b3", "1", "3"}));
    EXPECT_EQ(keyNumbers(target), QStringList({"2", "3", "1", "4"}));
    EXPECT_EQ(target[2].sub[1], kMask); // usernames hidden
    ASSERT_TRUE(save(b, target).ok());
    const std::vector<ListRow> reloaded = load(b);
    EXPECT_EQ(titles(reloaded), QStringList({"b2", "b3", "1", "3"}));
    EXPECT_EQ(password(reloaded[3]), QStringLiteral("pw3"));
    EXPECT_EQ(titles(load(a)), QStringList({"1", "2", "3"})); // a copy leaves the source
}

TEST_F(ListEdit, DeletingAllRowsRemovesTheFile) {
    const QString dir = folderOf(QStringLiteral("A"), 3);
    std::vector<ListRow> rows = load(dir);
    EXPECT_EQ(removeRows(rows, {2, 0, 1, 7}), 3);
    ASSERT_TRUE(save(dir, rows).ok());
    EXPECT_FALSE(QFileInfo::exists(linksFilePath(dir)));
}

TEST_F(ListEdit, MalformedKeyFailsTheSaveAndThePasteWithoutLosingRows) {
    const QString dir = folderOf(QStringLiteral("A"), 3);
    const QByteArray before = bytesOf(linksFilePath(dir));
    std::vector<ListRow> rows = load(dir);
    rows[1].key = QStringLiteral("KP"); // its first "P" stands before position 3
    moveRow(rows, 0, RowMove::Bottom, false);
    EXPECT_FALSE(save(dir, rows).ok());
    EXPECT_EQ(bytesOf(linksFilePath(dir)), before);
    const std::vector<ListRow> kept = rows;
    EXPECT_FALSE(insertSets(rows, 0, copySets(kept, {2}), false).ok());
    EXPECT_EQ(titles(rows), titles(kept));
}

TEST_F(ListEdit, UnpastedMoveIsPutBackInItsFolderOrTheRoot) {
    for (const bool folderGone : {false, true}) {
        SCOPED_TRACE(folderGone ? "folder gone" : "folder there");
        const QString dir = folderOf(QStringLiteral("A"), 3);
        std::vector<ListRow> rows = load(dir);
        const std::vector<CopiedSet> buffer = copySets(rows, {0});
        removeRows(rows, {0});
        ASSERT_TRUE(
            stageMovedSets(state.paths, dir, rows, buffer, state.crypt, state.windowPassword).ok());
        // A second move must not replace what waits.
        EXPECT_FALSE(
            stageMovedSets(state.paths, dir, rows, buffer, state.crypt, state.windowPassword).ok());
        if (folderGone) {
            ASSERT_TRUE(QDir(dir).removeRecursively());
        }
        const auto back = putBackMovedSets(state.paths);
        ASSERT_TRUE(back.ok()) << back.error().toStdString();
        EXPECT_EQ(back->count, 1);
        const QString into = folderGone ? state.paths.dataRoot : dir;
        EXPECT_EQ(back->folder, into);
        const std::vector<ListRow> there = load(into);
        ASSERT_FALSE(there.empty());
        EXPECT_EQ(there.back().text, QStringLiteral("1"));
        EXPECT_EQ(password(there.back()), QStringLiteral("pw1"));
        EXPECT_FALSE(hasMovedSets(state.paths));
        EXPECT_EQ(putBackMovedSets(state.paths)->count, 0); // nothing twice
        QDir(dir).removeRecursively();
    }
}

TEST_F(ListEdit, MovingTheLastSetLeavesNoFile) {
    const QString dir = folderOf(QStringLiteral("A"), 1);
    std::vector<ListRow> rows = load(dir);
    const std::vector<CopiedSet> buffer = copySets(rows, {0});
    removeRows(rows, {0});
    ASSERT_TRUE(
        stageMovedSets(state.paths, dir, rows, buffer, state.crypt, state.windowPassword).ok());
    EXPECT_FALSE(QFileInfo::exists(linksFilePath(dir)));
}

// A full disk (a file size limit) at the move and at the paste: the step fails, says why, and
// every set stays where it was before the step.
TEST_F(ListEdit, FullDiskFailsMoveAndPasteWithoutLoss) {
    const QString a = folderOf(QStringLiteral("A"), 3);
    const QString b = folderOf(QStringLiteral("B"), 2, QStringLiteral("b"));
    const QByteArray aBefore = bytesOf(linksFilePath(a));
    std::vector<ListRow> rows = load(a);
    const std::vector<CopiedSet> buffer = copySets(rows, {0});
    removeRows(rows, {0});
    Status st;
    {
        const vqx::test::FileSizeLimit limit(LinksRecord::kSize); // no file of two records
        st = stageMovedSets(state.paths, a, rows, buffer, state.crypt, state.windowPassword);
    }
    EXPECT_FALSE(st.ok());
    EXPECT_FALSE(st.error().isEmpty());
    EXPECT_EQ(bytesOf(linksFilePath(a)), aBefore);
    EXPECT_FALSE(hasMovedSets(state.paths));

    ASSERT_TRUE(
        stageMovedSets(state.paths, a, rows, buffer, state.crypt, state.windowPassword).ok());
    const QByteArray bBefore = bytesOf(linksFilePath(b));
    std::vector<ListRow> target = load(b);
    ASSERT_TRUE(insertSets(target, 0, buffer, false).ok());
    {
        const vqx::test::FileSizeLimit limit(2 * LinksRecord::kSize);
        st = pasteMovedSets(state.paths, b, target, state.crypt, state.windowPassword);
    }
    EXPECT_FALSE(st.ok());
    EXPECT_EQ(bytesOf(linksFilePath(b)), bBefore);
    EXPECT_TRUE(hasMovedSets(state.paths)); // still waiting, so it can be put back
    ASSERT_EQ(putBackMovedSets(state.paths)->count, 1);
    EXPECT_EQ(titles(load(a)), QStringList({"2", "3", "1"}));
}

// The paste entries after each step of a sequence ("*" enabled, "-" disabled: list paste,
// folder paste), and what the buffers hold.
TEST(CopyStateRules, PasteEntriesAndBuffers) {
    CopyState c;
    const auto entries = [&c] {
        return QString() + (c.listPasteEnabled() ? '*' : '-') +
               (c.folderPasteEnabled() ? '*' : '-');
    };
    EXPECT_EQ(entries(), "--"); // at start
    c.setsCopied({CopiedSet{}}, true);
    EXPECT_EQ(entries(), "**");
    EXPECT_TRUE(c.setsMoved());
    c.emptyBuffers(); // a copy in an empty list: buffers empty, entries as they were
    EXPECT_EQ(entries(), "**");
    EXPECT_TRUE(c.sets().empty());
    EXPECT_FALSE(c.setsMoved());
    c.folderStaged(QStringLiteral("/s/TempCopy/Banking")); // a folder copy replaces the sets
    EXPECT_EQ(entries(), "-*");
    EXPECT_TRUE(c.sets().empty());
    c.setsCopied({CopiedSet{}, CopiedSet{}}, false); // a set copy replaces the folder
    EXPECT_EQ(entries(), "**");
    EXPECT_TRUE(c.stagedFolder().isEmpty());
    EXPECT_EQ(c.sets().size(), 2u);
    c.clear(); // a paste, or a failed copy or paste
    EXPECT_EQ(entries(), "--");
    EXPECT_TRUE(c.sets().empty());
    EXPECT_TRUE(c.stagedFolder().isEmpty());
}

// Staged sets are checked as records before they go back: a damaged one (or a piece of one at
// the end of the staging file) is kept aside in a file of its own, named in the message; the
// sound ones go back; nothing is dropped and nothing unreadable reaches the folder. Before, the
// damaged record was appended as it was and the piece at the end was silently lost.
TEST_F(ListEdit, DamagedMovedSetsAreKeptAsideAndNamedNeverDropped) {
    struct Case {
        const char* what;
        int at;          // offset in the second staged record; -1: a piece appended at the end
        QByteArray with; // bytes written there
        QStringList back;
    };
    const Case cases[] = {
        {"title prefix not a number", 0, "12x456789", {"2", "4", "1"}},
        {"URL prefix beyond its field", 512, "000009999", {"2", "4", "1"}},
        {"unknown logon method", 3070, QByteArray("\x09\x00", 2), {"2", "4", "1"}},
        {"a piece of a record at the end", -1, QByteArray(100, 'z'), {"2", "4", "1", "3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString a = folderOf(QStringLiteral("A"), 4);
        std::vector<ListRow> rows = load(a);
        const std::vector<CopiedSet> buffer = copySets(rows, {0, 2});
        removeRows(rows, {0, 2});
        ASSERT_TRUE(
            stageMovedSets(state.paths, a, rows, buffer, state.crypt, state.windowPassword).ok());
        const QString staged = linksFilePath(movedSetsDir(state.paths));
        QByteArray bytes = bytesOf(staged);
        ASSERT_EQ(bytes.size(), 2 * LinksRecord::kSize);
        QByteArray aside;
        if (c.at < 0) {
            bytes += c.with;
            aside = c.with;
        } else {
            bytes.replace(LinksRecord::kSize + c.at, c.with.size(), c.with);
            aside = bytes.mid(LinksRecord::kSize);
        }
        ASSERT_TRUE(test::putFile(staged, bytes));

        const UnpastedPutBack back = putBackUnpasted(state.paths);
        ASSERT_EQ(back.failed.size(), 1);
        const QString file = back.failed[0].section(QStringLiteral(": "), 1);
        EXPECT_TRUE(
            back.failed[0].startsWith(QStringLiteral("1 Damaged Moved Set(s), Kept Aside In: %1")
                                          .arg(state.paths.appDataDir)))
            << back.failed[0].toStdString();
        EXPECT_EQ(bytesOf(file), aside);
        EXPECT_TRUE(unpastedMessage(back).contains(file));
        EXPECT_EQ(titles(load(a)), c.back);
        EXPECT_FALSE(hasMovedSets(state.paths));
        ASSERT_TRUE(QFile::remove(file));
        ASSERT_TRUE(QDir(a).removeRecursively());
    }
}

// In a strong store the staged sets are sealed under the store key: without a key nothing is
// touched (they wait for the unlock), under another store's key they are refused and named and
// nothing is touched, and under their own they go back, sealed anew into their folder.
TEST_F(ListEdit, StrongMovedSetsGoBackOnlyUnderTheirStoreKey) {
    const KdfParams fast{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
    const auto holdNewStore = [&](ModCrypt& crypt) {
        KeyCreate made = createKeyFile(QStringLiteral("key pass"), &fast);
        ASSERT_TRUE(made.ok());
        crypt.setStrongStore(std::move(made.storeKey), made.info);
    };
    holdNewStore(state.crypt);
    const QString a = folderOf(QStringLiteral("A"), 4);
    std::vector<ListRow> rows = load(a);
    const std::vector<CopiedSet> buffer = copySets(rows, {0, 2});
    removeRows(rows, {0, 2});
    ASSERT_TRUE(
        stageMovedSets(state.paths, a, rows, buffer, state.crypt, state.windowPassword).ok());
    const QString staged = linksFilePath(movedSetsDir(state.paths));
    const QByteArray stagedBytes = bytesOf(staged);
    const QByteArray folderBytes = bytesOf(linksFilePath(a));
    ASSERT_TRUE(isStrongLinks(stagedBytes));

    const Result<PutBackSets> noKey = putBackMovedSets(state.paths);
    ASSERT_TRUE(noKey.ok());
    EXPECT_TRUE(noKey->waitsForKey);
    ModCrypt other;
    holdNewStore(other);
    const Result<PutBackSets> otherKey = putBackMovedSets(state.paths, &other);
    ASSERT_FALSE(otherKey.ok());
    EXPECT_EQ(otherKey.kind(), ErrorKind::WrongKey);
    EXPECT_TRUE(otherKey.error().contains(QStringLiteral("another store")))
        << otherKey.error().toStdString();
    EXPECT_EQ(bytesOf(staged), stagedBytes);
    EXPECT_EQ(bytesOf(linksFilePath(a)), folderBytes);

    const Result<PutBackSets> own = putBackMovedSets(state.paths, &state.crypt);
    ASSERT_TRUE(own.ok()) << own.error().toStdString();
    EXPECT_EQ(own->count, 2);
    EXPECT_EQ(own->damaged, 0);
    EXPECT_EQ(titles(load(a)), (QStringList{"2", "4", "1", "3"}));
    EXPECT_FALSE(hasMovedSets(state.paths));
}

TEST_F(ListEdit, StartUpPutsBackEveryUnpastedMoveAndSaysSoOnce) {
    EXPECT_EQ(unpastedMessage(putBackUnpasted(state.paths)), QString()); // nothing waits
    const QString a = folderOf(QStringLiteral("A"), 2);
    folderOf(QStringLiteral("Old/Banking"), 1, QStringLiteral("b"));
    std::vector<ListRow> rows = load(a);
    const std::vector<CopiedSet> buffer = copySets(rows, {1});
    removeRows(rows, {1});
    ASSERT_TRUE(
        stageMovedSets(state.paths, a, rows, buffer, state.crypt, state.windowPassword).ok());
    ASSERT_TRUE(stageFolderMove(state.paths, folder(QStringLiteral("Old/Banking"))).ok());
    ASSERT_TRUE(QDir(folder(QStringLiteral("Old"))).removeRecursively());

    const UnpastedPutBack back = putBackUnpasted(state.paths);
    EXPECT_EQ(unpastedMessage(back),
              QStringLiteral("\r\n\r\nItems Moved But Not Pasted Before The Program Ended\r\n"
                             "Were Put Back:\r\n1 Moved Set(s) Back Into: Vellumark QX/A\r\n"
                             "The Moved Folder Back As: Vellumark QX/Banking"));
    EXPECT_EQ(titles(load(a)), QStringList({"1", "2"}));
    EXPECT_EQ(titles(load(folder(QStringLiteral("Banking")))), QStringList({"b1"}));
    EXPECT_TRUE(putBackUnpasted(state.paths).done.isEmpty());
}

} // namespace

// Sets moved in the program that cannot be put back stay under the current password: the
// command-line password change refuses, so that they never become unreadable.
TEST_F(ListEdit, CommandLinePasswordChangeRefusesWhileMovedSetsCannotBePutBack) {
    const QString dir = folderOf(QStringLiteral("Stuck"), 2);
    std::vector<ListRow> rows = load(dir);
    const std::vector<CopiedSet> buffer = copySets(rows, {1});
    removeRows(rows, {1});
    ASSERT_TRUE(
        stageMovedSets(state.paths, dir, rows, buffer, state.crypt, state.windowPassword).ok());
    // The note of where the staged sets came from can no longer be read (a directory now
    // stands in its place), so the put-back fails and they stay where they wait, under the
    // password in force; the store itself is whole.
    const QDir area(movedSetsDir(state.paths));
    QString note;
    for (const QString& name : area.entryList(QDir::Files))
        if (area.filePath(name) != linksFilePath(area.path()))
            note = area.filePath(name);
    ASSERT_FALSE(note.isEmpty());
    const QString aside = note + QStringLiteral(".aside");
    ASSERT_TRUE(QFile::rename(note, aside));
    ASSERT_TRUE(QDir().mkdir(note));
    {
        CryptSession session(state.crypt);
        ASSERT_TRUE(PasswordRecord::make(state.crypt, state.windowPassword, kDefaultCheckValue)
                        .writeFile(state.paths.passwordFile)
                        .ok());
    }
    const QByteArray passwordFile = test::fileBytes(state.paths.passwordFile);
    cli::CliOptions opts;
    opts.command = QStringLiteral("passwd");
    opts.paths = state.paths;
    opts.passwordStdin = true;
    // The current password and the new one twice on standard input, as a script would give them.
    int lines[2];
    ASSERT_EQ(::pipe(lines), 0);
    const QByteArray typed = state.windowPassword.toLatin1() + "\nNew Pass 9\nNew Pass 9\n";
    ASSERT_EQ(::write(lines[1], typed.constData(), size_t(typed.size())), typed.size());
    ::close(lines[1]);
    const int savedStdin = ::dup(STDIN_FILENO);
    ::dup2(lines[0], STDIN_FILENO);
    ::close(lines[0]);
    const int exitCode = cli::runPasswd(opts);
    ::dup2(savedStdin, STDIN_FILENO);
    ::close(savedStdin);
    EXPECT_EQ(exitCode, cli::kExitBadInput);
    EXPECT_TRUE(hasMovedSets(state.paths)); // still waiting, under the password they were made
    EXPECT_EQ(test::fileBytes(state.paths.passwordFile), passwordFile);
    // Put right, they go back and open with the password still in force.
    ASSERT_TRUE(QDir().rmdir(note));
    ASSERT_TRUE(QFile::rename(aside, note));
    EXPECT_EQ(putBackUnpasted(state.paths).failed, QStringList());
    EXPECT_EQ(titles(load(dir)).size(), 2);
}

// vellumark-cli settles sets the program moved and never pasted (it was killed) before it reads
// the store, so no listing or export misses them; while the program holds the store, they are
// its own and stay where they wait.
TEST_F(ListEdit, CommandLineRunsPutBackSetsMovedButNeverPasted) {
    for (const bool programRunning : {true, false}) {
        SCOPED_TRACE(programRunning ? "program holds the store" : "program was killed");
        const QString dir = folderOf(QStringLiteral("A%1").arg(programRunning), 3);
        std::vector<ListRow> rows = load(dir);
        const std::vector<CopiedSet> buffer = copySets(rows, {1});
        removeRows(rows, {1});
        ASSERT_TRUE(
            stageMovedSets(state.paths, dir, rows, buffer, state.crypt, state.windowPassword).ok());
        QLockFile program(cli::storeLockPath(state.paths));
        if (programRunning) {
            ASSERT_TRUE(program.tryLock(0));
        }
        EXPECT_FALSE(cli::settleStore(state.paths).has_value());
        EXPECT_EQ(hasMovedSets(state.paths), programRunning);
        EXPECT_EQ(titles(load(dir)).size(), programRunning ? 2 : 3);
        program.unlock();
        if (programRunning) {
            ASSERT_TRUE(putBackMovedSets(state.paths).ok());
        }
    }
}
