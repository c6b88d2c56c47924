/*
 * Tests the key rules of list rows. A key is K, a number, P and then the password cipher.
 * GetLowLV2KeyNum gives the lowest unused number as text, and KeyNumberPool must give the same
 * numbers while numbers are taken and released. rowFromRecord applies the icon rule and the masks,
 * and toRecord turns a row back into a record.
 */
#include "store/ListRows.h"

#include <gtest/gtest.h>

#include <random>

using namespace vqx;

namespace {

// Builds one row per key text, in order, with only the key set.
std::vector<ListRow> rowsWithKeys(const QStringList& keys) {
    std::vector<ListRow> rows(keys.size());
    for (qsizetype i = 0; i < keys.size(); ++i)
        rows[i].key = keys[i];
    return rows;
}

} // namespace

TEST(LinksRows, LowestUnusedKeyNumber) {
    struct Case {
        QStringList keys;
        QString want;
    };
    // For keys K1Pxy and K3P, numbers 1 and 3 are in use, so 2 is the lowest free. A key whose
    // first P stands before index 2, or that has no P, makes the result empty. Text between K and
    // P that is not a plain number, such as 01 or x, is skipped.
    const Case cases[] = {
        {{}, "1"},
        {{"K1P", "K2Pab"}, "3"},
        {{"K2P", "K3P"}, "1"},
        {{"K1Pxy", "K3P"}, "2"},
        {{"K10P", "K2P", "K1P", "K2P"}, "3"}, // unsorted, repeated
        {{"K1PP", "K2PzP"}, "3"},             // the cipher text may hold "P"
        {{"K1P", "KP"}, ""},                  // first "P" before position 3
        {{"K1P", "PK1"}, ""},
        {{"K1P", "K1x"}, ""},          // no "P" at all
        {{"K1P", "K01P", "KxP"}, "2"}, // texts that are no key number block nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetLowLV2KeyNum(rowsWithKeys(c.keys)), c.want) << qPrintable(c.keys.join(','));
}

TEST(LinksRows, DeletedNumberIsReused) {
    std::vector<ListRow> rows = rowsWithKeys({"K1Pa", "K2Pb", "K3Pc"});
    rows.erase(rows.begin() + 1);
    EXPECT_EQ(GetLowLV2KeyNum(rows), "2");
}

TEST(LinksRows, KeyParts) {
    struct Case {
        QString key;
        std::optional<QString> number, cipher;
    };
    // The number is the text between K and the first P, and the cipher is everything after that P,
    // so K1PPx gives 1 and Px. Both are absent when the first P stands before index 2 or no P
    // exists.
    const Case cases[] = {
        {"K12Pab", "12", "ab"}, {"K1P", "1", ""}, {"K1PPx", "1", "Px"},
        {"KP", {}, {}},         {"P", {}, {}},    {"", {}, {}},
    };
    for (const Case& c : cases) {
        ListRow row;
        row.key = c.key;
        EXPECT_EQ(row.keyNumber(), c.number) << qPrintable(c.key);
        EXPECT_EQ(row.passwordCipher(), c.cipher) << qPrintable(c.key);
    }
}

// The pool hands out what the one-at-a-time rule would, whatever was taken and released.
TEST(LinksRows, KeyNumberPoolAgreesWithTheLowestUnusedRule) {
    std::vector<ListRow> rows = rowsWithKeys({"K2P", "K5P", "K6P"});
    KeyNumberPool pool(rows);
    // The seed is fixed so that a failing step can be repeated; about one step in three releases
    // the number of a random row.
    std::mt19937 rng(7);
    for (int step = 0; step < 2000; ++step) {
        if (!rows.empty() && rng() % 3 == 0) {
            const size_t i = rng() % rows.size();
            pool.release(*rows[i].keyNumber());
            rows.erase(rows.begin() + i);
        } else {
            const QString want = GetLowLV2KeyNum(rows);
            const QString got = pool.take();
            ASSERT_EQ(got, want) << step;
            rows.push_back({});
            // The taken number goes into a new row, so the next GetLowLV2KeyNum sees it as in use.
            rows.back().key = QLatin1Char('K') + got + QLatin1Char('P');
        }
    }
    // A malformed key makes the pool hand out an empty number, as the one-at-a-time rule does.
    EXPECT_EQ(KeyNumberPool(rowsWithKeys({"K1P", "KP"})).take(), "");
}

TEST(LinksRows, RowFromRecordAppliesIconRuleAndMasks) {
    struct Case {
        qint16 method;
        const char* passBox;
        const char* passwordCipher;
        bool hide;
        qint16 icon;
    };
    // In these cases the icon equals the method for 2 and 3, equals 1 only when the pass box is
    // not blank, and is 2 for any other method.
    const Case cases[] = {
        {1, "p", "xy", false, 1}, {1, "  ", "xy", false, 2}, {3, "", "", true, 3},
        {2, "p", "", true, 2},    {0, "p", "xy", false, 2},  {-4, "p", "", false, 2},
    };
    for (const Case& c : cases) {
        LinksRecord r;
        r.title = "T";
        r.url = "U";
        r.username = "name";
        r.method = c.method;
        r.passwordCipher = c.passwordCipher;
        r.userBox = "ub   ";
        r.userId = " ui";
        r.passBox = c.passBox;
        r.passId = "";
        const ListRow row = rowFromRecord(r, "7", c.hide);
        EXPECT_EQ(row.icon, c.icon) << c.method << c.passBox;
        // The key is K, then the given number, then P, then the cipher text.
        EXPECT_EQ(row.key, QStringLiteral("K7P") + c.passwordCipher);
        EXPECT_EQ(row.sub[1], c.hide ? kMask : QStringLiteral("name"));
        // The password column shows the mask only when a cipher exists, whatever hide says.
        EXPECT_EQ(row.sub[2], *c.passwordCipher ? kMask : QString());
        // The tag keeps the real username even when sub-item 1 is masked.
        EXPECT_EQ(row.tag, "name");
        EXPECT_EQ(row.sub[4], "ub");
        EXPECT_EQ(row.sub[5], "ui");

        const LinksRecord back = row.toRecord();
        EXPECT_EQ(back.title, "T");
        EXPECT_EQ(back.url, "U");
        EXPECT_EQ(back.username, "name");
        // The method read back is the icon, so a fallback sticks: method 0 comes back as 2.
        EXPECT_EQ(back.method, c.icon);
        EXPECT_EQ(back.passwordCipher, c.passwordCipher);
        EXPECT_EQ(back.userBox, "ub");
    }
}
