#pragma once
// Raw Ethernet frames in and out of one network adapter. The link to the control unit sees only this seam:
// the program uses libpcap, tests an in-process pair (tests/support) whose far end plays the unit.
//
// Threads: Send may run on one thread while Recv runs on another; Open and Close never run alongside either
// (the link closes only after it has joined its receive thread).
#include <array>
#include <cstddef>
#include <cstdint>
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

// Whether the text of a failed Open says that memory was wanting (the capture's buffer could not be had).
bool IsNoMemoryError(const std::string& error);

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
    // Frames the capture dropped since Open before they could be read (its buffer was full); runs on the
    // receiving thread.
    virtual uint64_t CaptureDrops() { return 0; }
    virtual void Close() = 0;
    // False once the open adapter has left the system (unplugged, or removed and made again under its
    // name): its handle then never carries a frame again and must be reopened.
    virtual bool AdapterPresent() const { return IsOpen(); }
};

// libpcap: promiscuous, 2 ms read time-out, immediate delivery. A kernel filter lets only frames of the
// given EtherType coming in through the adapter into the capture: the adapter may carry the system's own
// traffic (and outgoing frames with segmentation offload are far longer than any of the unit's), and a
// foreign frame must neither take a slot of the capture's buffer nor count as lost. The snapshot length fits
// the unit's largest frame with the bytes an adapter appends to it, and no more: on adapters with segmentation offload the
// capture sizes each slot of its ring from it, and two slots share a 4 KiB page only up to a snapshot
// length of 1980 (above it each slot takes a page of its own: twice the memory for the same frames). The
// buffer is 65,536 slots, 128 MiB of kernel memory, more than a second of the unit's highest rate
// (16 channels x 1024 traces/s x 2048 samples, about 45,000 frames/s), so a stalled receive thread loses
// nothing. A frame longer than the snapshot length lost its trailer (packet and frame numbers): it is
// counted with the capture's drops and never handed on. While frames stream, a read that finds the buffer empty naps
// kStreamNapUs before it waits: the frames of that time are then read in one wake-up, not one each.
class PcapTransport : public FrameTransport {
public:
    // Takes only frames of this EtherType coming in.
    explicit PcapTransport(uint16_t etherType) : m_etherType(etherType) {}
    ~PcapTransport() override;
    PcapTransport(const PcapTransport&) = delete;
    PcapTransport& operator=(const PcapTransport&) = delete;

    bool ListAdapters(std::vector<AdapterInfo>& adapters, std::string& error) override;
    bool Open(const std::string& name, std::string& error) override;
    bool IsOpen() const override { return m_handle != nullptr; }
    int Send(const uint8_t* frame, size_t len) override;
    // The read time-out set at open bounds the wait; timeoutMs is not used.
    RecvResult Recv(int timeoutMs) override;
    // libpcap's own count (pcap_stats): the kernel's drops plus the adapter's, and the frames (of the
    // EtherType, coming in) cut by the snapshot length.
    uint64_t CaptureDrops() override;
    void Close() override;
    // The interface that was opened still exists under its name with the same index.
    bool AdapterPresent() const override;

    // The unit's frames are at most 1514 bytes; an adapter may append its checksum and a few bytes more
    // ("ETH CORR" takes them off again, and is refused above kTrailerRoom).
    static constexpr int kMaxUnitFrame = 1514;
    static constexpr int kTrailerRoom = 64;
    static constexpr int kSnapLen = kMaxUnitFrame + kTrailerRoom;
    // A slot of libpcap's ring: the snapshot length after 68 bytes of its own header, rounded up to 16.
    // libpcap makes the buffer size into slots, two to a page.
    static constexpr int kSlotBytes = (kSnapLen + 68 + 15) / 16 * 16;
    static constexpr int kRingSlots = 65536;
    static constexpr int kBufferBytes = kRingSlots * kSlotBytes;
    // What the ring takes of the system's memory, mapped into the program: whole pages.
    static constexpr int kPageBytes = 4096;
    static constexpr int64_t kRingBytes = int64_t{kRingSlots} / (kPageBytes / kSlotBytes) * kPageBytes;
    static constexpr int kReadTimeoutMs = 2;
    static constexpr int kStreamNapUs = 1000;

private:
    // The kernel filter: frames of m_etherType, coming in.
    bool SetUnitFilter(::pcap* p, std::string& error) const;
    // pcap_next_ex, passing over frames cut by the snapshot length (counted).
    int NextWholeFrame(const uint8_t*& data, size_t& caplen);

    const uint16_t m_etherType;
    ::pcap* m_handle = nullptr;
    uint64_t m_cutFrames = 0;  // since Open
    bool m_streaming = false;  // the last read returned a frame
    std::string m_name;
    unsigned m_ifIndex = 0;  // the interface index at open; a remade interface gets another
};

}  // namespace gpr
