/*
 * Maps between stored sets and the file formats the import and export commands know. One table
 * pairs each format with its command-line name, its CSV header and its quoting, and detection,
 * naming and writing all read from it. Import decodes the bytes as UTF-8 and sends text that opens
 * with a brace to the Bitwarden or own JSON reader. Everything else goes through parseCsv, whose
 * first record is matched against the known headers before each later row is mapped by column
 * position. Export goes through ExportWriter, which hands out begin, per-set and end parts so they
 * can be streamed; exportText just joins them.
 */
#include "transfer/Formats.h"

#include "crypto/Ansi.h"
#include "transfer/BitwardenJson.h"
#include "transfer/Csv.h"
#include "transfer/JsonTransfer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QUrl>

namespace vqx::transfer {

namespace {

// The data root's group name in the KeePassXC layout, whose group paths start at the root.
const QString kKeePassRootGroup = QStringLiteral("Root");

// One row of the format table; an empty `header` marks a format with no CSV form.
struct FormatInfo {
    Format format;
    const char* name;
    QStringList header;
    bool quoteAll; // as the exporting program writes it
};

// Json comes first: info() falls back to it, and formatNames lists the names in this order.
const std::vector<FormatInfo>& formats() {
    static const std::vector<FormatInfo> all = {
        {Format::Json, "json", {}, false},
        {Format::Chrome, "chrome", {"name", "url", "username", "password", "note"}, false},
        {Format::Firefox,
         "firefox",
         {"url", "username", "password", "httpRealm", "formActionOrigin", "guid", "timeCreated",
          "timeLastUsed", "timePasswordChanged"},
         true},
        {Format::Bitwarden,
         "bitwarden",
         {"folder", "favorite", "type", "name", "notes", "fields", "reprompt", "login_uri",
          "login_username", "login_password", "login_totp"},
         false},
        {Format::KeePassXC,
         "keepassxc",
         {"Group", "Title", "Username", "Password", "URL", "Notes", "TOTP", "Icon", "Last Modified",
          "Created"},
         true},
    };
    return all;
}

const FormatInfo& info(Format f) {
    for (const FormatInfo& i : formats())
        if (i.format == f)
            return i;
    // Reached only for a value missing from the table; the Json row is returned then.
    return formats().front();
}

// The origin a browser would file the logon under, "" for other kinds of address.
QString originOf(const QString& url) {
    const QUrl u(url);
    if (!u.isValid() ||
        (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https")))
        return {};
    return u
        .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                  QUrl::RemoveUserInfo)
        .toString();
}

QStringList csvFieldsOf(Format f, const TransferSet& s) {
    const QString folder = s.folder.join(QLatin1Char('/'));
    // Values follow the format's header order. Columns without data are left empty, except the
    // constants the exporting programs write, such as type "login" and reprompt or icon "0".
    switch (f) {
    case Format::Chrome:
        return {s.title, s.url, s.username, s.password, QString()};
    case Format::Firefox:
        return {s.url,     s.username, s.password, QString(), originOf(s.url),
                QString(), QString(),  QString(),  QString()};
    case Format::Bitwarden:
        return {folder,
                QString(),
                QStringLiteral("login"),
                s.title,
                QString(),
                QString(),
                QStringLiteral("0"),
                s.url,
                s.username,
                s.password,
                QString()};
    case Format::KeePassXC: {
        // A set in the data root is written under "Root", and one in Mail/Work under
        // "Root/Mail/Work", which is the form the import strips back.
        const QString group =
            folder.isEmpty() ? kKeePassRootGroup : kKeePassRootGroup + QLatin1Char('/') + folder;
        return {group,     s.title,   s.username,          s.password, s.url,
                QString(), QString(), QStringLiteral("0"), QString(),  QString()};
    }
    case Format::Json:
        break;
    }
    return {};
}

QString located(const QString& fileName, int line, const QString& what) {
    return QStringLiteral("%1:%2: %3").arg(fileName).arg(line).arg(what);
}

// Maps one CSV record of a known format to a set; false with `error` when it cannot be. The
// set's texts are copies of their own: the record's fields are wiped once the file is read.
bool setFromRecord(Format f, const CsvRecord& r, TransferSet& s, DroppedValues& dropped, bool& skip,
                   QString& error) {
    const QStringList& v = r.fields;
    s.line = r.line;
    // Every set read from CSV gets method 2, since none of these formats carries one.
    s.method = 2;
    skip = false;
    switch (f) {
    case Format::Chrome:
        s.title = secretCopy(v[0]);
        s.url = secretCopy(v[1]);
        s.username = secretCopy(v[2]);
        s.password = secretCopy(v[3]);
        // Each bool adds 0 or 1, so every dropped counter ends as the number of records that had
        // such a value.
        dropped.notes += v.size() > 4 && !v[4].isEmpty(); // the older header has no note
        return true;
    case Format::Firefox:
        s.url = secretCopy(v[0]);
        s.username = secretCopy(v[1]);
        s.password = secretCopy(v[2]);
        s.title = titleFromUrl(s.url);
        return true;
    case Format::Bitwarden:
        // An empty type counts as a login. Any other type is counted and skipped, and true is
        // returned so the row is not treated as an error.
        if (!v[2].isEmpty() && v[2] != QLatin1String("login")) {
            ++dropped.otherTypes;
            skip = true;
            return true;
        }
        if (!splitFolderPath(v[0], s.folder, error))
            return false;
        s.title = secretCopy(v[3]);
        s.url = secretCopy(v[7]);
        s.username = secretCopy(v[8]);
        s.password = secretCopy(v[9]);
        dropped.notes += !v[4].isEmpty();
        dropped.fields += !v[5].isEmpty();
        dropped.totp += !v[10].isEmpty();
        return true;
    case Format::KeePassXC: {
        // Group paths start with the exporting database's root group, which is our data root.
        QString group = v[0];
        // Everything up to the first slash is dropped whatever its name: "Root/Mail/Work" gives
        // "Mail/Work", and "Root" alone gives the data root.
        const qsizetype slash = group.indexOf(QLatin1Char('/'));
        group = slash < 0 ? QString() : group.mid(slash + 1);
        if (!splitFolderPath(group, s.folder, error))
            return false;
        s.title = secretCopy(v[1]);
        s.username = secretCopy(v[2]);
        s.password = secretCopy(v[3]);
        s.url = secretCopy(v[4]);
        dropped.notes += !v[5].isEmpty();
        dropped.totp += !v[6].isEmpty();
        return true;
    }
    case Format::Json:
        break;
    }
    return false;
}

// Chrome's export before it gained the note column.
const QStringList kOlderChromeHeader = {"name", "url", "username", "password"};

ImportParse parseCsvFormat(const QString& text, const QString& fileName, bool skipInvalid,
                           bool utf8) {
    ImportParse out;
    CsvParse csv = parseCsv(text);
    if (!csv.ok()) {
        out.error = located(fileName, csv.errorLine, csv.error);
        return out;
    }
    // A file of only blank lines parses to no records.
    if (csv.records.empty()) {
        out.error = QStringLiteral("%1: the file is empty").arg(fileName);
        return out;
    }
    const CsvRecord& head = csv.records.front();
    // Headers are compared field by field and case-sensitively, so a header with an extra or
    // reordered column matches no format.
    for (const FormatInfo& fi : formats()) {
        if (!fi.header.isEmpty() && head.fields == fi.header)
            out.format = fi.format;
    }
    if (head.fields == kOlderChromeHeader)
        out.format = Format::Chrome;
    if (!out.format) {
        out.error = located(fileName, head.line,
                            QStringLiteral("unknown header line; expected the export of one of: "
                                           "%1")
                                .arg(formatNames()));
        return out;
    }
    // Every data row must have as many fields as the header. This also keeps the fixed index reads
    // in setFromRecord in bounds: the four-column Chrome header never reaches v[4].
    const qsizetype width = head.fields.size();
    DroppedValues dropped;
    for (size_t k = 1; k < csv.records.size(); ++k) {
        const CsvRecord& r = csv.records[k];
        TransferSet s;
        bool skip = false;
        QString problem;
        // A row of the wrong width is reported without being mapped. A mapped row that is not
        // skipped must still pass setProblem for the target store.
        if (r.fields.size() != width)
            problem = QStringLiteral("%1 fields, expected %2").arg(r.fields.size()).arg(width);
        else if (setFromRecord(*out.format, r, s, dropped, skip, problem))
            problem = skip ? QString() : setProblem(s, utf8);
        if (!problem.isEmpty()) {
            // The password may already be copied into the set, so it is wiped before the set is
            // dropped.
            wipe(s.password);
            if (!skipInvalid) {
                out.error = located(fileName, r.line, problem);
                break;
            }
            out.skipped << located(fileName, r.line, problem);
            continue;
        }
        if (!skip)
            out.data.sets.push_back(std::move(s));
    }
    // The sets hold their own copies, so every parsed field is wiped, whether the file succeeded
    // or failed.
    for (CsvRecord& r : csv.records)
        for (QString& field : r.fields)
            wipe(field);
    // On a fault without skipInvalid, the sets read before it are wiped and none are returned.
    if (!out.ok()) {
        wipeSets(out.data.sets);
        return out;
    }
    // Warnings are built only for a file that is imported.
    out.data.warnings = dropped.warnings(fileName);
    return out;
}

} // namespace

std::optional<Format> formatFromName(const QString& name) {
    for (const FormatInfo& fi : formats())
        if (name == QLatin1String(fi.name))
            return fi.format;
    return std::nullopt;
}

QString formatName(Format f) {
    return QLatin1String(info(f).name);
}

QString formatNames() {
    QStringList names;
    for (const FormatInfo& fi : formats())
        names << QLatin1String(fi.name);
    return names.join(QStringLiteral(", "));
}

const QStringList& csvHeader(Format f) {
    return info(f).header;
}

QString titleFromUrl(const QString& url) {
    const QString host = QUrl(url).host();
    if (host.isEmpty())
        return url;
    // An international name in a script the code page lacks is stored in its ASCII form.
    if (!isAnsiStorable(host)) {
        const QByteArray ace = QUrl::toAce(host);
        if (!ace.isEmpty())
            return QString::fromLatin1(ace);
    }
    return host;
}

ExportWriter::ExportWriter(Format f) : format_(f) {}

QByteArray ExportWriter::begin(const std::vector<QStringList>& folders) {
    if (format_ == Format::Json)
        return jsonExportBegin(folders);
    const FormatInfo& fi = info(format_);
    return csvLine(fi.header, fi.quoteAll).toUtf8();
}

QByteArray ExportWriter::set(const TransferSet& s) {
    // The count rises on every call, so only the first call after construction passes first = true
    // to the JSON writer.
    const bool first = sets_++ == 0;
    if (format_ == Format::Json)
        return jsonExportSet(s, first);
    // The fields share the set's own texts (its owner wipes the password): not wiped here.
    const QStringList fields = csvFieldsOf(format_, s);
    QString line = csvLine(fields, info(format_).quoteAll);
    QByteArray out = line.toUtf8();
    // Only the UTF-8 copy leaves this method; the intermediate text holding the password is wiped.
    wipe(line);
    return out;
}

QByteArray ExportWriter::end() {
    // CSV needs nothing after its last line. JSON needs the sets list closed, with a line break
    // only if a set was written.
    return format_ == Format::Json ? jsonExportEnd(sets_ > 0) : QByteArray();
}

QByteArray exportText(Format f, const TransferData& data) {
    ExportWriter writer(f);
    QByteArray out = writer.begin(data.folders);
    for (const TransferSet& s : data.sets) {
        QByteArray part = writer.set(s);
        out.append(part.constData(), part.size()); // copied in: `part` is wiped next
        wipe(part);
    }
    return out + writer.end();
}

ImportParse parseImport(const QByteArray& bytes, const QString& fileName, bool skipInvalid,
                        bool utf8) {
    ImportParse out;
    out.data.utf8 = utf8;
    // The whole file must be valid UTF-8, JSON included, before its format is looked at.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        out.error = QStringLiteral("%1: the file is not UTF-8 text").arg(fileName);
        wipe(text);
        return out;
    }
    // A byte order mark would otherwise be the first character and hide the opening brace or the
    // header's first name.
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    const QString start = text.trimmed().left(1);
    if (start == QLatin1String("{")) {
        // The JSON readers take bytes, so the UTF-8 mark is removed from a copy of them as well.
        QByteArray json = bytes;
        if (json.startsWith("\xef\xbb\xbf"))
            json.remove(0, 3);
        QStringList* skipped = skipInvalid ? &out.skipped : nullptr;
        const QJsonDocument doc = QJsonDocument::fromJson(json);
        // A file that fails to parse is not an object and goes to the own reader, which reports
        // the syntax error with its line and column.
        if (doc.isObject() && isBitwardenJson(doc.object())) {
            out.format = Format::Bitwarden;
            out.error = parseBitwardenJson(doc.object(), fileName, out.data, skipped);
        } else {
            out.format = Format::Json;
            out.error = parseJsonImport(json, fileName, out.data, skipped);
        }
        // By Qt's implicit sharing, `json` shares the caller's buffer until remove() detaches it.
        // Only a detached copy is wiped here, which leaves the caller's buffer to the caller.
        if (json.constData() != bytes.constData())
            wipe(json);
    } else {
        // The CSV path replaces `out` as a whole, format and error included.
        out = parseCsvFormat(text, fileName, skipInvalid, utf8);
    }
    wipe(text);
    return out;
}

} // namespace vqx::transfer
