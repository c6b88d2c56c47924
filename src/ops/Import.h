#pragma once

#include "fs/Paths.h"
#include "fs/Result.h"
#include "transfer/TransferSet.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace vqx {
class Store;
}

namespace vqx::ops {

// Where a folder of an import goes: every existing part must be a real directory (no link,
// no file), so nothing is ever written outside the data root. "" when it may be used.
QString folderRefusal(const AppPaths& paths, const QStringList& names);

// Appends each set to its folder (base names + the set's folder), creating folders as needed,
// and creates the listed empty folders. Every folder is checked and every record encrypted
// before the first write; the new links files are then written beside the old ones and
// switched all together through the journal in the application-data directory, so a failure
// or a kill leaves either every folder as it was or every folder with its new sets. Folders
// made for an import that fails are removed again. The caller holds the instance lock.
struct ImportOutcome {
    int sets = 0;
    int folders = 0;                // folders whose links file was written
    QString error;                  // set when something was refused or failed
    ErrorKind kind = ErrorKind::Io; // of the failure, when a file call failed
    // The switch was decided but not finished (a rename failed): the journal stays, and the
    // next run finishes it. Otherwise a failure changed nothing.
    bool pending = false;
    // Folder files another program changed while the import ran: the imported sets were added
    // to them as they are now.
    QStringList changedMeanwhile;
};
// `progress` (may be empty) hears (sets done, sets) as the records are made.
[[nodiscard]] ImportOutcome importSets(Store& store, const QStringList& base,
                                       const transfer::TransferData& data,
                                       const std::function<void(int, int)>& progress = {});

} // namespace vqx::ops
