#include "platform/remote_socket.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace gpr {

namespace {
bool FillAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The folder must be a real folder of ours that nobody else may enter.
bool SafeFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0777) == 0700;
}

// Something answers on the path: another instance is running there.
bool Answers(const sockaddr_un& addr) {
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool live = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return live;
}
}  // namespace

RemoteSocketServer::~RemoteSocketServer() { Close(); }

const char* RemoteSocketServer::Describe(OpenResult r) {
    switch (r) {
        case OpenResult::Ok: return "listening";
        case OpenResult::PathTooLong: return "the socket path is too long for a socket address";
        case OpenResult::UnsafeFolder: return "the socket folder is not ours alone (owner, mode 0700, no symlink)";
        case OpenResult::InUse: return "another running instance listens on the socket";
        case OpenResult::Failed: break;
    }
    return "the socket could not be made";
}

void RemoteSocketServer::Say(const std::string& text) const {
    if (log) log(text);
}

RemoteSocketServer::OpenResult RemoteSocketServer::Open(const std::string& path) {
    Close();
    sockaddr_un addr{};
    if (!FillAddress(path, addr)) return OpenResult::PathTooLong;
    if (!SafeFolder(FolderOf(path))) return OpenResult::UnsafeFolder;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        // A live socket belongs to another instance and is left alone; a dead one is ours to replace.
        if (Answers(addr)) return OpenResult::InUse;
        if (::unlink(path.c_str()) != 0) return OpenResult::Failed;
    }
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return OpenResult::Failed;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return OpenResult::Failed;
    }
    // The folder already keeps others out; the socket's own mode says the same.
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        ::unlink(path.c_str());
        return OpenResult::Failed;
    }
    m_listenFd = fd;
    m_path = path;
    return OpenResult::Ok;
}

void RemoteSocketServer::Close() {
    for (auto& [id, c] : m_connections) ::close(c.fd);
    m_connections.clear();
    if (m_listenFd < 0) return;
    ::close(m_listenFd);
    m_listenFd = -1;
    ::unlink(m_path.c_str());
}

RemoteSocketServer::ConnectionId RemoteSocketServer::Accept() {
    while (m_listenFd >= 0) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return 0;
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid()) {
            const ConnectionId id = m_nextId++;
            m_connections[id] = Connection{fd, false};
            return id;
        }
        ::close(fd);
        Say("remote control: a client of another user was refused");
    }
    return 0;
}

int RemoteSocketServer::Fd(ConnectionId id) const {
    auto it = m_connections.find(id);
    return it == m_connections.end() ? -1 : it->second.fd;
}

RemoteSocketServer::ReceiveResult RemoteSocketServer::Receive(ConnectionId id, std::vector<uint8_t>& packet,
                                                              size_t& realSize, size_t maxBytes) {
    const int fd = Fd(id);
    if (fd < 0) return ReceiveResult::Closed;
    packet.resize(maxBytes);
    // MSG_TRUNC: the result is the packet's real length even when it is longer than the buffer.
    const ssize_t n = ::recv(fd, packet.data(), packet.size(), MSG_TRUNC | MSG_DONTWAIT);
    if (n < 0) {
        packet.clear();
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return ReceiveResult::Nothing;
        return ReceiveResult::Closed;
    }
    if (n == 0) {
        // An empty packet and the end of the connection both read as 0 bytes; only the end hangs up.
        packet.clear();
        realSize = 0;
        pollfd p{fd, POLLRDHUP, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP))) return ReceiveResult::Closed;
        return ReceiveResult::Packet;
    }
    realSize = static_cast<size_t>(n);
    packet.resize(std::min(realSize, maxBytes));
    return ReceiveResult::Packet;
}

bool RemoteSocketServer::Send(ConnectionId id, const uint8_t* data, size_t size) {
    auto it = m_connections.find(id);
    if (it == m_connections.end()) return false;
    const ssize_t n = ::send(it->second.fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n == static_cast<ssize_t>(size)) return true;
    if (!it->second.dropLogged) {
        it->second.dropLogged = true;
        Say(std::string("remote control: a reply was dropped (") + std::strerror(errno) +
            "); further drops on this connection are not logged");
    }
    return false;
}

void RemoteSocketServer::Drop(ConnectionId id) {
    auto it = m_connections.find(id);
    if (it == m_connections.end()) return;
    ::close(it->second.fd);
    m_connections.erase(it);
}

}  // namespace gpr
