#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace vqx::transfer {

// One record of a CSV file and the line on which it starts (from 1).
struct CsvRecord {
    int line = 0;
    QStringList fields;
};

struct CsvParse {
    std::vector<CsvRecord> records;
    int errorLine = 0; // 0: no error
    QString error;
    bool ok() const { return errorLine == 0; }
};

// RFC 4180: fields separated by ",", records by CRLF, LF or CR; a field in double quotes may
// hold commas, line breaks and doubled quotes. Empty lines are skipped. Parsing stops at the
// first malformed record (an unterminated quote, text after a closing quote, a quote inside an
// unquoted field) and names its line.
CsvParse parseCsv(const QString& text);

// One field as written: quoted when `always` or when it holds a comma, quote, line break or
// blanks at either end; quotes doubled.
QString csvField(const QString& value, bool always);
// A record of fields joined by "," and ended by CRLF.
QString csvLine(const QStringList& fields, bool quoteAll);

} // namespace vqx::transfer
