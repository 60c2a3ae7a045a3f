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

// libpcap: promiscuous, 2 ms read time-out, immediate delivery. The snapshot length fits the unit's largest
// frame: the capture sizes each slot of its ring from it on adapters with segmentation offload, so a
// larger one shrinks the ring to a few hundred frames. The buffer holds more than a second of the unit's
// highest rate (16 channels x 1024 traces/s x 2048 samples, about 45,000 frames/s in slots of about 2 KiB)
// so a stalled receive thread loses nothing. While frames stream, a read that finds the buffer empty naps
// kStreamNapUs before it waits: the frames of that time are then read in one wake-up, not one each.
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
    // libpcap's own count (pcap_stats): the kernel's drops plus the adapter's.
    uint64_t CaptureDrops() override;
    void Close() override;
    // The interface that was opened still exists under its name with the same index.
    bool AdapterPresent() const override;

    // The unit's frames are at most 1514 bytes; the rest leaves room for bytes an adapter adds.
    static constexpr int kSnapLen = 2048;
    static constexpr int kReadTimeoutMs = 2;
    static constexpr int kBufferBytes = 128 * 1024 * 1024;
    static constexpr int kStreamNapUs = 1000;

private:
    ::pcap* m_handle = nullptr;
    bool m_streaming = false;  // the last read returned a frame
    std::string m_name;
    unsigned m_ifIndex = 0;  // the interface index at open; a remade interface gets another
};

}  // namespace gpr
