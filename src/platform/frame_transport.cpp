#include "platform/frame_transport.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <pcap/pcap.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>

namespace gpr {

// ---------------------------------------------------------------------------------------------------------
// PcapTransport

PcapTransport::~PcapTransport() { Close(); }

bool PcapTransport::ListAdapters(std::vector<AdapterInfo>& adapters, std::string& error) {
    adapters.clear();
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    pcap_if_t* devs = nullptr;
    if (pcap_findalldevs(&devs, errbuf) != 0) {
        error = errbuf;
        return false;
    }
    // Hardware addresses come from the interface table: libpcap lists them only on some platforms.
    std::map<std::string, MacAddress> macs;
    ifaddrs* ifs = nullptr;
    if (getifaddrs(&ifs) == 0) {
        for (ifaddrs* a = ifs; a; a = a->ifa_next) {
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || !a->ifa_name) continue;
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
            if (ll->sll_halen != 6 || ll->sll_hatype != ARPHRD_ETHER) continue;
            MacAddress mac;
            std::memcpy(mac.data(), ll->sll_addr, 6);
            macs[a->ifa_name] = mac;
        }
        freeifaddrs(ifs);
    }
    for (pcap_if_t* d = devs; d; d = d->next) {
        if (!d->name) continue;
        std::string name = d->name;
        if (name == "any" || (d->flags & PCAP_IF_LOOPBACK)) continue;
        auto it = macs.find(name);
        if (it == macs.end()) continue;
        AdapterInfo info;
        info.name = name;
        info.description = name;
        if (d->description && *d->description) info.description += std::string(" (") + d->description + ")";
        info.mac = it->second;
        adapters.push_back(std::move(info));
    }
    pcap_freealldevs(devs);
    // libpcap orders by link state; a pulled cable must not move the saved index to another adapter.
    std::sort(adapters.begin(), adapters.end(),
              [](const AdapterInfo& a, const AdapterInfo& b) { return a.name < b.name; });
    return true;
}

bool PcapTransport::Open(const std::string& name, std::string& error) {
    Close();
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    pcap_t* p = pcap_create(name.c_str(), errbuf);
    if (!p) {
        error = errbuf;
        return false;
    }
    pcap_set_snaplen(p, kSnapLen);
    pcap_set_promisc(p, 1);
    pcap_set_timeout(p, kReadTimeoutMs);
    pcap_set_buffer_size(p, kBufferBytes);
    pcap_set_immediate_mode(p, 1);
    int rc = pcap_activate(p);
    if (rc < 0) {
        error = pcap_geterr(p);
        if (error.empty()) error = pcap_statustostr(rc);
        pcap_close(p);
        return false;
    }
    m_handle = p;
    return true;
}

int PcapTransport::Send(const uint8_t* frame, size_t len) {
    if (!m_handle) return -1;
    return pcap_sendpacket(m_handle, frame, static_cast<int>(len)) == 0 ? 0 : -1;
}

RecvResult PcapTransport::Recv(int) {
    RecvResult r;
    if (!m_handle) {
        r.status = RecvStatus::Error;
        r.error = kRecvNotOpen;
        return r;
    }
    pcap_pkthdr* hdr = nullptr;
    const u_char* data = nullptr;
    int rc = pcap_next_ex(m_handle, &hdr, &data);
    if (rc == 1) {
        r.status = RecvStatus::Frame;
        r.data = data;
        r.caplen = hdr->caplen;
    } else if (rc == 0) {
        r.status = RecvStatus::Timeout;
    } else {
        r.status = RecvStatus::Error;
        r.error = rc;
    }
    return r;
}

void PcapTransport::Close() {
    if (m_handle) {
        pcap_close(m_handle);
        m_handle = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------------------
// FramePair

namespace {
constexpr size_t kMaxQueuedFrames = 65536;  // like a capture buffer: beyond it frames are dropped
}

class FramePair::LinkEnd : public FrameTransport {
public:
    explicit LinkEnd(FramePair& pair) : m_pair(pair) {}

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

    bool Open(const std::string& name, std::string& error) override {
        std::lock_guard<std::mutex> lk(m_pair.m_mutex);
        ++m_pair.m_openCount;
        bool known = std::any_of(m_pair.m_adapters.begin(), m_pair.m_adapters.end(),
                                 [&](const AdapterInfo& a) { return a.name == name; });
        if (m_pair.m_openFails || !known) {
            error = "cannot open " + name;
            return false;
        }
        m_pair.m_open = true;
        m_pair.m_openName = name;
        m_pair.m_toLink.clear();
        return true;
    }

    bool IsOpen() const override {
        std::lock_guard<std::mutex> lk(m_pair.m_mutex);
        return m_pair.m_open;
    }

    int Send(const uint8_t* frame, size_t len) override {
        std::shared_ptr<PeerHandler> handler;
        {
            std::lock_guard<std::mutex> lk(m_pair.m_mutex);
            if (!m_pair.m_open || m_pair.m_sendFails) return -1;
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

    RecvResult Recv(int timeoutMs) override {
        std::unique_lock<std::mutex> lk(m_pair.m_mutex);
        ++m_pair.m_receivers;
        m_pair.m_maxReceivers = std::max(m_pair.m_maxReceivers, m_pair.m_receivers);
        RecvResult r;
        if (!m_pair.m_open) {
            r.status = RecvStatus::Error;
            r.error = kRecvNotOpen;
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

FramePair::FramePair() : m_link(new LinkEnd(*this)) {}
FramePair::~FramePair() { delete m_link; }

FrameTransport& FramePair::LinkSide() { return *m_link; }

void FramePair::SetPeerHandler(PeerHandler handler) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_handler = handler ? std::make_shared<PeerHandler>(std::move(handler)) : nullptr;
}

bool FramePair::PeerSend(const uint8_t* frame, size_t len) {
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (!m_open || m_toLink.size() >= kMaxQueuedFrames) return false;
        m_toLink.emplace_back(frame, frame + len);
    }
    m_toLinkCv.notify_one();
    return true;
}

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

void FramePair::SetAdapterListError(std::string error) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_listError = std::move(error);
}

void FramePair::SetOpenFailure(bool fail) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_openFails = fail;
}

void FramePair::SetSendFailure(bool fail) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_sendFails = fail;
}

void FramePair::InjectCaptureErrors(int n) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_captureErrors = n;
}

void FramePair::SetAppendBytes(int n) {
    std::lock_guard<std::mutex> lk(m_mutex);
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
