#pragma once
// What a field computer runs out of, for real: a small filesystem that fills up, and a process without a
// free file descriptor.
#include <sys/mount.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace gpr::test {

// A tmpfs of the given size mounted on a folder of its own; Mounted() is false where mounting is not
// allowed (not root), and the test skips then.
class SmallFilesystem {
public:
    explicit SmallFilesystem(size_t bytes) {
        const std::string options = "size=" + std::to_string(bytes);
        m_mounted = ::mount("tmpfs", m_dir.Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~SmallFilesystem() {
        if (m_mounted) ::umount2(m_dir.Path().c_str(), MNT_DETACH);
    }
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;
    bool Mounted() const { return m_mounted; }
    const std::string& Path() const { return m_dir.Path(); }
    // Fills what is left with a file of its own; false when the filesystem still had room afterwards.
    bool Fill() const {
        const int fd = ::open((m_dir.Path() + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        const bool full = errno == ENOSPC;
        // The last partial page too.
        while (::write(fd, "x", 1) > 0) {
        }
        ::close(fd);
        return full;
    }

private:
    TempDir m_dir;
    bool m_mounted = false;
};

// Takes every free descriptor of the process until it goes out of scope: the soft limit is lowered to what
// is open now plus a few, which are then taken too.
class NoFreeDescriptors {
public:
    NoFreeDescriptors() {
        ::getrlimit(RLIMIT_NOFILE, &m_old);
        int highest = 0;
        for (int fd = 0; fd < 4096; ++fd)
            if (::fcntl(fd, F_GETFD) != -1) highest = fd;
        rlimit low = m_old;
        low.rlim_cur = static_cast<rlim_t>(highest) + 8;
        ::setrlimit(RLIMIT_NOFILE, &low);
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) break;
            m_taken.push_back(fd);
        }
    }
    ~NoFreeDescriptors() {
        for (int fd : m_taken) ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &m_old);
    }
    NoFreeDescriptors(const NoFreeDescriptors&) = delete;
    NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;
    // Whether opening one more file fails for want of a descriptor.
    static bool NoneLeft() {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return false;
        }
        return errno == EMFILE;
    }

private:
    rlimit m_old{};
    std::vector<int> m_taken;
};

}  // namespace gpr::test
