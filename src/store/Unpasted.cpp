/*
 * Puts back what a previous run moved but never pasted, and builds the one message that tells the
 * user. putBackUnpastedSets returns the moved sets and turns the result into user lines: the
 * number put back goes to `done`, and damaged sets kept aside go to `failed`. putBackUnpasted does
 * the sets first and then the moved folder, adding to the same two lists. unpastedMessage joins
 * everything into one text.
 */
#include "store/Unpasted.h"

#include "base/Messages.h"
#include "store/FolderStaging.h"
#include "store/MovedSets.h"

#include <QDir>

namespace vqx {

QString keptAsideLine(const PutBackSets& sets) {
    return QStringLiteral("%1 Damaged Moved Set(s), Kept Aside In: %2")
        .arg(sets.damaged)
        .arg(sets.keptAside);
}

namespace {

// Paths are shown below the data root, as the folder tree shows them.
QString shown(const AppPaths& paths, const QString& p) {
    // relativeFilePath gives "." for the data root itself, so the root is shown by its name alone;
    // a path such as root + "/a/b" is shown as kDataRootName + "/a/b".
    const QString rel = QDir(paths.dataRoot).relativeFilePath(p);
    return rel == QLatin1String(".") ? kDataRootName : kDataRootName + QLatin1Char('/') + rel;
}

} // namespace

UnpastedPutBack putBackUnpastedSets(const AppPaths& paths, const ModCrypt* crypt) {
    UnpastedPutBack out;
    // A failure of the whole put-back is a single failed line; otherwise the put-back and the
    // damaged count are each reported, so one run can give both a done line and a failed line.
    if (const Result<PutBackSets> sets = putBackMovedSets(paths, crypt); !sets)
        out.failed << sets.error();
    else {
        if (sets->count > 0)
            out.done << QStringLiteral("%1 Moved Set(s) Back Into: %2")
                            .arg(sets->count)
                            .arg(shown(paths, sets->folder));
        if (sets->damaged > 0)
            out.failed << keptAsideLine(*sets);
    }
    return out;
}

UnpastedPutBack putBackUnpasted(const AppPaths& paths) {
    UnpastedPutBack out = putBackUnpastedSets(paths, nullptr);
    // An empty folder path means no moved folder was waiting, so nothing is reported for it.
    if (const Result<QString> folder = putBackMovedFolder(paths); !folder)
        out.failed << folder.error();
    else if (!folder->isEmpty())
        out.done << QStringLiteral("The Moved Folder Back As: %1").arg(shown(paths, *folder));
    return out;
}

QString unpastedMessage(const UnpastedPutBack& result) {
    if (result.done.isEmpty() && result.failed.isEmpty())
        return {};
    // The two empty lines make the joined text begin with two CRLFs, so the message stands apart
    // from any text placed before it.
    QStringList lines = {QString(), QString(),
                         QStringLiteral("Items Moved But Not Pasted Before The Program Ended")};
    if (!result.done.isEmpty()) {
        lines << QStringLiteral("Were Put Back:");
        lines << result.done;
    }
    if (!result.failed.isEmpty()) {
        lines << QString() << QStringLiteral("Could Not Be Put Back (They Were Kept):");
        lines << result.failed;
    }
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace vqx
