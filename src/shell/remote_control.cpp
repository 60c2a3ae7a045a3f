#include "shell/remote_control.h"

#include <QTimer>
#include <vector>

namespace gpr {

namespace {
// Packets read per wake-up: a flooding client cannot hold the UI thread; the notifier fires again.
constexpr int kPacketsPerWake = 64;
// How long the listening socket is not watched after the descriptors ran out.
constexpr int kOutOfDescriptorsPauseMs = 1000;
}  // namespace

RemoteControl::RemoteControl(std::function<void(ConnectionId, const uint8_t*, size_t)> onPacket,
                             std::function<void(const std::string&)> log)
    : m_onPacket(std::move(onPacket)) {
    m_server.log = std::move(log);
}

RemoteControl::~RemoteControl() { Close(); }

RemoteSocketServer::OpenResult RemoteControl::Open(const std::string& path) {
    Close();
    const auto result = m_server.Open(path);
    if (result != RemoteSocketServer::OpenResult::Ok) return result;
    m_listen = new QSocketNotifier(m_server.ListenFd(), QSocketNotifier::Read, this);
    connect(m_listen, &QSocketNotifier::activated, this, [this] { OnAcceptable(); });
    return result;
}

void RemoteControl::Close() {
    for (auto& [id, n] : m_readers) delete n;
    m_readers.clear();
    delete m_listen;
    m_listen = nullptr;
    m_server.Close();
}

void RemoteControl::OnAcceptable() {
    while (const ConnectionId id = m_server.Accept()) {
        // Closed by the cap: their watchers go before the next accept can reuse the descriptor numbers.
        for (const ConnectionId closed : m_server.TakeClosed()) DropWatcher(closed);
        auto* n = new QSocketNotifier(m_server.Fd(id), QSocketNotifier::Read, this);
        connect(n, &QSocketNotifier::activated, this, [this, id] { OnReadable(id); });
        m_readers[id] = n;
    }
    if (!m_server.OutOfDescriptors() || !m_listen) return;
    // The queued client keeps the socket readable: watching it now would wake this thread without end.
    m_listen->setEnabled(false);
    QTimer::singleShot(kOutOfDescriptorsPauseMs, m_listen, [n = m_listen] { n->setEnabled(true); });
}

void RemoteControl::OnReadable(ConnectionId id) {
    std::vector<uint8_t> packet;
    for (int i = 0; i < kPacketsPerWake; ++i) {
        size_t size = 0;
        switch (m_server.Receive(id, packet, size, kReadBytes)) {
            case RemoteSocketServer::ReceiveResult::Nothing: return;
            case RemoteSocketServer::ReceiveResult::Closed: DropConnection(id); return;
            case RemoteSocketServer::ReceiveResult::Packet: break;
        }
        // A packet longer than the buffer is handed on with its real length and none of its bytes beyond.
        m_onPacket(id, packet.data(), size);
        if (!m_readers.count(id)) return;  // closed meanwhile
    }
}

void RemoteControl::DropWatcher(ConnectionId id) {
    auto it = m_readers.find(id);
    if (it == m_readers.end()) return;
    it->second->setEnabled(false);
    it->second->deleteLater();  // we may be inside its signal
    m_readers.erase(it);
}

void RemoteControl::DropConnection(ConnectionId id) {
    DropWatcher(id);
    m_server.Drop(id);
}

}  // namespace gpr
