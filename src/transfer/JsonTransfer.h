#pragma once

#include "transfer/TransferSet.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace vqx::transfer {

// A member that is text, or null or missing (read as empty); false with a message otherwise.
bool textMember(const QJsonObject& o, const char* key, QString& into, QString& error);

// The lossless export: every folder (so empty ones come back too) and every set with its
// logon method and the four field names, in store order. Folder paths are relative to the
// data root, names joined by "/", "" for the root itself. Written in parts so that a whole
// store never has to be in memory: the text before the first set, each set (`first` for the
// first one), and the rest.
QByteArray jsonExportBegin(const std::vector<QStringList>& folders);
QByteArray jsonExportSet(const TransferSet& s, bool first);
QByteArray jsonExportEnd(bool anySets);

// Reads such a file into `data`; returns "" or the message of the first fault
// ("FILE:LINE:COLUMN: ..." for syntax, "FILE: set N: ..." for a set that cannot be stored).
// With `skipped`, a set or folder that cannot be stored is left out and named there instead.
QString parseJsonImport(const QByteArray& bytes, const QString& fileName, TransferData& data,
                        QStringList* skipped = nullptr);

} // namespace vqx::transfer
