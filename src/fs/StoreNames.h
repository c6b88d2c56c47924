#pragma once

#include "fs/Paths.h"

#include <QString>

namespace vqx {

// Names of the store's own files and places beside those in Paths.h.
inline const QString kOwnSettingsFileName = QStringLiteral("VelQxSetts.ini");
inline const QString kSwitchJournalName = QStringLiteral("VelSwitch.jnl");
inline const QString kSwapJournalName = QStringLiteral("VelSwap.jnl");
// Where moved sets wait, and where a moved folder waits (with the marker of its origin).
inline const QString kMovedSetsName = QStringLiteral("MovedSets");
inline const QString kTempCopyName = QStringLiteral("TempCopy");
inline const QString kTempCopyOriginName = QStringLiteral("TempCopy.origin");
// Where a whole file set is copied before it is swapped in, and where the set it replaces waits.
inline const QString kSetStagingName = QStringLiteral(".VelSet.new");
inline const QString kSetOutgoingName = QStringLiteral(".VelSet.old");

// The store's own name that `name` is in any letter case, or "": the name of one of the store's
// files (settings, password, links, key, journals, lock) or places (moved sets, moved folder,
// set swap), or the name a write stages one of those files under beside it (see stagedPath). A
// folder of such a name would stand where the store looks for its own file (a folder
// "VelKey.dab" in the data root makes the store look strong); letter case counts for nothing,
// as on the systems a store may be copied to. The directories that hold sets (the data root,
// the undo set) are not among them: they are never looked for inside the data root.
QString storeOwnName(const QString& name);

} // namespace vqx
