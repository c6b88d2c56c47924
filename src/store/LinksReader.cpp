/*
 * Streams fixed-size records from a links file. open checks the file through openRegularFile and
 * takes its size with fstat; next then hands out records from a buffer that fill refills chunk by
 * chunk. The reader owns the file descriptor, closes it on destruction and hands it over when
 * moved. Once a read falls short, error_ is set and next returns nullptr from then on.
 */
#include "store/LinksReader.h"

#include "fs/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vqx {
namespace {

constexpr qint64 kSize = LinksRecord::kSize;
// Records per read: few system calls, and 112 KiB of buffer whatever the file's size.
constexpr qint64 kChunkRecords = 32;

} // namespace

Result<LinksReader> LinksReader::open(const QString& path) {
    auto opened = openRegularFile(path, false);
    if (!opened)
        return Result<LinksReader>::failure(opened.error());
    struct stat st {};
    if (::fstat(*opened, &st) != 0) {
        const int err = errno;
        ::close(*opened);
        return Result<LinksReader>::failure(systemError(err));
    }
    return LinksReader(*opened, st.st_size);
}

LinksReader::LinksReader(int fd, qint64 size) : fd_(fd), size_(size) {}

LinksReader::~LinksReader() {
    if (fd_ >= 0)
        ::close(fd_);
}

// The moved-from reader keeps no descriptor, so its destructor closes nothing.
LinksReader::LinksReader(LinksReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), done_(other.done_),
      buffered_(other.buffered_), at_(other.at_), buffer_(std::move(other.buffer_)),
      error_(std::move(other.error_)) {}

LinksReader& LinksReader::operator=(LinksReader&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
        done_ = other.done_;
        buffered_ = other.buffered_;
        at_ = other.at_;
        buffer_ = std::move(other.buffer_);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool LinksReader::fill() {
    // Only whole records are requested, so bytes after the last whole record are never read; with
    // 100 records left, this asks for 32 × 3584 = 114688 bytes.
    const qint64 want = std::min(kChunkRecords, recordCount() - done_) * kSize;
    buffer_.resize(want);
    qint64 got = 0;
    int readErrno = 0;
    while (got < want) {
        const ssize_t n = ::read(fd_, buffer_.data() + got, size_t(want - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            readErrno = n < 0 ? errno : 0;
            break;
        }
        got += n;
    }
    // A partial record at the end of a short read is dropped; the whole records before it are
    // still handed out before next stops on the error.
    buffered_ = got / kSize;
    at_ = 0;
    if (got != want)
        error_ =
            readErrno != 0
                ? systemError(readErrno)
                : QStringLiteral("The links file ended after %1 records").arg(done_ + buffered_);
    return buffered_ > 0;
}

const char* LinksReader::next() {
    if (at_ == buffered_) {
        if (failed() || done_ >= recordCount() || fd_ < 0 || !fill())
            return nullptr;
    }
    ++done_;
    return buffer_.constData() + (at_++) * kSize;
}

} // namespace vqx
