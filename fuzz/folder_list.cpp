// Loading a folder's list from a links file of any content and length: one row per whole
// record, the rest reported.
#include "FuzzTarget.h"

#include "crypto/ModCrypt.h"
#include "store/FolderList.h"
#include "store/LinksRecord.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vqx-fuzz-XXXXXX"));
    if (!dir.isValid())
        std::abort();
    {
        QFile f(vqx::linksFilePath(dir.path()));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            std::abort();
    }
    vqx::ModCrypt crypt;
    const vqx::LoadResult res =
        vqx::loadFolderList(dir.path(), crypt, QStringLiteral("Wicket"), size % 2 == 0);
    if (res.readError)
        std::abort(); // a regular file of ours always reads
    if (res.rows.size() != size / vqx::LinksRecord::kSize)
        std::abort();
    if ((size % vqx::LinksRecord::kSize != 0) && !res.damaged())
        std::abort(); // a trailing part is always reported
    return 0;
}
