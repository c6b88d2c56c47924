#pragma once

#include "transfer/TransferSet.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace vqx::transfer {

enum class Format { Json, Chrome, Firefox, Bitwarden, KeePassXC };

std::optional<Format> formatFromName(const QString& name);
QString formatName(Format f);
// The names --format accepts, for messages: "json, chrome, ...".
QString formatNames();

// The header line of a CSV format, field by field (empty for JSON).
const QStringList& csvHeader(Format f);

// The file text of an export: every set in order, passwords in clear.
QByteArray exportText(Format f, const TransferData& data);

// The same text in parts, so that an export of a whole store never holds it in memory:
// begin(), then set() for each set in order, then end(). Joined, the parts are exportText's.
class ExportWriter {
public:
    explicit ExportWriter(Format f);
    QByteArray begin(const std::vector<QStringList>& folders); // folders: JSON only
    QByteArray set(const TransferSet& s);
    QByteArray end();
    int sets() const { return sets_; }

private:
    Format format_;
    int sets_ = 0;
};

struct ImportParse {
    std::optional<Format> format;
    TransferData data;
    QString error;       // "FILE:LINE: what" when the file cannot be imported
    QStringList skipped; // with skipInvalid: "FILE:LINE: what" for each row left out
    bool ok() const { return error.isEmpty(); }
};

// Recognises the format (JSON by its opening brace, ours or Bitwarden's by its members; the
// CSV formats by their header line), reads every set and checks each against what a links
// record can hold. Nothing is returned unless the whole file is sound, or with `skipInvalid`,
// unless the file can be read at all: then each row that cannot be stored is left out and
// named in `skipped`. `fileName` is used in messages only.
// `utf8`: the sets go into a strong store (any character fits; see setProblem).
ImportParse parseImport(const QByteArray& bytes, const QString& fileName, bool skipInvalid = false,
                        bool utf8 = false);

// The URL's host, or the URL itself when it has none: the title of a set from a file without
// titles. A host that Windows-1252 cannot store is given in its ASCII (punycode) form.
QString titleFromUrl(const QString& url);

} // namespace vqx::transfer
