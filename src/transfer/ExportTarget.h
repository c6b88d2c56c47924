#pragma once

#include "fs/Paths.h"

#include <QString>

namespace vqx::transfer {

// Why an export may not be written at `output`, or "" when it may. An export holds every
// password in clear, so it never goes inside the application-data directory (where it could
// replace a store file), and never to a path that is a symbolic link (the user would expect the
// link's target to change, and the target may be anywhere).
QString exportOutputRefusal(const AppPaths& paths, const QString& output);

} // namespace vqx::transfer
