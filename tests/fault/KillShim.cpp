// Preloaded into a process under test: counts the calls that change files (writes to files,
// syncs, renames, removals, new directories) and kills the process with SIGKILL just before
// call number VQX_KILL_AT. With VQX_FAIL_AT instead, call number N fails as on a full disk
// (ENOSPC, nothing done) and the process goes on; every other call runs. With
// VQX_STEP_COUNT_FILE, the number of such calls is written there when the process ends normally.
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

long steps;
long killAt = -1;
long failAt = -1;
bool ready = false;

// True when this call is to fail (errno is set).
bool step() {
    if (!ready) {
        const char* k = getenv("VQX_KILL_AT");
        killAt = k ? atol(k) : -1;
        const char* f = getenv("VQX_FAIL_AT");
        failAt = f ? atol(f) : -1;
        ready = true;
    }
    ++steps;
    if (steps == killAt)
        raise(SIGKILL);
    if (steps == failAt) {
        errno = ENOSPC;
        return true;
    }
    return false;
}

__attribute__((destructor)) void report() {
    const char* path = getenv("VQX_STEP_COUNT_FILE");
    if (!path)
        return;
    if (FILE* out = std::fopen(path, "w")) {
        std::fprintf(out, "%ld\n", steps);
        std::fclose(out);
    }
}

} // namespace

extern "C" {

#define REAL(name)                                                                                 \
    static __typeof__(name)* real;                                                                 \
    if (!real)                                                                                     \
        real = reinterpret_cast<__typeof__(name)*>(dlsym(RTLD_NEXT, #name));

int rename(const char* a, const char* b) {
    REAL(rename);
    if (step())
        return -1;
    return real(a, b);
}
int renameat(int fa, const char* a, int fb, const char* b) {
    REAL(renameat);
    if (step())
        return -1;
    return real(fa, a, fb, b);
}
int renameat2(int fa, const char* a, int fb, const char* b, unsigned flags) {
    REAL(renameat2);
    if (step())
        return -1;
    return real(fa, a, fb, b, flags);
}
int unlink(const char* p) {
    REAL(unlink);
    if (step())
        return -1;
    return real(p);
}
int unlinkat(int fd, const char* p, int flags) {
    REAL(unlinkat);
    if (step())
        return -1;
    return real(fd, p, flags);
}
int rmdir(const char* p) {
    REAL(rmdir);
    if (step())
        return -1;
    return real(p);
}
int mkdir(const char* p, mode_t m) {
    REAL(mkdir);
    if (step())
        return -1;
    return real(p, m);
}
int fsync(int fd) {
    REAL(fsync);
    if (step())
        return -1;
    return real(fd);
}
int fdatasync(int fd) {
    REAL(fdatasync);
    if (step())
        return -1;
    return real(fd);
}
ssize_t write(int fd, const void* b, size_t n) {
    REAL(write);
    if (fd > 2)
        if (step())
            return -1;
    return real(fd, b, n);
}
ssize_t pwrite(int fd, const void* b, size_t n, off_t o) {
    REAL(pwrite);
    if (step())
        return -1;
    return real(fd, b, n, o);
}
ssize_t pwrite64(int fd, const void* b, size_t n, off_t o) {
    REAL(pwrite64);
    if (step())
        return -1;
    return real(fd, b, n, o);
}

} // extern "C"
