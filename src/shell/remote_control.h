#pragma once
// The remote-control socket on the UI thread: socket notifiers accept clients and read their packets,
// which go to onPacket with the connection they came on; replies go back through Send. A packet never
// waits: a client that stops reading loses replies, the UI goes on.
#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <map>
#include <string>

#include "platform/remote_socket.h"

namespace gpr {

class RemoteControl : public QObject {
public:
    using ConnectionId = RemoteSocketServer::ConnectionId;
    // The largest packet read in whole; longer ones are still seen with their real length (onPacket gets
    // that length, and the bytes only up to this many).
    static constexpr size_t kReadBytes = 4096;

    explicit RemoteControl(std::function<void(ConnectionId, const uint8_t*, size_t)> onPacket,
                           std::function<void(const std::string&)> log);
    ~RemoteControl() override;

    RemoteSocketServer::OpenResult Open(const std::string& path);
    void Close();
    bool Send(ConnectionId id, const uint8_t* data, size_t size) { return m_server.Send(id, data, size); }
    const std::string& Path() const { return m_server.Path(); }
    RemoteSocketServer& Server() { return m_server; }
    // The connection that the cap on connections never closes (the client of the last "CONNECT").
    void Keep(ConnectionId id) { m_server.Keep(id); }

private:
    void OnAcceptable();
    void OnReadable(ConnectionId id);
    void DropConnection(ConnectionId id);
    void DropWatcher(ConnectionId id);

    std::function<void(ConnectionId, const uint8_t*, size_t)> m_onPacket;
    RemoteSocketServer m_server;
    QSocketNotifier* m_listen = nullptr;
    std::map<ConnectionId, QSocketNotifier*> m_readers;
};

}  // namespace gpr
