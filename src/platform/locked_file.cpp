/*
 * Makes, replaces, opens and clears files that one process holds through an exclusive flock,
 * inside a folder given by a descriptor. New content goes into an unnamed O_TMPFILE file; where
 * that is refused, it goes into a dot-named temporary created and locked under the folder's shared
 * lock. The file is locked and filled before it gets its final name by linkat or rename. Device
 * and inode comparisons make sure a name still refers to the file that is held. The lock lasts as
 * long as the caller keeps the returned descriptor open.
 */
#include "platform/locked_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include "platform/text_file.h"
#include "platform/unique_fd.h"

namespace gpr {

namespace {

// The same device and inode mean the same file, whatever path reached it.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool StillNames(int dirFd, const std::string& name, int fd) {
    struct stat byName {}, byFd {};
    // AT_SYMLINK_NOFOLLOW stats a symbolic link now at the name as itself, so a link to the held
    // file does not match.
    return ::fstatat(dirFd, name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &byFd) == 0 &&
           SameFile(byName, byFd);
}

// Locked, then filled and synced: -1 with errno when any of it fails (the descriptor is closed).
int Fill(int fd, std::string_view content) {
    if (!TryLockFile(fd)) {
        // errno is saved first because close may overwrite it.
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    // RewriteDescriptorInPlace returns an error number, 0 on success.
    if (const int err = RewriteDescriptorInPlace(fd, content); err != 0) {
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

// A file without a name in the folder: no other process can open it until it is linked.
int OpenUnnamed(int dirFd) { return ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); }

// These errors are taken to mean the file system cannot make unnamed files, which sends callers to
// the visible temporary; any other error is a real failure.
bool NoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT; }

int LinkUnnamed(int fd, int dirFd, const std::string& name) {
    // Linking the descriptor's /proc entry with AT_SYMLINK_FOLLOW gives the unnamed file a name;
    // it fails with EEXIST if the name exists.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW);
}

// The folder's lock, held for the life of the guard (shared by makers, exclusive for a clean-up).
class FolderLock {
public:
    FolderLock(int dirFd, int how) : m_fd(dirFd) {
        // flock waits until granted; an interrupted wait is retried.
        while (::flock(m_fd, how) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock() { ::flock(m_fd, LOCK_UN); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd;
};

// The fallback: a visible temporary, locked under the folder's shared lock before any clean-up may look.
int MakeTemporary(int dirFd, const std::string& temporary) {
    // The shared lock covers both creating and locking the temporary, so a clean-up holding the
    // exclusive lock finds it either absent or locked.
    FolderLock shared(dirFd, LOCK_SH);
    // O_EXCL refuses an existing name, so a suffix that clashes fails with EEXIST rather than
    // reusing another process's temporary.
    const int fd = ::openat(dirFd, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (!TryLockFile(fd)) {
        const int err = errno;
        ::unlinkat(dirFd, temporary.c_str(), 0);
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

std::string RandomSuffix() {
    // One generator per thread, seeded once, so threads do not share its state.
    static thread_local std::mt19937 rng(std::random_device{}());
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string s(6, 'x');
    // sizeof kChars - 1 leaves out the NUL, giving 62 choices for each of 6 characters.
    for (char& c : s) c = kChars[rng() % (sizeof kChars - 1)];
    return s;
}

// A locked temporary named temporary, whole: through a file without a name where the file system has them.
int MakeLinkedTemporary(int dirFd, const std::string& temporary, std::string_view content) {
    int fd = OpenUnnamed(dirFd);
    if (fd >= 0) {
        fd = Fill(fd, content);
        if (fd < 0) return -1;
        if (LinkUnnamed(fd, dirFd, temporary) == 0) return fd;
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    if (!NoUnnamedFiles(errno)) return -1;
    fd = MakeTemporary(dirFd, temporary);
    if (fd < 0) return -1;
    // The folder's shared lock is already released here; the file's own lock keeps a clean-up away
    // while the content is written.
    if (const int err = RewriteDescriptorInPlace(fd, content); err != 0) {
        ::unlinkat(dirFd, temporary.c_str(), 0);
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

}  // namespace

int OpenLockableFolder(const std::string& path) {
    // O_NOFOLLOW makes a symbolic link at the last component fail, so the folder held is the one
    // named.
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool TryLockFile(int fd) {
    int r;
    do {
        // LOCK_NB returns at once with EWOULDBLOCK when another open file description holds the
        // lock, even one in this same process.
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

int CreateLockedFile(int dirFd, const std::string& name, std::string_view content) {
    int fd = OpenUnnamed(dirFd);
    if (fd >= 0) {
        fd = Fill(fd, content);
        if (fd < 0) return -1;
        // linkat never replaces: an existing name fails with EEXIST.
        if (LinkUnnamed(fd, dirFd, name) == 0) return fd;
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    if (!NoUnnamedFiles(errno)) return -1;
    // For name "state" this gives e.g. ".state.Ab3x9Z", which RemoveUnlockedTemporaries with
    // prefix "state" would match.
    const std::string temporary = "." + name + "." + RandomSuffix();
    fd = MakeLinkedTemporary(dirFd, temporary, content);
    if (fd < 0) return -1;
    // RENAME_NOREPLACE renames in one step and fails with EEXIST when name already exists, so no
    // existing file is overwritten.
    if (::renameat2(dirFd, temporary.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE) == 0) return fd;
    int err = errno;
    // A file system without the no-replace rename: a hard link fails on an existing name as well.
    if ((err == EINVAL || err == ENOSYS) && ::linkat(dirFd, temporary.c_str(), dirFd, name.c_str(), 0) == 0) {
        ::unlinkat(dirFd, temporary.c_str(), 0);
        return fd;
    }
    // When the link fallback failed, its errno is reported instead of the rename's.
    if (err == EINVAL || err == ENOSYS) err = errno;
    ::unlinkat(dirFd, temporary.c_str(), 0);
    ::close(fd);
    errno = err;
    return -1;
}

int ReplaceLockedFile(int dirFd, const std::string& name, std::string_view content) {
    const std::string temporary = "." + name + "." + RandomSuffix();
    const int fd = MakeLinkedTemporary(dirFd, temporary, content);
    if (fd < 0) return -1;
    // renameat replaces an existing name in one step; whoever holds the old file keeps its
    // descriptor on the now nameless old inode.
    if (::renameat(dirFd, temporary.c_str(), dirFd, name.c_str()) == 0) return fd;
    const int err = errno;
    ::unlinkat(dirFd, temporary.c_str(), 0);
    ::close(fd);
    errno = err;
    return -1;
}

int OpenLockedIfFree(int dirFd, const std::string& name, struct stat* st) {
    int fd;
    do {
        // O_NONBLOCK keeps the open from waiting, for example on a FIFO placed at the name.
        fd = ::openat(dirFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    // Closes the descriptor on every early return; release hands it to the caller only on success.
    UniqueFd held(fd);
    struct stat own {};
    if (::fstat(fd, &own) != 0) return -1;
    // st is filled before the checks, so a caller also learns what a refused name held.
    if (st) *st = own;
    if (!S_ISREG(own.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    // errno from the failed lock (EWOULDBLOCK when held) goes to the caller unchanged.
    if (!TryLockFile(fd)) return -1;
    // Removed or replaced while it was opened: whoever did that took care of it.
    if (!StillNames(dirFd, name, fd)) {
        errno = ESTALE;
        return -1;
    }
    return held.release();
}

bool RemoveIfSame(int dirFd, const std::string& name, int fd) {
    // The name is removed only while it still names the held file, so a file that another process
    // put there in the meantime is left in place.
    return StillNames(dirFd, name, fd) && ::unlinkat(dirFd, name.c_str(), 0) == 0;
}

void RemoveUnlockedTemporaries(int dirFd, const std::string& prefix) {
    // Waits for every maker holding the shared lock, so no temporary can be between creation and
    // locking during the scan.
    FolderLock exclusive(dirFd, LOCK_EX);
    // The duplicate shares the caller's file offset, and closedir closes only the duplicate;
    // rewinddir therefore starts from the first entry whatever was read before.
    const int listFd = ::dup(dirFd);
    DIR* dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (!dir) {
        if (listFd >= 0) ::close(listFd);
        return;
    }
    ::rewinddir(dir);
    const std::string head = "." + prefix;
    // Names are collected first and opened only after the scan ends.
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir))
        if (std::string_view(e->d_name).substr(0, head.size()) == head) stale.emplace_back(e->d_name);
    ::closedir(dir);
    for (const std::string& name : stale) {
        // Only a temporary whose lock is free is opened; it is unlinked while locked, and the
        // descriptor closes when fd goes out of scope.
        const UniqueFd fd(OpenLockedIfFree(dirFd, name));
        if (fd.get() >= 0) ::unlinkat(dirFd, name.c_str(), 0);
    }
}

std::vector<std::string> NamesWithPrefix(int dirFd, const std::string& prefix) {
    std::vector<std::string> names;
    const int listFd = ::dup(dirFd);
    DIR* dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (!dir) {
        if (listFd >= 0) ::close(listFd);
        return names;
    }
    ::rewinddir(dir);
    const std::string dashed = prefix + "-";
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view n = e->d_name;
        // Prefix "run" matches "run" and "run-2" but not "runner" or ".run.x".
        if (n == prefix || n.substr(0, dashed.size()) == dashed) names.emplace_back(n);
    }
    ::closedir(dir);
    // Sorted byte by byte, so "run-10" comes before "run-2".
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace gpr
