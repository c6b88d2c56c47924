#include "app/StoredSets.h"

#include "app/Module1.h"
#include "app/Paths.h"
#include "fs/FolderTree.h"
#include "store/LinksRecord.h"

#include <QFile>

#include <sys/stat.h>

namespace vqx {

namespace {

// The address field of a record: 2048 bytes from offset 512, length-prefixed.
constexpr int kUrlAt = 512;
constexpr int kUrlWidth = 2048;
// Records looked at per links file when sampling; the rest of a long file adds nothing.
constexpr int kRecordsScanned = 16;

// The links file's size when it is a regular file (not followed through a link), else -1.
qint64 regularLinksFileSize(const QString& dir) {
    struct stat st {};
    const QByteArray native = QFile::encodeName(joinPath(dir, kLinksFileName));
    if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

QStringList treeOf(const QString& dataRoot) {
    QString error; // an unreadable directory only means fewer folders to look at
    return ListFolderTree({dataRoot}, error);
}

bool isPrintableChar(QChar c) {
    const char16_t u = c.unicode();
    return u >= 0x20 && u != 0x7f && !(u >= 0x80 && u <= 0x9f);
}

// What an address is written with: visible ASCII, and the Latin-1 letters of an international
// host name. Narrower than printable text, which is what makes noise fail quickly.
bool isAddressChar(QChar c) {
    const char16_t u = c.unicode();
    return (u > 0x20 && u < 0x7f) || (u >= 0xc0 && u <= 0xff && u != 0xd7 && u != 0xf7);
}

} // namespace

bool storeHasSets(const QString& dataRoot) {
    for (const QString& dir : treeOf(dataRoot))
        if (regularLinksFileSize(dir) >= LinksRecord::kSize)
            return true;
    return false;
}

std::vector<QByteArray> sampleStoredSets(const QString& dataRoot, int max, int perFile) {
    std::vector<QByteArray> samples;
    for (const QString& dir : treeOf(dataRoot)) {
        if (int(samples.size()) >= max)
            break;
        if (regularLinksFileSize(dir) < LinksRecord::kSize)
            continue;
        QFile f(joinPath(dir, kLinksFileName));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        int taken = 0;
        for (int k = 0; k < kRecordsScanned && taken < perFile && int(samples.size()) < max; ++k) {
            const QByteArray record = f.read(LinksRecord::kSize);
            if (record.size() < LinksRecord::kSize)
                break;
            if (ReadPrefixedSpan(record.constData() + kUrlAt, kUrlWidth).length == 0)
                continue; // no address to judge by
            samples.push_back(record);
            ++taken;
        }
    }
    return samples;
}

bool isPrintableText(const QString& text) {
    for (const QChar c : text)
        if (!isPrintableChar(c))
            return false;
    return true;
}

bool readsAsAddress(const QString& url) {
    const QString u = TrimBlanks(url);
    if (u.isEmpty())
        return false;
    for (const QChar c : u)
        if (!isAddressChar(c))
            return false;
    if (u.contains(QLatin1String("://")))
        return true;
    qsizetype end = u.size();
    for (const QChar stop : {u'/', u':', u'?', u'#'}) {
        const qsizetype at = u.indexOf(stop);
        if (at >= 0 && at < end)
            end = at;
    }
    const QString host = u.left(end);
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    for (qsizetype i = 1; i + 1 < host.size(); ++i)
        if (host.at(i) == QLatin1Char('.') && host.at(i - 1) != QLatin1Char('.') &&
            host.at(i + 1) != QLatin1Char('.'))
            return true;
    return false;
}

bool decryptsStoredSets(const std::vector<QByteArray>& samples, ModCrypt& crypt,
                        const QString& candidate) {
    if (samples.empty())
        return false;
    size_t plain = 0;
    for (const QByteArray& record : samples) {
        if (record.size() < LinksRecord::kSize)
            continue;
        const LinksRecord r = decodeLinksRecord(record.constData(), crypt, candidate);
        if (readsAsAddress(r.url) && isPrintableText(r.title) && isPrintableText(r.username))
            ++plain;
    }
    return 2 * plain >= samples.size();
}

} // namespace vqx
