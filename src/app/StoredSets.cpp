#include "app/StoredSets.h"

#include "base/Module1.h"
#include "fs/FolderTree.h"
#include "fs/Paths.h"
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

} // namespace vqx
