#pragma once

#include "app/Paths.h"
#include "app/Result.h"
#include "cli/Formats.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace vqx {
class ModCrypt;
}

namespace vqx::cli {

// What an export of the whole store did.
struct ExportOutcome {
    bool written = false; // every part reached `put` (or the file)
    QString error;        // why not, when a file was to be written
    int sets = 0;
    QStringList skipped;  // folders left out (a link, not a directory, unreadable)
    QStringList problems; // damaged records, left out
};

// Writes every set of the store, folder by folder, in `format` to `put` as the store is read,
// through a small buffer: memory stays the same whatever the store's size. Every buffer is
// wiped once handed on. `progress` (may be empty) hears (folders done, folders) after each
// folder.
ExportOutcome exportStore(const AppPaths& paths, Format format, ModCrypt& crypt,
                          const QString& password,
                          const std::function<bool(const QByteArray&)>& put,
                          const std::function<void(int, int)>& progress = {});
// The same into a new file at `output` (written beside and renamed over, the old file kept
// whole on any failure). The caller has checked the place with exportOutputRefusal.
ExportOutcome exportStoreToFile(const AppPaths& paths, Format format, ModCrypt& crypt,
                                const QString& password, const QString& output,
                                const std::function<void(int, int)>& progress = {});

} // namespace vqx::cli
