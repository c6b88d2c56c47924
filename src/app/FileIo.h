#pragma once

#include "app/Result.h"

#include <QByteArray>
#include <QString>

namespace vqx {

// Writes the whole file next to its target, flushes it and replaces the target in one step, so
// a failed write never leaves a half file. New files are readable by their owner only.
Status writeFileAtomic(const QString& path, const QByteArray& bytes);

// Copies a file the same way (the destination is replaced only when the copy is complete).
Status copyFileAtomic(const QString& from, const QString& to);

Result<QByteArray> readWholeFile(const QString& path);

// Creates the directory (and its parents) readable by its owner only.
Status makeOwnerDir(const QString& path);

} // namespace vqx
