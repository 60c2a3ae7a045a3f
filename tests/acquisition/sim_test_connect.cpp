// Connecting, module detection, calibration and the device-poll thread against the simulated unit.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "acquisition/connect.h"
#include "frame_pair.h"
#include "hang_guard.h"
#include "sim_link.h"

namespace gpr::test {
namespace {

using cusim::ModuleKind;
using namespace std::chrono_literals;

// The application's state record bound to a driver on an in-process pair with the simulated unit.
struct SimApp {
    // Members are built in declaration order (pair, app, settings, drv, sim), so the driver and
    // the simulated unit each get their side of the pair before the body runs. The body lists one
    // adapter, drops the open settle wait, sets the answer polls and turns the unit check on.
    explicit SimApp(cusim::Config cfg = SimConfig())
        : app(CAppState::Setup{}), settings(app), drv(pair.LinkSide(), settings), sim(pair, std::move(cfg)) {
        pair.SetAdapters({{"sim0", "sim0", kPcMac}});
        drv.link().m_nOpenSettleMs = 0;
        drv.link().m_nAnswerPolls = kTestAnswerPolls;
        BindDriver(app, drv);
        app.m_bEnableCuCheck = true;
    }
    // The link is stopped in the body, before any member is destroyed, while the pair and the
    // simulated unit still exist.
    ~SimApp() { drv.link().eth_Stop(); }
    cusim::ControlUnit& unit() { return *sim.unit; }
    // Returns every command the simulated unit logged with this code, in logged order.
    std::vector<cusim::CommandRecord> CommandsOf(uint16_t cmd) {
        std::vector<cusim::CommandRecord> out;
        for (auto& c : unit().Commands())
            if (c.cmd == cmd) out.push_back(c);
        return out;
    }
    // Disables every channel of every slot, then enables just the listed (slot, channel) pairs.
    void UseOnly(std::initializer_list<std::pair<int, int>> channels) {
        for (auto& row : app.m_measParams.m_param)
            for (auto& p : row) p.m_bEnabled = false;
        for (auto [s, c] : channels) app.m_measParams.m_param[s][c].m_bEnabled = true;
    }
    int UsedCount() {
        int n = 0;
        for (auto& row : app.m_measParams.m_param)
            for (auto& p : row) n += p.m_bEnabled ? 1 : 0;
        return n;
    }

    FramePair pair;
    CAppState app;
    AppLinkSettings settings;
    CDriver drv;
    SimPeer sim;
};

// Polls pred every 5 ms and returns false once the limit passes with pred still false, so a hang
// fails the test instead of blocking it.
template <class Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds limit = 60s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Takes the default simulator set-up, empties every slot, then fits the listed modules.
cusim::Config Fit(std::initializer_list<std::pair<int, ModuleKind>> modules) {
    cusim::Config cfg = SimConfig();
    for (auto& s : cfg.slots) s.module = ModuleKind::None;
    for (auto [slot, kind] : modules) cfg.slots[slot].module = kind;
    return cfg;
}

TEST(ConnectSim, CallDeviceFollowsTheUnitCheck) {
    SimApp s;
    // With the unit check off, CallDevice changes nothing: pisOn stays as set, no command is sent
    // and the link stays closed.
    s.app.m_bEnableCuCheck = false;
    s.app.pisOn = true;
    CallDevice(s.app);
    EXPECT_TRUE(s.app.pisOn);
    EXPECT_TRUE(s.unit().Commands().empty());
    EXPECT_FALSE(s.pair.LinkOpen());

    s.app.m_bEnableCuCheck = true;
    s.app.pisOn = false;
    CallDevice(s.app);
    EXPECT_TRUE(s.app.pisOn);
    EXPECT_EQ(s.app.GetAdapterNames(), std::vector<std::string>{"sim0"});
    // A disappearance long enough to outlast the test makes the next call find no unit and clear
    // pisOn.
    s.unit().InjectFault({cusim::Fault::Disappear, 1000000});
    CallDevice(s.app);
    EXPECT_FALSE(s.app.pisOn);
}

TEST(ConnectSim, CheckModulesOnTheEightSlotUnit) {
    struct Case {
        const char* name;
        std::initializer_list<std::pair<int, int>> used;
        int slot, channel;  // current afterwards
        int usedAfter;
    };
    // Modules in slots B and D.
    const Case cases[] = {
        {"A0 and B0 used", {{0, 0}, {1, 0}}, 1, 0, 1},
        {"only B1 used", {{0, 0}, {1, 1}}, 1, 1, 1},
        {"D both used", {{3, 0}, {3, 1}, {5, 0}}, 3, 0, 2},
        {"nothing left", {{0, 0}, {7, 1}}, 6, 1, 0},  // the current slot and channel stay
    };
    // Each case starts at slot 6, channel 1, with only B and D fitted. Used channels on empty
    // slots are disabled, and the current slot and channel move to a used one that is left. For
    // example, {0,0},{1,1} makes B1 current, while with nothing left 6/1 stays.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimApp s(Fit({{1, ModuleKind::Coaxial}, {3, ModuleKind::Opto}}));
        ASSERT_TRUE(s.drv.Open());
        s.UseOnly(c.used);
        s.app.m_measParams.m_nCurSlot = 6;
        s.app.m_measParams.m_nCurChannel = 1;
        CheckModules(s.app);
        EXPECT_EQ(s.app.m_measParams.m_nCurSlot, c.slot);
        EXPECT_EQ(s.app.m_measParams.m_nCurChannel, c.channel);
        EXPECT_EQ(s.UsedCount(), c.usedAfter);
        EXPECT_FALSE(s.app.m_measParams.m_param[0][0].m_bEnabled);
        EXPECT_TRUE(s.CommandsOf(96).empty()) << "no HF module, no HF option";
    }
}

// A lost answer to the module query says nothing about the slot: it is asked again, and a slot that
// answers neither time keeps its channels and is reported. Only a slot the unit reports empty goes off.
TEST(ConnectSim, LostModuleAnswerIsUnknownNotAbsent) {
    struct Case {
        const char* name;
        bool moduleInA;
        bool aUsed;
        int lostAnswers;
        int result;       // CheckModules' answer
        bool a0After;     // A/1 still used afterwards
        size_t queriesOfA;
    };
    const Case cases[] = {
        {"answered", true, true, 0, -1, true, 1},
        {"one lost answer, asked again", true, true, 1, -1, true, 2},
        {"no answer twice: unknown, kept", false, true, 2, 0, true, 2},
        {"no answer twice from a slot nobody uses", false, false, 2, -1, false, 2},
        {"the unit reports A empty", false, true, 0, -1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a module in A, the unit answers that A is empty; only lost answers leave A
        // unknown.
        SimApp s(c.moduleInA ? Fit({{0, ModuleKind::Coaxial}, {3, ModuleKind::Opto}})
                             : Fit({{3, ModuleKind::Opto}}));
        ASSERT_TRUE(s.drv.Open());
        if (c.aUsed)
            s.UseOnly({{0, 0}, {3, 1}, {5, 0}});
        else
            s.UseOnly({{3, 1}, {5, 0}});
        // Clears the log so that only CheckModules' queries are counted, not those made by Open.
        s.unit().ClearLogs();
        // Drops the next lostAnswers answers to the slot-info query. Two lost answers exhaust the
        // one retry, and CheckModules then returns 0 instead of -1 when that slot held a used
        // channel.
        if (c.lostAnswers) s.unit().InjectFault({cusim::Fault::NoAnswer, c.lostAnswers, 0, 0, CMD_READ_SLOT_INFO});
        EXPECT_EQ(CheckModules(s.app), c.result);
        EXPECT_EQ(s.app.m_measParams.m_param[0][0].m_bEnabled, c.a0After);
        EXPECT_TRUE(s.app.m_measParams.m_param[3][1].m_bEnabled);
        EXPECT_FALSE(s.app.m_measParams.m_param[5][0].m_bEnabled) << "an answered empty slot still goes off";
        size_t ofA = 0;
        // Counts slot-info queries for slot A (par0 0): one when answered, two after a lost
        // answer.
        for (const auto& q : s.CommandsOf(CMD_READ_SLOT_INFO)) ofA += q.par0 == 0;
        EXPECT_EQ(ofA, c.queriesOfA);
    }
}

TEST(ConnectSim, HfOptionGoesToEachHfSlot) {
    SimApp s(Fit({{2, ModuleKind::HighFrequency}, {5, ModuleKind::HighFrequency}, {6, ModuleKind::Coaxial}}));
    ASSERT_TRUE(s.drv.Open());
    s.UseOnly({{6, 1}});
    s.app.m_measParams.m_nCurSlot = 0;
    CheckModules(s.app);
    // One command 96 is sent per high-frequency slot, in slot order, and none goes to the coaxial
    // slot 6.
    auto hf = s.CommandsOf(96);
    ASSERT_EQ(hf.size(), 2u);
    EXPECT_EQ(hf[0].par0, 2);
    EXPECT_EQ(hf[1].par0, 5);
    for (auto& c : hf) {
        EXPECT_EQ(c.par1, 30u);
        EXPECT_EQ(c.par2, 1u);
        EXPECT_EQ(c.par3, 0u);
    }
    EXPECT_EQ(s.unit().Slot(2).hfOption, 1);
    EXPECT_EQ(s.unit().Slot(5).hfOption, 1);
    EXPECT_EQ(s.app.m_measParams.m_nCurSlot, 6) << "the slot chosen from the used channels is kept";
    EXPECT_EQ(s.app.m_measParams.m_nCurChannel, 1);
}

TEST(ConnectSim, SingleSlotUnit) {
    cusim::Config cfg = SimConfig();
    // T4R has a single slot: CheckModules drops the used channels outside it and leaves slot 0,
    // channel 0 as the only used and current channel.
    cfg.model = cusim::Model::T4R;
    SimApp s(cfg);
    ASSERT_TRUE(s.drv.Open());
    s.UseOnly({{2, 1}, {4, 0}});
    s.app.m_measParams.m_nCurSlot = 4;
    s.app.m_measParams.m_nCurChannel = 1;
    CheckModules(s.app);
    EXPECT_EQ(s.UsedCount(), 1);
    EXPECT_TRUE(s.app.m_measParams.m_param[0][0].m_bEnabled);
    EXPECT_EQ(s.app.m_measParams.m_nCurSlot, 0);
    EXPECT_EQ(s.app.m_measParams.m_nCurChannel, 0);

    s.unit().ClearLogs();
    ReadSyscal(s.app);
    // ReadSyscal reads four values with command 71, all addressed to slot 0.
    for (auto& c : s.CommandsOf(71)) EXPECT_EQ(c.par0, 0) << "only slot 0 is read";
    EXPECT_EQ(s.CommandsOf(71).size(), 4u);
}

TEST(ConnectSim, CalibrationValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    cusim::Config cfg = Fit({{0, ModuleKind::Coaxial}, {4, ModuleKind::Opto}});
    // After ReadSyscal only 0.05 survives. The values 2.0, 1e-12, NaN, -inf, -1e-4, zero and the
    // smallest subnormal all read back as 0.1.
    cfg.slots[0].calibration = {0.05, 2.0, 1e-12, nan};
    cfg.slots[4].calibration = {-inf, -1e-4, 0.0, 4.9e-324};
    SimApp s(cfg);
    ASSERT_TRUE(s.drv.Open());
    s.app.m_measParams.SetSysCal(1, 0, 0.033);  // an empty slot keeps what it had
    ReadSyscal(s.app);
    const double expect0[] = {0.05, 0.1, 0.1, 0.1};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(s.app.m_measParams.SysCal(0, r), expect0[r]) << r;
        EXPECT_EQ(s.app.m_measParams.SysCal(4, r), 0.1) << r;
    }
    EXPECT_EQ(s.app.m_measParams.SysCal(1, 0), 0.033);
    // Four reads go to each fitted slot, A and E; empty slot B is not read, so its 0.033 stays.
    EXPECT_EQ(s.CommandsOf(71).size(), 8u);
}

TEST(ConnectSim, FailedCalibrationReadKeepsTheStoredValue) {
    cusim::Config cfg = Fit({{0, ModuleKind::Coaxial}});
    cfg.slots[0].calibration = {1e-4, 2e-4, 3e-4, 4e-4};
    SimApp s(cfg);
    ASSERT_TRUE(s.drv.Open());
    s.app.m_measParams.SetSysCal(0, 0, 7e-5);
    // Only the first command 71 goes unanswered: register 0 keeps its stored 7e-5, and reading
    // still continues to register 1.
    s.unit().InjectFault({cusim::Fault::NoAnswer, 1, 0, 0, 71});
    ReadSyscal(s.app);
    EXPECT_EQ(s.app.m_measParams.SysCal(0, 0), 7e-5);
    EXPECT_EQ(s.app.m_measParams.SysCal(0, 1), 2e-4);
}

TEST(ConnectSim, PollThreadFollowsTheUnit) {
    SimApp s;
    // Only Step advances the unit's clock, so the unit stays gone until the test steps it past
    // 2000.
    s.unit().InjectFault({cusim::Fault::Disappear, 2000});  // in the unit's own time, which the test steps
    DevicePollThread poll(s.app, 20);
    ASSERT_TRUE(poll.Start());
    // Waiting for two attempts ensures at least one complete poll against the vanished unit before
    // pisOn is checked.
    ASSERT_TRUE(WaitUntil([&] { return poll.Attempts() >= 2; }));
    EXPECT_FALSE(s.app.pisOn);
    s.unit().Step(2001);  // the unit comes back
    ASSERT_TRUE(WaitUntil([&] { return s.app.pisOn.load(); }));
    s.unit().InjectFault({cusim::Fault::Disappear, 100000000});
    ASSERT_TRUE(WaitUntil([&] { return !s.app.pisOn.load(); }));
    poll.Stop();
}

TEST(ConnectSim, NoAttemptWhileMeasuring) {
    SimApp s;
    // Measuring is set before the thread starts, so no round may reach the unit.
    s.app.m_bMeasuring = true;
    DevicePollThread poll(s.app, 10);
    ASSERT_TRUE(poll.Start());
    std::this_thread::sleep_for(100ms);
    poll.Stop();
    EXPECT_EQ(poll.Attempts(), 0);
    EXPECT_TRUE(s.unit().Commands().empty());
}

TEST(ConnectSim, MeasuringSetWhileWaitingForTheConnectLock) {
    // A thread that reaches its check only after the measurement began makes no attempt, which proves
    // nothing: such a round is run again.
    bool waitedForTheLock = false;
    for (int round = 0; round < 20 && !waitedForTheLock; ++round) {
        SimApp s;
        DevicePollThread poll(s.app, 10);
        {
            ScopedLock start(s.app.m_pLockStart);  // a start sequence holds the connect lock
            ASSERT_TRUE(poll.Start());
            std::this_thread::sleep_for(100ms);  // the thread is now waiting for the lock, mostly
            s.app.m_bMeasuring = true;
        }
        poll.Stop();  // lets an attempt under way end
        // An attempt counted while the unit's log stays empty shows that the thread took the lock,
        // saw the measuring flag and sent nothing.
        waitedForTheLock = poll.Attempts() >= 1;
        EXPECT_TRUE(s.unit().Commands().empty()) << "no discovery in the middle of a measurement";
    }
    EXPECT_TRUE(waitedForTheLock) << "the thread never reached the lock within its 100 ms";
}

TEST(ConnectSim, StopReturnsAtOnceMidWait) {
    SimApp s;
    // A pause far longer than the hang guard: Stop returns only if it cuts the pause short.
    DevicePollThread poll(s.app, 24 * 3600 * 1000);
    ASSERT_TRUE(poll.Start());
    // The first attempt must come without waiting the day-long pause; the thread then sits in that
    // pause, which Stop has to interrupt.
    ASSERT_TRUE(WaitUntil([&] { return poll.Attempts() == 1; }));
    EXPECT_TRUE(s.app.pisOn);
    WithHangGuard("DevicePollThread::Stop", [&] { poll.Stop(); });
    EXPECT_FALSE(poll.Running());
}

}  // namespace
}  // namespace gpr::test
