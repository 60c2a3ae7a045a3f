#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <iterator>
#include <sstream>
#include <set>
#include <thread>

#include "gps_fixtures.h"
#include "pty_pair.h"
#include "platform/notifier.h"
#include "platform/ui_post.h"
#include "positioning/gps_port.h"
#include "positioning/ole_date.h"
#include "recording_notifier.h"
#include "recording_ui_post.h"
#include "resources/string_table.h"
#include "temp_dir.h"

namespace gpr {
namespace {

using test::kPartGga;
using test::kReaderPostBoundMs;
using test::Pty;

// Stand-in for the application's fix fields and their lock.
struct FixStore {
    CCriticalSection lock;
    GpsFix fix;
    int stores = 0;
    void Store(const GpsFix& f) {
        ScopedLock lk(lock);
        fix = f;
        ++stores;
    }
    GpsFix Get() {
        ScopedLock lk(lock);
        return fix;
    }
};

int64_t Unix(int y, int mo, int d, int h, int mi, int s) {
    return DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

struct PortHarness {
    CCriticalSection sentenceLock;
    FixStore store;
    RecordingUiPost ui;
    RecordingNotifier notifier;
    CGPSPort port;
    std::deque<std::string> chunks;

    PortHarness() {
        GpsPortLinks links;
        links.lockGpsSentence = &sentenceLock;
        links.storeFix = [this](const GpsFix& f) { store.Store(f); };
        links.ui = &ui;
        links.notifier = &notifier;
        links.utcNow = [] { return Unix(2024, 3, 14, 12, 40, 0); };
        port.SetLinks(links);
    }
    void Script(int protocol) {
        port.m_nProtocol = protocol;
        port.AttachSourceForTest([this](uint8_t* data, size_t size) -> size_t {
            if (chunks.empty()) return 0;
            std::string c = std::move(chunks.front());
            chunks.pop_front();
            const size_t n = std::min(size, c.size());
            std::memcpy(data, c.data(), n);
            return n;
        });
    }
    // One pass with `bytes` arriving; returns the number of WM_GPS_FIX posts it made.
    size_t Pass(const std::string& bytes = {}) {
        if (!bytes.empty()) chunks.push_back(bytes);
        port.Pass();
        size_t posts = 0;
        while (auto m = ui.TryTake()) {
            EXPECT_EQ(m->message, WM_GPS_FIX);
            ++posts;
        }
        return posts;
    }
};

TEST(GpsReader, NmeaPassesBuildFixesFromChangedSentences) {
    PortHarness h;
    h.Script(1);
    const std::string gga = std::string(kPartGga) + "\r\n";
    EXPECT_EQ(h.Pass(gga), 1u);
    GpsFix f = h.store.Get();
    EXPECT_NEAR(f.latitude, 48.1173, 1e-12);
    EXPECT_NEAR(f.longitude, 11.516667, 1e-6);
    EXPECT_EQ(f.altitude, 545.4);
    EXPECT_EQ(f.hdop, 0.9f);
    EXPECT_EQ(f.ns, "N");
    EXPECT_EQ(f.ew, "E");
    EXPECT_EQ(FormatOleDate(f.fixTime), "2024-03-14");
    EXPECT_EQ(FormatOleTime(f.fixTime), "12:35:19");

    EXPECT_EQ(h.Pass(gga), 0u);  // the same sentence again: no new fix
    EXPECT_EQ(h.store.stores, 1);

    // A changed sentence without a fix stores and posts a no-fix.
    EXPECT_EQ(h.Pass("$GPGGA,123520,,,,,0,00,,,M,,M,,*61\r\n"), 1u);
    EXPECT_EQ(h.store.Get(), GpsFix{});

    // Several GGA in one read: one fix, from the last.
    const std::string two = test::WithChecksum("GPGGA,123521,4807.100,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") + "\r\n" +
                            test::WithChecksum("GPGGA,123522,4807.200,S,01131.000,W,1,08,0.9,545.4,M,46.9,M,,") + "\r\n";
    EXPECT_EQ(h.Pass(two), 1u);
    EXPECT_NEAR(h.store.Get().latitude, 48.12, 1e-12);
    EXPECT_EQ(h.store.Get().ns, "S");
    EXPECT_EQ(h.store.Get().ew, "W");
    EXPECT_EQ(h.port.GetSentence().substr(0, 13), "$GPGGA,123522");
}

TEST(GpsReader, SilenceGivesANoFixEveryEleventhPass) {
    PortHarness h;
    h.Script(1);
    EXPECT_EQ(h.Pass(std::string(kPartGga) + "\r\n"), 1u);
    for (int round = 0; round < 2; ++round) {
        for (int i = 1; i <= 10; ++i) EXPECT_EQ(h.Pass(), 0u) << i;
        EXPECT_EQ(h.Pass(), 1u);  // the 11th, then the 22nd
        EXPECT_EQ(h.store.Get(), GpsFix{});
    }
    // GSV lines alone are data: the count starts over, and no fix is built.
    for (int i = 1; i <= 10; ++i) h.Pass();
    EXPECT_EQ(h.Pass("$GPGSV,3,3,11,29,09,301,24,16,09,020,,36,,,*76\r\n"), 0u);
    EXPECT_EQ(h.port.GetGsv()[2].substr(0, 10), "$GPGSV,3,3");
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(h.Pass(), 0u) << i;
    EXPECT_EQ(h.Pass(), 1u);
}

TEST(GpsReader, TsipPassesStoreOnlyNewPositions) {
    PortHarness h;
    h.Script(0);
    EXPECT_EQ(h.port.GetFixQuality(), 1);
    // 0x5C alone is no data: ten of them and one more empty pass give the no-fix.
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(h.Pass(test::Tsip5C(3, 0.1f, 0.1f)), 0u);
    EXPECT_EQ(h.Pass(test::Tsip5C(3, 0.1f, 0.1f)), 1u);

    EXPECT_EQ(h.Pass(test::Tsip6D(1.1f) + test::Tsip4A(-45.0, -12.5, 230.0f, 45000.0f)), 1u);
    GpsFix f = h.store.Get();
    EXPECT_NEAR(f.latitude, -45.0, 1e-4);
    EXPECT_NEAR(f.longitude, -12.5, 1e-4);
    EXPECT_EQ(f.altitude, 230.0);
    EXPECT_EQ(f.hdop, 1.1f);
    EXPECT_EQ(f.ns, "");
    EXPECT_EQ(f.ew, "");
    EXPECT_EQ(FormatOleTime(f.fixTime), "12:30:00");
    EXPECT_EQ(FormatOleDate(f.fixTime), "2024-03-14");

    // Precision and satellite packets after it: data, but no repeated old position.
    EXPECT_EQ(h.Pass(test::Tsip6D(0.8f)), 0u);
    EXPECT_EQ(h.Pass(test::Tsip5A(3, 40.0f)), 0u);
    EXPECT_EQ(h.store.stores, 2);
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(h.Pass(), 0u);
    EXPECT_EQ(h.Pass(), 1u);
}

// The TSIP values are written by the reader and read by the getters on other threads (the sanitizer
// build checks the locking); a getter only ever sees a time some packet carried.
TEST(GpsReader, TsipValuesAreReadWhileTheReaderWrites) {
    PortHarness h;
    h.Script(0);
    std::atomic<bool> done{false};
    std::set<std::string> seen;
    std::thread getter([&] {
        while (!done.load()) {
            seen.insert(h.port.GetTsipTimeText());
            (void)h.port.GetFixDateTime();
        }
    });
    for (int i = 0; i < 300; ++i) h.Pass(test::Tsip4A(10.0, 20.0, 1.0f, 45000.0f + 60.0f * float(i % 3)));
    done.store(true);
    getter.join();
    for (const std::string& t : seen)
        EXPECT_TRUE(t == "00:00:00" || t == "12:30:00" || t == "12:31:00" || t == "12:32:00") << t;
    EXPECT_EQ(h.port.GetTsipTimeText(), "12:32:00");  // the last packet: i = 299, 45120 s
}

TEST(GpsReader, OutOfMemoryInAReadIsPostedAndReadingGoesOn) {
    PortHarness h;
    bool fail = true;
    h.port.AttachSourceForTest([&](uint8_t* data, size_t size) -> size_t {
        if (fail) throw std::bad_alloc();
        const std::string gga = std::string(kPartGga) + "\r\n";
        std::memcpy(data, gga.data(), std::min(size, gga.size()));
        return std::min(size, gga.size());
    });
    EXPECT_EQ(h.port.Read(), 0);
    ASSERT_EQ(h.notifier.Count(), 1u);
    EXPECT_EQ(h.notifier.Notices()[0].text, "Exception");
    EXPECT_TRUE(h.notifier.Notices()[0].posted);
    EXPECT_EQ(h.notifier.Notices()[0].icon, Icon::Error);
    fail = false;
    EXPECT_EQ(h.Pass(), 1u);
    EXPECT_EQ(h.port.GetSentence(), kPartGga);
}

TEST(GpsReader, ReadReportsNothingWhenNotRunning) {
    PortHarness h;
    h.chunks.push_back(std::string(kPartGga) + "\r\n");
    EXPECT_EQ(h.port.Read(), 0);
    EXPECT_EQ(h.port.GetSentence(), "");
}

// ---- through a pseudo-terminal: the program opens the slave, the test is the receiver ----

// The entries of a /proc folder (threads, descriptors) for which `keep` holds.
template <typename Keep>
size_t CountEntries(const char* dir, Keep keep) {
    size_t n = 0;
    if (DIR* d = opendir(dir)) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' && keep(std::string(e->d_name))) ++n;
        closedir(d);
    }
    return n;
}

size_t ThreadCount() {
    // A sanitizer runtime starts a helper thread of its own with the first thread the process makes: make
    // that happen before anything is counted.
    static const bool warmed = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)warmed;
    return CountEntries("/proc/self/task", [](const std::string&) { return true; });
}

size_t OpenDescriptors() {
    return CountEntries("/proc/self/fd", [](const std::string&) { return true; });
}

TEST(GpsPortPty, OpensReadsAndStoresTheFix) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    PortHarness h;
    h.port.m_strDevice = pty.path;
    const size_t threads = ThreadCount();
    ASSERT_TRUE(h.port.Open());
    EXPECT_TRUE(h.port.IsOpen());
    EXPECT_EQ(h.notifier.Count(), 0u);
    EXPECT_EQ(ThreadCount(), threads + 1);

    // Defaults: 19200 baud, 8 data bits, no parity, one stop bit.
    termios t{};
    ASSERT_EQ(tcgetattr(pty.slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(t.c_iflag & ICRNL, 0u);  // CR arrives as CR

    pty.Send(std::string(kPartGga) + "\r\n");
    auto m = h.ui.Take(kReaderPostBoundMs);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->message, WM_GPS_FIX);
    EXPECT_NEAR(h.store.Get().latitude, 48.1173, 1e-12);
    EXPECT_EQ(h.port.GetSentence(), kPartGga);

    // An unplugged receiver: no data, then a no-fix after eleven passes.
    pty.CloseMaster();
    m = h.ui.Take(kReaderPostBoundMs);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(h.store.Get(), GpsFix{});
    h.port.Close();
    EXPECT_FALSE(h.port.IsOpen());
    EXPECT_FALSE(h.port.ReaderRunning());
    EXPECT_EQ(ThreadCount(), threads);
}

// The threads of this process at the lowest priority of the normal class (nice 19, policy SCHED_OTHER).
// The idle class would not do: on busy cores it starves the reader for minutes, and Close waits for it.
size_t LowestNormalThreads() {
    return CountEntries("/proc/self/task", [](const std::string& tid) {
        const std::string stat = test::ReadFileBytes("/proc/self/task/" + tid + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) return false;
        std::istringstream fields(stat.substr(close + 2));  // from the state, the third field, on
        std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
        // nice is field 19 and policy field 41 of the line: 16 and 38 from the state on.
        return f.size() > 38 && f[16] == "19" && f[38] == "0";
    });
}

TEST(GpsPortPty, TheReaderRunsAtTheLowestNormalPriority) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    PortHarness h;
    h.port.m_strDevice = pty.path;
    const size_t before = LowestNormalThreads();
    ASSERT_TRUE(h.port.Open());
    // The reader lowers itself as it starts.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (LowestNormalThreads() == before && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(LowestNormalThreads(), before + 1);
    h.port.Close();
    EXPECT_EQ(LowestNormalThreads(), before);
}

TEST(GpsPortPty, SerialLayerKeepsBytesAndEveryRateReadsBack) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    for (int baud : kGpsBaudRates) {
        for (SerialStopBits stop : {SerialStopBits::One, SerialStopBits::Two}) {
            SerialPort port;
            SerialSettings s;
            s.baudRate = baud;
            s.stopBits = stop;
            ASSERT_EQ(port.Open(pty.path, s), SerialOpenResult::Ok) << baud << " " << port.LastError();
            SerialSettings back;
            ASSERT_TRUE(port.ReadBack(back));
            EXPECT_EQ(back.baudRate, baud);
            EXPECT_EQ(back.stopBits, stop);
            EXPECT_EQ(back.dataBits, 8);
            EXPECT_EQ(back.parity, SerialParity::None);
        }
    }
    SerialPort port;
    ASSERT_EQ(port.Open(pty.path, SerialSettings{}), SerialOpenResult::Ok);
    pty.Send("$GP\r\n\x10\x03");
    char buf[64];
    size_t n = 0;
    for (int i = 0; i < 50 && n < 7; ++i) n += port.Read(buf + n, sizeof buf - n, 10);
    EXPECT_EQ(std::string(buf, n), std::string("$GP\r\n\x10\x03"));
    EXPECT_EQ(port.Read(buf, sizeof buf, 10), 0u);
    EXPECT_FALSE(port.HungUp());
    pty.CloseMaster();
    EXPECT_EQ(port.Read(buf, sizeof buf, 10), 0u);
    EXPECT_TRUE(port.HungUp());
}

TEST(GpsPortPty, RefusedOpensShowTheirMessageAndLeaveThePortClosed) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    struct Case {
        const char* name;
        std::function<void(CGPSPort&)> set;
        uint32_t message;
    };
    const std::string path = pty.path;
    const std::vector<Case> cases = {
        {"1.5 stop bits", [&](CGPSPort& p) { p.m_strDevice = path; p.m_nStopBits = 1; }, 57656},
        {"7 data bits", [&](CGPSPort& p) { p.m_strDevice = path; p.m_nByteSize = 1; }, 57656},
        {"even parity", [&](CGPSPort& p) { p.m_strDevice = path; p.m_nParity = 0; }, 57656},
        {"mark parity", [&](CGPSPort& p) { p.m_strDevice = path; p.m_nParity = 1; }, 57656},
        {"odd parity", [&](CGPSPort& p) { p.m_strDevice = path; p.m_nParity = 3; }, 57656},
        {"space parity", [&](CGPSPort& p) { p.m_strDevice = path; p.m_nParity = 4; }, 57656},
        {"parity index 5", [&](CGPSPort& p) { p.m_strDevice = path; p.m_nParity = 5; }, 57656},
        {"baud index -1", [&](CGPSPort& p) { p.m_strDevice = path; p.m_nBaudRate = -1; }, 57656},
        {"protocol index 2", [&](CGPSPort& p) { p.m_strDevice = path; p.m_nProtocol = 2; }, 57656},
        {"missing path", [&](CGPSPort& p) { p.m_strDevice = "/dev/no-such-gps-device"; }, 57654},
        {"not a terminal", [&](CGPSPort& p) { p.m_strDevice = "/dev/null"; }, 57655},
        {"port index 22", [&](CGPSPort& p) { p.m_nComPort = 22; }, 57654},
        {"port index -1", [&](CGPSPort& p) { p.m_nComPort = -1; }, 57654},
    };
    const size_t fds = OpenDescriptors();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PortHarness h;
        c.set(h.port);
        EXPECT_FALSE(h.port.Open());
        EXPECT_FALSE(h.port.IsOpen());
        EXPECT_FALSE(h.port.m_bRunning);
        EXPECT_FALSE(h.port.ReaderRunning());
        ASSERT_EQ(h.notifier.Count(), 1u);
        EXPECT_EQ(h.notifier.Notices()[0].stringId, c.message);
        EXPECT_EQ(h.notifier.Notices()[0].icon, Icon::Error);
        EXPECT_EQ(OpenDescriptors(), fds);  // the device was closed again
    }
    EXPECT_EQ(LoadStringText(57654), "Unable to open the serial port");
    EXPECT_EQ(LoadStringText(57655), "Unable to set mask");
    EXPECT_EQ(LoadStringText(57656), "Unable to configure the serial port");
    EXPECT_EQ(LoadStringText(57657), "Unable to create event");
    EXPECT_EQ(LoadStringText(IDS_GPS_EXCEPTION), "Exception");
}

TEST(GpsPortPty, SecondOwnerIsRefusedEvenAsRoot) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    PortHarness first, second;
    first.port.m_strDevice = second.port.m_strDevice = pty.path;
    ASSERT_TRUE(first.port.Open());
    EXPECT_FALSE(second.port.Open());
    EXPECT_TRUE(second.notifier.Saw(57654));
    EXPECT_FALSE(second.port.IsOpen());
    // The refused owner did not disturb the first one, and after Close the port is free again.
    pty.Send(std::string(kPartGga) + "\r\n");
    EXPECT_TRUE(first.ui.Take(kReaderPostBoundMs).has_value());
    first.port.Close();
    EXPECT_TRUE(second.port.Open());
    second.port.Close();
}

TEST(GpsPortPty, OneReaderWhateverTheToggling) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    PortHarness h;
    h.port.m_strDevice = pty.path;
    const size_t threads = ThreadCount();
    h.port.Enable(true);
    h.port.Enable(true);
    EXPECT_EQ(ThreadCount(), threads + 1);
    h.port.Close();
    EXPECT_TRUE(h.port.Open());
    EXPECT_EQ(ThreadCount(), threads + 1);
    EXPECT_TRUE(h.port.Open());  // an open port opened again: closed first, one reader
    EXPECT_EQ(ThreadCount(), threads + 1);
    for (int i = 0; i < 21; ++i) h.port.Enable(!h.port.IsOpen());
    EXPECT_FALSE(h.port.IsOpen());
    EXPECT_EQ(ThreadCount(), threads);
    h.port.Enable(false);  // off on a closed port
    EXPECT_FALSE(h.port.IsOpen());

    // The exit stop joins the reader and keeps "GPS on".
    ASSERT_TRUE(h.port.Open());
    h.port.Shutdown();
    EXPECT_TRUE(h.port.IsOpen());
    EXPECT_FALSE(h.port.ReaderRunning());
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(h.notifier.Count(), 0u);
}

TEST(GpsPort, TablesAndDeviceNames) {
    EXPECT_EQ(GpsPortName(0), "COM1");
    EXPECT_EQ(GpsPortName(21), "COM22");
    EXPECT_EQ(GpsPortName(22), "");
    EXPECT_EQ(GpsPortDevice(0), "/dev/ttyS0");
    EXPECT_EQ(GpsPortDevice(21), "/dev/ttyS21");
    CGPSPort port;
    EXPECT_EQ(port.DevicePath(), "/dev/ttyS0");
    port.m_strDevice = "/dev/ttyUSB0";
    EXPECT_EQ(port.DevicePath(), "/dev/ttyUSB0");
    const SerialSettings s = CGPSPort().Settings();
    EXPECT_EQ(s.baudRate, 19200);
    EXPECT_EQ(s.dataBits, 8);
    EXPECT_EQ(s.parity, SerialParity::None);
    EXPECT_EQ(s.stopBits, SerialStopBits::One);
    EXPECT_EQ(CGPSPort().m_nProtocol, 1);
}

}  // namespace
}  // namespace gpr
