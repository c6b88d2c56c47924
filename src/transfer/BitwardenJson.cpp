/*
 * Reads an unencrypted Bitwarden JSON export into TransferData. parseBitwardenJson rejects an
 * encrypted export and builds a folder id-to-name map from "folders". It then walks "items": login
 * items go through setFromItem, and items of every other type are counted and passed over.
 * setFromItem fills the title, folder, user name, password and first address, and counts what a
 * set cannot hold (notes, TOTP, extra addresses, custom fields) in DroppedValues; these counts
 * become the warnings. A faulty item either ends the whole read or, when a skipped list is given,
 * is named there and passed over.
 */
#include "transfer/BitwardenJson.h"

#include "transfer/JsonTransfer.h"

#include "crypto/Ansi.h"

#include <QJsonArray>

#include <map>

namespace vqx::transfer {

namespace {

// Only items whose "type" equals this number become sets; any other number adds to
// dropped.otherTypes.
constexpr int kLoginType = 1;

// One login item as a set; "" or why it cannot be stored.
QString setFromItem(const QJsonObject& item, const std::map<QString, QString>& folders,
                    TransferSet& s, DroppedValues& dropped, bool utf8) {
    QString error;
    if (!textMember(item, "name", s.title, error))
        return error;
    // An absent or null folderId leaves s.folder untouched; a text id must name a folder from the
    // file's own list.
    const QJsonValue folderId = item.value(QStringLiteral("folderId"));
    if (folderId.isString()) {
        const auto it = folders.find(folderId.toString());
        if (it == folders.end())
            return QStringLiteral("folder id \"%1\" is not in the file's folder list")
                .arg(shown(folderId.toString()));
        if (!splitFolderPath(it->second, s.folder, error))
            return error;
    } else if (!folderId.isUndefined() && !folderId.isNull()) {
        return QStringLiteral("\"folderId\" must be text");
    }
    const QJsonValue loginValue = item.value(QStringLiteral("login"));
    // An absent or null login becomes an empty object through toObject, and its members are then
    // read from that empty object.
    if (!loginValue.isObject() && !loginValue.isUndefined() && !loginValue.isNull())
        return QStringLiteral("\"login\" must be an object");
    const QJsonObject login = loginValue.toObject();
    QString totp;
    if (!textMember(login, "username", s.username, error) ||
        !textMember(login, "password", s.password, error) ||
        !textMember(login, "totp", totp, error))
        return error;
    const QJsonValue uris = login.value(QStringLiteral("uris"));
    if (!uris.isArray() && !uris.isUndefined() && !uris.isNull())
        return QStringLiteral("\"uris\" must be a list");
    const QJsonArray list = uris.toArray();
    if (!list.isEmpty()) {
        // Only the first address is kept; a list of three addresses takes the url from the first
        // one and adds 2 to extraUris.
        if (!list.first().isObject() || !textMember(list.first().toObject(), "uri", s.url, error))
            return QStringLiteral("the first address must be an object with a text \"uri\"");
        dropped.extraUris += int(list.size() - 1);
    }
    QString notes;
    if (!textMember(item, "notes", notes, error))
        return error;
    // Each count goes up by at most one per item, because a bool is added as 0 or 1, so the
    // warnings count items rather than values.
    dropped.notes += !notes.isEmpty();
    dropped.totp += !totp.isEmpty();
    dropped.fields += !item.value(QStringLiteral("fields")).toArray().isEmpty();
    s.method = 2; // no captured field names: Direct-Enter
    return setProblem(s, utf8);
}

} // namespace

bool isBitwardenJson(const QJsonObject& root) {
    // Any object that has "items" and no "format" key is taken as this export.
    return root.contains(QStringLiteral("items")) && !root.contains(QStringLiteral("format"));
}

QString parseBitwardenJson(const QJsonObject& root, const QString& fileName, TransferData& data,
                           QStringList* skipped) {
    // data is reset, but its utf8 choice is kept because setFromItem reads it for every item.
    const bool utf8 = data.utf8;
    data = {};
    data.utf8 = utf8;
    // toBool gives false when "encrypted" is absent, so an export without the key is read.
    if (root.value(QStringLiteral("encrypted")).toBool())
        return QStringLiteral("%1: this Bitwarden export is encrypted and cannot be read; export "
                              "again in the JSON format without encryption (or as CSV), import "
                              "it, and delete it")
            .arg(fileName);
    const QJsonValue folderList = root.value(QStringLiteral("folders"));
    if (!folderList.isArray() && !folderList.isUndefined() && !folderList.isNull())
        return QStringLiteral("%1: \"folders\" must be a list").arg(fileName);
    std::map<QString, QString> folders; // id -> name
    int n = 0;
    // A non-object folder entry becomes an empty object and fails the id and name check; folders
    // are numbered from 1 in messages.
    for (const QJsonValue& f : folderList.toArray()) {
        ++n;
        const QJsonObject o = f.toObject();
        if (!o.value(QStringLiteral("id")).isString() ||
            !o.value(QStringLiteral("name")).isString())
            return QStringLiteral("%1: folder %2: needs a text \"id\" and \"name\"")
                .arg(fileName)
                .arg(n);
        // A repeated folder id keeps the name of the last entry with that id.
        folders[o.value(QStringLiteral("id")).toString()] =
            o.value(QStringLiteral("name")).toString();
    }
    const QJsonValue items = root.value(QStringLiteral("items"));
    if (!items.isArray())
        return QStringLiteral("%1: \"items\" must be a list").arg(fileName);

    DroppedValues dropped;
    n = 0;
    for (const QJsonValue& v : items.toArray()) {
        ++n;
        TransferSet s;
        s.line = n;
        QString problem;
        const QJsonObject item = v.toObject();
        const QJsonValue type = item.value(QStringLiteral("type"));
        // v.isObject is checked here because toObject above already turned a non-object into an
        // empty object.
        if (!v.isObject())
            problem = QStringLiteral("must be an object");
        else if (!type.isDouble())
            problem = QStringLiteral("\"type\" must be a number");
        else if (type.toDouble() != kLoginType) {
            ++dropped.otherTypes;
            continue;
        } else {
            problem = setFromItem(item, folders, s, dropped, data.utf8);
        }
        if (!problem.isEmpty()) {
            // The password of a rejected item is wiped before the set is dropped.
            wipe(s.password);
            const QString where =
                QStringLiteral("%1: item %2: %3").arg(fileName).arg(n).arg(problem);
            // Without a skipped list, the first bad item ends the read: the sets gathered so far
            // are wiped and data is reset, so the caller gets only the error.
            if (!skipped) {
                wipeSets(data.sets);
                data = {};
                return where;
            }
            *skipped << where;
            continue;
        }
        data.sets.push_back(std::move(s));
    }
    // Warnings are built once, from the totals of every item read.
    data.warnings = dropped.warnings(fileName);
    return {};
}

} // namespace vqx::transfer
