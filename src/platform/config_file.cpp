#include "platform/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace gpr {

namespace {
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};
}  // namespace

ConfigFileText ReadConfigFile(const std::string& path, size_t maxBytes) {
    ConfigFileText out;
    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for one forever.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        out.status = errno == ENOENT ? ConfigFileStatus::Missing : ConfigFileStatus::Failed;
        return out;
    }
    // Judged on what was opened, not on the name: the name may have changed since.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return out;
    if (!S_ISREG(st.st_mode)) {
        out.status = ConfigFileStatus::NotRegular;
        return out;
    }
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        out.status = ConfigFileStatus::TooLarge;
        return out;
    }
    std::string text;
    text.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return out;
        if (n == 0) break;
        // A file that grows while it is read is held to the same bound.
        if (text.size() + static_cast<size_t>(n) > maxBytes) {
            out.status = ConfigFileStatus::TooLarge;
            return out;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    out.status = ConfigFileStatus::Ok;
    out.text = std::move(text);
    return out;
}

}  // namespace gpr
