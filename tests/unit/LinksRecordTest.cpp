/*
 * Checks the fixed-size links record codec. Encoding and decoding a text field keeps each value up
 * to that field's width and cuts off the rest. Encoding needs a CryptSession open on the ModCrypt,
 * and so does decoding: a record decoded after its session has closed reports damage. A record
 * counts as incompletely captured according to its two field-name pairs. decodeListRow, which
 * builds a row straight from the bytes, must match decodeLinksRecord followed by rowFromRecord,
 * and must reuse the text of the previous row when a name is equal.
 */
#include "store/LinksRecord.h"
#include "crypto/ModCrypt.h"
#include "store/ListRows.h"

#include <gtest/gtest.h>

using namespace vqx;

namespace {
const QString kPassword = QStringLiteral("Wicket");
}

// Each field keeps exactly what fits its width and loses the end of a longer value.
TEST(LinksRecord, FieldsKeepWhatFitsTheirWidth) {
    // A pointer to a member lets one loop cover every text field; widest is how many characters of
    // that field survive.
    struct Case {
        QString LinksRecord::*field;
        int widest;
    };
    const Case cases[] = {
        {&LinksRecord::title, 503},    {&LinksRecord::url, 2039},
        {&LinksRecord::username, 501}, {&LinksRecord::passwordCipher, 247},
        {&LinksRecord::userBox, 64},   {&LinksRecord::userId, 64},
        {&LinksRecord::passBox, 64},   {&LinksRecord::passId, 64},
    };
    // The session stays open for the whole test, since the next test shows that encoding without
    // one gives nothing.
    ModCrypt crypt;
    CryptSession session(crypt);
    for (const Case& c : cases) {
        // Lengths around each width (empty, one, exactly full, one over and far over) show both
        // keeping and cutting through value.left(widest): a 504-character title comes back as its
        // first 503.
        for (const int len : {0, 1, c.widest, c.widest + 1, c.widest + 300}) {
            QString value;
            for (int i = 0; i < len; ++i)
                value += QChar(i % 3 == 0 ? 0x00E9 : 'a' + i % 26); // é is one byte as well
            LinksRecord in;
            in.*c.field = value;
            const QByteArray bytes = encodeLinksRecord(in, crypt, kPassword);
            // The record's size never depends on the values; an over-long value still gives
            // exactly kSize bytes.
            ASSERT_EQ(bytes.size(), LinksRecord::kSize);
            const LinksRecord out = decodeLinksRecord(bytes.constData(), crypt, kPassword);
            const QString got = out.*c.field;
            // Field names come back padded with blanks; the row trims them.
            EXPECT_EQ(c.widest == 64 ? trimmedFieldName(got) : got, value.left(c.widest))
                << c.widest << " " << len;
            // A sound round trip reports no damage.
            EXPECT_TRUE(out.damage.isEmpty());
        }
    }
}

TEST(LinksRecord, WithoutCipherContextNothingClearIsWritten) {
    ModCrypt crypt;
    LinksRecord r;
    r.title = "Bank";
    // With no session open, encoding gives an empty array instead of a record with clear text, and
    // the encoder for the title field alone reports failure.
    EXPECT_TRUE(encodeLinksRecord(r, crypt, kPassword).isEmpty());
    QByteArray field(LinksRecord::kTitleWidth, ' ');
    EXPECT_FALSE(encodeTitleField(field.data(), r.title, crypt, kPassword));
    QByteArray record;
    {
        CryptSession session(crypt);
        record = encodeLinksRecord(r, crypt, kPassword);
    }
    // The record made inside the session is decoded after the session has closed, which marks it
    // damaged.
    const LinksRecord out = decodeLinksRecord(record.constData(), crypt, kPassword);
    EXPECT_EQ(out.damage, QStringList{"the cipher service was not ready"});
}

TEST(LinksRecord, IncompletelyCapturedNeedsBothFieldsOfAPair) {
    struct Case {
        const char *userBox, *userId, *passBox, *passId;
        bool incomplete;
    };
    // Blank means empty or only spaces. In these cases a record is incomplete when both fields of
    // the user pair, or both of the pass pair, are blank; one non-blank field in each pair is
    // enough, as the second case shows.
    const Case cases[] = {
        {"u", "ui", "p", "pi", false}, {"u", "", "", "pi", false}, {"", "  ", "p", "", true},
        {"u", "", "  ", "", true},     {"", "", "", "", true},     {" u", "", "p ", "", false},
    };
    for (const Case& c : cases) {
        LinksRecord r;
        r.userBox = c.userBox;
        r.userId = c.userId;
        r.passBox = c.passBox;
        r.passId = c.passId;
        EXPECT_EQ(r.incompletelyCaptured(), c.incomplete)
            << c.userBox << "|" << c.userId << "|" << c.passBox << "|" << c.passId;
    }
}

// The load's direct decoding into a row gives what decoding the record and building its row
// give, field for field and fault for fault: sound records, every icon rule, blanks around
// field names, code page bytes 0x80..0x9F, damaged length prefixes and an unknown method.
TEST(LinksRecord, DirectRowDecodingMatchesRecordThenRow) {
    ModCrypt crypt;
    CryptSession session(crypt);
    const auto record = [&](qint16 method, const char* ub, const char* ui, const char* pb,
                            const char* pi, const QString& cipher) {
        LinksRecord r;
        r.title = QStringLiteral("Caf\u00e9 \u20ac \u201csign in\u201d");
        r.url = QStringLiteral("https://example.org/login?a=1");
        r.username = QStringLiteral("\u0152lla");
        r.method = method;
        r.passwordCipher = cipher;
        r.userBox = QString::fromLatin1(ub);
        r.userId = QString::fromLatin1(ui);
        r.passBox = QString::fromLatin1(pb);
        r.passId = QString::fromLatin1(pi);
        QByteArray bytes = encodeLinksRecord(r, crypt, kPassword);
        EXPECT_EQ(bytes.size(), LinksRecord::kSize);
        return bytes;
    };
    // One cipher text, made while the session is open, serves every record here that carries a
    // password.
    const QString cipher = crypt.EncryptStr(QStringLiteral("s3cr\u00eat"), kPassword);
    // Overwrites the bytes from offset at with the bytes of with; qstrlen stops at the first NUL,
    // so a trailing \x00 in with is not written.
    const auto patched = [](QByteArray bytes, int at, const char* with) {
        bytes.replace(at, int(qstrlen(with)), with);
        return bytes;
    };
    // The base record that the patched cases damage.
    const QByteArray sound = record(kAutoEnter, "login", "", "pw", "", cipher);
    const struct {
        const char* what;
        QByteArray bytes;
        bool damaged = false;
    } cases[] = {
        {"sound Auto-Enter", sound},
        {"Auto-Enter without a user field", record(kAutoEnter, "  ", "", "pw", "", cipher)},
        {"Auto-Enter without a pass field", record(kAutoEnter, "u", "", "", " ", cipher)},
        {"Direct-Enter", record(kDirectEnter, "", "", "", "", cipher)},
        {"Manual-Enter, blanks around names", record(kManualEnter, " u ", "  id", "p", "", "")},
        {"no password", record(kAutoEnter, "u", "i", "p", "q", QString())},
        {"unknown method", patched(sound, 3070, "\x07\x00"), true},
        {"title prefix not a number", patched(sound, 0, "00000x012"), true},
        {"URL prefix too large", patched(sound, 512, "000009999"), true},
        {"username prefix blank-padded", patched(sound, 2560, "      004"), true},
        {"password prefix too large", patched(sound, 3072, "000000300"), true},
        {"name with bytes 0x80..0x9f", patched(sound, 3328, "\x80\x9f\x8c ")},
    };
    // Each case runs with usernames shown and then hidden, because hiding changes the sub-items.
    for (const bool hide : {false, true}) {
        ListRow previous; // names equal to the row before share its texts, others are its own
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (hide ? ", hidden" : ""));
            const LinksRecord r = decodeLinksRecord(c.bytes.constData(), crypt, kPassword);
            const ListRow want = rowFromRecord(r, QStringLiteral("42"), hide);
            ListRow got;
            QStringList damage;
            decodeListRow(c.bytes.constData(), crypt, kPassword, u"42", hide, got, damage,
                          &previous);
            EXPECT_EQ(got.text, want.text);
            // Sub-item 0 is not compared; every sub-item from 1 on must match.
            for (size_t i = 1; i < got.sub.size(); ++i)
                EXPECT_EQ(got.sub[i], want.sub[i]) << "sub-item " << i;
            EXPECT_EQ(got.tag, want.tag);
            EXPECT_EQ(got.icon, want.icon);
            EXPECT_EQ(got.key, want.key);
            // Both paths must report the same faults in the same order, and only the cases marked
            // damaged may report any.
            EXPECT_EQ(damage, r.damage);
            EXPECT_EQ(!damage.isEmpty(), c.damaged);
            // Each case is decoded against the row before it, so sharing with an equal name is
            // exercised and must not change any value.
            previous = got;
        }
    }
    ListRow first, second;
    QStringList damage;
    // Without a previous row, first owns its texts. second, decoded with first as its previous row
    // and holding the same name, takes the very same string data, which the pointer comparison
    // checks.
    decodeListRow(sound.constData(), crypt, kPassword, u"1", false, first, damage);
    decodeListRow(sound.constData(), crypt, kPassword, u"2", false, second, damage, &first);
    EXPECT_EQ(second.sub[4], QStringLiteral("login"));
    EXPECT_EQ(second.sub[4].constData(), first.sub[4].constData()); // one text for both
}
