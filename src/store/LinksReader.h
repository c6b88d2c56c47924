#pragma once

#include "fs/Result.h"
#include "store/LinksRecord.h"

#include <QByteArray>
#include <QString>

namespace vqx {

// Reads a links file one record at a time through a small buffer that is reused, so memory
// does not grow with the file. The file is opened as every file of the store is (no link at
// the path, nothing but a regular file, never blocking: openRegularFile).
class LinksReader {
public:
    static Result<LinksReader> open(const QString& path);
    ~LinksReader();
    LinksReader(LinksReader&& other) noexcept;
    LinksReader& operator=(LinksReader&& other) noexcept;
    LinksReader(const LinksReader&) = delete;
    LinksReader& operator=(const LinksReader&) = delete;

    qint64 fileSize() const { return size_; }
    qint64 recordCount() const { return size_ / LinksRecord::kSize; }
    // Bytes after the last whole record (a damaged file).
    qint64 tailBytes() const { return size_ % LinksRecord::kSize; }
    // Whole records handed out so far.
    qint64 recordsRead() const { return done_; }

    // The next whole record (LinksRecord::kSize bytes, valid until the next call); nullptr at
    // the end of the whole records, or when reading failed (error() then says why).
    const char* next();
    bool failed() const { return !error_.isEmpty(); }
    const QString& error() const { return error_; }

private:
    LinksReader(int fd, qint64 size);
    bool fill();

    int fd_ = -1;
    qint64 size_ = 0;
    qint64 done_ = 0;     // records handed out
    qint64 buffered_ = 0; // whole records in the buffer
    qint64 at_ = 0;       // next record in the buffer
    QByteArray buffer_;
    QString error_;
};

} // namespace vqx
