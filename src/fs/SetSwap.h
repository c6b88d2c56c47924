#pragma once

#include "fs/Result.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace vqx {

// Replaces the file set in a base directory (its password file "VelFil.ini" and its data root
// "Vellumark QX") with a copy of another set, so that a failure or a kill at any point leaves
// either the whole old set or the whole new one:
//   1. the source set is copied into a staging set beside it (base/".VelSet.new"), every file
//      checked and synced; a failure removes the staging set and changes nothing;
//   2. the journal base/"VelSwap.jnl" records which parts the new set has;
//   3. the old parts are renamed into base/".VelSet.old", the new ones into place;
//   4. the old set, the staging set and the journal are removed.
// completePendingSwap finishes step 3 and 4 after a kill (rolls forward when the journal
// exists, removes a staging set without one). Only links files "VelURL.dab", the password
// file and a strong store's key file "VelKey.dab" (in the data root) are copied; folders are copied empty otherwise. Links are never followed.
// `progress` (when given) is called with (done, total) while files are copied. `skipped` (when
// given) receives one line for each folder left out (a link, an unreadable directory).
// Unfinished when a step after the journal failed: the journal stays and is completed by
// completePendingSwap.
Commit replaceFileSet(const QString& source, const QString& base,
                      const std::function<void(int, int)>& progress = {},
                      QStringList* skipped = nullptr);

// Brings a replacement a killed process left in `base` to its end. `done` says what was done.
Status completePendingSwap(const QString& base, QString* done = nullptr);

// Completes a change that was decided but not finished in `appDataDir` (a switch journal, a
// whole-set swap journal) before anything else writes the store; refuses with the reason when it
// cannot. A switch still being staged by this process is left alone.
Status settleDecidedChanges(const QString& appDataDir);

// The journal of a replacement in `base`.
QString swapJournalPath(const QString& base);

// Removes the file set in `base`: its data root (links files and folders) and its password
// file. The base directory stays.
Commit deleteFileSet(const QString& base);

} // namespace vqx
