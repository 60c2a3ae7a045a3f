#pragma once
// The remote-control transport: a local socket of sequenced packets in a folder only we can enter. Each
// packet is one message; its length is the message's length. Only clients running under our own user id
// are served. No Qt: the shell watches the descriptors and calls in on its thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace gpr {

class RemoteSocketServer {
public:
    enum class OpenResult {
        Ok,
        PathTooLong,     // the path does not fit a socket address
        UnsafeFolder,    // the folder is not ours, not 0700, or a symlink
        InUse,           // another running instance answers on the path
        Failed,          // any other error of the system calls
    };
    enum class ReceiveResult { Packet, Nothing, Closed };
    using ConnectionId = uint64_t;  // never reused; 0 is no connection

    RemoteSocketServer() = default;
    ~RemoteSocketServer();
    RemoteSocketServer(const RemoteSocketServer&) = delete;
    RemoteSocketServer& operator=(const RemoteSocketServer&) = delete;

    // Makes the folder (0700) when missing, checks it, replaces a stale socket and listens (0600).
    OpenResult Open(const std::string& path);
    // Closes every connection and the listening socket and removes the socket file.
    void Close();
    bool IsOpen() const { return m_listenFd >= 0; }
    int ListenFd() const { return m_listenFd; }
    const std::string& Path() const { return m_path; }

    // Takes one waiting connection of our own user; clients of another user before it are closed unread.
    // With kMaxConnections connected, the oldest one other than the kept one is closed to make room (see
    // TakeClosed). 0 when none is waiting or none can be taken.
    ConnectionId Accept();
    // The connection the cap never closes: the client that sent "CONNECT" last, to which replies go.
    void Keep(ConnectionId id) { m_kept = id; }
    // The connections the cap closed since the last call; whoever watches their descriptors must stop
    // before the next Accept, which may reuse the numbers.
    std::vector<ConnectionId> TakeClosed() { return std::exchange(m_closedByCap, {}); }
    // The last Accept found no descriptor free (EMFILE, ENFILE): the client stays queued, so the listening
    // socket stays readable; watch it again only after a pause.
    bool OutOfDescriptors() const { return m_outOfDescriptors; }
    static constexpr size_t kMaxConnections = 16;
    int Fd(ConnectionId id) const;
    // One packet into packet (at most maxBytes kept); realSize is the packet's real length.
    ReceiveResult Receive(ConnectionId id, std::vector<uint8_t>& packet, size_t& realSize, size_t maxBytes);
    // Never blocks and never raises SIGPIPE: a packet that cannot go out at once is dropped, and said in
    // the log once per connection. False when it was not sent.
    bool Send(ConnectionId id, const uint8_t* data, size_t size);
    void Drop(ConnectionId id);
    size_t ConnectionCount() const { return m_connections.size(); }

    // Where the transport says what went wrong; empty: nowhere.
    std::function<void(const std::string&)> log;

    static const char* Describe(OpenResult r);

private:
    struct Connection {
        int fd = -1;
        bool dropLogged = false;
    };
    void Say(const std::string& text) const;
    void CloseOldest();
    // Says text once until flag is cleared again (the condition ended).
    void SayOnce(bool& flag, const std::string& text);

    int m_listenFd = -1;
    std::string m_path;
    ConnectionId m_nextId = 1;
    ConnectionId m_kept = 0;
    std::vector<ConnectionId> m_closedByCap;
    std::map<ConnectionId, Connection> m_connections;
    bool m_outOfDescriptors = false;
    bool m_saidOutOfDescriptors = false;
    bool m_saidFull = false;
};

}  // namespace gpr
