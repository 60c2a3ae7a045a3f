#pragma once
// The raw-Ethernet link to the control unit: the adapter, the command frame, the exchange that sends one
// command and waits for its answer, the receive thread that sorts the unit's frames into the answer ring
// and the data ring. One object per link (the program has one, inside its driver).
//
// Locks, always in this order: the application's connect lock, its driver lock, cs_cmd (one exchange or one
// adapter change at a time), then at most one of cs_frame, cs_crb, cs_buf. cs_open is taken only inside
// cs_cmd, around opening and closing the adapter. The receive thread takes cs_frame, cs_crb and cs_buf one
// at a time and never an application lock.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/link/answer_ring.h"
#include "acquisition/link/command_frame.h"
#include "acquisition/link/data_ring.h"
#include "acquisition/link/packet_assembler.h"
#include "model/logger.h"
#include "platform/critical_section.h"
#include "platform/frame_transport.h"
#include "platform/owned_thread.h"

namespace gpr {

// What the link reads and writes of the application's settings: "ETH CORR", "Iface_index" and the list of
// adapter descriptions the hardware set-up shows. Callers of eth_Init hold the driver lock, which guards the
// index; the list is published with none of the link's locks held, so its owner may take the driver lock.
class LinkSettings {
public:
    virtual ~LinkSettings() = default;
    virtual int EthCorr() = 0;
    virtual int16_t IfaceIndex() = 0;
    virtual void SetIfaceIndex(int16_t index) = 0;
    virtual void SetAdapterNames(std::vector<std::string> names) = 0;
};

// Settings held by value: tests, and the link before the application binds its own.
class BasicLinkSettings : public LinkSettings {
public:
    int EthCorr() override { return ethCorr; }
    int16_t IfaceIndex() override { return ifaceIndex; }
    void SetIfaceIndex(int16_t index) override { ifaceIndex = index; }
    void SetAdapterNames(std::vector<std::string> names) override { adapterNames = std::move(names); }

    int ethCorr = 0;
    int16_t ifaceIndex = 0;
    std::vector<std::string> adapterNames;
};

// The most trailing bytes ("ETH CORR") that the capture keeps room for after the unit's longest frame: with
// more, the unit's longest frames would be cut by the capture and lost.
constexpr int kMaxEthCorr = PcapTransport::kTrailerRoom;

// String-table-free texts of the adapter query (shown as they are).
constexpr const char* kNoAdapterText = "No adapter information exists for the local computer";
constexpr const char* kAdapterQueryText =
    "GetAdaptersInfo is not supported by the operating system running on the local computer";

// The status-bar text while the chosen adapter is away; the adapter's name fills it in.
constexpr const char* kAdapterAwayFormat = "Network adapter %s is gone: waiting for it to come back";

class QN_Ethernet {
public:
    // The transport and the settings outlive the link.
    QN_Ethernet(FrameTransport& transport, LinkSettings& settings);
    virtual ~QN_Ethernet();
    QN_Ethernet(const QN_Ethernet&) = delete;
    QN_Ethernet& operator=(const QN_Ethernet&) = delete;

    // 0 open and receiving (also when it already was), 2 no adapter, 3 the adapter could not be opened.
    int eth_Init();
    // Stops and joins the receive thread, then closes the adapter.
    void eth_Stop();
    // Fills adapter_info; false when the query failed.
    bool GetAdapterList();

    // 0 sent, -2 refused by the adapter, -3 no adapter open.
    int qn_inject(uint16_t cmd, uint16_t par0, uint32_t par1 = 0, uint32_t par2 = 0, uint32_t par3 = 0,
                  uint32_t par4 = 0, uint32_t par5 = 0);
    // 0 the unit answered this command (answer in ccom), 1 no answer in time, -102 send error, -103 no
    // adapter. On any failure ccom holds zeros.
    int cmd_inject(uint16_t cmd, uint16_t par0, uint32_t par1 = 0, uint32_t par2 = 0, uint32_t par3 = 0,
                   uint32_t par4 = 0, uint32_t par5 = 0);
    int read_answ() { return m_answers.read_answ(ccom); }
    void push_answ(uint16_t chn, uint16_t pk_num, const uint8_t answ[8]) { m_answers.push_answ(chn, pk_num, answ); }
    void init_crb() { m_answers.init_crb(); }
    void init_all();

    // The data ring (one consumer at a time).
    bool has_data() { return m_ring.has_data(); }
    int get_element() { return m_ring.get_element(); }
    int pop_element() { return m_ring.pop_element(); }
    void init_buf() { m_ring.init_buf(); }
    DataRing& data_ring() { return m_ring; }

    bool IsOpen();
    // The chosen adapter's name while it has left the system (unplugged or removed); empty while it is
    // there or nothing was ever opened. The next eth_Init reopens it once it is back.
    std::string AdapterAway() const;
    bool HasReceiveThread() const { return m_rxThread.Joinable(); }
    bool Listening() const { return eth_listening.load(std::memory_order_acquire); }
    uint16_t PacketNumber();
    CommandFrame& command_frame() { return m_frame; }
    AnswerRing& answer_ring() { return m_answers; }
    PacketAssembler& assembler() { return m_assembler; }
    // The longest the receive thread left the capture unread (between two reads, a frame's handling
    // included) since the last ResetLoadPeaks, in microseconds: with the data ring's peak, which stage of
    // the acquisition stalled.
    int64_t LongestReadPauseUs() const { return m_longestReadPauseUs.load(std::memory_order_relaxed); }
    // A measurement starts: the capture's longest pause and the data ring's peak from now on.
    void ResetLoadPeaks();

    Logger m_log;
    // 5 ms steps the exchange waits for its answer; 20 normally, a trace request sets 300 for one exchange and
    // then puts the link's own wait back.
    static constexpr int kDefaultAnswerPolls = 20;
    int m_nAnswerPolls = kDefaultAnswerPolls;
    // The answer last taken by read_answ.
    crb_entry ccom;
    // Pause after opening before the first command (tests set 0).
    int m_nOpenSettleMs = 200;
    // Pause of the receive thread after a capture error; Stop wakes it.
    int m_nErrorPauseMs = 500;

private:
    // eth_Init under cs_cmd; names: the adapter list to publish, when one was taken.
    int InitAdapter(std::optional<std::vector<std::string>>& names);
    void eth_Collect(OwnedThread& self);
    // After each read of the capture: raises the longest pause.
    void NoteReadPause(std::chrono::steady_clock::time_point& lastRead);
    void NoticeAdapterProblem(const char* text);
    // The capture's buffer could not be had: the operator (once until an open succeeds), stderr and the log
    // are told.
    void NoticeCaptureMemory(const AdapterInfo& adapter, const std::string& error);
    // Under cs_cmd: when the open adapter has gone, stops receiving, closes it and remembers its name.
    void CheckAdapterGone();
    void CloseAdapter();
    // The position in adapter_info of the adapter to open: the one that went away, else the chosen index
    // (clamped and stored back). -1: the one that went away is not back yet.
    int ChooseAdapter();

    FrameTransport& m_transport;
    LinkSettings& m_settings;
    Logger m_collectLog;
    DataRing m_ring;
    AnswerRing m_answers;
    CommandFrame m_frame;
    PacketAssembler m_assembler;
    OwnedThread m_rxThread;
    std::atomic<bool> eth_listening{false};
    std::atomic<int64_t> m_longestReadPauseUs{0};
    std::atomic<bool> m_readPauseReset{false};  // the receive thread starts a new longest pause
    uint16_t c_pk_num = 1;  // the first command carries 2
    std::vector<AdapterInfo> adapter_info;
    bool m_bAdapterNoticePosted = false;
    bool m_bMemoryNoticePosted = false;  // until an adapter opens again
    std::string m_openName;             // the adapter open now (or last), under cs_cmd
    mutable std::mutex m_awayMutex;     // guards m_awayName, read by the user-interface thread
    std::string m_awayName;
    CCriticalSection cs_cmd;
    CCriticalSection cs_open;
};

}  // namespace gpr
