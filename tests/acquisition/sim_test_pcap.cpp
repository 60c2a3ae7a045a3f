// The real path: libpcap on a TAP adapter that the built simulator program creates and serves.
#include <gtest/gtest.h>
#include <net/if.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/connect.h"
#include "acquisition/link/ring_record.h"
#include "control_unit.h"
#include "measure_controller.h"
#include "platform/frame_transport.h"
#include "tap_device.h"

namespace gpr::test {
namespace {

using namespace std::chrono_literals;

bool HasNetAdmin() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("CapEff:", 0) != 0) continue;
        unsigned long long caps = std::stoull(line.substr(7), nullptr, 16);
        return (caps >> 12) & 1;  // CAP_NET_ADMIN
    }
    return false;
}

bool InterfaceUp(const std::string& name) {
    std::ifstream f("/sys/class/net/" + name + "/flags");
    unsigned flags = 0;
    return f >> std::hex >> flags && (flags & IFF_UP);
}

// Runs the simulator program on its own adapter for the length of a test; it writes one line per command
// it receives to logPath.
class CuSimProcess {
public:
    CuSimProcess(const std::string& iface, const std::string& logPath) {
        m_pid = fork();
        if (m_pid == 0) {
            if (!freopen(logPath.c_str(), "w", stdout)) freopen("/dev/null", "w", stdout);
            execl(GPR_CU_SIM_PATH, GPR_CU_SIM_PATH, "-v", "-i", iface.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~CuSimProcess() { Stop(); }
    void Stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }
    bool Alive() { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }
    // Waits up to 10 s for the program to bring its adapter up.
    bool WaitUntilUp(const std::string& iface) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!InterfaceUp(iface) && Alive() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        return InterfaceUp(iface);
    }

private:
    pid_t m_pid = -1;
};

// The adapter's index in the link's own list, as the hardware set-up stores it; -1 when missing.
int AdapterIndexOf(const std::string& iface) {
    PcapTransport probe(kEtherType);
    std::vector<AdapterInfo> adapters;
    std::string error;
    EXPECT_TRUE(probe.ListAdapters(adapters, error)) << error;
    for (size_t i = 0; i < adapters.size(); ++i)
        if (adapters[i].name == iface) return static_cast<int>(i);
    return -1;
}

// Connects the controller to the given adapter, as the program's poll thread would: again after a
// discovery whose answer came late (the simulator may be a process of its own on a machine the whole suite
// shares), and with the index taken anew each time, because adapters of tests running beside this one
// come and go in the same system list. True once the link holds this adapter and a unit answered.
bool ConnectTo(MeasureController& ctl, const std::string& iface) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int index = AdapterIndexOf(iface);
        if (index < 0) return false;
        ctl.linkSettings.ifaceIndex = static_cast<int16_t>(index);
        const bool answered = ctl.Connect();
        const auto& names = ctl.linkSettings.adapterNames;
        const bool ours = static_cast<size_t>(index) < names.size() && names[index].rfind(iface, 0) == 0;
        if (answered && ours) return true;
        std::cout << "connect attempt " << attempt + 1 << ": " << (ours ? "no answer" : "another adapter")
                  << std::endl;
        if (!ours) {
            ScopedLock lock(ctl.state.m_pLockDriver);
            ctl.driver->link().eth_Stop();
        }
    }
    return false;
}

// Each test gets the simulator program on an adapter of its own; skipped where TAP adapters cannot be made.
class LinkPcap : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasNetAdmin() || access("/dev/net/tun", R_OK | W_OK) != 0)
            GTEST_SKIP() << "needs CAP_NET_ADMIN (root) and /dev/net/tun to create the simulator's TAP adapter";
        static int serial = 0;
        iface = "gprpc" + std::to_string(getpid() % 10000) + "_" + std::to_string(serial++);
        simLog = ::testing::TempDir() + iface + ".log";
        sim = std::make_unique<CuSimProcess>(iface, simLog);
        ASSERT_TRUE(sim->WaitUntilUp(iface)) << "cu-sim did not bring up " << iface;
    }
    void TearDown() override {
        if (!sim) return;
        sim->Stop();
        // What the unit was asked, and when, is what a failure here needs first.
        if (HasFailure()) {
            std::ifstream log(simLog);
            std::cout << "---- commands received by the simulator on " << iface << " ----\n"
                      << log.rdbuf() << "---- end of the simulator's commands ----" << std::endl;
        }
        std::remove(simLog.c_str());
    }
    int AdapterIndex() { return AdapterIndexOf(iface); }
    bool ConnectToOwnAdapter(MeasureController& ctl) { return ConnectTo(ctl, iface); }

    std::string iface;
    std::string simLog;
    std::unique_ptr<CuSimProcess> sim;
};

TEST_F(LinkPcap, ConnectMeasureAndStopOnARealAdapter) {

    CAppState app(CAppState::Setup{});
    AppLinkSettings settings(app);
    CDriver drv(settings);  // libpcap
    BindDriver(app, drv);
    app.m_bEnableCuCheck = true;

    // Each exchange waits as long as on the in-process wire, and the first connection is tried again as
    // ConnectToOwnAdapter does: the simulator is a process of its own on a machine the suite keeps busy.
    drv.link().m_nAnswerPolls = kTestAnswerPolls;
    ScopedLock driver(app.m_pLockDriver);
    bool open = false;
    int index = -1;
    for (int attempt = 0; attempt < 5 && !open; ++attempt) {
        index = AdapterIndex();
        ASSERT_GE(index, 0) << iface << " is not in the adapter list";
        app.m_nIfaceIndex = static_cast<int16_t>(index);
        const bool answered = drv.Open();
        const std::vector<std::string> names = app.GetAdapterNames();
        open = answered && static_cast<size_t>(index) < names.size() && names[index].rfind(iface, 0) == 0;
        if (!open) drv.link().eth_Stop();
    }
    ASSERT_TRUE(open);
    int rc = -1;
    EXPECT_EQ(drv.ReadUnitId(0, 1, &rc) >> 28, 1u);  // the default eight-slot unit
    EXPECT_EQ(rc, 0);

    // The simulator's default fit: A coaxial, B opto, C high-frequency.
    app.m_measParams.m_param[0][0].m_bEnabled = true;
    CheckModules(app);
    EXPECT_EQ(app.m_measParams.m_nCurSlot, 0);
    EXPECT_EQ(drv.GetModuleType(2), MODULE_HF);
    ReadSyscal(app);
    EXPECT_DOUBLE_EQ(app.m_measParams.SysCal(0, 1), 1.0e-4);

    app.m_measParams.m_nCurSlot = 0;
    drv.SetSamples(512);
    drv.SetFreqSteps(2);
    drv.SetSignalPosition(2048, 2048);
    ASSERT_EQ(drv.RequestTrace(kTraceRequestPolls, 0, 0), 0);
    RingRecord rec;
    ASSERT_EQ(ReadRecord(drv.link().data_ring(), rec), RecordRead::Record);
    EXPECT_EQ(rec.type, REC_TRACE);
    EXPECT_EQ(rec.slot, 0);
    EXPECT_EQ(rec.channel, 0);
    EXPECT_EQ(rec.SampleCount(), 512);
    drv.link().pop_element();

    // A short measurement by time: records are committed while the unit streams.
    drv.SetUnitParam(0xFFFF, 87, kMasterWheel);
    drv.SetUnitParam(0xFFFF, 84, 0);
    drv.SetTraceInterval(0, 20);
    drv.SetChannelMask(1);
    ASSERT_FALSE(drv.StartMeasurement());
    const auto until = std::chrono::steady_clock::now() + 60s;  // a hang guard: five traces end the loop
    int traces = 0;
    while (traces < 5 && std::chrono::steady_clock::now() < until) {
        RecordRead r = ReadRecord(drv.link().data_ring(), rec);
        if (r == RecordRead::Empty) {
            std::this_thread::sleep_for(5ms);
            continue;
        }
        ASSERT_EQ(r, RecordRead::Record);
        if (rec.type == REC_TRACE) {
            EXPECT_EQ(rec.SampleCount(), 512);
            ++traces;
        }
        ASSERT_EQ(drv.link().pop_element(), 1);
    }
    EXPECT_GE(traces, 5) << "streamed trace records were committed before the stop";
    EXPECT_EQ(drv.StopMeasurement(), 0);
    drv.link().eth_Stop();
    EXPECT_FALSE(drv.link().HasReceiveThread());
}

// A whole measurement through the headless controller, the link on libpcap and the simulator program.
TEST_F(LinkPcap, MeasurementThroughTheController) {
    const int index = AdapterIndex();
    ASSERT_GE(index, 0) << iface << " is not in the adapter list";

    MeasureController::Options options;
    options.pcapAdapter = index;
    MeasureController ctl(options);
    ASSERT_TRUE(ConnectToOwnAdapter(ctl));
    ctl.UseChannels({{0, 0}, {1, 1}});
    for (int s = 0; s < 2; ++s) {
        ctl.Param(s, 0).m_dTimeInterval = 0.01;
        ctl.Param(s, 0).m_nSamples = 256;
    }
    const MeasureController::StartOutcome started = ctl.Start();
    ASSERT_TRUE(started);
    ASSERT_EQ(started.result, 0);
    ASSERT_TRUE(ctl.state.m_bMeasuring);
    EXPECT_EQ(ctl.selected, (std::vector<int>{0}));
    ASSERT_TRUE(ctl.PumpUntil([&] {
        ScopedLock lock(ctl.state.m_pLockTraceData);
        return ctl.Channel(1, 1).m_nLastTrace >= 40;
    }, 5000));
    ASSERT_TRUE(ctl.Stop());
    ctl.Pump();
    EXPECT_EQ(ctl.notices.Count(), 0u);
    EXPECT_EQ(ctl.errorMessages, 0);
    for (auto [s, c] : {std::pair{0, 0}, {1, 1}}) {
        SCOPED_TRACE(s * 10 + c);
        const CRadarChannelFile& ch = ctl.Channel(s, c);
        const std::string bytes = ReadFileBytes(ch.m_strRd3Path);
        EXPECT_GE(ch.m_nLastTrace, 40);
        ASSERT_EQ(bytes.size(), size_t(ch.m_nLastTrace) * 256 * 2);
        // Traces of the simulated ground, not zero traces filling losses.
        int zero = 0;
        for (size_t off = 0; off < bytes.size(); off += 512)
            zero += std::all_of(bytes.begin() + off, bytes.begin() + off + 512, [](char b) { return b == 0; });
        EXPECT_EQ(zero, 0);
        const std::string rad = ReadFileBytes(ch.m_strRadPath);
        EXPECT_NE(rad.find("LAST TRACE:" + std::to_string(ch.m_nLastTrace) + "\r\n"), std::string::npos) << rad;
    }
    ctl.Close();
}

// Raises an adapter's MTU, so that a frame as long as an offloaded one can be sent out through it.
bool SetMtu(const std::string& iface, int mtu) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq req{};
    std::snprintf(req.ifr_name, sizeof req.ifr_name, "%s", iface.c_str());
    req.ifr_mtu = mtu;
    const bool ok = ::ioctl(fd, SIOCSIFMTU, &req) == 0;
    ::close(fd);
    return ok;
}

// A frame of the given EtherType, its bytes after the header all `mark`.
std::vector<uint8_t> TestFrame(size_t length, uint8_t mark, uint16_t etherType = kEtherType) {
    std::vector<uint8_t> f(length, mark);
    std::fill_n(f.begin(), 12, 0xFF);
    f[12] = static_cast<uint8_t>(etherType >> 8);
    f[13] = static_cast<uint8_t>(etherType);
    return f;
}

constexpr uint16_t kIpv4 = 0x0800;
// Longer than the snapshot length, as a jumbo frame or an offloaded one of the system's own traffic.
constexpr size_t kLongForeignFrame = 2000;

// The capture on an adapter of the test's own, written to through its TAP side: only frames of the unit's
// EtherType coming in reach it. A frame as long as the unit's longest with every byte an adapter may append
// comes whole; a longer one of the unit's, which would have lost its trailer, is counted as dropped and never
// handed on. A long frame of another EtherType, and frames sent out through the adapter (ours or the
// system's), neither reach it nor count.
TEST(PcapCapture, OnlyTheUnitsFramesComingInAreTakenAndCutOnesCountAsDropped) {
    if (!HasNetAdmin() || access("/dev/net/tun", R_OK | W_OK) != 0)
        GTEST_SKIP() << "needs CAP_NET_ADMIN (root) and /dev/net/tun to create a TAP adapter";
    cusim::TapDevice tap;
    std::string error;
    ASSERT_TRUE(tap.Open("gprsnap" + std::to_string(getpid() % 10000), error)) << error;
    ASSERT_TRUE(SetMtu(tap.Name(), 4000));
    PcapTransport capture(kEtherType);
    ASSERT_TRUE(capture.Open(tap.Name(), error)) << error;
    PcapTransport sender(kEtherType);  // the system's traffic on the same adapter
    ASSERT_TRUE(sender.Open(tap.Name(), error)) << error;

    const size_t longest = PcapTransport::kMaxUnitFrame + PcapTransport::kTrailerRoom;
    ASSERT_TRUE(tap.Write(TestFrame(kLongForeignFrame, 4, kIpv4).data(), kLongForeignFrame));
    ASSERT_TRUE(tap.Write(TestFrame(longest, 1).data(), longest));
    ASSERT_TRUE(tap.Write(TestFrame(longest + 1, 2).data(), longest + 1));
    ASSERT_EQ(sender.Send(TestFrame(kLongForeignFrame, 5, kIpv4).data(), kLongForeignFrame), 0);
    ASSERT_EQ(sender.Send(TestFrame(104, 6).data(), 104), 0);
    ASSERT_TRUE(tap.Write(TestFrame(60, 3).data(), 60));

    std::vector<std::pair<size_t, uint8_t>> seen;  // length and mark of every frame taken, in order
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while ((seen.empty() || seen.back().second != 3) && std::chrono::steady_clock::now() < deadline) {
        const RecvResult r = capture.Recv(PcapTransport::kReadTimeoutMs);
        ASSERT_NE(r.status, RecvStatus::Error) << r.error;
        if (r.status == RecvStatus::Frame) seen.emplace_back(r.caplen, r.caplen > 14 ? r.data[14] : 0);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<size_t, uint8_t>>{{longest, 1}, {60, 3}}));
    EXPECT_EQ(capture.CaptureDrops(), 1u);
    capture.Close();
}

// The simulated unit in this process, served on a TAP adapter of the test's own, so that the test can put
// frames on the program's adapter at a moment of its choosing.
class UnitOnTap {
public:
    explicit UnitOnTap(const std::string& name) {
        std::string error;
        m_open = m_tap.Open(name, error);
        if (!m_open) {
            std::cout << error << std::endl;
            return;
        }
        unit = std::make_unique<cusim::ControlUnit>(cusim::Config{},
                                                    [this](const uint8_t* f, size_t n) { m_tap.Write(f, n); });
        m_reader = std::thread([this] {
            std::vector<uint8_t> buf(65536);
            while (!m_stop.load()) {
                const long n = m_tap.Read(buf.data(), buf.size(), 20);
                if (n > 0) unit->ReceiveFrame(buf.data(), static_cast<size_t>(n));
            }
        });
        unit->StartRealTime();
    }
    ~UnitOnTap() {
        if (!m_open) return;
        unit->Stop();
        m_stop = true;
        m_reader.join();
    }
    bool Open() const { return m_open; }
    cusim::TapDevice& Tap() { return m_tap; }
    std::unique_ptr<cusim::ControlUnit> unit;

private:
    cusim::TapDevice m_tap;
    bool m_open = false;
    std::atomic<bool> m_stop{false};
    std::thread m_reader;
};

// During a recording on a real adapter: long frames of another EtherType coming in and going out through the
// unit's adapter are no loss of the unit's and tell the operator nothing; a frame of the unit's cut by the
// snapshot length is counted and told.
TEST(PcapCapture, ForeignFramesDuringARecordingAreNoLossACutFrameOfTheUnitsIs) {
    if (!HasNetAdmin() || access("/dev/net/tun", R_OK | W_OK) != 0)
        GTEST_SKIP() << "needs CAP_NET_ADMIN (root) and /dev/net/tun to create a TAP adapter";
    for (const bool cutUnitFrame : {false, true}) {
        SCOPED_TRACE(cutUnitFrame ? "a cut frame of the unit's" : "foreign frames");
        UnitOnTap sim("gprfor" + std::to_string(getpid() % 10000) + (cutUnitFrame ? "c" : "f"));
        ASSERT_TRUE(sim.Open());
        ASSERT_TRUE(SetMtu(sim.Tap().Name(), 4000));
        const int index = AdapterIndexOf(sim.Tap().Name());
        ASSERT_GE(index, 0);
        MeasureController::Options options;
        options.pcapAdapter = index;
        MeasureController ctl(options);
        ASSERT_TRUE(ConnectTo(ctl, sim.Tap().Name()));
        ctl.UseChannels({{0, 0}});
        ctl.Param(0, 0).m_dTimeInterval = 0.01;
        ctl.Param(0, 0).m_nSamples = 256;
        ASSERT_TRUE(ctl.Start());
        ASSERT_TRUE(ctl.state.m_bMeasuring);
        auto traces = [&] {
            ScopedLock lock(ctl.state.m_pLockTraceData);
            return ctl.Channel(0, 0).m_nLastTrace;
        };
        ASSERT_TRUE(ctl.PumpUntil([&] { return traces() >= 20; }, 10000));

        std::string error;
        PcapTransport sender(kEtherType);  // the system's own traffic, sent out through the adapter
        ASSERT_TRUE(sender.Open(sim.Tap().Name(), error)) << error;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(sim.Tap().Write(TestFrame(kLongForeignFrame, 4, kIpv4).data(), kLongForeignFrame));
            ASSERT_EQ(sender.Send(TestFrame(kLongForeignFrame, 5, kIpv4).data(), kLongForeignFrame), 0);
        }
        if (cutUnitFrame) sim.unit->InjectFault({cusim::Fault::OverlongFrame, 2000});
        const int32_t after = traces();
        QN_Ethernet& link = ctl.driver->link();
        // The receive thread counts the capture's drops whenever the adapter is idle between two packets.
        ASSERT_TRUE(ctl.PumpUntil(
            [&] { return traces() >= after + 20 && (!cutUnitFrame || link.assembler().Losses().captureDrops > 0); },
            10000));
        ASSERT_TRUE(ctl.Stop());
        ctl.Pump();
        EXPECT_EQ(link.assembler().Losses().captureDrops, cutUnitFrame ? 1u : 0u);
        if (cutUnitFrame) {
            EXPECT_EQ(ctl.notices.Count(), 1u);
            EXPECT_EQ(ctl.notices.CountId(IDS_LINK_LOSSES), 1u);
        } else {
            EXPECT_EQ(ctl.notices.Count(), 0u) << ctl.notices.Notices()[0].text;
        }
        ctl.Close();
    }
}

}  // namespace
}  // namespace gpr::test
