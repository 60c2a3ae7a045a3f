#include "platform/remote_socket.h"

#include "platform/local_socket.h"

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
// The folder must be a real folder of ours that nobody else may enter.
bool SafeFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return IsPrivateFolder(folder);
}

// Something answers on the path: another instance is running there. One that does not take the connection
// at once (its backlog full) is alive too: the probe never waits, so a busy instance cannot hang our start.
bool Answers(const sockaddr_un& addr) {
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const ConnectResult r = ConnectWithin(fd, addr, 0);
    ::close(fd);
    return r == ConnectResult::Connected || r == ConnectResult::Busy;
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
    if (!FillSocketAddress(path, addr)) return OpenResult::PathTooLong;
    if (!SafeFolder(SocketFolderOf(path))) return OpenResult::UnsafeFolder;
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
        if (fd < 0) {
            // Out of descriptors: the waiting client stays queued and keeps the socket readable; the caller
            // must stop watching it for a while instead of being woken again at once.
            m_outOfDescriptors = errno == EMFILE || errno == ENFILE;
            if (m_outOfDescriptors)
                SayOnce(m_saidOutOfDescriptors, "remote control: no descriptor left to accept a client");
            return 0;
        }
        m_outOfDescriptors = m_saidOutOfDescriptors = false;
        uid_t uid = 0;
        if (!PeerUid(fd, uid) || uid != ::geteuid()) {
            ::close(fd);
            Say("remote control: a client of another user was refused");
            continue;
        }
        // Idle clients cannot use up the descriptors that the program needs for its own files, nor shut out
        // the controller: beyond the limit the oldest connection but the kept one makes room. The new
        // descriptor is taken first, so it cannot reuse the number of the one closed.
        if (m_connections.size() >= kMaxConnections) CloseOldest();
        const ConnectionId id = m_nextId++;
        m_connections[id] = Connection{fd, false};
        return id;
    }
    return 0;
}

void RemoteSocketServer::CloseOldest() {
    // Ids grow with every connection: the first one in the map that is not kept is the oldest.
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (it->first == m_kept) continue;
        ::close(it->second.fd);
        m_closedByCap.push_back(it->first);
        m_connections.erase(it);
        SayOnce(m_saidFull, "remote control: " + std::to_string(kMaxConnections) +
                                " clients are connected; the oldest connection makes room for each new one");
        return;
    }
}

void RemoteSocketServer::SayOnce(bool& said, const std::string& text) {
    if (said) return;
    said = true;
    Say(text);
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
    // Said again once the connections have come down below the limit and reached it again.
    m_saidFull = false;
}

}  // namespace gpr
