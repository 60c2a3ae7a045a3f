#include "positioning/gps_port.h"

#include <sys/resource.h>
#include <unistd.h>

#include <ctime>
#include <new>

#include "model/logger.h"
#include "platform/notifier.h"
#include "platform/text_file.h"
#include "platform/ui_post.h"
#include "resources/string_table.h"

namespace gpr {

namespace {
constexpr int kPassMs = 200;         // one pass of the reader: sleep, then read
constexpr int kReadWaitMs = 10;      // how long a read waits for the first byte
constexpr int kNoDataPasses = 10;    // passes without data before the fix is dropped (the 11th stores it)

template <typename T, size_t N>
bool InTable(int index, const std::array<T, N>&) {
    return index >= 0 && static_cast<size_t>(index) < N;
}
}  // namespace

std::string GpsPortName(int index) {
    if (index < 0 || index >= kGpsPortCount) return {};
    return CFormat("COM%d", index + 1);
}

std::string GpsPortDevice(int index) {
    if (index < 0 || index >= kGpsPortCount) return {};
    return CFormat("/dev/ttyS%d", index);
}

CGPSPort::CGPSPort() = default;

CGPSPort::~CGPSPort() { Close(); }

void CGPSPort::SetLinks(GpsPortLinks links) {
    std::lock_guard<std::mutex> lk(m_control);
    m_links = std::move(links);
}

std::string CGPSPort::DevicePath() const {
    return m_strDevice.empty() ? GpsPortDevice(m_nComPort) : m_strDevice;
}

SerialSettings CGPSPort::Settings() const {
    SerialSettings s;
    if (InTable(m_nBaudRate, kGpsBaudRates)) s.baudRate = kGpsBaudRates[m_nBaudRate];
    if (InTable(m_nByteSize, kGpsDataBits)) s.dataBits = kGpsDataBits[m_nByteSize];
    if (InTable(m_nParity, kGpsParityValues)) s.parity = kGpsParityValues[m_nParity];
    if (InTable(m_nStopBits, kGpsStopBitValues)) s.stopBits = kGpsStopBitValues[m_nStopBits];
    return s;
}

void CGPSPort::ShowError(uint32_t id) {
    Notifier* n = m_links.notifier ? m_links.notifier : GetNotifier();
    if (n) n->ShowId(id, Buttons::Ok, Icon::Error);
}

bool CGPSPort::Open() {
    uint32_t error = 0;
    {
        std::lock_guard<std::mutex> lk(m_control);
        error = OpenLocked();
    }
    if (error != 0) ShowError(error);
    return error == 0;
}

uint32_t CGPSPort::OpenLocked() {
    CloseLocked();  // a reader of an earlier open is joined first: never two readers

    const std::string path = DevicePath();
    if (path.empty()) return IDS_GPS_OPEN_FAILED;
    // Indexes come from the profile, which a hand edit can spoil: nothing outside the tables is used.
    if (!InTable(m_nBaudRate, kGpsBaudRates) || !InTable(m_nByteSize, kGpsDataBits) ||
        !InTable(m_nParity, kGpsParityValues) || !InTable(m_nStopBits, kGpsStopBitValues) ||
        !InTable(m_nProtocol, kGpsProtocolNames))
        return IDS_GPS_CONFIG_FAILED;

    const SerialOpenResult rc = m_serial.Open(path, Settings());
    if (rc != SerialOpenResult::Ok) {
        if (m_links.log) {
            m_links.log->Write("CGPSPort::Open", LOG_ERR, "%s: %s", path.c_str(), m_serial.LastError().c_str());
        }
        return rc == SerialOpenResult::OpenFailed    ? IDS_GPS_OPEN_FAILED
               : rc == SerialOpenResult::NotTerminal ? IDS_GPS_SET_MASK_FAILED
                                                     : IDS_GPS_CONFIG_FAILED;
    }

    m_activeProtocol.store(m_nProtocol == 0 ? GpsProtocol::Tsip : GpsProtocol::Nmea, std::memory_order_release);
    m_parser.Reset();
    m_bRunning.store(true, std::memory_order_release);
    m_thread.Start([this](OwnedThread& self) { ReaderBody(self); });
    m_bOpen.store(true, std::memory_order_release);
    return 0;
}

void CGPSPort::StopReader() {
    m_bRunning.store(false, std::memory_order_release);
    m_thread.Stop();  // wakes the 200 ms sleep and joins: no reader outlives this call
}

void CGPSPort::Close() {
    std::lock_guard<std::mutex> lk(m_control);
    CloseLocked();
}

void CGPSPort::CloseLocked() {
    StopReader();
    m_serial.Close();
    m_testSource = nullptr;
    m_bOpen.store(false, std::memory_order_release);
}

void CGPSPort::Enable(bool on) {
    if (on) {
        if (!IsOpen()) Open();
    } else {
        Close();
    }
}

void CGPSPort::Shutdown() {
    std::lock_guard<std::mutex> lk(m_control);
    StopReader();
}

void CGPSPort::AttachSourceForTest(ByteSource source) {
    std::lock_guard<std::mutex> lk(m_control);
    StopReader();
    m_testSource = std::move(source);
    m_activeProtocol.store(m_nProtocol == 0 ? GpsProtocol::Tsip : GpsProtocol::Nmea, std::memory_order_release);
    m_parser.Reset();
    m_bRunning.store(true, std::memory_order_release);
}

int64_t CGPSPort::UtcNow() const {
    return m_links.utcNow ? m_links.utcNow() : static_cast<int64_t>(std::time(nullptr));
}

void CGPSPort::ReaderBody(OwnedThread& self) {
    // The reader must never steal time from the acquisition: the lowest priority of the normal class, which
    // unprivileged threads may take. Not the idle class: on busy cores that starves the reader for minutes,
    // and Close and the exit wait for it to end.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);

    m_prevSentence.clear();
    m_nNoData = 0;
    while (m_bRunning.load(std::memory_order_acquire)) {
        if (self.WaitForMs(kPassMs)) break;
        if (!m_bRunning.load(std::memory_order_acquire)) break;
        try {
            Pass();
        } catch (const std::bad_alloc&) {
            PostException();  // out of memory while building the fix: tell the operator, keep reading
        }
    }
}

int CGPSPort::Read() {
    if (!m_bRunning.load(std::memory_order_acquire)) return 0;
    GpsParseResult r;
    try {
        size_t n = 0;
        if (m_testSource) {
            n = m_testSource(m_parser.FreeSpaceData(), m_parser.FreeSpace());
        } else {
            n = m_serial.Read(m_parser.FreeSpaceData(), m_parser.FreeSpace(), kReadWaitMs);
        }
        r = m_parser.Parse(n, m_activeProtocol.load(std::memory_order_acquire));
        // Published under the lock, but never held across the wait for the port.
        ScopedLock lk(m_links.lockGpsSentence);
        if (r.sentence) m_strSentence = m_parser.Sentence();
        m_strGsv = m_parser.Gsv();
        m_fTsipLatitude = m_parser.TsipLatitude();
        m_fTsipLongitude = m_parser.TsipLongitude();
        m_fTsipAltitude = m_parser.TsipAltitude();
        m_fTsipHdop = m_parser.TsipHdop();
        m_fTsipTimeOfFix = m_parser.TsipTimeOfFix();
    } catch (const std::bad_alloc&) {
        PostException();
    }
    m_lastRead = r;
    return r.data ? 1 : 0;
}

void CGPSPort::PostException() {
    // Shown on the user-interface thread; the reader never waits for the operator.
    Notifier* notifier = m_links.notifier ? m_links.notifier : GetNotifier();
    if (notifier) notifier->PostText(LoadStringText(IDS_GPS_EXCEPTION), {}, Icon::Error);
}

void CGPSPort::StoreAndPost(const GpsFix& fix) {
    if (m_links.storeFix) m_links.storeFix(fix);
    UiPost* ui = m_links.ui ? m_links.ui : GetUiPost();
    if (ui) ui->Post(WM_GPS_FIX, 0, 0);
}

void CGPSPort::Pass() {
    // The reader is the only writer of the sentence, so it reads its own copy without the lock.
    m_prevSentence = m_strSentence;
    if (!Read()) {
        if (++m_nNoData > kNoDataPasses) {
            StoreAndPost(GpsFix{});
            m_nNoData = 0;
        }
        return;
    }
    m_nNoData = 0;

    GpsFix fix;
    if (Nmea()) {
        if (m_strSentence.empty() || m_strSentence == m_prevSentence) return;
        const std::string& s = m_strSentence;
        if (NmeaFixQuality(s) > 0) {
            fix.altitude = NmeaAltitude(s);
            fix.latitude = NmeaLatitude(s);
            fix.longitude = NmeaLongitude(s);
            fix.hdop = NmeaHdop(s);
            fix.fixTime = NmeaFixDateTime(s, UtcNow());
            fix.ns = NmeaNS(s);
            fix.ew = NmeaEW(s);
        }
    } else {
        // Only a new position makes a fix: satellite and precision packets alone would repeat an old one.
        // The reader is the only writer of these values, so it reads them without the lock.
        if (!m_lastRead.position) return;
        fix.latitude = m_fTsipLatitude;
        fix.longitude = m_fTsipLongitude;
        fix.altitude = m_fTsipAltitude;
        fix.hdop = m_fTsipHdop;
        fix.fixTime = TsipFixDateTime(m_fTsipTimeOfFix, UtcNow());
    }
    StoreAndPost(fix);
}

std::string CGPSPort::GetSentence() const {
    ScopedLock lk(m_links.lockGpsSentence);
    return m_strSentence;
}

std::array<std::string, 3> CGPSPort::GetGsv() const {
    ScopedLock lk(m_links.lockGpsSentence);
    return m_strGsv;
}

std::string CGPSPort::GetNmeaTimeText() const { return NmeaTimeText(GetSentence()); }
double CGPSPort::GetLatitude() const { return NmeaLatitude(GetSentence()); }
std::string CGPSPort::GetNS() const { return NmeaNS(GetSentence()); }
double CGPSPort::GetLongitude() const { return NmeaLongitude(GetSentence()); }
std::string CGPSPort::GetEW() const { return NmeaEW(GetSentence()); }
int CGPSPort::GetFixQuality() const { return Nmea() ? NmeaFixQuality(GetSentence()) : 1; }
float CGPSPort::GetHdop() const { return NmeaHdop(GetSentence()); }
double CGPSPort::GetAltitude() const { return NmeaAltitude(GetSentence()); }
float CGPSPort::TsipTimeOfFix() const {
    ScopedLock lk(m_links.lockGpsSentence);
    return m_fTsipTimeOfFix;
}

std::string CGPSPort::GetTsipTimeText() const { return TsipTimeText(TsipTimeOfFix()); }

double CGPSPort::GetFixDateTime() const {
    return Nmea() ? NmeaFixDateTime(GetSentence(), UtcNow()) : TsipFixDateTime(TsipTimeOfFix(), UtcNow());
}

}  // namespace gpr
