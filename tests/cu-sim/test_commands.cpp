// Command frames in, answer frames out: layouts byte by byte, addressing, numbering and the state commands set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "unit_bench.h"

using namespace cusimtest;
using cusim::Config;
using cusim::ModuleKind;

// The discovery answer is built byte for byte: destination and source MACs, type 0x5555, the
// unit's own packet number, answer type 1, the echoed command number, then eight answer bytes from
// 20 to 27 starting FF FF, zero padding, and a four-byte trailer at 56..59.
TEST(CuSimCommands, DiscoveryAnswerIsAMinimumFrameToTheSenderWithFfff) {
    Config cfg;
    cfg.firstPacketNumber = 7;
    UnitBench b(cfg);
    b.SendRaw(Command(0x1234, 0xFFFF, 0, 0, 0, 0, kBroadcast, kPcMac));
    ASSERT_EQ(b.frames.size(), 1u);
    const Bytes& f = b.frames[0];
    Bytes expected(60, 0);
    std::memcpy(expected.data(), kPcMac.data(), 6);
    std::memcpy(expected.data() + 6, cfg.mac.data(), 6);
    expected[12] = 0x55; expected[13] = 0x55;
    expected[14] = 0x00; expected[15] = 0x07;  // cur_pk_num: the first packet
    expected[16] = 1;                          // answer
    expected[17] = 0;
    expected[18] = 0x12; expected[19] = 0x34;  // ans_pk_num = the command's pk_num
    expected[20] = 0xFF; expected[21] = 0xFF;  // teaches the PC our MAC
    // The eight answer bytes fill 20..27, so the pad runs from 28 to 55: 56 - 28 = 28 bytes,
    // recorded in the trailer.
    expected[56] = 28;                         // pad bytes after the 8 answer bytes
    expected[57] = 1;                          // last frame
    expected[58] = 0; expected[59] = 1;        // frame 1
    EXPECT_EQ(f, expected);
}

TEST(CuSimCommands, AnswersGoToEachCommandsSourceAndCountEveryPacket) {
    Config cfg;
    // Starting at 65535 makes the second answer wrap the 16-bit counter to 0 and the third reach
    // 1.
    cfg.firstPacketNumber = 65535;
    UnitBench b(cfg);
    const Mac other = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    b.SendRaw(Command(10, 0xFFFF, 0, 0, 0, 0, kBroadcast, kPcMac));
    // Sent to the unit from a different station: the answer must go back to that station, not to
    // the PC.
    b.SendRaw(Command(11, 0xFFFE, 0, 0, 0, 0, b.unitMac, other));
    b.SendRaw(Command(12, 61, 0, 1, 0, 0, b.unitMac, kPcMac));
    std::vector<Packet> p = b.Take();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].pk, 65535);
    EXPECT_EQ(p[1].pk, 0);  // wraps
    EXPECT_EQ(p[2].pk, 1);
    EXPECT_EQ(p[0].dst, kPcMac);
    EXPECT_EQ(p[1].dst, other);
    EXPECT_EQ(p[2].dst, kPcMac);
    EXPECT_EQ(p[1].ansPk, 11);
    // Only discovery answers start with FF FF.
    EXPECT_NE(Be16(p[1].bytes.data()), 0xFFFF);
    EXPECT_NE(Be16(p[2].bytes.data()), 0xFFFF);
    // Discovery answers count too, so three commands give three sent packets.
    EXPECT_EQ(b.unit->Stats().packetsSent, 3u);
}

TEST(CuSimCommands, ReadingCommandsAnswerFromTheConfiguration) {
    Config cfg;
    cfg.unitId = 0x1ABCDEF0;
    // Slot 3 gets a high-frequency module with a sensor and four calibration values; slot 5 gets
    // an opto module without one. The other slots keep the default fit.
    cfg.slots[3] = {ModuleKind::HighFrequency, true, {1e-5, 2.5e-5, 7.25e-5, 0.1}};
    cfg.slots[5] = {ModuleKind::Opto, false, {}};
    UnitBench b(cfg);
    b.Ask(0xFFFF);

    auto id = b.Ask(61, 0, 1);
    EXPECT_EQ(Be32(id.data()), 0x1ABCDEF0u);

    struct { uint16_t slot; uint8_t occupied; uint8_t typeByte; uint8_t sensor; } slots[] = {
        {0, 1, 0x80, 1},  // coaxial with sensor (default fit)
        {1, 1, 0x40, 0},  // opto
        {3, 1, 0xC0, 1},  // high-frequency with sensor
        {5, 1, 0x40, 0},
        {7, 0, 0x00, 0},  // empty
    };
    for (const auto& s : slots) {
        // Parameter 4 asks for module info: byte 0 is the occupied flag and byte 3 the type byte.
        // Parameter 20 asks for the sensor, and any nonzero first byte counts as present.
        auto info = b.Ask(65, s.slot, 4);
        EXPECT_EQ(info[0], s.occupied) << "slot " << s.slot;
        EXPECT_EQ(info[3], s.typeByte) << "slot " << s.slot;
        auto sensor = b.Ask(65, s.slot, 20);
        EXPECT_EQ(sensor[0] != 0, s.sensor != 0) << "slot " << s.slot;
    }

    for (uint32_t ramp = 0; ramp < 4; ++ramp) {
        auto a = b.Ask(71, 3, ramp);
        uint64_t bits = 0;
        // Folding from byte 7 down to byte 0 makes a[0] the lowest byte, so the double is rebuilt
        // bit for bit and can be compared exactly.
        for (int i = 7; i >= 0; --i) bits = bits << 8 | a[i];  // little-endian, as received
        double v;
        std::memcpy(&v, &bits, 8);
        EXPECT_EQ(v, cfg.slots[3].calibration[ramp]);
    }

    // Command 9 writes -1234 into counter 16 as an unsigned word. Command 58 reads it back
    // big-endian, and casting to int32 restores the sign.
    b.Ask(9, 16, 1, static_cast<uint32_t>(-1234));
    EXPECT_EQ(static_cast<int32_t>(Be32(b.Ask(58, 16).data())), -1234);
}

TEST(CuSimCommands, T4rReportsItsIdentityAndOneSlot) {
    Config cfg;
    cfg.model = cusim::Model::T4R;
    UnitBench b(cfg);
    // The top four bits of a T4R's unit id are 2.
    EXPECT_EQ(Be32(b.Ask(61, 0, 1).data()) >> 28, 2u);
    EXPECT_NE(b.Ask(65, 0, 4)[0], 0);
    EXPECT_EQ(b.Ask(65, 1, 4)[0], 0);  // the default fit's slot B is not there on a T4R
    // Its single channel: a request for channel 1 brings an answer but no trace.
    b.Ask(1, 0, 100);
    // A channel mask of 2 selects channel 1. The T4R has only channel 0, so only the answer (type
    // 1) comes back.
    std::vector<Packet> p = b.Send(14, 0, 2);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].type, 1);
}

TEST(CuSimCommands, SettingCommandsLeaveTheirState) {
    UnitBench b;
    b.Ask(0xFFFF);
    // 401 samples are requested, but the slot state holds 400. The command log keeps the raw 401.
    b.Ask(1, 2, 401);
    b.Ask(2, 2, 8);
    b.Ask(3, 2, 100, 200);
    b.Ask(4, 2, 12);
    b.Ask(6, 2, 50);
    // 65535 is read back as direction -1.
    b.Ask(8, 2, 65535);
    b.Ask(20, 2, 1);
    b.Ask(27, 2, 3);
    b.Ask(37, 2, 2);
    b.Ask(40, 2, 1);
    b.Ask(79, 2, 0x2A);
    b.Ask(96, 2, 20, 1, 1);
    b.Ask(96, 2, 30, 1, 0);
    b.Ask(5, 0xFFFF, 87, 3);
    b.Ask(7, 0xFFFF, 1, 1);
    b.Ask(22, 3, 1);
    // Counter selector 0xFFFF reaches every counter. Counters 0, 7 and 16 are checked for enabled
    // and 500.
    b.Ask(9, 0xFFFF, 1, 500);
    b.Ask(10, 0, 0, 0);
    b.Ask(36, 0xFFFF);
    // Slot 9 does not exist; slot 0 is checked later to show that nothing leaked into another
    // slot.
    b.Ask(1, 9, 300);  // no such slot: answered, nothing stored

    const cusim::SlotState s = b.unit->Slot(2);
    EXPECT_EQ(s.samples, 400u);
    EXPECT_EQ(s.stacksExponent, 8u);
    EXPECT_EQ(s.signalPosition[0], 100);
    EXPECT_EQ(s.signalPosition[1], 200);
    EXPECT_EQ(s.freqSteps, 12);
    EXPECT_EQ(s.traceInterval, 50u);
    EXPECT_EQ(s.direction, -1);
    EXPECT_EQ(s.beeper, 1u);
    EXPECT_EQ(s.ramp, 3);
    EXPECT_EQ(s.channelMask, 2);
    EXPECT_EQ(s.autostack, 1);
    EXPECT_EQ(s.killSwitch, 0x2A);
    EXPECT_TRUE(s.sensorOn);
    EXPECT_EQ(s.hfOption, 1);
    EXPECT_EQ(b.unit->Slot(0).samples, 0u);

    const cusim::UnitState u = b.unit->Unit();
    EXPECT_EQ(u.wheelSource, 3u);
    EXPECT_FALSE(u.timeTrigger);  // a wheel input was switched on after item 84
    EXPECT_TRUE(u.bidirectional);
    EXPECT_EQ(u.missedTraceMode, 1u);
    EXPECT_TRUE(u.wheelInputOn[3]);
    for (int src : {0, 7, 16}) {
        EXPECT_TRUE(u.wheelCounterEnabled[src]);
        EXPECT_EQ(u.wheelCounter[src], 500);
    }
    EXPECT_EQ(u.startPrepCount, 1u);
    EXPECT_EQ(u.startPrepAllCount, 1u);

    // The command log holds the arguments as decoded.
    const std::vector<cusim::CommandRecord> log = b.unit->Commands();
    // Entry 0 is the discovery, so entry 1 is the first set-samples command and entry 3 the
    // signal-position command with both of its values.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[1].cmd, 1);
    EXPECT_EQ(log[1].par0, 2);
    EXPECT_EQ(log[1].par1, 401u);
    EXPECT_EQ(log[3].par1, 100u);
    EXPECT_EQ(log[3].par2, 200u);
}

// A number outside the command table is answered with zeros and changes nothing; the command log names
// every command from the same table.
TEST(CuSimCommands, UnknownCommandsAreAnsweredWithZerosAndNamedUnknown) {
    UnitBench b;
    b.Ask(1, 2, 400);
    const cusim::SlotState before = b.unit->Slot(2);
    // These numbers lie outside the command table, including 97 right after the slot-parameter
    // command 96. Each must answer eight zero bytes and be named "unknown".
    for (uint16_t cmd : {0, 11, 15, 95, 97, 0xFFFD}) {
        EXPECT_EQ(b.Ask(cmd, 2, 20, 1), (std::array<uint8_t, 8>{})) << cmd;
        EXPECT_STREQ(cusim::ControlUnit::CommandName(cmd), "unknown") << cmd;
    }
    const cusim::SlotState after = b.unit->Slot(2);
    EXPECT_EQ(after.samples, before.samples);
    EXPECT_EQ(after.sensorOn, before.sensorOn);
    // Parameters 20 and 1 would switch the sensor on if command 96 had run, so the sensor flag and
    // the other slot parameters must not change.
    EXPECT_EQ(after.otherSlotParams, before.otherSlotParams);
    // No unknown command starts streaming.
    EXPECT_FALSE(b.unit->Unit().streaming);

    const std::pair<uint16_t, const char*> named[] = {
        {1, "CMD_SET_SAMPLES"},       {12, "CMD_START_MEASUREMENT"}, {13, "CMD_STOP_MEASUREMENT"},
        {79, "CMD_SET_KILLSWITCH"},   {96, "CMD_SET_SLOT_PARAM"},    {0xFFFE, "CMD_CONNECT"},
        {0xFFFF, "CMD_DISCOVER"},
    };
    for (const auto& [cmd, name] : named) EXPECT_STREQ(cusim::ControlUnit::CommandName(cmd), name) << cmd;
}

TEST(CuSimCommands, BadFramesAreCountedAndIgnored) {
    UnitBench b;
    // Each bad frame is a copy of this valid read-id command with one field broken.
    Bytes good = Command(5, 61, 0, 1);
    good[0] = 0xFF; // broadcast is accepted
    Bytes foreignType = good;
    foreignType[12] = 0x08; foreignType[13] = 0x00;
    Bytes otherStation = Command(5, 61, 0, 1, 0, 0, {0x02, 1, 2, 3, 4, 5});
    Bytes twoFrames = good;
    // Byte 101 is the last-frame flag and byte 103 the low byte of the frame number. A command
    // must arrive as a single, final frame 1.
    twoFrames[101] = 0;  // not the last frame
    Bytes secondFrame = good;
    secondFrame[103] = 2;
    Bytes shortCmd(good.begin(), good.begin() + 60);
    Bytes tiny(good.begin(), good.begin() + 10);

    for (const Bytes* f : {&foreignType, &otherStation, &twoFrames, &secondFrame, &shortCmd, &tiny}) b.SendRaw(*f);
    // A null frame of length 0 brings the received count to 7 and is the third short frame, after
    // the 60- and 10-byte cuts. The foreign pair is the IPv4 type and another station's MAC. The
    // malformed pair is the two frame-trailer cases.
    b.unit->ReceiveFrame(nullptr, 0);
    EXPECT_TRUE(b.frames.empty());
    cusim::Counters c = b.unit->Stats();
    EXPECT_EQ(c.framesReceived, 7u);
    EXPECT_EQ(c.ignoredForeign, 2u);
    EXPECT_EQ(c.ignoredMalformed, 2u);
    EXPECT_EQ(c.ignoredShort, 3u);
    EXPECT_EQ(c.commands, 0u);

    // Random frames never crash the unit; a valid command afterwards is still answered.
    std::mt19937 rng(5);
    for (int i = 0; i < 3000; ++i) {
        Bytes f(rng() % 200);
        for (auto& x : f) x = static_cast<uint8_t>(rng());
        // Each odd iteration with more than 14 bytes gets a broadcast destination and type 0x5555,
        // so it gets past the address and type checks into command decoding.
        if (f.size() > 14 && (i & 1)) { f[12] = 0x55; f[13] = 0x55; std::memcpy(f.data(), kBroadcast.data(), 6); }
        b.SendRaw(f);
    }
    b.frames.clear();
    // The unit must still answer a normal command after the random frames.
    b.Ask(61, 0, 1);
}

TEST(CuSimCommands, TraceRequestSendsTheTraceBeforeTheAnswer) {
    UnitBench b;
    b.Ask(0xFFFF);
    b.Ask(1, 0, 1024);
    b.Ask(4, 0, 2);
    b.Ask(3, 0, 2048, 2048);
    b.Ask(96, 0, 20, 1, 1);  // sensor on: its record follows the trace
    std::vector<Packet> p = b.Send(14, 0, 2);  // slot A, channel 1
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].type, 2);
    EXPECT_EQ(p[1].type, 1);
    EXPECT_EQ(p[1].ansPk, b.pk);
    // The trace packet takes one packet number and the answer the next, so the trace leaves first.
    EXPECT_EQ(p[1].pk, static_cast<uint16_t>(p[0].pk + 1));
    EXPECT_EQ(p[0].frames, 2u);  // 2054 + 10 bytes do not fit one frame
    std::vector<Rec> r = UnitBench::DataRecords({p[0]});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].type, 'f');
    EXPECT_EQ(r[0].slot, 0);
    EXPECT_EQ(r[0].channel, 1);
    // The length word counts a 6-byte header plus two bytes per sample: 6 + 2 × 1024 = 2054.
    EXPECT_EQ(p[0].words[0], 6 + 2 * 1024);
    EXPECT_EQ(TraceSamples(r[0]).size(), 1024u);
    EXPECT_EQ(r[1].type, '\\');
    EXPECT_EQ(r[1].channel, 0);
    EXPECT_EQ(r[1].payload.size(), 4u);

    std::vector<cusim::SentTrace> sent = b.unit->SentTraces();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].requested);
    EXPECT_EQ(sent[0].samples, TraceSamples(r[0]));

    // An empty slot answers without a trace.
    p = b.Send(14, 6, 1);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].type, 1);
}

TEST(CuSimCommands, RollWheelMovesOnlyCountingInputsBothWays) {
    cusim::Config cfg;
    // At zero speed, stepping never moves the wheel; only RollWheel does.
    cfg.wheelSpeed = 0.0;
    cfg.wheelDirection = -1;
    UnitBench b(cfg);
    b.Ask(0xFFFF);
    b.Ask(22, 2, 1);
    b.Ask(9, 2, 1, 0);
    b.Ask(9, 16, 1, 7);  // enabled, but its input is off
    b.unit->RollWheel(1000);
    // With the wheel direction set to -1, rolling 1000 counts down to -1000. Rolling -250 then
    // counts up by 250, to -750.
    EXPECT_EQ(static_cast<int32_t>(Be32(b.Ask(58, 2).data())), -1000);  // counted as the wheel's direction
    b.unit->RollWheel(-250);
    EXPECT_EQ(static_cast<int32_t>(Be32(b.Ask(58, 2).data())), -750);
    EXPECT_EQ(static_cast<int32_t>(Be32(b.Ask(58, 16).data())), 7);
    // With input 2 switched off, further rolling leaves its counter at -750.
    b.Ask(22, 2, 0);
    b.unit->RollWheel(5);
    EXPECT_EQ(static_cast<int32_t>(Be32(b.Ask(58, 2).data())), -750);
}
