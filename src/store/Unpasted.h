#pragma once

#include "app/Paths.h"

#include <QString>
#include <QStringList>

namespace vqx {

// What start-up does with moves a previous run left unpasted: the moved sets and the moved
// folder go back where they came from (or into the root), so nothing waits in staging unseen.
struct UnpastedPutBack {
    QStringList done;   // one line per thing put back, for the user
    QStringList failed; // what could not be put back (it stays in staging)
};
UnpastedPutBack putBackUnpasted(const AppPaths& paths);

struct PutBackSets;
// The line that names moved sets kept aside as damaged and the file that holds them.
QString keptAsideLine(const PutBackSets& sets);

// The one message that tells the user, or "" when nothing was left.
QString unpastedMessage(const UnpastedPutBack& result);

} // namespace vqx
