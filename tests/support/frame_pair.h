#pragma once
// The test double of the frame transport: an in-process wire whose far end plays the control unit.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/frame_transport.h"

namespace gpr {

// The answer wait (in 5 ms polls) of a link on the in-process wire. The program's 100 ms is tight for a
// sanitizer build on a loaded machine, where a late answer reads as a lost one; a command left unanswered
// on purpose then costs half a second.
inline constexpr int kTestAnswerPolls = 100;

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
    // The adapter leaves the system (unplugged): it is no longer listed, and an open handle on it refuses
    // to send, reports capture errors and is not present, until the link opens the adapter anew.
    void RemoveAdapter(const std::string& name);
    // A non-empty text makes ListAdapters fail with it.
    void SetAdapterListError(std::string error);
    // Open fails, with the given text (default "cannot open <name>").
    void SetOpenFailure(bool fail, std::string error = {});
    void SetSendFailure(bool fail);
    // The next n Recv calls report a capture error.
    void InjectCaptureErrors(int n);
    // The next n frames for the link never reach it; with counted, the capture reports them dropped (a
    // full capture buffer), else they vanish on the wire.
    void DropToLink(uint64_t n, bool counted);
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
    // Injected capture errors not yet handed out.
    int CaptureErrorsLeft() const;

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
    bool m_openGone = false;  // the open adapter was removed
    bool m_openFails = false;
    std::string m_openError;
    bool m_sendFails = false;
    int m_captureErrors = 0;
    uint64_t m_captureDrops = 0;
    uint64_t m_dropToLink = 0;
    bool m_dropCounted = false;
    int m_appendBytes = 0;
    int m_openCount = 0;
    int m_listCount = 0;
    size_t m_sent = 0;
    int m_receivers = 0;
    int m_maxReceivers = 0;
    LinkEnd* m_link;
};

}  // namespace gpr
