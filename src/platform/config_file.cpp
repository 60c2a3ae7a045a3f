#include "platform/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/unique_fd.h"

namespace gpr {

namespace {
// Opens without blocking and keeps the descriptor only when it is a regular file; judged on what was
// opened, not on the name, which may have changed since.
int OpenRegular(const std::string& path, ConfigFileStatus& status, struct stat& st) {
    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for one forever.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        status = errno == ENOENT ? ConfigFileStatus::Missing : ConfigFileStatus::Failed;
        return -1;
    }
    if (::fstat(fd.get(), &st) != 0) {
        status = ConfigFileStatus::Failed;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        status = ConfigFileStatus::NotRegular;
        return -1;
    }
    status = ConfigFileStatus::Ok;
    return fd.release();
}
}  // namespace

std::FILE* OpenRegularFileForReading(const std::string& path) {
    ConfigFileStatus status;
    struct stat st {};
    if (path.empty()) return nullptr;
    const int fd = OpenRegular(path, status, st);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) ::close(fd);
    return f;
}

ConfigFileText ReadConfigFile(const std::string& path, size_t maxBytes) {
    ConfigFileText out;
    struct stat st {};
    UniqueFd fd(OpenRegular(path, out.status, st));
    if (fd.get() < 0) return out;
    out.status = ConfigFileStatus::Failed;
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
