#pragma once

#include "store/LinksRecord.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace vqx {

// How a merge tells one set from another. Records carry no id, so a set is known by its
// content: two records with every field equal are the same set (counted, so a set listed twice
// stays twice), and any edit makes a new set. Address + username (the logon it signs in to)
// pair an edited set with the one it came from, so a set edited in both places is kept twice
// rather than once at random.
struct SetKey {
    QByteArray content; // digest of every field
    QByteArray logon;   // digest of address and username
    bool operator==(const SetKey&) const = default;
};
SetKey setKeyOf(const LinksRecord& record);

// The title suffix of the other copy of a set changed in two places.
inline const QString kChangedElsewhere = QStringLiteral(" (changed elsewhere)");

struct SetMergeResult {
    std::vector<LinksRecord> records; // the folder's sets after the merge, in list order
    int addedElsewhere = 0;           // sets only the other side has, kept
    int removedElsewhere = 0;         // sets the other side removed, left out
    int keptTwice = 0;                // sets changed in both places: the other copy renamed
    // Plain words for the status bar, e.g. "2 sets added there, 1 removed there".
    QString summary() const;
};

// Three-way merge of a folder's sets, set by set: `base` is the file as last read, `mine` the
// window's sets (its change applied), `theirs` the file as it is now on disk.
// - a set added on one side is kept; one added on both sides is kept once;
// - a set removed on one side stays removed, unless the other side changed it (the changed set
//   is kept);
// - a set changed in both places is kept twice: ours as it is, the other titled
//   "<title> (changed elsewhere)".
// Order: the side that reordered the common sets decides (ours when both did); a set of the
// other side follows the set it followed there, and a set edited on one side takes the place
// of the set it replaced. An empty base merges two copies with no common past (a sync tool's
// conflict copy): the union of both, each set once.
SetMergeResult mergeSets(const std::vector<SetKey>& base, const std::vector<LinksRecord>& mine,
                         const std::vector<LinksRecord>& theirs);

} // namespace vqx
