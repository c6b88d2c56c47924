/*
 * Wraps Qt file calls in Status and Result returns. Atomic writes go through QSaveFile, which
 * writes a temporary file beside the target and swaps it in on commit. writeFileAtomic and
 * copyFileAtomic both pass through writeFileAtomicWith. Reads load the whole file at once.
 */
#include "app/FileIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vqx {

Status writeAll(QIODevice& device, const QByteArray& bytes) {
    // A short write counts as a failure, not only a -1 return.
    if (device.write(bytes) != bytes.size())
        return Status::failure(device.errorString());
    return {};
}

Status writeFileAtomicWith(const QString& path, const std::function<Status(QIODevice&)>& fill) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return Status::failure(f.errorString());
    // Restricts the file to owner read and write before any content is filled in.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (const Status filled = fill(f); !filled) {
        // Drops the temporary file so the target keeps its old content, and returns the fill's own
        // failure.
        f.cancelWriting();
        return filled;
    }
    // The swap happens at commit, so a flush or rename error only surfaces here.
    if (!f.commit())
        return Status::failure(f.errorString());
    return {};
}

Status writeFileAtomic(const QString& path, const QByteArray& bytes) {
    return writeFileAtomicWith(path,
                               [&bytes](QIODevice& device) { return writeAll(device, bytes); });
}

Result<QByteArray> readWholeFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Result<QByteArray>::failure(f.errorString());
    QByteArray data = f.readAll();
    // readAll may return partial data on error, so the device error is checked instead of the data
    // size.
    if (f.error() != QFileDevice::NoError)
        return Result<QByteArray>::failure(f.errorString());
    return data;
}

Status copyFileAtomic(const QString& from, const QString& to) {
    auto data = readWholeFile(from);
    if (!data)
        return Status::failure(data.error());
    return writeFileAtomic(to, *data);
}

Status makeOwnerDir(const QString& path) {
    const QFileInfo info(path);
    // An existing directory is accepted as it is, and its permissions are left unchanged.
    if (info.isDir())
        return {};
    if (info.exists())
        return Status::failure(QStringLiteral("%1 exists and is not a directory").arg(path));
    if (!QDir().mkpath(path))
        return Status::failure(QStringLiteral("Cannot create %1").arg(path));
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return {};
}

} // namespace vqx
