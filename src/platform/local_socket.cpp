/*
 * Helpers that both ends of a Unix-domain socket use before trusting it, and a connect that cannot
 * hang. FillSocketAddress builds the address. SocketFolderOf and IsPrivateFolder check that the
 * socket's folder is reachable only by the effective user. PeerUid reads the connected peer's user
 * id. ConnectWithin retries or polls a non-blocking connect against one steady-clock deadline,
 * sorts the outcome into ConnectResult and leaves the reason in errno.
 */
#include "platform/local_socket.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace gpr {

namespace {
// A full backlog cannot be waited on: the connect is tried again after this pause.
constexpr int kBusyRetryMs = 10;

// Whole milliseconds left before deadline, truncated, and 0 once it has passed; ConnectWithin
// reads 0 as the time being up, so 0.9 ms left already counts as none.
int MsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

void PauseMs(int ms) {
    // On an interrupt nanosleep writes the unslept time back into ts, so the loop resumes with the
    // remainder instead of starting over; 1500 ms becomes {1 s, 500000000 ns}.
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}
}  // namespace

bool FillSocketAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, so the longest accepted path is one byte
    // shorter than the array.
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

std::string SocketFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "/run/a/s.sock" gives "/run/a"; "/s.sock" (slash at 0) and "s.sock" (no slash) both give
    // "/".
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool IsPrivateFolder(const std::string& folder) {
    struct stat st {};
    // lstat does not follow a symbolic link, so a link to a private folder fails the S_ISDIR test.
    if (::lstat(folder.c_str(), &st) != 0) return false;
    // Masking with 0777 ignores the sticky and set-id bits; exactly 0700 means group and others
    // have no access at all.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0777) == 0700;
}

bool PeerUid(int fd, uid_t& uid) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    uid = cred.uid;
    return true;
}

ConnectResult ConnectWithin(int fd, const sockaddr_un& addr, int timeoutMs) {
    // A steady clock keeps the deadline fixed when the wall clock is set, and every retry below
    // shares this one deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return ConnectResult::Connected;
        switch (errno) {
            case EINTR: continue;
            case ENOENT:
            case ECONNREFUSED: return ConnectResult::NoServer;
            // A non-blocking Unix-domain connect to a full backlog fails with EAGAIN and offers
            // nothing to poll, so it pauses and retries; with 25 ms left the pauses are 10, 10 and
            // 5 ms, then Busy with ETIMEDOUT.
            case EAGAIN: {
                const int left = MsLeft(deadline);
                if (left == 0) {
                    errno = ETIMEDOUT;
                    return ConnectResult::Busy;
                }
                PauseMs(left < kBusyRetryMs ? left : kBusyRetryMs);
                continue;
            }
            // The connect goes on in the background: wait for writability within the time left,
            // then SO_ERROR holds the final outcome.
            case EINPROGRESS: {
                pollfd p{fd, POLLOUT, 0};
                if (::poll(&p, 1, MsLeft(deadline)) <= 0) {
                    errno = ETIMEDOUT;
                    return ConnectResult::Busy;
                }
                int err = 0;
                socklen_t len = sizeof err;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return ConnectResult::Failed;
                if (err == 0) return ConnectResult::Connected;
                errno = err;
                return err == ECONNREFUSED ? ConnectResult::NoServer : ConnectResult::Failed;
            }
            // errno still holds connect's own error for the caller.
            default: return ConnectResult::Failed;
        }
    }
}

}  // namespace gpr
