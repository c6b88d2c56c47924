#pragma once

#include "app/Result.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

namespace vqx {

// Writes the whole file next to its target, flushes it and replaces the target in one step, so
// a failed write never leaves a half file. New files are readable by their owner only.
Status writeFileAtomic(const QString& path, const QByteArray& bytes);
// The same for content written in parts: `fill` writes to the device (with writeAll) and
// returns a failure to abandon the file, leaving the old one in place.
Status writeFileAtomicWith(const QString& path, const std::function<Status(QIODevice&)>& fill);
// Writes all bytes to the device or returns its error.
Status writeAll(QIODevice& device, const QByteArray& bytes);

// Copies a file the same way (the destination is replaced only when the copy is complete).
Status copyFileAtomic(const QString& from, const QString& to);

Result<QByteArray> readWholeFile(const QString& path);

// Creates the directory (and its parents) readable by its owner only.
Status makeOwnerDir(const QString& path);

} // namespace vqx
