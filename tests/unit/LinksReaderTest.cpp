#include "store/LinksReader.h"

#include "unit/StoreFixtures.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vqx;
using namespace vqx::test;

namespace {

constexpr int kSize = LinksRecord::kSize;

// n records, record i filled with the byte i + 1, then `tail` bytes of 0xEE.
QByteArray records(int n, int tail = 0) {
    QByteArray bytes;
    for (int i = 0; i < n; ++i)
        bytes.append(QByteArray(kSize, char(i + 1)));
    return bytes + QByteArray(tail, char(0xEE));
}

} // namespace

// Records come out one by one, in order and whole, across the reader's buffer refills; a
// trailing part is counted, never handed out.
TEST(LinksReader, HandsOutEveryWholeRecordInOrder) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("VelURL.dab"));
    const struct {
        int count, tail;
    } cases[] = {{0, 0}, {0, 100}, {1, 0}, {31, 0}, {32, 0}, {33, 7}, {65, 0}, {96, kSize - 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " records + " << c.tail);
        ASSERT_TRUE(putFile(path, records(c.count, c.tail)));
        auto opened = LinksReader::open(path);
        ASSERT_TRUE(opened) << opened.error().toStdString();
        LinksReader reader = std::move(opened).value();
        EXPECT_EQ(reader.recordCount(), c.count);
        EXPECT_EQ(reader.tailBytes(), c.tail);
        int seen = 0;
        while (const char* r = reader.next()) {
            ASSERT_LT(seen, c.count);
            EXPECT_EQ(QByteArray(r, kSize), QByteArray(kSize, char(seen + 1)));
            EXPECT_EQ(reader.recordsRead(), seen + 1);
            ++seen;
        }
        EXPECT_EQ(seen, c.count);
        EXPECT_FALSE(reader.failed());
        EXPECT_EQ(reader.next(), nullptr); // stays at the end
    }
}

// A file cut short while it is read (another program truncating it) ends the records read so
// far with an error saying where, instead of handing out stale buffer bytes.
TEST(LinksReader, FileCutShortWhileReadingIsAnError) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("VelURL.dab"));
    ASSERT_TRUE(putFile(path, records(100)));
    auto opened = LinksReader::open(path);
    ASSERT_TRUE(opened);
    LinksReader reader = std::move(opened).value();
    ASSERT_NE(reader.next(), nullptr); // the first buffer (32 records) is read
    ASSERT_TRUE(QFile::resize(path, 40 * kSize));
    int seen = 1;
    while (reader.next())
        ++seen;
    EXPECT_EQ(seen, 40);
    EXPECT_TRUE(reader.failed());
    EXPECT_EQ(reader.error(), QStringLiteral("The links file ended after 40 records"));
}

// The store's read rules: never through a link, nothing but a regular file, no blocking.
TEST(LinksReader, RefusesWhatIsNotARegularFile) {
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("real.dab"));
    ASSERT_TRUE(putFile(real, records(2)));
    const QString link = dir.filePath(QStringLiteral("link.dab"));
    ASSERT_TRUE(QFile::link(real, link));
    const QString fifo = dir.filePath(QStringLiteral("fifo.dab"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString sub = dir.filePath(QStringLiteral("dir.dab"));
    ASSERT_TRUE(QDir().mkdir(sub));
    const struct {
        QString path;
        const char* says;
    } cases[] = {{link, "symbolic link"},
                 {fifo, "not a regular file"},
                 {sub, "not a regular file"},
                 {dir.filePath(QStringLiteral("missing.dab")), "No such file"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto opened = LinksReader::open(c.path);
        ASSERT_FALSE(opened);
        EXPECT_TRUE(opened.error().contains(QLatin1String(c.says))) << opened.error().toStdString();
    }
}
