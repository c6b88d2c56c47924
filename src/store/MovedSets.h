#pragma once

#include "fs/Paths.h"
#include "fs/Result.h"
#include "store/ListEdit.h"

#include <QString>

#include <vector>

namespace vqx {

class ModCrypt;

// Sets that were moved out of a folder and not yet pasted are kept on disk, encrypted as in a
// links file, in the staging area "MovedSets" of the application-data directory, together with
// the folder they came from. Moving and pasting change the folder's file and the staging area
// together (all or nothing, through a FileSwitch), so a set is always in exactly one place.

QString movedSetsDir(const AppPaths& paths);
// True when moved sets wait in the staging area.
bool hasMovedSets(const AppPaths& paths);

// The move: the source folder's file holds `remaining` and the staging area holds `moved`.
// The staging area must be empty (put back what is there first).
Status stageMovedSets(const AppPaths& paths, const QString& sourceDir,
                      const std::vector<ListRow>& remaining, const std::vector<CopiedSet>& moved,
                      ModCrypt& crypt, const QString& password);

// The paste: the target folder's file holds `rows` (with the moved sets among them) and the
// staging area is emptied.
Status pasteMovedSets(const AppPaths& paths, const QString& targetDir,
                      const std::vector<ListRow>& rows, ModCrypt& crypt, const QString& password);

// Puts staged sets back at the end of the folder they came from, or of the root when that
// folder is gone (or its file is not a whole number of records). No decryption is needed; each
// set is checked as a record first (its length prefixes and logon method), and those that fail
// (with a piece of a record at the end) go, in the same switch, into a file of their own in
// the application-data directory instead of the folder.
// Sets staged in a strong store are sealed under its key: they are put back only with `crypt`
// holding that key (opened, checked as records, sealed anew into the folder's file; when any is
// damaged the staged file is kept aside whole, as it still opens with the key). Without the key
// nothing changes and `waitsForKey` is set.
struct PutBackSets {
    int count = 0;     // sets put back; 0 when nothing waited
    QString folder;    // where they went
    int damaged = 0;   // sets (or a piece of one) kept aside
    QString keptAside; // the file that holds them; "" when none
    bool waitsForKey = false;
};
Result<PutBackSets> putBackMovedSets(const AppPaths& paths, const ModCrypt* crypt = nullptr);

} // namespace vqx
