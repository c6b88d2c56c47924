#pragma once

#include "fs/Paths.h"
#include "fs/Result.h"

#include <QLockFile>
#include <QString>

#include <memory>
#include <optional>

namespace vqx::cli {

// The instance lock the program holds while it runs; an import takes it too, so that nothing
// else writes the store under it.
QString storeLockPath(const AppPaths& paths);

// Why a lock could not be taken, as the user needs to hear it: held by the program, held by
// another vellumark-cli run (with its pid), or not created at all (with the system's reason).
struct LockRefusal {
    bool heldByOther = false; // false: the lock file could not be created
    QString message;
    QString advice;                 // "; close the program and try again"
    ErrorKind kind = ErrorKind::Io; // why the lock file could not be created
};
LockRefusal lockRefusal(const QLockFile& lock, const QString& lockPath);

// Brings the store to rest before a command reads it: a change of several files that a killed
// run left half done (see FileSwitch) is finished or undone under the instance lock, and what
// was done is reported on standard error. While another process holds the lock, its journal is
// left alone. With `hold` (import), the lock is taken in any case and kept in `*hold`; the
// command is refused when the lock is not free. Returns the exit status when the command must
// not go on.
std::optional<int> settleStore(const AppPaths& paths, std::unique_ptr<QLockFile>* hold = nullptr);

} // namespace vqx::cli
