#pragma once
// Raw Ethernet frames in and out of one network adapter. The link to the control unit sees only this seam:
// the program uses libpcap, tests an in-process pair whose far end plays the unit.
//
// Threads: Send may run on one thread while Recv runs on another; Open and Close never run alongside either
// (the link closes only after it has joined its receive thread).
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct pcap;  // libpcap's handle, kept out of this header

namespace gpr {

using MacAddress = std::array<uint8_t, 6>;

struct AdapterInfo {
    std::string name;         // interface name, what Open takes
    std::string description;  // the text the operator chooses from
    MacAddress mac{};
};

enum class RecvStatus { Frame, Timeout, Error };

struct RecvResult {
    RecvStatus status = RecvStatus::Timeout;
    const uint8_t* data = nullptr;  // the frame, valid until the next Recv or Close
    size_t caplen = 0;              // bytes captured
    int error = 0;                  // negative code with Error
};

// Recv result code while no adapter is open.
constexpr int kRecvNotOpen = -5555;

class FrameTransport {
public:
    virtual ~FrameTransport() = default;
    // The usable Ethernet adapters, sorted by interface name. False, with a reason, when the query failed.
    virtual bool ListAdapters(std::vector<AdapterInfo>& adapters, std::string& error) = 0;
    virtual bool Open(const std::string& name, std::string& error) = 0;
    virtual bool IsOpen() const = 0;
    // 0 sent, -1 refused.
    virtual int Send(const uint8_t* frame, size_t len) = 0;
    // Waits at most about timeoutMs for one frame.
    virtual RecvResult Recv(int timeoutMs) = 0;
    virtual void Close() = 0;
};

// libpcap: snapshot 65536 bytes, promiscuous, 2 ms read time-out, 10 MiB buffer, immediate delivery.
class PcapTransport : public FrameTransport {
public:
    PcapTransport() = default;
    ~PcapTransport() override;
    PcapTransport(const PcapTransport&) = delete;
    PcapTransport& operator=(const PcapTransport&) = delete;

    bool ListAdapters(std::vector<AdapterInfo>& adapters, std::string& error) override;
    bool Open(const std::string& name, std::string& error) override;
    bool IsOpen() const override { return m_handle != nullptr; }
    int Send(const uint8_t* frame, size_t len) override;
    // The read time-out set at open bounds the wait; timeoutMs is not used.
    RecvResult Recv(int timeoutMs) override;
    void Close() override;

    static constexpr int kSnapLen = 65536;
    static constexpr int kReadTimeoutMs = 2;
    static constexpr int kBufferBytes = 10485760;

private:
    ::pcap* m_handle = nullptr;
};

// An in-process wire. LinkSide() is the transport the link opens; the peer (a scripted responder or the
// simulated unit) sends with PeerSend and gets the link's frames through its handler, or from PeerRecv when
// no handler is set. Frames arrive whole and in order.
class FramePair {
public:
    using PeerHandler = std::function<void(const uint8_t* frame, size_t len)>;

    FramePair();
    ~FramePair();
    FramePair(const FramePair&) = delete;
    FramePair& operator=(const FramePair&) = delete;

    FrameTransport& LinkSide();

    // --- peer end ---
    // Called on the sending thread for every frame the link sends. Set it before the link sends.
    void SetPeerHandler(PeerHandler handler);
    // Queues a frame for the link; dropped while the link side is closed. False when dropped.
    bool PeerSend(const uint8_t* frame, size_t len);
    bool PeerSend(const std::vector<uint8_t>& frame) { return PeerSend(frame.data(), frame.size()); }
    // The oldest frame the link sent (when no handler is set), waiting up to timeoutMs.
    bool PeerRecv(std::vector<uint8_t>& frame, int timeoutMs);

    // --- configuration and test hooks ---
    void SetAdapters(std::vector<AdapterInfo> adapters);
    // A non-empty text makes ListAdapters fail with it.
    void SetAdapterListError(std::string error);
    void SetOpenFailure(bool fail);
    void SetSendFailure(bool fail);
    // The next n Recv calls report a capture error.
    void InjectCaptureErrors(int n);
    // Appends n bytes to every frame the link receives (trailing bytes that some adapters add).
    void SetAppendBytes(int n);

    // --- observation ---
    bool LinkOpen() const;
    std::string OpenedName() const;
    int OpenCount() const;
    int ListCount() const;
    size_t SentCount() const;
    // Highest number of threads that were inside Recv at the same time.
    int MaxConcurrentReceivers() const;
    // Threads inside Recv now.
    int Receivers() const;

private:
    class LinkEnd;
    friend class LinkEnd;

    mutable std::mutex m_mutex;
    std::condition_variable m_toLinkCv;
    std::condition_variable m_toPeerCv;
    std::deque<std::vector<uint8_t>> m_toLink;
    std::deque<std::vector<uint8_t>> m_toPeer;
    std::vector<uint8_t> m_current;  // the frame Recv handed out last
    std::vector<AdapterInfo> m_adapters;
    std::string m_listError;
    std::string m_openName;
    std::shared_ptr<PeerHandler> m_handler;
    bool m_open = false;
    bool m_openFails = false;
    bool m_sendFails = false;
    int m_captureErrors = 0;
    int m_appendBytes = 0;
    int m_openCount = 0;
    int m_listCount = 0;
    size_t m_sent = 0;
    int m_receivers = 0;
    int m_maxReceivers = 0;
    LinkEnd* m_link;
};

}  // namespace gpr
