/*
 * Implements an in-process frame wire: LinkEnd is the FrameTransport handed to the code under
 * test, and the FramePair methods act as the peer end and as test hooks. Both ends share one
 * mutex-guarded state. Frames from the link go to the peer handler, or to the m_toPeer queue when
 * no handler is set. Frames from the peer wait in m_toLink until Recv takes them. The link must
 * Open an adapter before PeerSend accepts frames or Recv hands them out, and counters record list,
 * open, send and concurrent receive calls for tests to check.
 */
#include "frame_pair.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace gpr {

namespace {
// Both queues stop growing at this size: Send discards the extra frame yet still counts it as
// sent, while PeerSend refuses it and returns false.
constexpr size_t kMaxQueuedFrames = 65536;  // like a capture buffer: beyond it frames are dropped
}

class FramePair::LinkEnd : public FrameTransport {
public:
    explicit LinkEnd(FramePair& pair) : m_pair(pair) {}

    // Every call is counted, even a failing one, and adapters is cleared first so that a failing
    // call leaves it empty.
    bool ListAdapters(std::vector<AdapterInfo>& adapters, std::string& error) override {
        std::lock_guard<std::mutex> lk(m_pair.m_mutex);
        ++m_pair.m_listCount;
        adapters.clear();
        if (!m_pair.m_listError.empty()) {
            error = m_pair.m_listError;
            return false;
        }
        adapters = m_pair.m_adapters;
        return true;
    }

    // Only a listed adapter name opens. With m_openFails set, its text is used when non-empty;
    // otherwise, and for an unknown name, the error is "cannot open <name>". A successful open
    // discards frames queued for the link by an earlier open and clears the removed flag.
    bool Open(const std::string& name, std::string& error) override {
        std::lock_guard<std::mutex> lk(m_pair.m_mutex);
        ++m_pair.m_openCount;
        bool known = std::any_of(m_pair.m_adapters.begin(), m_pair.m_adapters.end(),
                                 [&](const AdapterInfo& a) { return a.name == name; });
        if (m_pair.m_openFails || !known) {
            error = m_pair.m_openFails && !m_pair.m_openError.empty() ? m_pair.m_openError : "cannot open " + name;
            return false;
        }
        m_pair.m_open = true;
        m_pair.m_openGone = false;
        m_pair.m_openName = name;
        m_pair.m_toLink.clear();
        return true;
    }

    bool IsOpen() const override {
        std::lock_guard<std::mutex> lk(m_pair.m_mutex);
        return m_pair.m_open;
    }

    // The handler is copied under the lock and called after the lock is released, so a handler
    // that calls PeerSend, which takes the same mutex, does not deadlock. The shared_ptr keeps the
    // handler alive if SetPeerHandler replaces it meanwhile.
    int Send(const uint8_t* frame, size_t len) override {
        std::shared_ptr<PeerHandler> handler;
        {
            std::lock_guard<std::mutex> lk(m_pair.m_mutex);
            if (!m_pair.m_open || m_pair.m_sendFails || m_pair.m_openGone) return -1;
            ++m_pair.m_sent;
            handler = m_pair.m_handler;
            if (!handler) {
                if (m_pair.m_toPeer.size() < kMaxQueuedFrames) m_pair.m_toPeer.emplace_back(frame, frame + len);
                m_pair.m_toPeerCv.notify_all();
                return 0;
            }
        }
        (*handler)(frame, len);
        return 0;
    }

    // Error cases are checked in order: not open, adapter removed, then one injected capture error
    // per call. Otherwise Recv waits up to timeoutMs for a frame or a Close, and a timeout returns
    // r as default-constructed.
    RecvResult Recv(int timeoutMs) override {
        std::unique_lock<std::mutex> lk(m_pair.m_mutex);
        // The count stays raised while a caller sleeps in wait_for, which releases the mutex, so
        // several threads can be inside at once and the peak is kept.
        ++m_pair.m_receivers;
        m_pair.m_maxReceivers = std::max(m_pair.m_maxReceivers, m_pair.m_receivers);
        RecvResult r;
        if (!m_pair.m_open) {
            r.status = RecvStatus::Error;
            r.error = kRecvNotOpen;
        } else if (m_pair.m_openGone) {
            r.status = RecvStatus::Error;
            r.error = -1;
        } else if (m_pair.m_captureErrors > 0) {
            --m_pair.m_captureErrors;
            r.status = RecvStatus::Error;
            r.error = -1;
        } else {
            m_pair.m_toLinkCv.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                                       [&] { return !m_pair.m_toLink.empty() || !m_pair.m_open; });
            if (!m_pair.m_open) {
                r.status = RecvStatus::Error;
                r.error = kRecvNotOpen;
            } else if (!m_pair.m_toLink.empty()) {
                // The frame moves into m_current so that r.data stays valid until the next Recv.
                // With m_appendBytes at 4, a 60-byte frame is handed out as 64 bytes ending in
                // 0xEE.
                m_pair.m_current = std::move(m_pair.m_toLink.front());
                m_pair.m_toLink.pop_front();
                m_pair.m_current.resize(m_pair.m_current.size() + m_pair.m_appendBytes, 0xEE);
                r.status = RecvStatus::Frame;
                r.data = m_pair.m_current.data();
                r.caplen = m_pair.m_current.size();
            }
        }
        --m_pair.m_receivers;
        return r;
    }

    uint64_t CaptureDrops() override {
        std::lock_guard<std::mutex> lk(m_pair.m_mutex);
        return m_pair.m_captureDrops;
    }

    bool AdapterPresent() const override {
        std::lock_guard<std::mutex> lk(m_pair.m_mutex);
        return m_pair.m_open && !m_pair.m_openGone;
    }

    // Notifying after the unlock wakes a Recv waiting for a frame, so it returns kRecvNotOpen
    // instead of sleeping to its timeout.
    void Close() override {
        {
            std::lock_guard<std::mutex> lk(m_pair.m_mutex);
            m_pair.m_open = false;
            m_pair.m_toLink.clear();
        }
        m_pair.m_toLinkCv.notify_all();
    }

private:
    FramePair& m_pair;
};

// LinkEnd keeps a reference back to this pair, so the pair owns it, deletes it, and cannot be
// copied.
FramePair::FramePair() : m_link(new LinkEnd(*this)) {}
FramePair::~FramePair() { delete m_link; }

FrameTransport& FramePair::LinkSide() { return *m_link; }

void FramePair::SetPeerHandler(PeerHandler handler) {
    std::lock_guard<std::mutex> lk(m_mutex);
    // An empty handler is stored as null, so Send falls back to queueing frames for PeerRecv.
    m_handler = handler ? std::make_shared<PeerHandler>(std::move(handler)) : nullptr;
}

// The drop check comes after the open and capacity checks, so a frame refused by those does not
// use up a DropToLink count. Counted drops show up in CaptureDrops.
bool FramePair::PeerSend(const uint8_t* frame, size_t len) {
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (!m_open || m_toLink.size() >= kMaxQueuedFrames) return false;
        if (m_dropToLink > 0) {
            --m_dropToLink;
            if (m_dropCounted) ++m_captureDrops;
            return false;
        }
        m_toLink.emplace_back(frame, frame + len);
    }
    m_toLinkCv.notify_one();
    return true;
}

// Waits only for the queue, not on the link state; returns false on timeout.
bool FramePair::PeerRecv(std::vector<uint8_t>& frame, int timeoutMs) {
    std::unique_lock<std::mutex> lk(m_mutex);
    if (!m_toPeerCv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return !m_toPeer.empty(); }))
        return false;
    frame = std::move(m_toPeer.front());
    m_toPeer.pop_front();
    return true;
}

void FramePair::SetAdapters(std::vector<AdapterInfo> adapters) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_adapters = std::move(adapters);
}

// The handle is flagged gone only when the removed name is the one open. m_open stays true, so
// IsOpen still reports open while Send, Recv and AdapterPresent fail.
void FramePair::RemoveAdapter(const std::string& name) {
    std::lock_guard<std::mutex> lk(m_mutex);
    std::erase_if(m_adapters, [&](const AdapterInfo& a) { return a.name == name; });
    if (m_open && m_openName == name) m_openGone = true;
}

void FramePair::SetAdapterListError(std::string error) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_listError = std::move(error);
}

void FramePair::SetOpenFailure(bool fail, std::string error) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_openFails = fail;
    m_openError = std::move(error);
}

void FramePair::SetSendFailure(bool fail) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_sendFails = fail;
}

// Replaces any remaining count instead of adding to it.
void FramePair::InjectCaptureErrors(int n) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_captureErrors = n;
}

// Replaces any earlier setting; each drop lowers n by one in PeerSend.
void FramePair::DropToLink(uint64_t n, bool counted) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_dropToLink = n;
    m_dropCounted = counted;
}

int FramePair::CaptureErrorsLeft() const {
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_captureErrors;
}

void FramePair::SetAppendBytes(int n) {
    std::lock_guard<std::mutex> lk(m_mutex);
    // Negative values clamp to zero, so the resize in Recv never shortens a frame.
    m_appendBytes = std::max(0, n);
}

bool FramePair::LinkOpen() const {
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_open;
}

std::string FramePair::OpenedName() const {
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_openName;
}

int FramePair::OpenCount() const {
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_openCount;
}

int FramePair::ListCount() const {
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_listCount;
}

size_t FramePair::SentCount() const {
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_sent;
}

int FramePair::MaxConcurrentReceivers() const {
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_maxReceivers;
}

int FramePair::Receivers() const {
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_receivers;
}

}  // namespace gpr
