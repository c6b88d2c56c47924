#pragma once

#include "fs/Paths.h"

#include <QString>
#include <QStringList>

namespace vqx {

class ModCrypt;

// What start-up does with moves a previous run left unpasted: the moved sets and the moved
// folder go back where they came from (or into the root), so nothing waits in staging unseen.
struct UnpastedPutBack {
    QStringList done;   // one line per thing put back, for the user
    QStringList failed; // what could not be put back (it stays in staging)
};
UnpastedPutBack putBackUnpasted(const AppPaths& paths);
// Only the moved sets, with `crypt` holding a strong store's key (the unlock of a strong store,
// whose staged sets the start could not open).
UnpastedPutBack putBackUnpastedSets(const AppPaths& paths, const ModCrypt* crypt);

struct PutBackSets;
// The line that names moved sets kept aside as damaged and the file that holds them.
QString keptAsideLine(const PutBackSets& sets);

// The one message that tells the user, or "" when nothing was left.
QString unpastedMessage(const UnpastedPutBack& result);

} // namespace vqx
