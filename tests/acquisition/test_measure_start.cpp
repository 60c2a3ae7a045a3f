// The start and stop sequences against the simulated unit's command log.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <future>
#include <mutex>
#include <string_view>
#include <tuple>

#include "platform/sample_file.h"
#include "platform/text_file.h"
#include "resources/string_ids.h"
#include "recording_check.h"
#include "sim_env.h"

namespace gpr::test {
namespace {

using Cmd = std::tuple<uint16_t, uint16_t, uint32_t, uint32_t, uint32_t>;
std::vector<Cmd> AsTuples(const std::vector<cusim::CommandRecord>& log) {
    std::vector<Cmd> v;
    for (const auto& c : log) v.emplace_back(c.cmd, c.par0, c.par1, c.par2, c.par3);
    return v;
}

// True when another thread can take the lock now.
bool FreeElsewhere(CCriticalSection* cs) {
    return std::async(std::launch::async, [cs] {
               if (!cs->TryLock()) return false;
               cs->Unlock();
               return true;
           }).get();
}

TEST(MeasureStart, EightSlotOnlyC1Wheel) {
    SimEnv env;
    ASSERT_TRUE(env.connected);
    auto& ps = env.ctl.state.m_measParams;
    ps.AddWheel(CWheel("test", 1000.0, 1));
    ps.m_nTrigType = static_cast<uint8_t>(ps.WheelCount() - 1);
    ps.m_nWheelSource = 3;
    ps.m_nCountry = 0x1234;
    ps.m_bBeeper = true;
    env.ctl.app.m_timings.emptyPolls = 100000;
    env.ctl.UseChannels({{2, 1}});
    env.ctl.Param(2, 0).m_dDistInterval = 0.05;
    env.ctl.Param(2, 0).m_nSamples = 512;
    env.ctl.Param(2, 0).m_nStacks = 8;
    env.ctl.Param(2, 0).m_nSignalPos = 1000;
    env.ctl.Param(2, 1).m_nSignalPos = 1100;
    env.ctl.Param(2, 1).m_nSamples = 256;  // the slot is programmed from channel 0's record
    env.unit->ClearLogs();
    ASSERT_TRUE(env.ctl.Start());
    const int wheel = static_cast<int>(ps.WheelCount() - 1);
    (void)wheel;
    const std::vector<Cmd> expect = {
        // The module check made C1 current, so slot-addressed commands name slot C.
        {9, 16, 0, 0, 0}, {9, 0xFFFF, 0, 0, 0}, {10, 0, 0, 0, 0}, {36, 0xFFFF, 0, 0, 0}, {20, 2, 1, 0, 0},
        {79, 2, 0x34, 0, 0},
        {5, 0xFFFF, 87, 3, 0}, {61, 0, 1, 0, 0}, {22, 3, 1, 0, 0},
        {7, 0xFFFF, 0, 1, 0},
        {6, 2, 50, 0, 0}, {8, 2, 1, 0, 0}, {1, 2, 512, 0, 0}, {4, 2, 2, 0, 0},
        {3, 2, 1000, 1100, 0}, {27, 2, 1, 0, 0}, {40, 2, 0, 0, 0}, {2, 2, 3, 0, 0}, {37, 2, 2, 0, 0},
        {61, 0, 1, 0, 0}, {9, 3, 1, 0, 0},
        {12, 2, 0, 0, 0},
    };
    EXPECT_EQ(AsTuples(env.CommandsFrom(9)), expect);
    EXPECT_EQ(env.ctl.selected, (std::vector<int>{21}));
    EXPECT_TRUE(env.ctl.state.m_bMeasuring);
    EXPECT_TRUE(env.ctl.doc->WorkerRunning());
    EXPECT_EQ(env.ctl.waitCursor, 0);
    EXPECT_TRUE(env.ctl.Stop());
    EXPECT_EQ(env.Count(13), 1);
}

// Before it programs anything the start detects the modules and reads the calibration, with the driver lock
// held: a channel of an empty slot is switched off and the unit's calibration replaces the stored one.
TEST(MeasureStart, ChecksTheModulesAndCalibrationFirst) {
    cusim::Config cfg;
    cfg.slots[1].calibration = {1e-4, 2e-4, 3e-4, 4e-4};
    SimEnv env(cfg);
    ASSERT_TRUE(env.connected);
    env.ctl.UseChannels({{1, 0}, {5, 0}});  // slot F is empty
    env.ctl.state.m_measParams.SetSysCal(1, 2, 0.05);
    bool lockHeld = false;
    const auto real = env.ctl.app.m_checkUnit;
    env.ctl.app.m_checkUnit = [&] {
        lockHeld = !FreeElsewhere(env.ctl.state.m_pLockDriver);
        return real();
    };
    env.ctl.app.m_timings.emptyPolls = 100000;
    env.unit->ClearLogs();
    ASSERT_TRUE(env.ctl.Start());
    EXPECT_TRUE(lockHeld);
    EXPECT_FALSE(env.ctl.Param(5, 0).m_bEnabled);
    EXPECT_EQ(env.ctl.state.m_measParams.SysCal(1, 2), 3e-4);
    EXPECT_EQ(env.unit->Slot(5).channelMask, 0u);
    EXPECT_EQ(env.ctl.selected, (std::vector<int>{10}));
    const auto log = env.unit->Commands();
    const auto firstCal = std::find_if(log.begin(), log.end(), [](const auto& c) { return c.cmd == 71; });
    const auto firstStep7 = std::find_if(log.begin(), log.end(), [](const auto& c) { return c.cmd == 9; });
    EXPECT_LT(firstCal - log.begin(), firstStep7 - log.begin());
    EXPECT_TRUE(env.ctl.Stop());
}

TEST(MeasureStart, IntervalArithmetic) {
    EXPECT_EQ(TraceIntervalTicks(0.1 * 1024), 102);
    EXPECT_EQ(TraceIntervalTicks(0.0005 * 1024), 1);
    EXPECT_EQ(TraceIntervalTicks(1000 * 0.05 + 0.0001), 50);
    EXPECT_EQ(TraceIntervalTicks(std::nan("")), 1);
    EXPECT_EQ(TraceIntervalTicks(-5 * 1024.0), 1);
    EXPECT_EQ(TraceIntervalTicks(1e30), INT_MAX);
    EXPECT_EQ(TraceIntervalTicks(INFINITY), INT_MAX);
    EXPECT_EQ(ClampedProduct(INT_MAX, 3), INT_MAX);
    EXPECT_EQ(ClampedProduct(INT_MAX, -1, 3), INT_MIN);
    EXPECT_EQ(ClampedProduct(50, -1, 7), -350);
}

TEST(MeasureStart, IntervalAndStacksReachTheUnit) {
    struct Case {
        double seconds;
        int stacks;
        bool autostack;
        int samples;
        uint32_t interval, stackExp, sentSamples;
        bool autostackAfter;
    };
    const Case cases[] = {
        {0.1, 2, true, 400, 102, 2, 400, true},
        {0.0005, 512, false, 400, 1, 4, 400, false},
        {-5, 0, false, 400, 1, 4, 400, false},
        {1e30, 8, false, 400, uint32_t(INT_MAX), 3, 400, false},
        {std::nan(""), 8, true, 4096, 1, 3, 2048, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        SimEnv env;
        env.ctl.app.m_timings.emptyPolls = 100000;
        env.ctl.state.m_measParams.m_bAutostack = c.autostack;
        env.ctl.UseChannels({{1, 0}});
        env.ctl.Param(1, 0).m_dTimeInterval = c.seconds;
        env.ctl.Param(1, 0).m_nStacks = static_cast<int16_t>(c.stacks);
        env.ctl.Param(1, 0).m_nSamples = static_cast<uint16_t>(c.samples);
        ASSERT_TRUE(env.ctl.Start());
        const cusim::SlotState s = env.unit->Slot(1);
        EXPECT_EQ(s.traceInterval, c.interval);
        EXPECT_EQ(s.stacksExponent, c.stackExp);
        EXPECT_EQ(s.samples, c.sentSamples);
        EXPECT_EQ(env.ctl.state.m_measParams.m_bAutostack, c.autostackAfter);
        EXPECT_EQ(env.ctl.Param(1, 0).m_nSamples, c.samples);  // the record keeps its value
        EXPECT_LE(env.ctl.Channel(1, 0).m_nSamples, 2048);     // the header holds what is stored
        env.ctl.Stop();
    }
}

// A wheel trigger whose preset does not exist runs with 442.7 ticks per metre and direction +1, and says so
// in the log; a measurement direction of 0 counts as +1 and is kept as it is.
TEST(MeasureStart, MissingWheelPresetFallsBackWithAWarning) {
    struct Case {
        int16_t measDirection;
        int sign;
        uint32_t unitDirection;
    };
    const Case cases[] = {{0, 1, 1}, {1, 1, 1}, {-1, -1, 0xFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.measDirection);
        struct LogOn {
            LogOn() { g_bDebugLog = true; }
            ~LogOn() { g_bDebugLog = false; }
        } logOn;
        SimEnv env;
        auto& ps = env.ctl.state.m_measParams;
        ps.m_nTrigType = static_cast<uint8_t>(ps.WheelCount() + 3);  // a wheel index past the presets
        ps.m_nMeasDirection = c.measDirection;
        env.ctl.app.m_timings.emptyPolls = 100000;
        env.ctl.UseChannels({{1, 0}});
        env.ctl.Param(1, 0).m_dDistInterval = 0.1;
        env.unit->ClearLogs();
        ASSERT_TRUE(env.ctl.Start());
        ASSERT_TRUE(env.ctl.state.m_bMeasuring);
        EXPECT_EQ(env.unit->Slot(1).traceInterval, 44u);  // 442.7 x 0.1
        EXPECT_EQ(env.ctl.state.m_nWheelSign, c.sign);
        EXPECT_EQ(env.unit->Slot(1).direction == 1 ? 1u : 0xFFFFu, c.unitDirection);
        EXPECT_EQ(ps.m_nMeasDirection, c.measDirection);
        const std::string log = ReadFileBytes(env.ctl.dir.Path() + "/" + env.ctl.state.m_log.Path());
        EXPECT_NE(log.find("Wheel preset " + std::to_string(ps.m_nTrigType) + " missing"), std::string::npos) << log;
        env.ctl.Stop();
    }
}

// Continuing a measurement: the module check picks the first used channel, but the operator's channel stays
// current when it is still used; a channel no longer used gives way to the module check's choice.
TEST(MeasureStart, ContinuingKeepsTheOperatorsChannelWhileItIsUsed) {
    struct Case {
        bool keepUsed;
        int slot, channel;
    };
    for (const Case& c : {Case{true, 1, 1}, Case{false, 0, 0}}) {
        SCOPED_TRACE(c.keepUsed);
        SimEnv env;  // the real module check: A, B and C fitted
        env.ctl.app.m_timings.emptyPolls = 100000;
        env.ctl.UseChannels({{0, 0}, {1, 1}});
        env.ctl.Param(0, 0).m_dTimeInterval = env.ctl.Param(1, 0).m_dTimeInterval = 0.01;
        ASSERT_TRUE(env.ctl.Start());
        ASSERT_TRUE(env.ctl.Stop());
        for (auto [s, ch] : {std::pair{0, 0}, {1, 1}}) env.ctl.Channel(s, ch).m_nLastTrace = 4;
        if (!c.keepUsed) env.ctl.Param(1, 1).m_bEnabled = false;
        env.ctl.app.SetCurrent(1, 1);
        env.ctl.selected.clear();
        ASSERT_TRUE(env.ctl.Start());
        ASSERT_TRUE(env.ctl.state.m_bMeasuring);
        EXPECT_TRUE(env.ctl.selected.empty());
        EXPECT_EQ(env.ctl.app.CurSlot(), c.slot);
        EXPECT_EQ(env.ctl.app.CurChannel(), c.channel);
        env.ctl.Stop();
    }
}

TEST(MeasureStart, KeyModeStartsNothingAndStopWaitsForNothing) {
    SimEnv env;
    env.ctl.state.m_measParams.m_nTrigType = 0xFF;
    env.ctl.UseChannels({{0, 0}});
    ASSERT_TRUE(env.ctl.Start());
    EXPECT_TRUE(env.ctl.state.m_bMeasuring);
    EXPECT_EQ(env.Count(12), 0);
    EXPECT_EQ(env.ctl.doc->m_pMeasureThread, nullptr);
    EXPECT_TRUE(env.ctl.app.OnUpdateMeasureTrigg());
    EXPECT_TRUE(env.ctl.Stop());
    EXPECT_EQ(env.Count(13), 0);
    EXPECT_FALSE(env.ctl.state.m_bMeasuring);
}

TEST(MeasureStart, ContinueKeepsNumberingAndChannel) {
    for (bool wheel : {false, true}) {
        SCOPED_TRACE(wheel);
        SimEnv env;
        auto& ps = env.ctl.state.m_measParams;
        env.ctl.app.m_timings.emptyPolls = 100000;
        if (wheel) {
            ps.AddWheel(CWheel("w", 1000.0, -1));
            ps.m_nTrigType = static_cast<uint8_t>(ps.WheelCount() - 1);
            ps.m_nWheelSource = 2;
        }
        env.ctl.UseChannels({{0, 0}, {1, 1}});
        env.ctl.Param(1, 0).m_dTimeInterval = 0.1;
        env.ctl.Param(1, 0).m_dDistInterval = 0.05;
        env.ctl.app.SetCurrent(1, 1);
        // The unit's module check moves the current channel; a continued measurement stays on 1/1.
        env.ctl.app.m_checkUnit = [&] {
            env.ctl.app.SetCurrent(0, 0);
            return -1;
        };
        ASSERT_TRUE(env.ctl.Start());
        env.ctl.Stop();
        env.ctl.Channel(1, 1).m_nLastTrace = 7;  // traces stored by the first run
        env.ctl.selected.clear();
        env.ctl.app.SetCurrent(1, 1);
        env.unit->ClearLogs();
        ASSERT_TRUE(env.ctl.Start());
        EXPECT_TRUE(env.ctl.selected.empty());
        EXPECT_EQ(env.ctl.app.CurSlot(), 1);
        EXPECT_EQ(env.ctl.app.CurChannel(), 1);
        const int interval = wheel ? 50 : 102;
        EXPECT_EQ(env.ctl.state.m_nLastTraceNo[ChannelIndex(1, 1)], interval * 7);
        auto log = env.unit->Commands();
        auto last9 = std::find_if(log.rbegin(), log.rend(), [](const auto& c) { return c.cmd == 9; });
        ASSERT_NE(last9, log.rend());
        EXPECT_EQ(last9->par1, 1u);
        EXPECT_EQ(static_cast<int32_t>(last9->par2), wheel ? -interval * 7 : 0);
        if (!wheel) {
            EXPECT_EQ(env.ctl.state.m_nTimePosOffset, interval * 7);
        }
        env.ctl.Stop();
    }
}

TEST(MeasureStart, Failures) {
    {
        SimEnv env;
        ASSERT_TRUE(env.ctl.Start());  // File New, then no channel
        EXPECT_TRUE(env.ctl.notices.Saw(IDS_NO_ACTIVE_CHANNEL));
        EXPECT_EQ(env.ctl.doc->StartMeasurement(), -4);
        EXPECT_FALSE(env.ctl.state.m_bMeasuring);
    }
    {
        // Sensors switched on in A, B and C; C has none.
        cusim::Config cfg;
        cfg.slots[1].sensorPresent = true;
        cfg.slots[2].sensorPresent = false;
        SimEnv env(cfg);
        env.ctl.UseChannels({{0, 0}, {1, 0}, {2, 0}});
        for (int s = 0; s < 3; ++s) {
            env.ctl.Param(s, 0).m_bEmSensor = true;
            env.ctl.Param(s, 0).m_dTimeInterval = 0.01 * (s + 1);
        }
        env.ctl.app.SetCurrent(5, 1);
        env.ctl.FileNew();
        env.ctl.state.m_radarData.StartRecording();  // as the start command opens them
        env.ctl.state.m_radarData.WriteRadHeaders();
        EXPECT_EQ(env.ctl.doc->StartMeasurement(), -3);
        EXPECT_TRUE(env.ctl.notices.Saw(IDS_SENSOR_MISSING));
        EXPECT_FALSE(env.ctl.state.m_bMeasuring);
        EXPECT_EQ(env.unit->Slot(0).traceInterval, 10u);
        EXPECT_EQ(env.unit->Slot(1).traceInterval, 20u);
        EXPECT_EQ(env.unit->Slot(2).traceInterval, 30u);  // programmed up to the sensor check
        EXPECT_EQ(env.unit->Slot(2).samples, 0u);
        EXPECT_FALSE(env.unit->Slot(2).sensorOn);
        EXPECT_EQ(env.Count(12), 0);
        EXPECT_TRUE(FreeElsewhere(env.ctl.state.m_pLockStart));
        EXPECT_TRUE(FreeElsewhere(env.ctl.state.m_pLockDriver));
        // Back on the channel the module check made current (the first used), not on the failing slot C.
        EXPECT_EQ(env.ctl.app.CurSlot(), 0);
        EXPECT_EQ(env.ctl.app.CurChannel(), 0);
    }
    {
        SimEnv env;
        env.ctl.UseChannels({{0, 0}});
        env.unit->InjectFault({cusim::Fault::NoAnswer, 1, 0, 0, 12});
        ASSERT_TRUE(env.ctl.Start());
        EXPECT_EQ(env.Count(12), 1);
        EXPECT_EQ(env.Count(13), 1);
        EXPECT_FALSE(env.ctl.state.m_bMeasuring);
        EXPECT_EQ(env.ctl.doc->m_pMeasureThread, nullptr);
        EXPECT_EQ(env.ctl.notices.Count(), 0u);
        // A second start while measuring sends nothing.
        env.ctl.app.m_timings.emptyPolls = 100000;
        ASSERT_TRUE(env.ctl.Start());
        ASSERT_TRUE(env.ctl.state.m_bMeasuring);
        const size_t before = env.unit->Commands().size();
        EXPECT_EQ(env.ctl.doc->StartMeasurement(), 0);
        EXPECT_EQ(env.unit->Commands().size(), before);
        env.ctl.Stop();
    }
    {
        SimEnv env;
        env.ctl.UseChannels({{0, 0}});
        env.ctl.FileNew();
        env.ctl.state.m_bViewOnly = true;
        env.ctl.doc->OnMeasureStart();
        EXPECT_TRUE(env.ctl.notices.Saw(IDS_VIEW_ONLY));
        env.ctl.state.m_bViewOnly = false;
        env.ctl.state.m_strCurrentDir = env.ctl.folder + "missing/";
        env.ctl.doc->OnMeasureStart();
        // The reason with the file's name; a missing folder is no full disk.
        EXPECT_TRUE(env.ctl.notices.Saw(IDS_DATA_CONTAINER_ERROR));
        EXPECT_FALSE(env.ctl.notices.Saw(IDS_FILE_OPEN_ERROR));
        env.ctl.state.m_strCurrentDir = env.ctl.folder;
        TextWriter::SetWriteFunctionForTest([](int, const void*, size_t) -> ssize_t { return -1; });
        env.ctl.doc->OnMeasureStart();
        TextWriter::SetWriteFunctionForTest(nullptr);
        EXPECT_TRUE(env.ctl.notices.Saw(IDS_HEADER_WRITE_ERROR));
        EXPECT_FALSE(env.ctl.state.m_bMeasuring);
        EXPECT_EQ(env.Count(12), 0);
    }
}

// Each refusal of the document's Start has a code of its own: the files' and headers' failures must not
// read as the start's refusals of an unrecordable channel or a silent slot.
TEST(MeasureStart, TheDocumentsRefusalsHaveCodesOfTheirOwn) {
    enum class Fault { ViewOnly, NoFolder, HeaderWrite };
    const struct {
        Fault fault;
        CMeasureDoc::StartResult result;
        uint32_t message;
    } cases[] = {
        {Fault::ViewOnly, CMeasureDoc::kStartStoredFile, IDS_VIEW_ONLY},
        {Fault::NoFolder, CMeasureDoc::kStartNoFiles, IDS_DATA_CONTAINER_ERROR},
        {Fault::HeaderWrite, CMeasureDoc::kStartNoHeaders, IDS_HEADER_WRITE_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        SimEnv env;
        env.ctl.UseChannels({{0, 0}});
        env.ctl.FileNew();
        env.ctl.state.m_bViewOnly = c.fault == Fault::ViewOnly;
        if (c.fault == Fault::NoFolder) env.ctl.state.m_strCurrentDir = env.ctl.folder + "missing/";
        if (c.fault == Fault::HeaderWrite)
            TextWriter::SetWriteFunctionForTest([](int, const void*, size_t) -> ssize_t { return -1; });
        const int result = env.ctl.doc->OnMeasureStart();
        TextWriter::SetWriteFunctionForTest(nullptr);
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(env.ctl.notices.Saw(c.message));
        EXPECT_FALSE(env.ctl.state.m_bMeasuring);
    }
}

// A used channel whose traces could not be stored, or a slot whose state is unknown, refuses the start
// with a message naming it, after the module check and before the unit is started.
TEST(MeasureStart, RefusedWhenAUsedChannelCannotRecord) {
    enum class Setup { OneSlotUnit, SwitchedOnBeforeContinuing, NoSamples, SlotSilent };
    struct Case {
        const char* name;
        Setup setup;
        uint32_t message;
        const char* names;  // what the message must say
    };
    const Case cases[] = {
        // The saved settings do not use A/1; the module check of the one-slot unit switches it on.
        {"one-slot unit", Setup::OneSlotUnit, IDS_CHANNEL_NO_FILE, "Slot A, channel 1 "},
        // A continued start creates no files.
        {"switched on before a continued start", Setup::SwitchedOnBeforeContinuing, IDS_CHANNEL_NO_FILE,
         "Slot B, channel 2 "},
        {"sample count 0", Setup::NoSamples, IDS_CHANNEL_BAD_SAMPLES, "Slot A, channel 1 stores 0 samples"},
        {"slot A does not answer", Setup::SlotSilent, IDS_SLOT_NO_ANSWER, "Slot A did not answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cusim::Config cfg;
        if (c.setup == Setup::OneSlotUnit) cfg.model = cusim::Model::T4R;
        SimEnv env(cfg);
        ASSERT_TRUE(env.connected);
        env.ctl.app.m_timings.emptyPolls = 100000;
        env.ctl.UseChannels({{0, 0}});
        switch (c.setup) {
            case Setup::OneSlotUnit: env.ctl.UseChannels({{2, 1}}); break;
            case Setup::SwitchedOnBeforeContinuing:
                ASSERT_TRUE(env.ctl.Start());
                ASSERT_TRUE(env.ctl.Stop());
                env.ctl.Channel(0, 0).m_nLastTrace = 4;  // traces stored by the first run
                env.ctl.Param(1, 1).m_bEnabled = true;
                break;
            case Setup::NoSamples: env.ctl.Param(0, 0).m_nSamples = 0; break;
            case Setup::SlotSilent:
                env.unit->InjectFault({cusim::Fault::NoAnswer, 2, 0, 0, CMD_READ_SLOT_INFO});
                break;
        }
        env.unit->ClearLogs();
        ASSERT_TRUE(env.ctl.Start());
        EXPECT_FALSE(env.ctl.state.m_bMeasuring);
        EXPECT_EQ(env.ctl.doc->m_pMeasureThread, nullptr);
        EXPECT_EQ(env.Count(CMD_START_MEASUREMENT), 0) << "the unit is not started";
        ASSERT_EQ(env.ctl.notices.CountId(c.message), 1u);
        EXPECT_NE(env.ctl.notices.Notices().back().text.find(c.names), std::string::npos)
            << env.ctl.notices.Notices().back().text;
        if (c.setup == Setup::SlotSilent) {
            EXPECT_TRUE(env.ctl.Param(0, 0).m_bEnabled) << "a slot that did not answer keeps its channels";
        }
    }
}

// The data ring holds 2.5 s of what the set-up makes the unit send, and never less than its floor, which
// the slow set-ups (and single traces) get: 1 channel of 512 samples costs a few MiB, not the top rate's.
TEST(DataRingSize, FollowsTheSetUpsRate) {
    struct Case {
        const char* name;
        int slots;  // slots A.. with both channels used (0: only A/1)
        int samples;
        uint8_t trigger;
        double interval;  // seconds (time mode)
        double seconds;   // what the ring must hold at the rate; 0: the floor
    };
    const Case cases[] = {
        {"1 x 512 at 50 traces/s", 0, 512, 0x80, 0.02, 0},
        {"1 x 512 at 1024 traces/s", 0, 512, 0x80, 0.000977, 0},
        {"16 x 2048 at 1024 traces/s", 8, 2048, 0x80, 0.000977, 2.5},
        {"16 x 2048 at 10 traces/s", 8, 2048, 0x80, 0.1, 0},
        {"6 x 1024 at 512 traces/s", 3, 1024, 0x80, 0.002, 2.5},
        // A wheel may trigger as fast as the unit takes traces; keyed traces come one set at a time.
        {"16 x 2048 on a wheel", 8, 2048, 0, 0, 2.5},
        {"16 x 2048 on the key", 8, 2048, 0xFF, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMeasParamSet ps(CMeasParamSet::NoFiles{});
        ps.m_nTrigType = c.trigger;
        for (int s = 0; s < kSlotCount; ++s)
            for (int ch = 0; ch < kChannelCount; ++ch) {
                CMeasParam& p = ps.m_param[s][ch];
                p.m_bEnabled = c.slots == 0 ? s == 0 && ch == 0 : s < c.slots;
                p.m_nSamples = static_cast<uint16_t>(c.samples);
                p.m_dTimeInterval = c.interval;
                p.m_dDistInterval = 0.01;
            }
        const int words = DataRingWords(ps);
        if (c.seconds == 0) {
            EXPECT_EQ(words, DataRing::kMinWords);
            continue;
        }
        const int channels = 2 * c.slots;
        const double traces = c.trigger == 0 ? 1024 : 1024 / std::trunc(c.interval * 1024);
        const double sampleWords = channels * c.samples * traces * c.seconds;
        EXPECT_GE(words, sampleWords);
        EXPECT_LE(words, sampleWords * 1.03) << "trace and status records are a few words each";
    }
    // A few MiB for the slow rates.
    EXPECT_LT(DataRing::kMinWords * sizeof(uint16_t), 4u << 20);
}

// The ring is made for the set-up when a measurement starts and given back when it stops. When its memory
// cannot be had, the start is refused before the unit is programmed, with a message that says what and how
// much, on the screen, on stderr and in the log; the program goes on and a later start works.
TEST(MeasureStart, DataRingIsMadeAtTheStartAndGivenBackAtTheStop) {
    SimEnv env;  // stepping mode: no trace flows unless the test moves the unit's time
    ASSERT_TRUE(env.connected);
    env.ctl.app.m_timings.emptyPolls = 100000;
    env.ctl.UseChannels({{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}});
    for (int s = 0; s < 3; ++s) {
        env.ctl.Param(s, 0).m_nSamples = 1024;
        env.ctl.Param(s, 0).m_dTimeInterval = 0.000977;
    }
    DataRing& ring = *env.ctl.app.Ring();
    const int words = DataRingWords(env.ctl.state.m_measParams);
    ASSERT_GT(words, DataRing::kMinWords);

    ring.m_allocate = [](size_t, size_t) -> void* { return nullptr; };
    env.unit->ClearLogs();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(env.ctl.Start());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(env.ctl.state.m_bMeasuring);
    EXPECT_EQ(env.ctl.doc->m_pMeasureThread, nullptr);
    EXPECT_EQ(env.Count(CMD_SET_SAMPLES), 0) << "refused before the unit is programmed";
    EXPECT_EQ(env.Count(CMD_START_MEASUREMENT), 0);
    EXPECT_EQ(ring.Size(), DataRing::kMinWords);
    ASSERT_EQ(env.ctl.notices.CountId(IDS_RING_NO_MEMORY), 1u);
    const std::string text = env.ctl.notices.Notices().back().text;
    const std::string mib = CFormat("%.1f MiB", words * 2.0 / (1 << 20));
    EXPECT_NE(text.find("data ring of " + mib), std::string::npos) << text;
    EXPECT_NE(err.find(text), std::string::npos) << err;
    EXPECT_NE(ReadFileBytes(env.ctl.dir.Path() + "/" + env.ctl.state.m_log.Path()).find(text), std::string::npos);

    ring.m_allocate = [](size_t count, size_t size) { return std::calloc(count, size); };
    ASSERT_TRUE(env.ctl.Start());
    ASSERT_TRUE(env.ctl.state.m_bMeasuring);
    EXPECT_EQ(ring.Size(), words);
    ASSERT_TRUE(env.ctl.Stop());
    EXPECT_EQ(ring.Size(), DataRing::kMinWords);
    EXPECT_EQ(env.ctl.notices.Count(), 1u);
}

// Flags left by a continued start that got no trace before its stop must not reach a new measurement
// of the same document: its first traces would be dropped and its numbering not resynchronised.
TEST(MeasureStart, NewMeasurementClearsStaleContinueFlags) {
    SimEnv env;  // stepping mode: traces flow only while the test moves the unit's time
    ASSERT_TRUE(env.connected);
    env.ctl.app.m_timings.emptyPolls = 100000;
    env.ctl.UseChannels({{0, 0}});
    env.ctl.Param(0, 0).m_dTimeInterval = env.ctl.Param(1, 0).m_dTimeInterval = 0.01;
    auto run = [&](int ms) {
        for (int t = 0; t < ms; t += 10) {
            env.unit->Step(10);
            env.ctl.Pump();
        }
    };
    ASSERT_TRUE(env.ctl.Start());
    run(200);
    ASSERT_TRUE(env.ctl.Stop());
    ASSERT_GT(env.ctl.Channel(0, 0).m_nLastTrace, 0);
    ASSERT_TRUE(env.ctl.Start());  // continued, and stopped before any trace
    ASSERT_TRUE(env.ctl.Stop());
    // A new measurement from the same document on a channel without traces.
    env.ctl.UseChannels({{1, 0}});
    env.ctl.app.SetCurrent(1, 0);
    env.unit->ClearLogs();
    ASSERT_TRUE(env.ctl.Start());
    for (bool f : env.ctl.state.m_bContinueFile) EXPECT_FALSE(f);
    run(200);
    ASSERT_TRUE(env.ctl.Stop());
    ExpectRecordingMatchesSent(env.unit->SentTraces(), env.ctl.Channel(1, 0).m_strRd3Path, 1, 0, 10, 400);
}

// A recording whose record cannot be written (here: the application-data path runs through a file) goes
// on, and the operator is told at its start that it is not protected against a crash, and why.
TEST(MeasureStart, ARecordingWithoutItsRecordIsToldAndGoesOn) {
    SimEnv env;
    ASSERT_TRUE(env.connected);
    env.ctl.app.m_timings.emptyPolls = 100000;
    const std::string file = env.ctl.dir.Path() + "/a-file";
    std::ofstream(file) << "x";
    env.ctl.state.m_strAppDataDir = file + "/appdata";
    env.ctl.UseChannels({{0, 0}});
    env.ctl.Param(0, 0).m_dTimeInterval = 0.01;
    ASSERT_TRUE(env.ctl.Start());
    EXPECT_TRUE(env.ctl.state.m_bMeasuring);
    ASSERT_EQ(env.ctl.notices.CountId(IDS_RECORD_NOT_WRITTEN), 1u);
    const std::string told = env.ctl.notices.Notices().back().text;
    EXPECT_NE(told.find("not protected against a crash"), std::string::npos) << told;
    EXPECT_NE(told.find(file + "/appdata (Not a directory)"), std::string::npos) << told;
    for (int t = 0; t < 200; t += 10) {
        env.unit->Step(10);
        env.ctl.Pump();
    }
    ASSERT_TRUE(env.ctl.Stop());
    EXPECT_GT(ExpectHeaderCountsFile(env.ctl.Channel(0, 0).m_strRd3Path, env.ctl.Param(0, 0).m_nSamples), 0u);
}

// A clean stop puts the data files on the disk before it writes the final headers (which are synced as
// they are written): a power loss just after the stop cannot leave a header counting traces its file lacks.
TEST(MeasureStop, SyncsTheDataFilesBeforeTheFinalHeaders) {
    SimEnv env;
    ASSERT_TRUE(env.connected);
    env.ctl.app.m_timings.emptyPolls = 100000;
    env.ctl.UseChannels({{0, 0}, {1, 1}});
    env.ctl.Param(0, 0).m_dTimeInterval = env.ctl.Param(1, 0).m_dTimeInterval = 0.01;
    ASSERT_TRUE(env.ctl.Start());
    for (int t = 0; t < 200; t += 10) {
        env.unit->Step(10);
        env.ctl.Pump();
    }
    std::mutex m;
    std::vector<std::string> events;  // "sync <fd>" and "header" in the order they happened
    SampleFile::SetSyncFunctionForTest([&](int fd) {
        std::lock_guard<std::mutex> lk(m);
        events.push_back("sync " + std::to_string(fd));
        return ::fdatasync(fd);
    });
    TextWriter::SetWriteFunctionForTest([&](int fd, const void* data, size_t size) -> long {
        if (std::string_view(static_cast<const char*>(data), size).substr(0, 8) == "SAMPLES:") {
            std::lock_guard<std::mutex> lk(m);
            events.push_back("header");
        }
        return ::write(fd, data, size);
    });
    const int a1 = env.ctl.Channel(0, 0).m_file.Fd(), b2 = env.ctl.Channel(1, 1).m_file.Fd();
    const bool stopped = static_cast<bool>(env.ctl.Stop());
    SampleFile::SetSyncFunctionForTest(nullptr);
    TextWriter::SetWriteFunctionForTest(nullptr);
    ASSERT_TRUE(stopped);
    const auto at = [&](const std::string& e) { return std::find(events.begin(), events.end(), e) - events.begin(); };
    const auto firstHeader = at("header");
    ASSERT_LT(firstHeader, static_cast<long>(events.size())) << "no final header written";
    EXPECT_LT(at("sync " + std::to_string(a1)), firstHeader);
    EXPECT_LT(at("sync " + std::to_string(b2)), firstHeader);
    EXPECT_EQ(std::count(events.begin(), events.end(), "header"), 2);
    for (auto [s, c] : {std::pair{0, 0}, std::pair{1, 1}})
        EXPECT_GT(ExpectHeaderCountsFile(env.ctl.Channel(s, c).m_strRd3Path, env.ctl.Param(s, 0).m_nSamples), 0u);
}

TEST(MeasureStop, StoresLeftoversAndResets) {
    SimEnv env;
    env.ctl.app.m_timings.emptyPolls = 100000;
    env.ctl.UseChannels({{0, 0}});
    ASSERT_TRUE(env.ctl.Start());
    // Leftovers: a trace waits in a write ring that the processing has not handed on yet.
    {
        ScopedLock lock(env.ctl.state.m_pLockCounters);
        env.ctl.state.m_nWorkload[3] = 9;
    }
    env.ctl.state.m_bUnitKeyLatch = true;
    env.ctl.state.m_bMeasError[kMeasErrCode02] = false;
    env.unit->ClearLogs();
    ASSERT_TRUE(env.ctl.Stop());
    EXPECT_EQ(env.ctl.doc->m_pMeasureThread, nullptr);
    EXPECT_FALSE(env.ctl.state.m_bMeasuring);
    for (int s = 0; s < kSlotCount; ++s) EXPECT_EQ(env.ctl.state.m_nWorkload[s], 0);
    EXPECT_FALSE(env.ctl.state.m_bUnitKeyLatch);
    for (int s = 0; s < kSlotCount; ++s)
        for (int c = 0; c < kChannelCount; ++c) EXPECT_EQ(env.ctl.Channel(s, c).m_meaBuf.Count(), 0);
    const auto log = AsTuples(env.unit->Commands());
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(std::get<0>(log.front()), 13);
    EXPECT_TRUE(std::find(log.begin(), log.end(), Cmd{96, 0, 20, 0, 0}) != log.end());  // sensor off
    EXPECT_EQ(env.ctl.refreshes, 1);
    EXPECT_FALSE(env.ctl.Stop());  // disabled once stopped
}

TEST(MeasureCommands, UpdateRules) {
    SimEnv env;
    CMeasureApp& app = env.ctl.app;
    for (int measuring = 0; measuring < 2; ++measuring)
        for (int on = 0; on < 2; ++on)
            for (int key = 0; key < 2; ++key) {
                env.ctl.state.m_bMeasuring = measuring;
                env.ctl.state.pisOn = on;
                env.ctl.state.m_measParams.m_nTrigType = key ? 0xFF : 0x80;
                SCOPED_TRACE(measuring * 100 + on * 10 + key);
                EXPECT_EQ(app.OnUpdateMeasureStart(), !measuring && on);
                EXPECT_EQ(app.OnUpdateMeasureStartNew(), !measuring && on);
                EXPECT_EQ(app.OnUpdateMeasureStop(), measuring && on);
                EXPECT_EQ(app.OnUpdateMeasureTrigg(), measuring && key);
            }
    env.ctl.state.m_bMeasuring = false;
    env.ctl.state.pisOn = true;
    env.ctl.app.m_timings.emptyPolls = 100000;
    env.ctl.UseChannels({{0, 1}});
    ASSERT_EQ(env.ctl.doc, nullptr);
    ASSERT_TRUE(env.ctl.StartNew());  // no document: straight to Start
    EXPECT_TRUE(env.ctl.state.m_bMeasuring);
    EXPECT_EQ(env.ctl.filesNew, 1);
    EXPECT_EQ(env.ctl.documentsClosed, 0);
    EXPECT_FALSE(env.ctl.StartNew());  // disabled while measuring
    env.ctl.Stop();
    ASSERT_TRUE(env.ctl.StartNew());  // closes the document, opens a new one, starts
    EXPECT_EQ(env.ctl.documentsClosed, 1);
    EXPECT_EQ(env.ctl.filesNew, 2);
    EXPECT_TRUE(env.ctl.state.m_bMeasuring);
    env.ctl.Stop();
}

}  // namespace
}  // namespace gpr::test
