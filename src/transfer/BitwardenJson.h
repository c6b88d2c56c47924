#pragma once

#include "transfer/TransferSet.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace vqx::transfer {

// True when a JSON file's top level is a Bitwarden export: "items" and no "format" of ours.
bool isBitwardenJson(const QJsonObject& root);

// Reads the logins of a Bitwarden JSON export into `data`: the item's name is the title, its
// first address the URL, its folder (by "folderId", nested names joined by "/") the folder.
// Other item types, notes, TOTP secrets, custom fields and further addresses are counted in
// the warnings. An encrypted export is refused. Returns "" or the first fault ("FILE: item N:
// ..."); with `skipped`, an item that cannot be stored is left out and named there instead.
QString parseBitwardenJson(const QJsonObject& root, const QString& fileName, TransferData& data,
                           QStringList* skipped = nullptr);

} // namespace vqx::transfer
