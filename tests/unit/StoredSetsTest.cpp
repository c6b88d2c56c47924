#include "app/StoredSets.h"
#include "crypto/ModCrypt.h"
#include "fs/FileIo.h"
#include "fs/Paths.h"
#include "store/FolderList.h"
#include "store/LinksRecord.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vqx;

namespace {

const QString kOld = QStringLiteral("Earlier Pass");

struct Tree {
    QTemporaryDir tmp;
    QString root = tmp.filePath(QStringLiteral("Vellumark QX"));
    ModCrypt crypt;

    Tree() { EXPECT_TRUE(QDir().mkpath(root)); }
    QString dir(const QString& rel) {
        const QString d = rel.isEmpty() ? root : joinPath(root, rel);
        EXPECT_TRUE(QDir().mkpath(d));
        return d;
    }
    void add(const QString& rel, const QString& title, const QString& url,
             const QString& user = QStringLiteral("alice"), const QString& password = kOld) {
        LinksRecord r;
        r.title = title;
        r.url = url;
        r.username = user;
        ASSERT_TRUE(appendRecord(dir(rel), r, crypt, password).ok());
    }
    bool opens(const QString& candidate) {
        const auto samples = sampleStoredSets(root);
        CryptSession session(crypt);
        return decryptsStoredSets(samples, crypt, candidate);
    }
};

} // namespace

TEST(StoredSets, WhatReadsAsAnAddress) {
    const struct {
        QString url;
        bool address;
    } cases[] = {
        {"https://bank.example/login", true},
        {"http://intranet/login", true}, // a scheme is enough
        {"file:///home/a/page.htm", true},
        {"www.bank.example", true},
        {"bank.example/login?x=1", true},
        {"  mail.example.org  ", true}, // blanks around it are padding
        {"localhost:8080/admin", true},
        {"LOCALHOST", true},
        {"192.168.1.1", true},
        {"https://bücher.example", true}, // Latin-1 letters of an international name
        {"", false},
        {"   ", false},
        {"intranet", false},
        {"intranet:8080/login", false},
        {".example", false},
        {"example.", false},
        {"a..b", false},
        {"bank example.com", false},    // a blank inside
        {"bank.example/\u2014", false}, // punctuation of the code page beyond ASCII
        {"bank.example/\u00a7", false},
        {"bank.ex\x01mple", false},
        {QStringLiteral("bank.ex") + QChar(0x85) + "mple", false}, // C1 control
        {"x/y.z", false},                                          // the dot is not in the host
    };
    for (const auto& c : cases)
        EXPECT_EQ(readsAsAddress(c.url), c.address) << c.url.toStdString();
}

TEST(StoredSets, PrintableText) {
    EXPECT_TRUE(isPrintableText(QString()));
    EXPECT_TRUE(isPrintableText(QStringLiteral("Café – Bank € ÿ")));
    EXPECT_FALSE(isPrintableText(QStringLiteral("tab\there")));
    EXPECT_FALSE(isPrintableText(QStringLiteral("del") + QChar(0x7f)));
    EXPECT_FALSE(isPrintableText(QStringLiteral("c1") + QChar(0x9d)));
}

TEST(StoredSets, SetsAreWholeRecordsOfRegularLinksFiles) {
    {
        Tree t;
        EXPECT_FALSE(storeHasSets(t.root)); // a fresh store
        t.dir("Empty/Deeper");
        ASSERT_TRUE(writeFileAtomic(linksFilePath(t.root), QByteArray(100, ' ')).ok());
        EXPECT_FALSE(storeHasSets(t.root)); // no whole record
        EXPECT_FALSE(storeHasSets(t.tmp.filePath(QStringLiteral("absent"))));
        t.add("Empty/Deeper", "Bank", "https://bank.example");
        EXPECT_TRUE(storeHasSets(t.root)); // found below the root
    }
    {
        // A links file reached through a link does not count, nor does a folder that is one.
        Tree t;
        QTemporaryDir outside;
        LinksRecord r;
        r.url = QStringLiteral("https://x.example");
        ASSERT_TRUE(appendRecord(outside.path(), r, t.crypt, kOld).ok());
        ASSERT_TRUE(QFile::link(linksFilePath(outside.path()), linksFilePath(t.root)));
        ASSERT_TRUE(QFile::link(outside.path(), joinPath(t.root, QStringLiteral("Away"))));
        EXPECT_FALSE(storeHasSets(t.root));
        EXPECT_TRUE(sampleStoredSets(t.root).empty());
    }
}

TEST(StoredSets, SamplesSpreadOverFoldersAndSkipEmptyAddresses) {
    Tree t;
    t.add("", "No address", "");
    for (int i = 0; i < 5; ++i)
        t.add("", QStringLiteral("Root %1").arg(i), QStringLiteral("https://r%1.example").arg(i));
    for (int i = 0; i < 5; ++i)
        t.add("Sub", QStringLiteral("Sub %1").arg(i), QStringLiteral("https://s%1.example").arg(i));
    const auto samples = sampleStoredSets(t.root, 4, 3);
    ASSERT_EQ(samples.size(), 4u);
    CryptSession session(t.crypt);
    QStringList titles;
    for (const QByteArray& r : samples)
        titles << decodeLinksRecord(r.constData(), t.crypt, kOld).title;
    EXPECT_EQ(titles, (QStringList{"Root 0", "Root 1", "Root 2", "Sub 0"}));
}

// Each row is a store and a candidate; the rule must take the password the sets were saved
// under and nothing else.
TEST(StoredSets, OnlyThePasswordOfTheSetsOpensThem) {
    struct Row {
        const char* why;
        std::vector<std::array<QString, 3>> sets; // title, URL, username (folder "")
        QString candidate;
        bool opens;
    };
    const std::array<QString, 3> bank{"Bank", "https://bank.example/login", "alice"};
    const std::array<QString, 3> mail{"Mail", "mail.example.org", "bob@example.org"};
    const std::array<QString, 3> odd{"Router", "intranet:8080", "admin"};
    const Row rows[] = {
        {"the right password", {bank, mail}, kOld, true},
        {"letter case counts", {bank, mail}, "earlier pass", false},
        {"another password", {bank, mail}, "Wicket", false},
        {"an empty password", {bank, mail}, "", false},
        {"one odd address among three", {bank, odd, mail}, kOld, true},
        {"only an odd address", {odd}, kOld, false},
        {"no address to judge by", {{"Note", "", "x"}}, kOld, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Tree t;
        for (const auto& s : r.sets)
            t.add("", s[0], s[1], s[2]);
        EXPECT_EQ(t.opens(r.candidate), r.opens);
    }

    // Many wrong keys over one realistic set: none passes by chance.
    Tree t;
    t.add("", bank[0], bank[1], bank[2]);
    for (int k = 0; k < 500; ++k)
        ASSERT_FALSE(t.opens(QStringLiteral("guess %1").arg(k))) << k;
}

// Whether a conflict copy's sets were written under another key than the window password,
// judged against the folder's own sets: the copy's sets are told by their addresses, and when
// the user's own addresses do not read as addresses (an intranet name), by noise in the texts,
// so a sound copy of such a folder is not refused.
TEST(StoredSets, AnotherKeyIsToldFromTheFolderOwnSets) {
    const QString kOther = QStringLiteral("The laptop's password");
    ModCrypt crypt;
    const auto records = [&](const QString& password, std::initializer_list<const char*> urls) {
        std::vector<QByteArray> out;
        CryptSession session(crypt);
        int n = 0;
        for (const char* url : urls) {
            LinksRecord r;
            r.title = QStringLiteral("Staff portal number %1").arg(++n);
            r.url = QString::fromLatin1(url);
            r.username = QStringLiteral("alice.longname");
            out.push_back(encodeLinksRecord(r, crypt, password));
        }
        return out;
    };
    const auto web = {"https://bank.example/login", "mail.example.org"};
    const auto intranet = {"intranet/login", "wiki"};
    const struct {
        const char* what;
        std::vector<QByteArray> theirs;
        std::vector<QByteArray> ours;
        bool another;
    } cases[] = {
        {"same key", records(kOld, web), records(kOld, web), false},
        {"another key", records(kOther, web), records(kOld, web), true},
        {"another key, the folder empty", records(kOther, web), {}, true},
        {"same key, intranet names", records(kOld, intranet), records(kOld, intranet), false},
        {"another key, intranet names", records(kOther, intranet), records(kOld, intranet), true},
        {"no address to judge by", {}, records(kOld, web), false},
    };
    for (const auto& c : cases) {
        CryptSession session(crypt);
        EXPECT_EQ(writtenUnderAnotherKey(c.theirs, c.ours, crypt, kOld), c.another) << c.what;
    }
}
