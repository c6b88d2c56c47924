#include "store/MovedSets.h"

#include "crypto/Ansi.h"
#include "crypto/ModCrypt.h"
#include "fs/FileIo.h"
#include "fs/SetSwap.h"
#include "fs/StoreNames.h"
#include "store/FolderList.h"
#include "store/FolderOps.h"
#include "store/LinksRecord.h"
#include "store/StrongLinks.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace vqx {
namespace {

const QString& kAreaName = kMovedSetsName;
const QString kOriginName = QStringLiteral("Origin");

QString stagedLinks(const AppPaths& paths) {
    return linksFilePath(movedSetsDir(paths));
}
QString originFile(const AppPaths& paths) {
    return joinPath(movedSetsDir(paths), kOriginName);
}

// The file's bytes; empty when it does not exist.
Result<QByteArray> bytesOrNothing(const QString& path) {
    if (!present(path))
        return QByteArray();
    return readWholeFile(path);
}

// A file of its own for staged sets that cannot be read as records: beside the staging area,
// named by the time, under a name no other file has.
QString keptAsidePath(const AppPaths& paths) {
    const QString stem =
        QStringLiteral("MovedSets damaged ") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"));
    QString path = joinPath(paths.appDataDir, stem + QStringLiteral(".dab"));
    for (int n = 2; present(path); ++n)
        path = joinPath(paths.appDataDir, stem + QStringLiteral(" (%1).dab").arg(n));
    return path;
}

// After a switch that emptied the staging area: its files and directory go.
void clearArea(const AppPaths& paths) {
    ::unlink(QFile::encodeName(stagedLinks(paths)).constData());
    ::unlink(QFile::encodeName(originFile(paths)).constData());
    QDir().rmdir(movedSetsDir(paths));
}

// A move decided but not finished still holds its sets in staged files: completed before the
// staging area is looked at or tidied, or those sets would be taken for none and overwritten.
Status settleFirst(const AppPaths& paths) {
    return unfinishedRefusal(settleDecidedChanges(paths.appDataDir));
}

// A zero-length links file stands for none; once the switch is done it is removed (a load
// would remove it too).
void dropIfEmpty(const QString& linksFile) {
    const QFileInfo info(linksFile);
    if (info.isFile() && !info.isSymLink() && info.size() == 0)
        ::unlink(QFile::encodeName(linksFile).constData());
}

// Where moved sets go back: the folder they came from while it is still a folder of the data
// root, then the root.
QStringList putBackCandidates(const AppPaths& paths, const QString& from) {
    QStringList candidates;
    const QFileInfo fromInfo(from);
    if (!from.isEmpty() && isInsideRoot(paths.dataRoot, from, true) && fromInfo.isDir() &&
        (!fromInfo.isSymLink() || QDir::cleanPath(from) == QDir::cleanPath(paths.dataRoot)))
        candidates << from;
    candidates << paths.dataRoot;
    return candidates;
}

// The whole 3584-byte records of a strong links file that opens soundly with the store key
// (none for no file); fails for a file in the other form or with any damage.
Result<QList<QByteArray>> soundStrongRecords(const QByteArray& file, const ModCrypt& crypt) {
    QList<QByteArray> records;
    if (file.isEmpty())
        return records;
    const StrongLinksOpen opened =
        decodeStrongLinks(file, crypt.strongKey(), crypt.strongInfo(), [&](quint32, const char* r) {
            records.append(QByteArray(r, LinksRecord::kSize));
        });
    if (!opened.sound()) {
        for (QByteArray& r : records)
            wipe(r);
        return Result<QList<QByteArray>>::failure(
            QStringLiteral("not a sound links file of this store"));
    }
    return records;
}

void wipeAll(QList<QByteArray>& records) {
    for (QByteArray& r : records)
        wipe(r);
}

// The put-back's one switch: the folder's file becomes `folderBytes`, the staging area is
// emptied and, when something was damaged, the staged file is kept aside as `keptBytes`.
Status switchPutBack(const AppPaths& paths, const QString& folder, const QByteArray& folderBytes,
                     const QString& keptAside, const QByteArray& keptBytes) {
    FileSwitch sw(switchJournalPath(paths.appDataDir));
    const QString target = linksFilePath(folder);
    QStringList targets = {target, stagedLinks(paths), originFile(paths)};
    if (!keptAside.isEmpty())
        targets << keptAside;
    Status st = sw.declare(targets);
    if (st)
        st = sw.stage(target, folderBytes);
    if (st && !keptAside.isEmpty())
        st = sw.stage(keptAside, keptBytes);
    if (st)
        st = sw.stage(stagedLinks(paths), QByteArray());
    if (st)
        st = sw.stage(originFile(paths), QByteArray());
    if (st)
        st = sw.commit();
    return st;
}

// The strong form of the put-back: the staged file opens with the store key; each record it
// delivers is checked as a record, the sound ones are sealed anew at the end of the folder's
// file. A sealed record cannot be cut out of its file, so when anything is damaged the staged
// file is kept aside whole (it still opens with the store key).
Result<PutBackSets> putBackStrong(const AppPaths& paths, const QByteArray& staged,
                                  const QString& origin, const ModCrypt& crypt) {
    using Out = Result<PutBackSets>;
    PutBackSets out;
    QList<QByteArray> sound;
    const StrongLinksOpen opened = decodeStrongLinks(
        staged, crypt.strongKey(), crypt.strongInfo(), [&](quint32 index, const char* record) {
            QString password;
            const LinksRecord r = decodeStrongRecord(record, &password);
            wipe(password);
            if (r.damage.isEmpty()) {
                sound.append(QByteArray(record, LinksRecord::kSize));
                ++out.count;
                return;
            }
            qWarning("Moved set %u cannot be read as a record (%s): kept aside", index + 1,
                     qPrintable(r.damage.join(QLatin1String("; "))));
            ++out.damaged;
        });
    if (!opened.ok()) { // another store's, or no key: nothing can be told of its sets
        wipeAll(sound);
        return Out::failure(QStringLiteral("The moved sets in %1 cannot be opened: %2")
                                .arg(movedSetsDir(paths), strongFatalText(opened)),
                            opened.fatal == StrongLinksOpen::Fatal::AnotherStore
                                ? ErrorKind::WrongKey
                                : ErrorKind::Damaged);
    }
    for (const StrongDamage& d : opened.damage) {
        qWarning("Moved sets: %s: kept aside", qPrintable(d.text()));
        // A record moved in the file is still delivered; the header alone holds no set.
        if (d.kind != StrongDamage::Kind::Moved && d.kind != StrongDamage::Kind::HeaderChanged)
            ++out.damaged;
    }
    if (out.damaged > 0 || !opened.damage.isEmpty()) {
        out.damaged = std::max(out.damaged, 1);
        out.keptAside = keptAsidePath(paths);
    }

    for (const QString& folder : putBackCandidates(paths, origin)) {
        const auto old = bytesOrNothing(linksFilePath(folder));
        if (!old)
            continue;
        auto records = soundStrongRecords(*old, crypt);
        if (!records)
            continue;
        QList<QByteArray>& all = records.value();
        const qsizetype own = all.size();
        all.append(sound);
        auto sealed = encodeStrongLinks(all, crypt.strongKey(), crypt.strongInfo());
        // The folder's own records only: the moved ones share their buffers with `sound`,
        // still needed when this folder cannot take them.
        all.resize(own);
        wipeAll(all);
        if (!sealed)
            continue;
        const QString target = linksFilePath(folder);
        const Status st =
            switchPutBack(paths, folder, out.count > 0 ? *sealed : *old, out.keptAside, staged);
        if (!st) {
            wipeAll(sound);
            return Out::failure(st.error());
        }
        wipeAll(sound);
        clearArea(paths);
        dropIfEmpty(target);
        out.folder = folder;
        return out;
    }
    wipeAll(sound);
    return Out::failure(QStringLiteral("No folder could take the moved sets back; they stay in %1")
                            .arg(movedSetsDir(paths)));
}

} // namespace

QString movedSetsDir(const AppPaths& paths) {
    return joinPath(paths.appDataDir, kAreaName);
}

bool hasMovedSets(const AppPaths& paths) {
    const QFileInfo info(stagedLinks(paths));
    return info.isFile() && !info.isSymLink() && info.size() > 0;
}

Status stageMovedSets(const AppPaths& paths, const QString& sourceDir,
                      const std::vector<ListRow>& remaining, const std::vector<CopiedSet>& moved,
                      ModCrypt& crypt, const QString& password) {
    if (const Status settled = settleFirst(paths); !settled)
        return settled;
    if (hasMovedSets(paths))
        return Status::failure(QStringLiteral("Moved sets are still waiting to be pasted"));
    if (!isInsideRoot(paths.dataRoot, sourceDir, true))
        return Status::failure(
            QStringLiteral("%1 is not a folder of the data root").arg(sourceDir));
    if (const Status made = makeOwnerDir(movedSetsDir(paths)); !made)
        return made;
    std::vector<ListRow> staged;
    staged.reserve(moved.size());
    for (const CopiedSet& s : moved) {
        ListRow row = rowFromRecord(s.toRecord(), QStringLiteral("1"), false);
        row.icon = s.method; // kept as copied
        staged.push_back(std::move(row));
    }
    FileSwitch sw(switchJournalPath(paths.appDataDir));
    const QString source = linksFilePath(sourceDir);
    if (Status s = sw.declare({source, stagedLinks(paths), originFile(paths)}); !s)
        return s;
    if (Status s = sw.stage(source,
                            [&](QIODevice& f) { return writeRows(f, remaining, crypt, password); });
        !s)
        return s;
    if (Status s = sw.stage(stagedLinks(paths),
                            [&](QIODevice& f) { return writeRows(f, staged, crypt, password); });
        !s)
        return s;
    if (Status s = sw.stage(originFile(paths), QDir::cleanPath(sourceDir).toUtf8()); !s)
        return s;
    if (Status s = sw.commit(); !s)
        return s;
    dropIfEmpty(source);
    return {};
}

Status pasteMovedSets(const AppPaths& paths, const QString& targetDir,
                      const std::vector<ListRow>& rows, ModCrypt& crypt, const QString& password) {
    if (!isInsideRoot(paths.dataRoot, targetDir, true))
        return Status::failure(
            QStringLiteral("%1 is not a folder of the data root").arg(targetDir));
    FileSwitch sw(switchJournalPath(paths.appDataDir));
    const QString target = linksFilePath(targetDir);
    if (Status s = sw.declare({target, stagedLinks(paths), originFile(paths)}); !s)
        return s;
    if (Status s =
            sw.stage(target, [&](QIODevice& f) { return writeRows(f, rows, crypt, password); });
        !s)
        return s;
    if (Status s = sw.stage(stagedLinks(paths), QByteArray()); !s)
        return s;
    if (Status s = sw.stage(originFile(paths), QByteArray()); !s)
        return s;
    if (Status s = sw.commit(); !s)
        return s;
    dropIfEmpty(target);
    clearArea(paths);
    return {};
}

Result<PutBackSets> putBackMovedSets(const AppPaths& paths, const ModCrypt* crypt) {
    if (const Status settled = settleFirst(paths); !settled)
        return Result<PutBackSets>::failure(settled.error());
    if (!present(movedSetsDir(paths)))
        return PutBackSets{};
    const auto staged = bytesOrNothing(stagedLinks(paths));
    if (!staged)
        return Result<PutBackSets>::failure(staged.error());
    if (staged->isEmpty()) {
        clearArea(paths); // a paste or put back that was done but not tidied up
        return PutBackSets{};
    }
    const auto origin = bytesOrNothing(originFile(paths));
    if (!origin)
        return Result<PutBackSets>::failure(origin.error());
    if (isStrongLinks(*staged)) {
        // Sealed under the store key: put back once the store is unlocked.
        if (!crypt || !crypt->strong()) {
            PutBackSets waiting;
            waiting.waitsForKey = true;
            return waiting;
        }
        return putBackStrong(paths, *staged, QString::fromUtf8(*origin), *crypt);
    }

    // Each staged set is checked as a record first: sound ones go back; damaged ones, and a
    // piece of a record at the end, are kept aside in a file of their own, never dropped.
    const qint64 size = LinksRecord::kSize;
    const int count = int(staged->size() / size);
    QByteArray sound;
    QByteArray damaged;
    PutBackSets out;
    for (int k = 0; k < count; ++k) {
        const char* record = staged->constData() + qint64(k) * size;
        const QStringList damage = linksRecordDamage(record);
        if (damage.isEmpty()) {
            sound.append(record, size);
            ++out.count;
        } else {
            qWarning("Moved set %d cannot be read as a record (%s): kept aside", k + 1,
                     qPrintable(damage.join(QLatin1String("; "))));
            damaged.append(record, size);
            ++out.damaged;
        }
    }
    if (staged->size() % size != 0) {
        damaged += staged->mid(qint64(count) * size);
        ++out.damaged;
    }
    if (!damaged.isEmpty())
        out.keptAside = keptAsidePath(paths);

    // The folder it came from, while its file can take whole records at its end; else the root.
    for (const QString& folder : putBackCandidates(paths, QString::fromUtf8(*origin))) {
        const auto old = bytesOrNothing(linksFilePath(folder));
        if (!old || old->size() % size != 0)
            continue;
        const Status s = switchPutBack(paths, folder, *old + sound, out.keptAside, damaged);
        if (!s)
            return Result<PutBackSets>::failure(s.error());
        clearArea(paths);
        out.folder = folder;
        return out;
    }
    return Result<PutBackSets>::failure(
        QStringLiteral("No folder could take the moved sets back; they stay in %1")
            .arg(movedSetsDir(paths)));
}

} // namespace vqx
