/*
 * Checks data from a transfer file against what the store can hold before it is imported.
 * setProblem tests each field's length and its Windows-1252 text, then the logon method, and
 * returns the first problem found or "" when there is none. splitFolderPath breaks a "/"-separated
 * path into folder names, and each name must pass the store's rule and hold no control character.
 * shown escapes text for messages, and wipeSets clears the passwords before it drops the sets.
 */
#include "cli/TransferSet.h"

#include "crypto/Ansi.h"
#include "store/FolderOps.h"

namespace vqx::cli {

namespace {

// The first character the code page cannot hold, or -1.
qsizetype firstUnmappable(const QString& s) {
    for (qsizetype k = 0; k < s.size(); ++k)
        if (ansiCode(s[k]) < 0)
            return k;
    return -1;
}

} // namespace

// Fields are checked in the listed order, each for length before text, so only the first failure
// is reported; a method of 0 gives "logon method 0 is not 1, 2 or 3".
QString setProblem(const TransferSet& s) {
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
    return {};
}

bool isSafeFolderName(const QString& name) {
    // The store's rule for a folder name, and no control characters from a file's text.
    if (!isValidFolderName(name))
        return false;
    // Rejects C0 control characters and DEL, which the shared folder-name rule lets through.
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

// An empty path gives no names, which means the data root; "a/b" gives ["a", "b"]. When any part
// is refused, `names` is left empty and `error` says why.
bool splitFolderPath(const QString& path, QStringList& names, QString& error) {
    names.clear();
    if (path.isEmpty())
        return true;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (!isSafeFolderName(part)) {
            // An empty problem means the shared rule passed, so the name was refused for a control
            // character.
            const QString problem = folderNameProblem(part);
            error = QStringLiteral("folder \"%1\" is not allowed: %2")
                        .arg(shown(path), problem.isEmpty()
                                              ? QStringLiteral("a part holds a control character.")
                                              : problem);
            names.clear();
            return false;
        }
    }
    names = parts;
    return true;
}

// A backslash is doubled so that escapes stay unambiguous: a tab shows as \t, 0x1b as \x1b, 0x85
// as \x85.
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

void wipeSets(std::vector<TransferSet>& sets) {
    for (TransferSet& s : sets)
        wipe(s.password);
    sets.clear();
}

} // namespace vqx::cli
