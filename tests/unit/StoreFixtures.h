#pragma once

// Helpers shared by the link store tests: fixture blobs, whole-file access and ways to make
// file operations fail, also for root (a file size limit acts like a full disk; an immutable
// directory refuses new, removed and renamed entries).

#include <QByteArray>
#include <QFile>
#include <QString>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vqx::test {

// A fixture blob: base64 of a 4-byte big-endian length and zlib data (Python's
// struct.pack('>I', len(d)) + zlib.compress(d)), as qUncompress reads it.
inline QByteArray blob(const char* base64) {
    return qUncompress(QByteArray::fromBase64(QByteArray(base64)));
}

inline bool putFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file's permission bits (0600 for owner-only), or -1 when it does not exist.
inline int modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// While it lives, no file of the process can grow past `bytes`: writes beyond fail (EFBIG).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit r = old_;
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

// While it lives, no entry of the directory can be created, removed or renamed, also by root
// (the file system's immutable flag). ok() is false where the flag cannot be set.
class ImmutableDir {
public:
    explicit ImmutableDir(const QString& dir)
        : fd_(::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY)) {
        int flags = 0;
        if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            ok_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    ~ImmutableDir() {
        int flags = 0;
        if (ok_ && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
        }
        if (fd_ >= 0)
            ::close(fd_);
    }
    ImmutableDir(const ImmutableDir&) = delete;
    ImmutableDir& operator=(const ImmutableDir&) = delete;
    bool ok() const { return ok_; }

private:
    int fd_;
    bool ok_ = false;
};

// A small file system of its own (tmpfs limited to `bytes`) mounted on `dir` while it lives,
// so that writes fail with the real "No space left on device" once it is full. ok() is false
// where mounting is not allowed (not root): callers fall back to FileSizeLimit.
class SmallFileSystem {
public:
    SmallFileSystem(const QString& dir, qint64 bytes) : dir_(QFile::encodeName(dir)) {
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        ok_ = ::mount("tmpfs", dir_.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                      options.constData()) == 0;
    }
    ~SmallFileSystem() {
        if (ok_)
            ::umount2(dir_.constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool ok() const { return ok_; }

    // Takes every free byte with a filler file; true when the file system is then full.
    bool fill() const {
        const QByteArray path = dir_ + "/filler";
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'f');
        bool full = false;
        for (int step = 0; step < 1 << 20 && !full; ++step) {
            const ssize_t n = ::write(fd, block.constData(), block.size());
            full = n < 0 && errno == ENOSPC;
            if (n < 0 && !full)
                break;
        }
        // Small leftovers below a page are taken too.
        while (full && ::write(fd, "f", 1) == 1) {
        }
        ::close(fd);
        return full;
    }

private:
    QByteArray dir_;
    bool ok_ = false;
};

} // namespace vqx::test
