#include "fs/SetSwap.h"

#include "fs/FileIo.h"
#include "fs/FolderTree.h"
#include "fs/Paths.h"
#include "fs/StoreNames.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vqx {

namespace {

constexpr char kSwapMagic[] = "VQX-SWAP 1";
const QString& kStagingName = kSetStagingName;
const QString& kOutgoingName = kSetOutgoingName;

// When the set at `base` was last written: the newer time of its password file and its root's
// links file.
QDateTime setDate(const QString& base) {
    QDateTime newest;
    for (const QString& marker : {joinPath(base, kPasswordFileName),
                                  joinPath(joinPath(base, kDataRootName), kLinksFileName)}) {
        const QFileInfo fi(marker);
        if (fi.isFile() && (!newest.isValid() || fi.lastModified() > newest))
            newest = fi.lastModified();
    }
    return newest;
}

QString shownDate(const QByteArray& iso) {
    const QDateTime t = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    return t.isValid() ? QLocale::system().toString(t.toLocalTime(), QLocale::ShortFormat)
                       : QStringLiteral("an unknown time");
}

Status renameEntry(const QString& from, const QString& to) {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return Status::failure(
            QStringLiteral("cannot move %1 to %2: %3").arg(from, to, systemError(errno)));
    return {};
}

// Removes a directory tree without following links; true when it is gone.
bool removeTree(const QString& path) {
    const QFileInfo fi(path);
    if (fi.isSymLink() || (fi.exists() && !fi.isDir()))
        return QFile::remove(path);
    return !fi.exists() || QDir(path).removeRecursively();
}

// Step 3 and 4 of a replacement, also after a kill: every step is skipped when already done.
Status finishSwap(const QString& base, bool newRoot, bool newPassword) {
    const QString staging = joinPath(base, kStagingName);
    const QString outgoing = joinPath(base, kOutgoingName);
    if (const Status made = makeOwnerDir(outgoing); !made)
        return made;
    for (const auto& [name, inNew] :
         {std::pair{kDataRootName, newRoot}, std::pair{kPasswordFileName, newPassword}}) {
        const QString current = joinPath(base, name);
        const QString staged = joinPath(staging, name);
        if (inNew && !present(staged))
            continue; // already in place
        if (present(current)) {
            // Whatever stands at the outgoing name is an older leftover of the same kind.
            if (present(joinPath(outgoing, name)) && !removeTree(joinPath(outgoing, name)))
                return Status::failure(
                    QStringLiteral("cannot remove %1").arg(joinPath(outgoing, name)));
            if (const Status moved = renameEntry(current, joinPath(outgoing, name)); !moved)
                return moved;
        }
        if (inNew)
            if (const Status moved = renameEntry(staged, current); !moved)
                return moved;
    }
    if (const Status synced = syncDirectory(base); !synced)
        return synced;
    if (!removeTree(outgoing) || !removeTree(staging))
        return Status::failure(
            QStringLiteral("the new set is in place, but %1 could not be removed").arg(outgoing));
    if (!QFile::remove(swapJournalPath(base)) && present(swapJournalPath(base)))
        return Status::failure(
            QStringLiteral("cannot remove the journal %1").arg(swapJournalPath(base)));
    return syncDirectory(base);
}

} // namespace

QString swapJournalPath(const QString& base) {
    return joinPath(base, kSwapJournalName);
}

Status completePendingSwap(const QString& base, QString* done) {
    const QString journal = swapJournalPath(base);
    if (!present(journal)) {
        // A copy that never got its journal: never in use, so it goes.
        const QString staging = joinPath(base, kStagingName);
        const QString outgoing = joinPath(base, kOutgoingName);
        const bool leftovers = present(staging) || present(outgoing);
        if (!removeTree(staging) || !removeTree(outgoing))
            return Status::failure(QStringLiteral("cannot remove %1").arg(staging));
        // Killed while the journal was first written: its temporary file goes too.
        const QByteArray cutShort = QFile::encodeName(stagedPath(journal));
        if (::unlink(cutShort.constData()) != 0 && errno != ENOENT)
            return Status::failure(QStringLiteral("cannot remove %1").arg(stagedPath(journal)));
        if (leftovers && done)
            *done = QStringLiteral("removed an unfinished copy of a file set in %1").arg(base);
        return {};
    }
    auto text = readWholeFile(journal);
    if (!text)
        return Status::failure(text.error());
    const QList<QByteArray> lines = text->split('\n');
    if (lines.size() < 2 || lines[0] != kSwapMagic)
        return Status::failure(
            QStringLiteral("%1 is not a journal of this program; it was left as it is")
                .arg(journal));
    const Status s = finishSwap(base, lines[1].contains('r'), lines[1].contains('p'));
    if (s && done) {
        // Later lines (journals of this program since it names them): where the set came
        // from, when that set was written and when the replacement began.
        QString from, dated, begun;
        for (const QByteArray& line : lines.mid(2)) {
            if (line.startsWith("from "))
                from = QString::fromUtf8(line.mid(5));
            else if (line.startsWith("dated "))
                dated = shownDate(line.mid(6));
            else if (line.startsWith("begun "))
                begun = shownDate(line.mid(6));
        }
        if (!lines[1].contains('r'))
            *done = QStringLiteral("finished removing the file set in %1").arg(base);
        else if (from.isEmpty())
            *done = QStringLiteral("finished an interrupted replacement of the file set in %1")
                        .arg(base);
        else
            *done = QStringLiteral("finished replacing the file set in %1 with the set from %2 "
                                   "(that set dated %3; the replacement was begun %4)")
                        .arg(base, from, dated.isEmpty() ? QStringLiteral("unknown") : dated,
                             begun.isEmpty() ? QStringLiteral("at an unknown time") : begun);
    }
    return s;
}

Commit replaceFileSet(const QString& source, const QString& base,
                      const std::function<void(int, int)>& progress, QStringList* skipped) {
    if (const Status made = makeOwnerDir(base); !made)
        return made;
    // Both sets are brought to rest first: a re-encryption or a replacement that a killed
    // process left half done in either would otherwise be copied, or finished later over the
    // new set.
    for (const QString& dir : {source, base}) {
        if (const Status settled = completePendingSwitch(switchJournalPath(dir)); !settled)
            return settled;
        if (const Status settled = completePendingSwap(dir); !settled)
            return settled;
    }
    const QString sourceRoot = joinPath(source, kDataRootName);
    if (!isRealDir(sourceRoot))
        return Status::failure(QStringLiteral("%1 is not a directory").arg(sourceRoot));
    // A set copied into itself would never end.
    const QString a = QDir(QFileInfo(source).absoluteFilePath()).canonicalPath() + QLatin1Char('/');
    const QString b = QDir(QFileInfo(base).absoluteFilePath()).canonicalPath() + QLatin1Char('/');
    if (a.startsWith(b + kDataRootName + QLatin1Char('/')) ||
        b.startsWith(a + kDataRootName + QLatin1Char('/')) || a == b)
        return Status::failure(QStringLiteral("%1 and %2 overlap").arg(source, base));

    QString error;
    QStringList left;
    const QStringList folders = ListFolderTree({sourceRoot}, error, &left);
    if (!error.isEmpty())
        return Status::failure(error);
    if (skipped)
        *skipped = left;
    const QString staging = joinPath(base, kStagingName);
    auto fail = [&](const Status& s) {
        removeTree(staging);
        return s;
    };
    const QString sourcePassword = joinPath(source, kPasswordFileName);
    const bool hasPassword = QFileInfo(sourcePassword).isFile();
    const int total = int(folders.size()) + 1;
    int count = 0;
    for (const QString& folder : folders) {
        const QString rel = QDir(source).relativeFilePath(folder);
        const QString target = joinPath(staging, rel);
        if (const Status made = makeOwnerDir(target); !made)
            return fail(made);
        const QString links = joinPath(folder, kLinksFileName);
        if (QFileInfo(links).isFile() && !QFileInfo(links).isSymLink())
            if (const Status copied = copyFileAtomic(links, joinPath(target, kLinksFileName));
                !copied)
                return fail(copied);
        // A strong store's key file goes with its data root: its links files open with no other.
        if (rel == kDataRootName) {
            const QFileInfo key(joinPath(folder, kKeyFileName));
            if (key.isFile() && !key.isSymLink())
                if (const Status copied =
                        copyFileAtomic(key.filePath(), joinPath(target, kKeyFileName));
                    !copied)
                    return fail(copied);
        }
        if (const Status synced = syncDirectory(QFileInfo(target).absolutePath()); !synced)
            return fail(synced);
        if (progress)
            progress(++count, total);
    }
    if (hasPassword)
        if (const Status copied =
                copyFileAtomic(sourcePassword, joinPath(staging, kPasswordFileName));
            !copied)
            return fail(copied);
    if (const Status synced = syncDirectory(base); !synced)
        return fail(synced);
    // Besides what the new set has: where it comes from and when, so that a start which
    // finishes the replacement can say which set it brought in.
    const QDateTime sourceDate = setDate(source);
    const QByteArray journal =
        QByteArray(kSwapMagic) + '\n' + (hasPassword ? "rp" : "r") + '\n' + "from " +
        QDir::cleanPath(QFileInfo(source).absoluteFilePath()).toUtf8() + '\n' +
        (sourceDate.isValid()
             ? "dated " + sourceDate.toUTC().toString(Qt::ISODate).toLatin1() + '\n'
             : QByteArray()) +
        "begun " + QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1() + '\n';
    if (const Status recorded = writeFileAtomic(swapJournalPath(base), journal); !recorded)
        return fail(recorded);
    // From here the new set is decided: a kill is finished by completePendingSwap.
    const Status swapped = finishSwap(base, true, hasPassword);
    if (progress)
        progress(total, total);
    if (!swapped)
        return Commit::unfinished(swapped.error(), swapped.kind());
    return Commit();
}

Status settleDecidedChanges(const QString& appDataDir) {
    const QString journal = switchJournalPath(appDataDir);
    if (!switchUnderWay(journal))
        if (const Status settled = completePendingSwitch(journal); !settled)
            return settled;
    if (present(swapJournalPath(appDataDir)))
        return completePendingSwap(appDataDir);
    return {};
}

Commit deleteFileSet(const QString& base) {
    if (!isRealDir(base))
        return Status::failure(QStringLiteral("%1 is not a directory").arg(base));
    if (const Status settled = completePendingSwap(base); !settled)
        return settled;
    // A replacement by an empty set: a kill part-way is finished by completePendingSwap, so
    // a half-deleted set is never left to be taken for a whole one.
    if (const Status recorded =
            writeFileAtomic(swapJournalPath(base), QByteArray(kSwapMagic) + "\n-\n");
        !recorded)
        return recorded;
    if (const Status finished = finishSwap(base, false, false); !finished)
        return Commit::unfinished(finished.error(), finished.kind());
    return Commit();
}

} // namespace vqx
