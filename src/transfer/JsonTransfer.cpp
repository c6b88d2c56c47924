/*
 * Writes and reads the program's own JSON export. Writing is split into three parts so a store can
 * be streamed. jsonExportBegin renders an empty document and cuts it just inside the sets list,
 * jsonExportSet renders one set indented to sit there, and jsonExportEnd closes the list and adds
 * the version. Only these parts in that order make valid JSON. parseJsonImport checks the format
 * tag and version, then the folders, then the sets, reading each text member through textMember
 * and checking each set with setProblem.
 */
#include "transfer/JsonTransfer.h"

#include "crypto/Ansi.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vqx::transfer {

bool textMember(const QJsonObject& o, const char* key, QString& into, QString& error) {
    const QJsonValue v = o.value(QLatin1String(key));
    // Missing and null both read as empty, so a file may leave out members it has no value for.
    if (v.isUndefined() || v.isNull()) {
        into.clear();
        return true;
    }
    if (!v.isString()) {
        error = QStringLiteral("\"%1\" must be text").arg(QLatin1String(key));
        return false;
    }
    into = v.toString();
    return true;
}

namespace {

const QString kFormatTag = QStringLiteral("vellumark-qx");
constexpr int kVersion = 1;

// Line and column (from 1) of a byte offset, for syntax errors.
QString lineColumn(const QByteArray& bytes, qsizetype offset) {
    int line = 1;
    qsizetype lineStart = 0;
    for (qsizetype k = 0; k < offset && k < bytes.size(); ++k) {
        if (bytes[k] == '\n') {
            ++line;
            lineStart = k + 1;
        }
    }
    return QStringLiteral("%1:%2").arg(line).arg(offset - lineStart + 1);
}

// A member that must be text when present.

} // namespace

QByteArray jsonExportBegin(const std::vector<QStringList>& folderList) {
    // The document with no sets, cut where the sets go: the members are written in key order,
    // so "folders" and "format" come before "sets" and "version" after.
    QJsonArray folders;
    for (const QStringList& f : folderList)
        folders.append(f.join(QLatin1Char('/')));
    QJsonObject root;
    root.insert(QStringLiteral("format"), kFormatTag);
    root.insert(QStringLiteral("version"), kVersion);
    root.insert(QStringLiteral("folders"), folders);
    root.insert(QStringLiteral("sets"), QJsonArray());
    const QByteArray whole = QJsonDocument(root).toJson(QJsonDocument::Indented);
    // An empty array is written as its opening bracket, a line break and the closing bracket on a
    // line of its own, so the cut lands right after the opening line.
    const QByteArray mark = "\"sets\": [\n";
    return whole.left(whole.lastIndexOf(mark) + mark.size());
}

QByteArray jsonExportSet(const TransferSet& s, bool first) {
    QJsonObject o;
    o.insert(QStringLiteral("folder"), s.folder.join(QLatin1Char('/')));
    o.insert(QStringLiteral("title"), s.title);
    o.insert(QStringLiteral("url"), s.url);
    o.insert(QStringLiteral("username"), s.username);
    o.insert(QStringLiteral("password"), s.password);
    o.insert(QStringLiteral("method"), s.method);
    o.insert(QStringLiteral("userBox"), s.userBox);
    o.insert(QStringLiteral("userId"), s.userId);
    o.insert(QStringLiteral("passBox"), s.passBox);
    o.insert(QStringLiteral("passId"), s.passId);
    QByteArray alone = QJsonDocument(o).toJson(QJsonDocument::Indented);
    // As an element of "sets": two levels deeper, no line break after its closing brace.
    alone.chop(1);
    // Every set after the first is preceded by a comma and a line break, so the list never ends
    // with a comma.
    QByteArray out = first ? QByteArray() : QByteArrayLiteral(",\n");
    out.reserve(alone.size() * 2);
    qsizetype lineStart = 0;
    while (lineStart < alone.size()) {
        qsizetype lineEnd = alone.indexOf('\n', lineStart);
        lineEnd = lineEnd < 0 ? alone.size() : lineEnd + 1;
        // Eight spaces put the object's braces at the depth of a sets element and its members one
        // level deeper.
        out.append("        ");
        out.append(alone.constData() + lineStart, lineEnd - lineStart);
        lineStart = lineEnd;
    }
    // The unindented text held the password; only the indented copy is returned.
    wipe(alone);
    return out;
}

QByteArray jsonExportEnd(bool anySets) {
    // With no sets, nothing sits between the opening bracket's line and the closing "],", which
    // makes an empty list; with sets, the last one gets the line break it was written without.
    return (anySets ? QByteArrayLiteral("\n") : QByteArray()) +
           QByteArrayLiteral("    ],\n    \"version\": ") + QByteArray::number(kVersion) +
           QByteArrayLiteral("\n}\n");
}

QString parseJsonImport(const QByteArray& bytes, const QString& fileName, TransferData& data,
                        QStringList* skipped) {
    // The caller's utf8 choice survives the reset of `data`, and any earlier folders and sets are
    // discarded.
    const bool utf8 = data.utf8;
    data = {};
    data.utf8 = utf8;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return QStringLiteral("%1:%2: %3")
            .arg(fileName, lineColumn(bytes, parseError.offset), parseError.errorString());
    const QJsonObject root = doc.object();
    // A document that is not an object gives an empty object here, whose missing format fails this
    // check.
    if (!doc.isObject() || root.value(QStringLiteral("format")).toString() != kFormatTag)
        return QStringLiteral("%1: not a Vellumark QX export (\"format\" is not \"%2\")")
            .arg(fileName, kFormatTag);
    // A missing or non-numeric version reads as 0 and is refused.
    if (root.value(QStringLiteral("version")).toInt() != kVersion)
        return QStringLiteral("%1: unsupported version (this program reads version %2)")
            .arg(fileName)
            .arg(kVersion);

    const QJsonValue folders = root.value(QStringLiteral("folders"));
    // Folders may be absent; toArray() then gives an empty list below.
    if (!folders.isUndefined() && !folders.isArray())
        return QStringLiteral("%1: \"folders\" must be a list").arg(fileName);
    int n = 0;
    // Folders are numbered from 1 in messages. With `skipped`, a bad folder is named and left out;
    // without it, the first bad one ends the import.
    for (const QJsonValue& f : folders.toArray()) {
        ++n;
        QStringList names;
        QString error;
        if (!f.isString())
            error = QStringLiteral("must be text");
        else
            splitFolderPath(f.toString(), names, error);
        if (!error.isEmpty()) {
            const QString where =
                QStringLiteral("%1: folder %2: %3").arg(fileName).arg(n).arg(error);
            if (!skipped)
                return where;
            *skipped << where;
            continue;
        }
        data.folders.push_back(names);
    }

    const QJsonValue sets = root.value(QStringLiteral("sets"));
    if (!sets.isArray())
        return QStringLiteral("%1: \"sets\" must be a list").arg(fileName);
    n = 0;
    QString error;
    for (const QJsonValue& v : sets.toArray()) {
        ++n;
        TransferSet s;
        // Sets have no text line here, so `line` holds the set's position in the list, from 1.
        s.line = n;
        const QJsonObject o = v.toObject();
        QString folder;
        // The chain stops at the first member that fails, and that member has already put its
        // message in `error`.
        if (!v.isObject())
            error = QStringLiteral("must be an object");
        else if (textMember(o, "folder", folder, error) &&
                 splitFolderPath(folder, s.folder, error) &&
                 textMember(o, "title", s.title, error) && textMember(o, "url", s.url, error) &&
                 textMember(o, "username", s.username, error) &&
                 textMember(o, "password", s.password, error) &&
                 textMember(o, "userBox", s.userBox, error) &&
                 textMember(o, "userId", s.userId, error) &&
                 textMember(o, "passBox", s.passBox, error) &&
                 textMember(o, "passId", s.passId, error)) {
            // A missing method keeps the set's default. A present one must be a whole number from
            // 1 to 3, so 2.0 is accepted and 2.5 or "2" refused.
            const QJsonValue m = o.value(QStringLiteral("method"));
            const double method = m.toDouble(-1);
            if (!m.isUndefined() &&
                // Range first: a huge number has no int to compare with.
                (!m.isDouble() || !(method >= 1 && method <= 3) ||
                 method != static_cast<int>(method)))
                error = QStringLiteral("\"method\" must be 1, 2 or 3");
            else if (!m.isUndefined())
                s.method = static_cast<qint16>(method);
            // setProblem runs only after every member has been read, and checks against the store
            // the sets go into.
            if (error.isEmpty())
                error = setProblem(s, data.utf8);
        }
        // Without `skipped`, the loop stops with n at the failing set for the message below. With
        // it, the error is cleared for the next set.
        if (!error.isEmpty()) {
            wipe(s.password);
            if (!skipped)
                break;
            *skipped << QStringLiteral("%1: set %2: %3").arg(fileName).arg(n).arg(error);
            error.clear();
            continue;
        }
        data.sets.push_back(std::move(s));
    }
    // Sets read before the fault are wiped and dropped, so a failed import returns only the
    // message.
    if (!error.isEmpty()) {
        wipeSets(data.sets);
        data = {};
        return QStringLiteral("%1: set %2: %3").arg(fileName).arg(n).arg(error);
    }
    return {};
}

} // namespace vqx::transfer
