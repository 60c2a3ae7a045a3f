#pragma once
// Files that one process at a time holds, by an exclusive advisory lock (flock), in a folder held by a
// descriptor. A file is made whole and locked before any other process can open it by its name, so a
// process that takes every unlocked file of the folder as left over (a start-up clean-up) can never take
// one as it is made. Where the file system cannot make a file without a name, a visible temporary is made
// under the folder's shared lock and locked before that lock is given up; a clean-up takes the folder's
// exclusive lock (RemoveUnlockedTemporaries), so it finds every temporary either locked or left over.
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

namespace gpr {

// The folder, opened to hold it and to lock it (not followed through a symbolic link). -1 with errno.
int OpenLockableFolder(const std::string& path);

// Takes the exclusive lock on fd without waiting: false when another open file holds it.
bool TryLockFile(int fd);

// A new file named name in the folder, holding content (synced), locked from before it has a name; never
// over an existing file. Its descriptor (locked, close-on-exec), or -1 with errno (EEXIST: the name is taken).
int CreateLockedFile(int dirFd, const std::string& name, std::string_view content);

// Replaces the file name in the folder by a new one holding content, in one rename: a reader finds the old
// file or the new one, whole. The new file's descriptor (locked), or -1 with errno; on failure the old
// file is as it was.
int ReplaceLockedFile(int dirFd, const std::string& name, std::string_view content);

// Opens name in the folder (no symbolic link, never blocking) and takes its lock when it is free and name
// still names that file afterwards. The locked descriptor, or -1 with errno (EWOULDBLOCK: held by another
// process; ESTALE: removed or replaced meanwhile).
int OpenLockedIfFree(int dirFd, const std::string& name, struct stat* st = nullptr);

// Removes name from the folder when it still names the file open on fd.
bool RemoveIfSame(int dirFd, const std::string& name, int fd);

// Removes the temporaries ("." + prefix ...) that nobody holds: those of a process that died before its
// file got its name. Under the folder's exclusive lock.
void RemoveUnlockedTemporaries(int dirFd, const std::string& prefix);

// The names in the folder that are prefix alone or start with prefix + "-", sorted.
std::vector<std::string> NamesWithPrefix(int dirFd, const std::string& prefix);

}  // namespace gpr
