#include "platform/frame_transport.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <pcap/pcap.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

namespace gpr {

bool IsNoMemoryError(const std::string& error) {
    // libpcap words its failures with the system's text for the error number, in the same locale.
    return error.find(std::strerror(ENOMEM)) != std::string::npos;
}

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
    // Non-blocking reads with our own bounded wait: a blocking read on Linux's memory-mapped capture
    // does not return at the read time-out while the adapter is silent, so the receive thread could
    // never be stopped on a quiet network.
    if (pcap_setnonblock(p, 1, errbuf) != 0) {
        error = errbuf;
        pcap_close(p);
        return false;
    }
    if (!SetUnitFilter(p, error)) {
        pcap_close(p);
        return false;
    }
    m_handle = p;
    m_name = name;
    m_ifIndex = ::if_nametoindex(name.c_str());
    return true;
}

bool PcapTransport::SetUnitFilter(::pcap* p, std::string& error) const {
    char expr[32];
    std::snprintf(expr, sizeof expr, "ether proto 0x%04x", m_etherType);
    bpf_program program{};
    if (pcap_compile(p, &program, expr, 1, PCAP_NETMASK_UNKNOWN) != 0) {
        error = std::string("filter \"") + expr + "\": " + pcap_geterr(p);
        return false;
    }
    const bool set = pcap_setfilter(p, &program) == 0;
    pcap_freecode(&program);
    if (!set) {
        error = std::string("filter \"") + expr + "\": " + pcap_geterr(p);
        return false;
    }
    // Our own commands go out through the same adapter.
    if (pcap_setdirection(p, PCAP_D_IN) != 0) {
        error = std::string("incoming frames only: ") + pcap_geterr(p);
        return false;
    }
    return true;
}

bool PcapTransport::AdapterPresent() const {
    return m_handle && m_ifIndex != 0 && ::if_nametoindex(m_name.c_str()) == m_ifIndex;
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
    const uint8_t* data = nullptr;
    size_t caplen = 0;
    int rc = NextWholeFrame(data, caplen);
    if (rc == 0 && m_streaming) {
        // A wake-up per frame costs more than the frames at the unit's highest rate; an answer to a command
        // waits at most this long.
        std::this_thread::sleep_for(std::chrono::microseconds(kStreamNapUs));
        rc = NextWholeFrame(data, caplen);
    }
    if (rc == 0) {
        const int fd = pcap_get_selectable_fd(m_handle);
        pollfd pfd{fd, POLLIN, 0};
        if (fd >= 0 && ::poll(&pfd, 1, kReadTimeoutMs) > 0) rc = NextWholeFrame(data, caplen);
    }
    m_streaming = rc == 1;
    if (rc == 1) {
        r.status = RecvStatus::Frame;
        r.data = data;
        r.caplen = caplen;
    } else if (rc == 0) {
        r.status = RecvStatus::Timeout;
    } else {
        r.status = RecvStatus::Error;
        r.error = rc;
    }
    return r;
}

int PcapTransport::NextWholeFrame(const uint8_t*& data, size_t& caplen) {
    for (;;) {
        pcap_pkthdr* hdr = nullptr;
        const u_char* d = nullptr;
        const int rc = pcap_next_ex(m_handle, &hdr, &d);
        if (rc != 1) return rc;
        if (hdr->caplen < hdr->len) {
            ++m_cutFrames;
            continue;
        }
        data = d;
        caplen = hdr->caplen;
        return rc;
    }
}

uint64_t PcapTransport::CaptureDrops() {
    pcap_stat st{};
    if (!m_handle || pcap_stats(m_handle, &st) != 0) return m_cutFrames;
    return static_cast<uint64_t>(st.ps_drop) + st.ps_ifdrop + m_cutFrames;
}

void PcapTransport::Close() {
    if (m_handle) {
        pcap_close(m_handle);
        m_handle = nullptr;
        m_streaming = false;
        m_cutFrames = 0;
    }
}

}  // namespace gpr
