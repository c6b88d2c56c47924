#include "store/LinksRecord.h"
#include "crypto/ModCrypt.h"

#include <gtest/gtest.h>

using namespace vqx;

namespace {
const QString kPassword = QStringLiteral("Wicket");
}

// Each field keeps exactly what fits its width and loses the end of a longer value.
TEST(LinksRecord, FieldsKeepWhatFitsTheirWidth) {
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
    ModCrypt crypt;
    CryptSession session(crypt);
    for (const Case& c : cases) {
        for (const int len : {0, 1, c.widest, c.widest + 1, c.widest + 300}) {
            QString value;
            for (int i = 0; i < len; ++i)
                value += QChar(i % 3 == 0 ? 0x00E9 : 'a' + i % 26); // é is one byte as well
            LinksRecord in;
            in.*c.field = value;
            const QByteArray bytes = encodeLinksRecord(in, crypt, kPassword);
            ASSERT_EQ(bytes.size(), LinksRecord::kSize);
            const LinksRecord out = decodeLinksRecord(bytes.constData(), crypt, kPassword);
            const QString got = out.*c.field;
            // Field names come back padded with blanks; the row trims them.
            EXPECT_EQ(c.widest == 64 ? trimmedFieldName(got) : got, value.left(c.widest))
                << c.widest << " " << len;
            EXPECT_TRUE(out.damage.isEmpty());
        }
    }
}

TEST(LinksRecord, WithoutCipherContextNothingClearIsWritten) {
    ModCrypt crypt;
    LinksRecord r;
    r.title = "Bank";
    EXPECT_TRUE(encodeLinksRecord(r, crypt, kPassword).isEmpty());
    QByteArray field(LinksRecord::kTitleWidth, ' ');
    EXPECT_FALSE(encodeTitleField(field.data(), r.title, crypt, kPassword));
    QByteArray record;
    {
        CryptSession session(crypt);
        record = encodeLinksRecord(r, crypt, kPassword);
    }
    const LinksRecord out = decodeLinksRecord(record.constData(), crypt, kPassword);
    EXPECT_EQ(out.damage, QStringList{"the cipher service was not ready"});
}

TEST(LinksRecord, IncompletelyCapturedNeedsBothFieldsOfAPair) {
    struct Case {
        const char *userBox, *userId, *passBox, *passId;
        bool incomplete;
    };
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
