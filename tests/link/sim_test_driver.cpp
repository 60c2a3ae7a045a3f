// The driver against the simulated unit: what each operation puts on the wire, what the unit keeps, and how
// the answers are read.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "acquisition/link/ring_record.h"
#include "data_ring_access.h"
#include "sim_link.h"

namespace gpr::test {
namespace {

using cusim::ModuleKind;

// One row of the wire table: the operation, the command code and parameters expected on the wire,
// and a check of the simulated unit's kept state, or null where nothing kept is checked.
struct OpCase {
    const char* name;
    std::function<void(CDriver&)> op;
    uint16_t cmd, par0;
    uint32_t par1, par2, par3;
    std::function<bool(cusim::ControlUnit&)> kept;  // what the unit keeps, or null
};

TEST(DriverSim, EveryOperationOnTheWire) {
    SimLink s;
    // Slot 3 is the current slot, so commands aimed at it carry 3 as their first parameter.
    s.curSlot = 3;
    ASSERT_TRUE(s.drv.Open());
    using U = cusim::ControlUnit;
    // The parameter columns show the conversions: 401 samples go out as 400, 256 stacks as
    // exponent 8 and 3 stacks as 1, the second signal position 70000 as 4464 after losing 65536,
    // direction -1 as 65535, a wheel count of -5 as 0xFFFFFFFB, and the kill switch and autostack
    // keep only their low byte.
    const OpCase cases[] = {
        {"SetSamples", [](CDriver& d) { d.SetSamples(401); }, 1, 3, 400, 0, 0,
         [](U& u) { return u.Slot(3).samples == 400; }},
        {"SetStacks 256", [](CDriver& d) { d.SetStacks(256); }, 2, 3, 8, 0, 0,
         [](U& u) { return u.Slot(3).stacksExponent == 8; }},
        {"SetStacks 3", [](CDriver& d) { d.SetStacks(3); }, 2, 3, 1, 0, 0, nullptr},
        {"SetStacks 0", [](CDriver& d) { d.SetStacks(0); }, 2, 3, 0, 0, 0, nullptr},
        {"SetSignalPosition", [](CDriver& d) { d.SetSignalPosition(100, 70000); }, 3, 3, 100, 70000 - 65536, 0,
         [](U& u) { return u.Slot(3).signalPosition[0] == 100 && u.Slot(3).signalPosition[1] == 4464; }},
        {"SetFreqSteps", [](CDriver& d) { d.SetFreqSteps(7); }, 4, 3, 7, 0, 0,
         [](U& u) { return u.Slot(3).freqSteps == 7; }},
        {"SetUnitParam", [](CDriver& d) { d.SetUnitParam(0xFFFF, 87, 5); }, 5, 0xFFFF, 87, 5, 0,
         [](U& u) { return u.Unit().wheelSource == 5; }},
        {"SetTraceInterval", [](CDriver& d) { d.SetTraceInterval(5, 12); }, 6, 5, 12, 0, 0,
         [](U& u) { return u.Slot(5).traceInterval == 12; }},
        {"SetTraceModes", [](CDriver& d) { d.SetTraceModes(1, 1); }, 7, 0xFFFF, 1, 1, 0,
         [](U& u) { return u.Unit().bidirectional && u.Unit().missedTraceMode == 1; }},
        {"SetDirection -1", [](CDriver& d) { d.SetDirection(-1); }, 8, 3, 65535, 0, 0,
         [](U& u) { return u.Slot(3).direction == -1; }},
        {"SetWheelCounter", [](CDriver& d) { d.SetWheelCounter(16, 1, -5); }, 9, 16, 1, 0xFFFFFFFB, 0,
         [](U& u) { return u.Unit().wheelCounterEnabled[16] && u.Unit().wheelCounter[16] == -5; }},
        {"SetWheelCounter enable -1", [](CDriver& d) { d.SetWheelCounter(2, -1, 0); }, 9, 2, 0xFFFFFFFF, 0, 0,
         nullptr},
        {"ResetWheelCounter", [](CDriver& d) { d.ResetWheelCounter(16); }, 9, 16, 0, 0, 0,
         [](U& u) { return !u.Unit().wheelCounterEnabled[16] && u.Unit().wheelCounter[16] == 0; }},
        {"StartPrep", [](CDriver& d) { d.StartPrep(0, 0); }, 10, 0, 0, 0, 0,
         [](U& u) { return u.Unit().startPrepCount == 1; }},
        {"SetBeeper", [](CDriver& d) { d.SetBeeper(1); }, 20, 3, 1, 0, 0, [](U& u) { return u.Slot(3).beeper == 1; }},
        {"WheelInputOn", [](CDriver& d) { d.WheelInputOn(16); }, 22, 16, 1, 0, 0,
         [](U& u) { return u.Unit().wheelInputOn[16]; }},
        {"WheelInputOff", [](CDriver& d) { d.WheelInputOff(16); }, 22, 16, 0, 0, 0,
         [](U& u) { return !u.Unit().wheelInputOn[16]; }},
        {"SetRamp", [](CDriver& d) { d.SetRamp(2); }, 27, 3, 2, 0, 0, [](U& u) { return u.Slot(3).ramp == 2; }},
        {"StartPrepAll", [](CDriver& d) { d.StartPrepAll(); }, 36, 0xFFFF, 0, 0, 0,
         [](U& u) { return u.Unit().startPrepAllCount == 1; }},
        {"SetChannelMask", [](CDriver& d) { d.SetChannelMask(3); }, 37, 3, 3, 0, 0,
         [](U& u) { return u.Slot(3).channelMask == 3; }},
        {"SetAutostack", [](CDriver& d) { EXPECT_TRUE(d.SetAutostack(0x101)); }, 40, 3, 1, 0, 0,
         [](U& u) { return u.Slot(3).autostack == 1; }},
        {"SetKillSwitch", [](CDriver& d) { d.SetKillSwitch(0x1234); }, 79, 3, 0x34, 0, 0,
         [](U& u) { return u.Slot(3).killSwitch == 0x34; }},
        {"EmSensor on", [](CDriver& d) { EXPECT_FALSE(d.EmSensor(1)); }, 96, 3, 20, 1, 1,
         [](U& u) { return u.Slot(3).sensorOn; }},
        {"EmSensor off", [](CDriver& d) { EXPECT_FALSE(d.EmSensor(0)); }, 96, 3, 20, 0, 0,
         [](U& u) { return !u.Slot(3).sensorOn; }},
        {"SetHfOption", [](CDriver& d) { EXPECT_FALSE(d.SetHfOption(1)); }, 96, 3, 30, 1, 0,
         [](U& u) { return u.Slot(3).hfOption == 1; }},
        {"EmSensor query", [](CDriver& d) { EXPECT_FALSE(d.EmSensor(2)); }, 65, 3, 20, 0, 0, nullptr},
        {"ReadWheelCount", [](CDriver& d) { d.ReadWheelCount(7); }, 58, 7, 0, 0, 0, nullptr},
        {"ReadUnitId", [](CDriver& d) { d.ReadUnitId(0, 0x101); }, 61, 0, 1, 0, 0, nullptr},
        {"ReadSlotInfoByte", [](CDriver& d) { d.ReadSlotInfoByte(4, 3); }, 65, 4, 4, 0, 0, nullptr},
        {"ReadCalibration", [](CDriver& d) { d.ReadCalibration(1, 2); }, 71, 1, 2, 0, 0, nullptr},
        {"RequestTrace", [](CDriver& d) { EXPECT_EQ(d.RequestTrace(300, 0, 1), 0); }, 14, 0, 2, 0, 0, nullptr},
        {"StartMeasurement", [](CDriver& d) { EXPECT_FALSE(d.StartMeasurement()); }, 12, 3, 0, 0, 0,
         [](U& u) { return u.Unit().streaming; }},
        {"StopMeasurement", [](CDriver& d) { EXPECT_EQ(d.StopMeasurement(), 0); }, 13, 3, 0, 0, 0,
         [](U& u) { return !u.Unit().streaming; }},
    };
    for (const OpCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Counting commands before and after requires each operation to send exactly one, the
        // reads and the trace request included.
        const size_t before = s.unit().Commands().size();
        c.op(s.drv);
        auto cmds = s.unit().Commands();
        ASSERT_EQ(cmds.size(), before + 1) << "one command per operation";
        const cusim::CommandRecord& r = cmds.back();
        EXPECT_EQ(r.cmd, c.cmd);
        EXPECT_EQ(r.par0, c.par0);
        EXPECT_EQ(r.par1, c.par1);
        EXPECT_EQ(r.par2, c.par2);
        EXPECT_EQ(r.par3, c.par3);
        // The two highest parameters stay zero for every operation in the table.
        EXPECT_EQ(r.par4, 0u);
        EXPECT_EQ(r.par5, 0u);
        // Rows with a null check are verified on the wire only.
        if (c.kept) {
            EXPECT_TRUE(c.kept(s.unit()));
        }
    }
}

// Each identity is read back unchanged with a zero return code; only identities whose top four
// bits are 2 count as the single-slot unit.
TEST(DriverSim, UnitIdentity) {
    for (uint32_t id : {0x00000001u, 0x10000571u, 0x20000572u, 0x30000000u, 0x2FFFFFFFu}) {
        SCOPED_TRACE(id);
        cusim::Config cfg = SimConfig();
        cfg.unitId = id;
        SimLink s(cfg);
        ASSERT_TRUE(s.drv.Open());
        int rc = -1;
        EXPECT_EQ(s.drv.ReadUnitId(0, 1, &rc), id);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(s.drv.IsSlottedUnit(), (id >> 28) != 2);
    }
}

TEST(DriverSim, ModulesAndNames) {
    cusim::Config cfg = SimConfig();
    cfg.slots[0].module = ModuleKind::None;
    cfg.slots[1].module = ModuleKind::Opto;
    cfg.slots[2].module = ModuleKind::Coaxial;
    cfg.slots[3].module = ModuleKind::HighFrequency;
    // A kind value outside the named ones, which the driver must report as an unknown, absent
    // module.
    cfg.slots[4].module = static_cast<ModuleKind>(5);
    SimLink s(cfg);
    ASSERT_TRUE(s.drv.Open());
    const struct {
        int slot, type;
        const char* name;
        bool present;
    } rows[] = {{0, 0, "No module", false},
                {1, 4, "Opto module", true},
                {2, 8, "Coaxial module", true},
                {3, 12, "HF module", true},
                {4, 5, "Unknown module", false}};
    // Each slot's type, name and presence are checked, and the slot's info byte is non-zero
    // exactly when its type is.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.slot);
        EXPECT_EQ(s.drv.GetModuleType(r.slot), r.type);
        EXPECT_EQ(s.drv.GetModuleName(r.slot), r.name);
        EXPECT_EQ(s.drv.IsModulePresent(r.slot), r.present);
        EXPECT_EQ(s.drv.ReadSlotInfoByte(r.slot, 0) != 0, r.type != 0);
    }
}

// Reads back values configured into the simulated unit: calibration values, sensor presence per
// slot and wheel counters.
TEST(DriverSim, AnswerValues) {
    cusim::Config cfg = SimConfig();
    // The calibration values include a NaN and the smallest subnormal double, so the read must
    // carry every bit of each value.
    cfg.slots[1].calibration = {1.25e-4, -3.0, std::numeric_limits<double>::quiet_NaN(), 4.9e-324};
    cfg.slots[0].sensorPresent = true;
    cfg.slots[2].sensorPresent = false;
    SimLink s(cfg);
    ASSERT_TRUE(s.drv.Open());
    EXPECT_EQ(s.drv.ReadCalibration(1, 0), 1.25e-4);
    EXPECT_EQ(s.drv.ReadCalibration(1, 1), -3.0);
    EXPECT_TRUE(std::isnan(s.drv.ReadCalibration(1, 2)));
    EXPECT_EQ(s.drv.ReadCalibration(1, 3), 4.9e-324);
    s.curSlot = 0;
    // Sensor queries answer for the current slot: slot 0 has a sensor and slot 2 has none.
    EXPECT_TRUE(s.drv.EmSensor(2));
    s.curSlot = 2;
    EXPECT_FALSE(s.drv.EmSensor(2));
    s.drv.SetWheelCounter(16, 1, -5);
    // A negative counter reads back as its 32-bit two's-complement pattern.
    EXPECT_EQ(s.drv.ReadWheelCount(16), 0xFFFFFFFBu);
    s.drv.SetWheelCounter(3, 1, 123456789);
    EXPECT_EQ(s.drv.ReadWheelCount(3), 123456789u);
}

// A single-slot unit, checked before the link is opened, after Open, and after it falls silent.
TEST(DriverSim, SilentUnitReadsZeros) {
    cusim::Config cfg = SimConfig();
    cfg.unitId = 0x20000572;  // the single-slot unit
    SimLink s(cfg);
    // Before any answer the bytes are zero: the eight-slot unit.
    s.drv.link().m_nAnswerPolls = 2;
    EXPECT_TRUE(s.drv.IsSlottedUnit());
    s.drv.link().m_nAnswerPolls = kTestAnswerPolls;
    ASSERT_TRUE(s.drv.Open());
    EXPECT_FALSE(s.drv.IsSlottedUnit());
    EXPECT_NE(s.drv.ReadCalibration(0, 1), 0.0);
    // The unit stops answering for the rest of the test, so each read below must return zeros and
    // report failure with code 1.
    s.unit().InjectFault({cusim::Fault::Disappear, 1000000});
    s.drv.link().m_nAnswerPolls = 2;  // nothing answers from here on
    int rc = 0;
    EXPECT_EQ(s.drv.ReadUnitId(0, 1, &rc), 0u);
    EXPECT_EQ(rc, 1);
    // As with the zeros before Open, a silent unit counts as slotted again.
    EXPECT_TRUE(s.drv.IsSlottedUnit());
    EXPECT_EQ(s.drv.GetModuleType(0), 0);
    EXPECT_EQ(s.drv.ReadCalibration(0, 1, &rc), 0.0);
    EXPECT_EQ(rc, 1);
}

// Open sends 0xFFFF and then 0xFFFE, and fails unless both are answered; an unanswered first
// command stops it before the second is sent.
TEST(DriverSim, OpenNeedsBothAnswers) {
    {
        SimLink s;
        s.unit().InjectFault({cusim::Fault::NoAnswer, 1, 0, 0, 0xFFFF});
        EXPECT_FALSE(s.drv.Open());
        auto cmds = s.unit().Commands();
        ASSERT_EQ(cmds.size(), 1u);
        EXPECT_EQ(cmds[0].cmd, 0xFFFF);
        EXPECT_TRUE(s.drv.Open());  // the unit answers again
    }
    {
        SimLink s;
        s.unit().InjectFault({cusim::Fault::NoAnswer, 1, 0, 0, 0xFFFE});
        EXPECT_FALSE(s.drv.Open());
        auto cmds = s.unit().Commands();
        ASSERT_EQ(cmds.size(), 2u);
        EXPECT_EQ(cmds[1].cmd, 0xFFFE);
    }
    {
        SimLink s;
        s.pair.SetAdapters({});
        EXPECT_FALSE(s.drv.Open());  // no adapter: nothing to send on
        EXPECT_TRUE(s.unit().Commands().empty());
    }
}

// A re-plugged adapter: the connection attempts of the unit check notice it gone, keep the operator's choice
// while another adapter stands at its index, and reopen it once it is back, without a hardware set-up.
TEST(DriverSim, AdapterRemovedAndMadeAgainIsReopened) {
    // The chosen adapter is sim0 at index 1, behind another adapter with a different address.
    SimLink s;
    s.pair.SetAdapters({{"eth0", "eth0", kOtherMac}, {"sim0", "sim0", kPcMac}});
    s.settings.ifaceIndex = 1;
    ASSERT_TRUE(s.drv.Open());
    EXPECT_EQ(s.drv.link().AdapterAway(), "");

    s.pair.RemoveAdapter("sim0");
    const size_t heard = s.unit().Commands().size();
    // Injecting a command after the removal makes the send fail with the code the test expects,
    // and the link then reports sim0 as away.
    EXPECT_EQ(s.drv.link().cmd_inject(0xFFFF, 0), -102);  // the send fails: the link closes the adapter
    EXPECT_FALSE(s.drv.link().IsOpen());
    EXPECT_EQ(s.drv.link().AdapterAway(), "sim0");
    // Still away: eth0 is the only adapter, but it is not the chosen one.
    EXPECT_FALSE(s.drv.Open());
    // With sim0 still away, eth_Init returns 2 without opening eth0 in its place: the opened name,
    // the stored index and the unit's command count all stay the same.
    EXPECT_EQ(s.drv.link().eth_Init(), 2);
    EXPECT_EQ(s.pair.OpenedName(), "sim0");
    EXPECT_EQ(s.settings.ifaceIndex, 1);
    EXPECT_EQ(s.unit().Commands().size(), heard);

    s.pair.SetAdapters({{"eth0", "eth0", kOtherMac}, {"sim0", "sim0", kPcMac}});
    // Once sim0 is back at index 1, Open reopens it, clears the away name, reaches the unit again
    // and runs a receive thread.
    EXPECT_TRUE(s.drv.Open());
    EXPECT_EQ(s.pair.OpenedName(), "sim0");
    EXPECT_EQ(s.drv.link().AdapterAway(), "");
    EXPECT_GT(s.unit().Commands().size(), heard);
    EXPECT_TRUE(s.drv.link().HasReceiveThread());
}

// Gone while nothing was sent (the receive side only): the next attempt notices it before it sends.
TEST(DriverSim, AdapterGoneIsNoticedBeforeSending) {
    SimLink s;
    ASSERT_TRUE(s.drv.Open());
    s.pair.RemoveAdapter("sim0");
    s.pair.SetAdapters({{"sim0", "sim0", kPcMac}});  // made again at once under the same name
    // The adapter was removed and recreated before any send, yet Open still opens it again: one
    // more open than before.
    const int opens = s.pair.OpenCount();
    EXPECT_TRUE(s.drv.Open());
    EXPECT_EQ(s.pair.OpenCount(), opens + 1);
    // The hardware set-up's close forgets an adapter that was away.
    s.pair.RemoveAdapter("sim0");
    // Removed again, the adapter makes Open fail and is reported as away until eth_Stop clears the
    // record.
    EXPECT_FALSE(s.drv.Open());
    EXPECT_EQ(s.drv.link().AdapterAway(), "sim0");
    s.drv.link().eth_Stop();
    EXPECT_EQ(s.drv.link().AdapterAway(), "");
}

// Fills the data ring with a stale trace record and the answer ring with a junk answer, then
// requests a trace from slot 1 and requires the first record read to be the new 512-sample trace.
TEST(DriverSim, RequestedTraceIsReadableWhenTheExchangeReturns) {
    SimLink s;
    ASSERT_TRUE(s.drv.Open());
    s.curSlot = 1;
    s.drv.SetSamples(512);
    s.drv.SetFreqSteps(2);
    s.drv.SetSignalPosition(2048, 2048);

    // Stale contents in both rings must be gone before the request goes out.
    DataRing& ring = s.drv.link().data_ring();
    const std::vector<uint16_t> stale = TraceRecord(0, 99, 4);
    std::copy(stale.begin(), stale.end(), DataRingAccess::Words(ring));
    DataRingAccess::Set(ring, 0, static_cast<int>(stale.size()), static_cast<int>(stale.size()));
    const uint8_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    s.drv.link().push_answ(0, 1, junk);

    // The record is read right after RequestTrace returns, with no waiting.
    ASSERT_EQ(s.drv.RequestTrace(kTraceRequestPolls, 1, 0), 0);
    RingRecord rec;
    ASSERT_EQ(ReadRecord(ring, rec), RecordRead::Record);
    EXPECT_EQ(rec.type, REC_TRACE);
    EXPECT_EQ(rec.slot, 1);
    EXPECT_EQ(rec.channel, 0);
    ASSERT_EQ(rec.SampleCount(), 512);
    std::vector<int16_t> samples(512);
    rec.CopySamples(samples.data(), 512);
    auto sent = s.unit().SentTraces();
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(sent.back().requested);
    // The samples must match the last trace the unit sent, which must be marked as requested.
    EXPECT_EQ(samples, sent.back().samples);
    crb_entry e;
    EXPECT_EQ(s.drv.link().answer_ring().read_answ(e), 1) << "the stale answer was dropped";
}

// StartMeasurement must empty the data ring of a stale record and drop a junk answer before it
// starts.
TEST(DriverSim, StartEmptiesBothRingsFirst) {
    SimLink s;
    ASSERT_TRUE(s.drv.Open());
    DataRing& ring = s.drv.link().data_ring();
    const std::vector<uint16_t> stale = TraceRecord(0, 99, 4);
    std::copy(stale.begin(), stale.end(), DataRingAccess::Words(ring));
    DataRingAccess::Set(ring, 0, static_cast<int>(stale.size()), static_cast<int>(stale.size()));
    const uint8_t junk[8] = {};
    s.drv.link().push_answ(0, 1, junk);
    EXPECT_FALSE(s.drv.StartMeasurement());
    EXPECT_FALSE(ring.has_data());
    crb_entry e;
    EXPECT_EQ(s.drv.link().answer_ring().read_answ(e), 1);
    EXPECT_EQ(s.drv.StopMeasurement(), 0);
}

}  // namespace
}  // namespace gpr::test
