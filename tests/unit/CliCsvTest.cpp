/*
 * Tests parseCsv and the writers csvLine and csvField. Well-formed input must give each record's
 * fields and the line it starts on. Malformed input must fail with a line and a fixed message and
 * hand on no records. Written lines must parse back to the same fields in both quoting modes.
 */
#include "transfer/Csv.h"

#include <gtest/gtest.h>

using namespace vqx::transfer;

namespace {

// One expected record: the line it starts on and its fields in order.
struct Rec {
    int line;
    QStringList fields;
};

} // namespace

TEST(CliCsv, ParsesWhatRfc4180Allows) {
    struct Case {
        const char* name;
        QString text;
        std::vector<Rec> expected;
    };
    const Case cases[] = {
        {"plain LF", "a,b\n1,2\n", {{1, {"a", "b"}}, {2, {"1", "2"}}}},
        {"CRLF, no final break", "a,b\r\n1,2", {{1, {"a", "b"}}, {2, {"1", "2"}}}},
        {"empty fields", ",\n,x,\n", {{1, {"", ""}}, {2, {"", "x", ""}}}},
        {"quoted comma and doubled quotes",
         "\"a,b\",\"say \"\"hi\"\"\"\n",
         {{1, {"a,b", "say \"hi\""}}}},
        {"line breaks inside a field keep their kind and count lines",
         "\"one\ntwo\",\"x\r\ny\"\nnext,z\n",
         {{1, {"one\ntwo", "x\r\ny"}}, {4, {"next", "z"}}}},
        {"empty quoted field and blanks kept", "\"\", a ,\"\"\"\"\n", {{1, {"", " a ", "\""}}}},
        {"empty lines skipped but counted", "a\n\r\n\nb\n", {{1, {"a"}}, {4, {"b"}}}},
        {"lone CR ends a record", "a\rb\r", {{1, {"a"}}, {2, {"b"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CsvParse p = parseCsv(c.text);
        ASSERT_TRUE(p.ok()) << p.error.toStdString();
        ASSERT_EQ(p.records.size(), c.expected.size());
        for (size_t k = 0; k < c.expected.size(); ++k) {
            EXPECT_EQ(p.records[k].line, c.expected[k].line) << "record " << k;
            EXPECT_EQ(p.records[k].fields, c.expected[k].fields) << "record " << k;
        }
    }
}

TEST(CliCsv, MalformedRecordsNameTheirLine) {
    struct Case {
        QString text;
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"h1,h2\nok,ok\n\"open,never closed\nmore\n", 3, "unterminated quoted field"},
        {"h1,h2\n\"a\nb\"x,y\n", 3, "text after a closing quote"},
        {"h1,h2\nok,ok\nab\"c,d\n", 3, "quote inside an unquoted field"},
        {"\"", 1, "unterminated quoted field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const CsvParse p = parseCsv(c.text);
        EXPECT_FALSE(p.ok());
        EXPECT_EQ(p.errorLine, c.line);
        EXPECT_EQ(p.error, QLatin1String(c.message));
        EXPECT_TRUE(p.records.empty()); // nothing half-read is handed on
    }
}

TEST(CliCsv, WrittenRecordsParseBackUnchanged) {
    const QStringList awkward = {"",           "plain",      "a,b",      "\"quoted\"",
                                 "two\nlines", "crlf\r\nin", " padded ", "€ and ü"};
    // With false only the fields that need it are quoted; with true every field is; both must
    // round-trip.
    for (bool quoteAll : {false, true}) {
        const QString text = csvLine(awkward, quoteAll) + csvLine({"x"}, quoteAll);
        const CsvParse p = parseCsv(text);
        ASSERT_TRUE(p.ok()) << p.error.toStdString();
        ASSERT_EQ(p.records.size(), 2u);
        EXPECT_EQ(p.records[0].fields, awkward);
        EXPECT_EQ(p.records[1].line, 4); // the two breaks inside fields count
    }
    // With quoteAll set, even a field that needs no quoting is wrapped in quotes.
    EXPECT_EQ(csvField(QStringLiteral("plain"), false), QStringLiteral("plain"));
    EXPECT_EQ(csvField(QStringLiteral("plain"), true), QStringLiteral("\"plain\""));
}
