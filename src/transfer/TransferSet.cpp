/*
 * Checks logon sets and folder names taken from import files before they reach the store, and
 * prepares texts for messages. setProblem tests each text field against its links-record width,
 * counted in Windows-1252 characters or, for a strong store, in UTF-8 bytes. It then checks the
 * logon method and the address. The folder-name check adds a control-character rule to the store's
 * own rule, and splitFolderPath applies it to each slash-separated part. shown escapes names for
 * messages, and DroppedValues turns counts into warnings.
 */
#include "transfer/TransferSet.h"

#include "crypto/Ansi.h"
#include "logon/BrowserChoice.h"
#include "store/FolderOps.h"
#include "store/LinksRecord.h"

#include <QFile>

#include <climits>

namespace vqx::transfer {

namespace {

// The first character the code page cannot hold, or -1.
qsizetype firstUnmappable(const QString& s) {
    for (qsizetype k = 0; k < s.size(); ++k)
        if (ansiCode(s[k]) < 0)
            return k;
    return -1;
}

} // namespace

// One warning per kind, and only for non-zero counts: notes 3 and totp 0 give a single line,
// prefixed with the file name, saying "3 note(s) not imported".
QStringList DroppedValues::warnings(const QString& fileName) const {
    QStringList out;
    auto add = [&](int n, const char* what) {
        if (n > 0)
            out << QStringLiteral("%1: %2 %3 not imported (a logon set has no place for it)")
                       .arg(fileName)
                       .arg(n)
                       .arg(QLatin1String(what));
    };
    add(notes, "note(s)");
    add(totp, "TOTP secret(s)");
    add(fields, "custom field list(s)");
    add(extraUris, "address(es) beyond each login's first");
    if (otherTypes > 0)
        out << QStringLiteral("%1: %2 item(s) that are not logins were skipped")
                   .arg(fileName)
                   .arg(otherTypes);
    return out;
}

// The first problem found is returned: fields in the listed order, then the method, then the
// address, so an overlong title hides a bad method. `fields` holds references into `s`, valid only
// during this call.
QString setProblem(const TransferSet& s, bool utf8) {
    struct Field {
        const char* name;
        const QString& value;
        int max;
    };
    const Field fields[] = {
        {"title", s.title, kMaxTitle},          {"URL", s.url, kMaxUrl},
        {"username", s.username, kMaxUsername}, {"password", s.password, kMaxPassword},
        {"user box", s.userBox, kMaxFieldName}, {"user id", s.userId, kMaxFieldName},
        {"pass box", s.passBox, kMaxFieldName}, {"pass id", s.passId, kMaxFieldName},
    };
    for (const Field& f : fields) {
        if (utf8) {
            // In UTF-8 an "é" takes 2 bytes: a title of 251 of them (502 bytes) fits within 503,
            // but one of 252 (504 bytes) does not.
            if (const qsizetype bytes = f.value.toUtf8().size(); bytes > f.max)
                return QStringLiteral("%1 is %2 bytes long in UTF-8; at most %3 fit")
                    .arg(QLatin1String(f.name))
                    .arg(bytes)
                    .arg(f.max);
            continue;
        }
        // Without `utf8`, size() counts UTF-16 units, one per Windows-1252 character, and length
        // is checked before mappability.
        if (f.value.size() > f.max)
            return QStringLiteral("%1 is %2 characters long; at most %3 fit")
                .arg(QLatin1String(f.name))
                .arg(f.value.size())
                .arg(f.max);
        // Stored text is Windows-1252; anything else would come back as "?".
        if (firstUnmappable(f.value) >= 0)
            return QStringLiteral("%1 holds a character that Windows-1252 cannot store")
                .arg(QLatin1String(f.name));
    }
    if (s.method < 1 || s.method > 3)
        return QStringLiteral("logon method %1 is not 1, 2 or 3").arg(s.method);
    // A set's address is opened in a browser: a javascript: or data: address would run in
    // whatever page is showing. No address at all is allowed.
    if (!s.url.isEmpty() && openableUrl(s.url).isEmpty())
        return QStringLiteral("the address is not a web address (http, https or a local file)");
    return {};
}

// The store's rule is called by its qualified name; unqualified, the call would reach this
// function again. Only C0 controls and DEL (0x7f) are refused by the loop below.
QString folderNameProblem(const QString& name) {
    // The store's rule for a folder name (lengths included, so that a long name is refused
    // with the rest of the file, not at mkdir after other folders were written), and no
    // control characters from a file's text.
    if (const QString problem = vqx::folderNameProblem(name); !problem.isEmpty())
        return problem;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("The name holds a control character.");
    return {};
}

bool isSafeFolderName(const QString& name) {
    return folderNameProblem(name).isEmpty();
}

// On any bad part, `names` is emptied and `error` quotes the whole path through shown(). `names`
// is filled only after every part passes, so a caller never sees part of a split. An empty path
// succeeds with no names.
bool splitFolderPath(const QString& path, QStringList& names, QString& error) {
    names.clear();
    if (path.isEmpty())
        return true;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (const QString problem = folderNameProblem(part); !problem.isEmpty()) {
            error = QStringLiteral("folder \"%1\" is not allowed: %2").arg(shown(path), problem);
            names.clear();
            return false;
        }
    }
    names = parts;
    return true;
}

// Backslash is doubled first so that every escape reads back only one way. Other C0 controls, DEL
// and the C1 range 0x80 to 0x9f become two lowercase hex digits: U+001B shows as \x1b, U+0085 as
// \x85.
QString shown(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0))
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Only passwords are overwritten; the other fields are simply dropped by clear().
void wipeSets(std::vector<TransferSet>& sets) {
    for (TransferSet& s : sets)
        wipe(s.password);
    sets.clear();
}

// Unknown values fall back to a number: 7 gives "method 7".
QString methodName(qint16 method) {
    switch (method) {
    case kAutoEnter:
        return QStringLiteral("Auto-Enter");
    case kDirectEnter:
        return QStringLiteral("Direct-Enter");
    case kManualEnter:
        return QStringLiteral("Manual-Enter");
    }
    return QStringLiteral("method %1").arg(method);
}

} // namespace vqx::transfer
