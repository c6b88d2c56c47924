/*
 * Splits CSV text into records of fields and tracks the line each record starts on; it also writes
 * fields and records back out in the same dialect. parseCsv walks the text once by index. An outer
 * pass handles each record and an inner pass each field, and a quoted field is read character by
 * character up to its closing quote. The first malformed field ends parsing through a shared fail
 * path, which drops every record read so far.
 */
#include "transfer/Csv.h"

namespace vqx::transfer {

namespace {

bool isBreak(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Steps over one line break (CRLF counts as one) and returns the position after it.
qsizetype skipBreak(const QString& text, qsizetype i) {
    // Called only with i on a CR or LF, so a lone CR or LF moves one position.
    if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
        return i + 2;
    return i + 1;
}

} // namespace

CsvParse parseCsv(const QString& text) {
    CsvParse out;
    const QChar quote = QLatin1Char('"');
    const QChar comma = QLatin1Char(',');
    const qsizetype n = text.size();
    qsizetype i = 0;
    int line = 1;
    // Clears the records so that a failed parse carries no partial data, and returns a copy of
    // `out` for the caller to return at once.
    auto fail = [&out](int at, const QString& message) {
        out.records.clear();
        out.errorLine = at;
        out.error = message;
        return out;
    };

    while (i < n) {
        CsvRecord record;
        record.line = line;
        // Checked only at a record's start, so a blank line is skipped but a line holding only a
        // comma still yields two empty fields.
        if (isBreak(text[i])) { // an empty line
            i = skipBreak(text, i);
            ++line;
            continue;
        }
        for (;;) { // one field per pass
            QString field;
            if (i < n && text[i] == quote) {
                // The error names the line where the quote opened, which may be far above the end
                // of the text.
                const int openedAt = line;
                ++i;
                for (;;) {
                    if (i >= n)
                        return fail(openedAt, QStringLiteral("unterminated quoted field"));
                    const QChar c = text[i];
                    if (c == quote) {
                        if (i + 1 < n && text[i + 1] == quote) {
                            field += quote;
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    // A CRLF inside quotes is counted once, on its LF, and a lone CR counts by
                    // itself. Example: a quoted a, CRLF, b keeps all four characters in the field
                    // and advances `line` by one.
                    if (c == QLatin1Char('\n') ||
                        (c == QLatin1Char('\r') &&
                         !(i + 1 < n && text[i + 1] == QLatin1Char('\n'))))
                        ++line;
                    field += c;
                    ++i;
                }
                if (i < n && text[i] != comma && !isBreak(text[i]))
                    return fail(line, QStringLiteral("text after a closing quote"));
            } else {
                while (i < n && text[i] != comma && !isBreak(text[i])) {
                    if (text[i] == quote)
                        return fail(line, QStringLiteral("quote inside an unquoted field"));
                    field += text[i];
                    ++i;
                }
            }
            record.fields.append(field);
            // A comma at the very end, as in "a,", loops once more with i at the end and appends
            // an empty second field.
            if (i < n && text[i] == comma) {
                ++i;
                continue;
            }
            break;
        }
        // Otherwise the text ended without a final break, which is accepted.
        if (i < n) { // at a line break
            i = skipBreak(text, i);
            ++line;
        }
        out.records.push_back(std::move(record));
    }
    return out;
}

QString csvField(const QString& value, bool always) {
    static const QString special = QStringLiteral(",\"\r\n");
    bool quote = always || value.startsWith(QLatin1Char(' ')) || value.endsWith(QLatin1Char(' '));
    for (qsizetype k = 0; !quote && k < value.size(); ++k)
        quote = special.contains(value[k]);
    if (!quote)
        return value;
    QString out = value;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString csvLine(const QStringList& fields, bool quoteAll) {
    QString out;
    for (qsizetype k = 0; k < fields.size(); ++k) {
        if (k > 0)
            out += QLatin1Char(',');
        out += csvField(fields[k], quoteAll);
    }
    return out + QStringLiteral("\r\n");
}

} // namespace vqx::transfer
