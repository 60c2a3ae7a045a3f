#include "acquisition/link/ethernet.h"

#include <chrono>
#include <cstdio>

#include "platform/clock.h"
#include "platform/notifier.h"
#include "platform/text_file.h"
#include "resources/string_table.h"

namespace gpr {

namespace {
constexpr int kRecvTimeoutMs = 2;
constexpr int kPollMs = 5;
// A failed send's result moved below the exchange's own results: -2 refused becomes -102, -3 no adapter -103.
constexpr int kSendFailureOffset = 100;

int MsSince(std::chrono::steady_clock::time_point t) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count());
}
}  // namespace

QN_Ethernet::QN_Ethernet(FrameTransport& transport, LinkSettings& settings)
    : m_log("log_eth"),
      m_transport(transport),
      m_settings(settings),
      m_collectLog("log_ethcollect"),
      m_ring(&m_log),
      m_assembler(m_ring, m_answers, m_frame, m_collectLog) {}

QN_Ethernet::~QN_Ethernet() {
    eth_Stop();
    m_log.Close();
    m_collectLog.Close();
}

bool QN_Ethernet::IsOpen() {
    ScopedLock lk(cs_open);
    return m_transport.IsOpen();
}

uint16_t QN_Ethernet::PacketNumber() {
    ScopedLock lk(cs_cmd);
    return c_pk_num;
}

void QN_Ethernet::ResetLoadPeaks() {
    m_ring.ResetPeak();
    m_longestReadPauseUs.store(0, std::memory_order_relaxed);
    m_readPauseReset.store(true, std::memory_order_release);
}

void QN_Ethernet::init_all() {
    m_ring.init_buf();
    m_answers.init_crb();
}

bool QN_Ethernet::GetAdapterList() {
    std::string error;
    bool ok = m_transport.ListAdapters(adapter_info, error);
    if (!ok) {
        adapter_info.clear();
        m_log.Write(" QN_Ethernet::eth_Init", LOG_ERR, "Adapter query failed: %s", error.c_str());
        NoticeAdapterProblem(kAdapterQueryText);
    } else if (adapter_info.empty()) {
        NoticeAdapterProblem(kNoAdapterText);
    } else {
        m_bAdapterNoticePosted = false;
    }
    return ok;
}

void QN_Ethernet::NoticeAdapterProblem(const char* text) {
    m_log.Write(" QN_Ethernet::eth_Init", LOG_WRN, "%s", text);
    // The poll thread tries every few seconds: one notice until an adapter list has been obtained again,
    // and never a box that waits while the connect and driver locks are held.
    if (m_bAdapterNoticePosted) return;
    m_bAdapterNoticePosted = true;
    if (Notifier* n = GetNotifier()) n->PostText(text);
}

void QN_Ethernet::NoticeCaptureMemory(const AdapterInfo& adapter, const std::string& error) {
    // The poll thread tries every few seconds, holding the connect and driver locks: told once, the box
    // posted.
    if (m_bMemoryNoticePosted) return;
    m_bMemoryNoticePosted = true;
    const std::string text = CFormat(LoadStringText(IDS_CAPTURE_NO_MEMORY).c_str(), adapter.description.c_str(),
                                     static_cast<double>(PcapTransport::kRingBytes) / (1 << 20));
    m_log.WriteAlways(" QN_Ethernet::eth_Init", LOG_ERR, "%s (%s)", text.c_str(), error.c_str());
    std::fprintf(stderr, "%s\n", text.c_str());
    if (Notifier* n = GetNotifier()) n->PostText(text, {}, Icon::Error);
}

int QN_Ethernet::eth_Init() {
    std::optional<std::vector<std::string>> names;
    const int rc = InitAdapter(names);
    // Published once cs_cmd is released: the list's owner guards it with the driver lock, which comes first.
    if (names) m_settings.SetAdapterNames(std::move(*names));
    return rc;
}

std::string QN_Ethernet::AdapterAway() const {
    std::lock_guard<std::mutex> lk(m_awayMutex);
    return m_awayName;
}

void QN_Ethernet::CheckAdapterGone() {
    if (!IsOpen() || m_transport.AdapterPresent()) return;
    m_log.Write(" QN_Ethernet::eth_Init", LOG_WRN, "adapter %s is gone; it is reopened when it is back",
                m_openName.c_str());
    CloseAdapter();
    std::lock_guard<std::mutex> lk(m_awayMutex);
    m_awayName = m_openName;
}

int QN_Ethernet::ChooseAdapter() {
    const std::string away = AdapterAway();
    const int last = static_cast<int>(adapter_info.size()) - 1;
    if (!away.empty()) {
        // The adapter the operator chose, not whichever now stands at its index.
        for (int i = 0; i <= last; ++i) {
            if (adapter_info[i].name != away) continue;
            if (i != m_settings.IfaceIndex()) m_settings.SetIfaceIndex(static_cast<int16_t>(i));
            return i;
        }
        return -1;
    }
    int index = m_settings.IfaceIndex();
    if (index > last) {
        index = last;
        m_settings.SetIfaceIndex(static_cast<int16_t>(index));
    }
    return index < 0 ? 0 : index;
}

int QN_Ethernet::InitAdapter(std::optional<std::vector<std::string>>& names) {
    static const char* kTag = " QN_Ethernet::eth_Init";
    ScopedLock cmd(cs_cmd);  // no exchange while the adapter changes
    CheckAdapterGone();
    if (IsOpen()) return 0;
    m_log.Write(kTag, LOG_INF, "handle == NULL Init required");
    GetAdapterList();

    names.emplace();
    names->reserve(adapter_info.size());
    for (const AdapterInfo& a : adapter_info) names->push_back(a.description);
    if (adapter_info.empty()) return 2;

    const int index = ChooseAdapter();
    if (index < 0) {
        adapter_info.clear();
        return 2;
    }
    const AdapterInfo adapter = adapter_info[index];

    m_frame.SetSourceMac(adapter.mac);
    m_log.Write(kTag, LOG_INF, "pcap_open_live device %s", adapter.name.c_str());
    {
        ScopedLock open(cs_open);
        std::string error;
        if (!m_transport.Open(adapter.name, error)) {
            m_log.Write(kTag, LOG_ERR, "Open device");
            m_log.Write(kTag, LOG_ERR, "%s: %s", adapter.name.c_str(), error.c_str());
            if (IsNoMemoryError(error))
                NoticeCaptureMemory(adapter, error);
            else
                std::fputs("\nUnable to open the adapter. Not supported by WinPcap\n", stderr);
            adapter_info.clear();
            return 3;
        }
        m_bMemoryNoticePosted = false;
        m_log.Write(kTag, LOG_INF, "pcap_open_live ok , now free deviceinfo");
        adapter_info.clear();
        m_openName = adapter.name;
        std::lock_guard<std::mutex> lk(m_awayMutex);
        m_awayName.clear();
        m_log.Write(kTag, LOG_INF, "pcap_setbuff %d", PcapTransport::kBufferBytes);
    }
    // The receive thread reads its own copy: the hardware set-up changes the setting and then reopens.
    const int ethCorr = m_settings.EthCorr();
    m_assembler.SetEthCorr(ethCorr);
    // The hardware set-up refuses such a value; a settings file edited by hand may still hold one.
    if (ethCorr < 0 || ethCorr > kMaxEthCorr)
        m_log.Write(kTag, LOG_WRN, "ETH CORR %d is outside 0..%d: the unit's longest frames are cut by the capture",
                    ethCorr, kMaxEthCorr);

    if (!eth_listening.load(std::memory_order_acquire)) {
        m_log.Write(kTag, LOG_INF, "Call init_buf(), init_crb()..and set eth_listening=1 and start Thread eth_Collect");
        init_all();
        eth_listening.store(true, std::memory_order_release);
        m_rxThread.Start([this](OwnedThread& self) { eth_Collect(self); });
    }
    if (m_nOpenSettleMs > 0) SleepMs(static_cast<uint32_t>(m_nOpenSettleMs));
    m_log.Write(kTag, LOG_INF, "Method done");
    return 0;
}

void QN_Ethernet::eth_Stop() {
    ScopedLock cmd(cs_cmd);
    CloseAdapter();
    // A deliberate close (the hardware set-up choosing anew) forgets the adapter that went away.
    std::lock_guard<std::mutex> lk(m_awayMutex);
    m_awayName.clear();
}

void QN_Ethernet::CloseAdapter() {
    eth_listening.store(false, std::memory_order_release);
    // Joined before the adapter closes: the old thread must not read a closed adapter, nor assemble beside
    // the thread of the next eth_Init. Stop also wakes it from its error pause.
    m_rxThread.Stop();
    ScopedLock open(cs_open);
    m_transport.Close();
}

void QN_Ethernet::eth_Collect(OwnedThread& self) {
    m_assembler.Reset();
    // The capture's drop count is a system call: read it when the adapter is idle and every so many frames.
    constexpr int kFramesPerDropCheck = 512;
    uint64_t drops = m_transport.CaptureDrops();
    int sinceCheck = 0;
    auto lastRead = std::chrono::steady_clock::now();
    while (eth_listening.load(std::memory_order_acquire) && !self.StopRequested()) {
        RecvResult r = m_transport.Recv(kRecvTimeoutMs);
        NoteReadPause(lastRead);
        if (r.status != RecvStatus::Frame || ++sinceCheck >= kFramesPerDropCheck) {
            sinceCheck = 0;
            const uint64_t now = m_transport.CaptureDrops();
            if (now > drops) m_assembler.OnCaptureDrops(now - drops);
            drops = now;
        }
        if (r.status == RecvStatus::Timeout) continue;
        if (r.status == RecvStatus::Error) {
            m_collectLog.Write("eth_Collect()", LOG_ERR, "Receiving: HW error %d%s", r.error,
                               m_transport.AdapterPresent() ? "" : " (the adapter is gone)");
            self.WaitForMs(m_nErrorPauseMs);
            continue;
        }
        m_assembler.OnFrame(r.data, r.caplen);
    }
}

void QN_Ethernet::NoteReadPause(std::chrono::steady_clock::time_point& lastRead) {
    const auto now = std::chrono::steady_clock::now();
    const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(now - lastRead).count();
    lastRead = now;
    // Only this thread raises the figure; a reset from a starting measurement drops the pause in progress
    // and whatever this thread raised while the reset happened.
    if (m_readPauseReset.exchange(false, std::memory_order_acq_rel)) {
        m_longestReadPauseUs.store(0, std::memory_order_relaxed);
        return;
    }
    if (us > m_longestReadPauseUs.load(std::memory_order_relaxed))
        m_longestReadPauseUs.store(us, std::memory_order_relaxed);
}

int QN_Ethernet::qn_inject(uint16_t cmd, uint16_t par0, uint32_t par1, uint32_t par2, uint32_t par3,
                           uint32_t par4, uint32_t par5) {
    static const char* kTag = "QN_Ethernet::qn_inject";
    if (Logger::Enabled()) m_log.Write(kTag, LOG_DBG, "Enter cmd=%d", cmd);
    ScopedLock lk(cs_cmd);
    const auto t0 = std::chrono::steady_clock::now();
    if (!IsOpen()) return -3;
    const int t1 = MsSince(t0);
    ++c_pk_num;
    const int t2 = MsSince(t0);
    const int rc = m_frame.Send(m_transport, c_pk_num, cmd, par0, par1, par2, par3, par4, par5);
    const int t3 = MsSince(t0);
    if (rc != 0) {
        m_log.Write(kTag, LOG_ERR, "sendpacket error");
        // An adapter that left is closed now, so that the operator is told and the next eth_Init reopens it.
        CheckAdapterGone();
        return -2;
    }
    if (Logger::Enabled()) m_log.Write(kTag, LOG_INF, "tTook 1-5: %d %d %d %d %d", t1, t2 - t1, t3 - t2, 0, 0);
    return 0;
}

int QN_Ethernet::cmd_inject(uint16_t cmd, uint16_t par0, uint32_t par1, uint32_t par2, uint32_t par3,
                            uint32_t par4, uint32_t par5) {
    static const char* kTag = "QN_Ethernet::cmd_inject";
    const bool logging = Logger::Enabled();
    if (logging) m_log.Write(kTag, LOG_DBG, "Enter cmd=%d", cmd);
    ScopedLock lk(cs_cmd);  // one command in flight
    int rc = qn_inject(cmd, par0, par1, par2, par3, par4, par5);
    if (rc != 0) {
        ccom = crb_entry{};
        return rc - kSendFailureOffset;
    }
    // The whole exchange has one budget from the send; stale answers already waiting are drained within it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_nAnswerPolls * kPollMs);
    int result;
    for (;;) {
        if (logging)
            m_log.Write(kTag, LOG_DBG, "cmd=%d read_answ() with timeout=%d, crb1=%d crb2=%d", cmd, m_nAnswerPolls,
                        m_answers.crb1(), m_answers.crb2());
        if (read_answ() != 0) {
            if (m_answers.WaitUntil(deadline)) continue;
            m_log.Write(kTag, LOG_WRN, "cmd=%d timeout after %d ms", cmd, m_nAnswerPolls * kPollMs);
            result = 1;
            break;
        }
        if (ccom.pk_num == c_pk_num) {
            result = 0;
            break;
        }
        if (logging)
            m_log.Write(kTag, LOG_DBG, "cmd=%d res==0 c_pk_num(%d) != ccom.pk_num(%d) R_AGAIN", cmd, c_pk_num,
                        ccom.pk_num);
    }
    // A failed exchange must not leave a stale answer for the reading operations.
    if (result != 0) ccom = crb_entry{};
    if (logging)
        m_log.Write(kTag, LOG_DBG, "Done cmd=%d res=%d crb1=%d,crb2=%d", cmd, result, m_answers.crb1(),
                    m_answers.crb2());
    return result;
}

}  // namespace gpr
