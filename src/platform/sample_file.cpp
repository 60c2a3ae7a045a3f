/*
 * Keeps one descriptor for a file read and written by byte offset. OpenChecked opens without
 * blocking, checks the file's kind, and only then clears O_NONBLOCK. ReadAt, WriteAt and WriteVAt
 * loop over pread, pwrite or pwritev until the data is done, the file ends or a call fails. Two
 * process-wide hooks can replace pwrite and fdatasync for every instance. When the write hook is
 * set, WriteVAt joins its pieces and goes through WriteAt, so the hook sees one buffer per batch.
 */
#include "platform/sample_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace gpr {

// Offsets arrive as int64_t and are cast to off_t, so a narrower off_t would cut files beyond 2
// GiB.
static_assert(sizeof(off_t) == 8, "sample files need 64-bit offsets");

namespace {
// Shared by every SampleFile of the process; an empty function means the system call is used.
SampleFile::WriteFn g_writeFn;
SampleFile::SyncFn g_syncFn;
}  // namespace

void SampleFile::SetWriteFunctionForTest(WriteFn fn) { g_writeFn = std::move(fn); }
void SampleFile::SetSyncFunctionForTest(SyncFn fn) { g_syncFn = std::move(fn); }

int SampleFile::Sync() {
    if (m_fd < 0) return EBADF;
    const int r = g_syncFn ? g_syncFn(m_fd) : ::fdatasync(m_fd);
    // EINVAL means this kind of file cannot be synced (some devices), and that counts as success
    // rather than an error.
    return r == 0 || errno == EINVAL ? 0 : errno;
}

SampleFile& SampleFile::operator=(SampleFile&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

bool SampleFile::OpenChecked(const std::string& path, int flags, bool regularOnly) {
    Close();
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    // Non-blocking only for the open itself: a FIFO must not hang the caller.
    int fd;
    do {
        // The 0666 mode applies only when O_CREAT makes the file, and the umask narrows it.
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    // Cleared so that a refused file kind, where no call failed, can be told from a failed fstat
    // or fcntl; the refusal then reports EINVAL.
    errno = 0;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok) {
        // Reading takes regular files only; recording also accepts devices but never a FIFO,
        // socket or folder.
        if (regularOnly)
            ok = S_ISREG(st.st_mode);
        else
            ok = !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode) && !S_ISDIR(st.st_mode);
    }
    if (ok) {
        int fl = ::fcntl(fd, F_GETFL);
        // Blocking is restored for the later reads and writes; if this fails the descriptor is
        // closed like any other refusal.
        ok = fl >= 0 && ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == 0;
    }
    if (!ok) {
        // errno tells why: the failed call's, or that the file is not one samples can go to.
        const int error = errno ? errno : EINVAL;
        ::close(fd);
        errno = error;
        return false;
    }
    m_fd = fd;
    return true;
}

bool SampleFile::OpenForRecording(const std::string& path) {
    return OpenChecked(path, O_RDWR | O_CREAT | O_TRUNC, false);
}

bool SampleFile::OpenForReading(const std::string& path) { return OpenChecked(path, O_RDONLY, true); }

void SampleFile::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

int64_t SampleFile::Size() const {
    if (m_fd < 0) return -1;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool SampleFile::Unlinked() const {
    if (m_fd < 0) return false;
    struct stat st {};
    return ::fstat(m_fd, &st) == 0 && st.st_nlink == 0;
}

int64_t SampleFile::ReadAt(void* buffer, size_t size, int64_t offset) const {
    if (m_fd < 0 || offset < 0) return -1;
    char* p = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < size) {
        // Each pass resumes where the last one stopped: 100 bytes at offset 1000 with a first read
        // of 60 asks for 40 more at 1060.
        ssize_t n = ::pread(m_fd, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            // An error after some progress returns the short count; -1 comes only when nothing was
            // read.
            return done > 0 ? static_cast<int64_t>(done) : -1;
        }
        // Zero bytes means the end of the file, so the count comes back short.
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t SampleFile::WriteAt(const void* data, size_t size, int64_t offset) {
    if (m_fd < 0 || offset < 0) {
        errno = EBADF;
        // Returns 0 rather than -1, with EBADF also for a negative offset.
        return 0;
    }
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        off_t at = static_cast<off_t>(offset + done);
        ssize_t n = g_writeFn ? g_writeFn(m_fd, p + done, size - done, at)
                              : ::pwrite(m_fd, p + done, size - done, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Returns the bytes written so far; errno still holds pwrite's reason.
            break;
        }
        if (n == 0) {  // no progress: give up rather than spin
            errno = ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t SampleFile::WriteVAt(const iovec* pieces, int count, int64_t offset) {
    if (count <= 0) return 0;
    if (g_writeFn) {
        size_t total = 0;
        // Hook path: the pieces are joined into one buffer so the hook sees the whole batch in a
        // single call.
        for (int i = 0; i < count; ++i) total += pieces[i].iov_len;
        std::vector<char> joined(total);
        size_t at = 0;
        for (int i = 0; i < count; ++i) {
            std::memcpy(joined.data() + at, pieces[i].iov_base, pieces[i].iov_len);
            at += pieces[i].iov_len;
        }
        return WriteAt(joined.data(), total, offset);
    }
    if (m_fd < 0 || offset < 0) {
        errno = EBADF;
        return 0;
    }
    // A partial write leaves the first piece part-done: work on a copy of the list.
    std::vector<iovec> rest(pieces, pieces + count);
    size_t first = 0;
    int64_t done = 0;
    while (first < rest.size()) {
        // pwritev takes at most IOV_MAX pieces per call; the rest go in later passes.
        const int n = static_cast<int>(std::min<size_t>(rest.size() - first, IOV_MAX));
        ssize_t got = ::pwritev(m_fd, rest.data() + first, n, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (got == 0) {
            errno = ENOSPC;
            break;
        }
        done += got;
        // Consumes got bytes from the front of the list: with pieces of 10 and 20 bytes and got
        // 15, the first is emptied and the second moves 5 bytes on and keeps 15.
        while (got > 0 && first < rest.size()) {
            const size_t take = std::min<size_t>(static_cast<size_t>(got), rest[first].iov_len);
            rest[first].iov_base = static_cast<char*>(rest[first].iov_base) + take;
            rest[first].iov_len -= take;
            got -= static_cast<ssize_t>(take);
            if (rest[first].iov_len == 0) ++first;
        }
        while (first < rest.size() && rest[first].iov_len == 0) ++first;
    }
    // Less than the total when a call failed part-way.
    return done;
}

bool SampleFile::Truncate(int64_t size) {
    if (m_fd < 0 || size < 0) return false;
    int r;
    do {
        r = ::ftruncate(m_fd, static_cast<off_t>(size));
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

}  // namespace gpr
