// Streaming after the start command: trace timing in time and wheel mode, the other records, framing of large
// packets, pauses, key presses and the real-time thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "unit_bench.h"

using namespace cusimtest;
using cusim::Config;

namespace {

struct Stream {
    std::vector<Packet> packets;
    std::vector<uint64_t> packetMs;  // simulated time each packet went out
    std::vector<Rec> records;
};

// Steps the unit 1 ms at a time and notes when each packet leaves.
Stream RunFor(UnitBench& b, uint32_t ms) {
    Stream s;
    for (uint32_t i = 0; i < ms; ++i) {
        b.unit->Step(1);
        for (Packet& p : b.Take()) {
            s.packetMs.push_back(b.unit->NowMs());
            s.packets.push_back(std::move(p));
        }
    }
    s.records = UnitBench::DataRecords(s.packets);
    return s;
}

std::vector<int32_t> TraceNumbers(const std::vector<Rec>& r, int slot, int ch) {
    std::vector<int32_t> out;
    for (const Rec& x : r)
        if (x.type == 'f' && x.slot == slot && x.channel == ch) out.push_back(TraceNumber(x));
    return out;
}

}  // namespace

TEST(CuSimStreaming, TimeModeStreamsEveryIntervalWithAllRecordTypes) {
    UnitBench b;
    b.Ask(0xFFFF);
    b.TimeTrigger();
    b.ProgramSlot(0, 100, 102, 3);  // slot A both channels, 0.1 s
    b.ProgramSlot(2, 64, 512, 1);   // slot C channel 0, 0.5 s
    b.Ask(96, 0, 20, 1, 1);         // slot A sensor on
    b.unit->ScheduleKeyPress(500, 30);
    std::vector<Packet> start = b.Send(12, 0);
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].type, 1);

    Stream s = RunFor(b, 2000);
    // 2000 ms are 2048 ticks: traces at 0, 102, ..., 2040 for slot A and 0, 512, ..., 2048 for slot C.
    std::vector<int32_t> a0 = TraceNumbers(s.records, 0, 0), a1 = TraceNumbers(s.records, 0, 1);
    ASSERT_EQ(a0.size(), 21u);
    for (size_t i = 0; i < a0.size(); ++i) EXPECT_EQ(a0[i], static_cast<int32_t>(102 * i));
    EXPECT_EQ(a1, a0);
    EXPECT_EQ(TraceNumbers(s.records, 2, 0), (std::vector<int32_t>{0, 512, 1024, 1536, 2048}));
    EXPECT_TRUE(TraceNumbers(s.records, 2, 1).empty());
    // The trace of tick 1024 leaves in the 1000th ms.
    for (size_t i = 0; i < s.packets.size(); ++i) {
        for (const Rec& r : UnitBench::DataRecords({s.packets[i]}))
            if (r.type == 'f' && r.slot == 2 && TraceNumber(r) == 1024) {
                EXPECT_EQ(s.packetMs[i], 1000u);
            }
    }

    std::map<char, int> count;
    for (const Rec& r : s.records) ++count[r.type];
    EXPECT_EQ(count['\\'], 21);  // one sensor reading per step of slot A
    EXPECT_GE(count[';'], 10);
    EXPECT_GE(count['@'], 20);
    EXPECT_GE(count['M'], 10);
    EXPECT_GE(count[']'], 10);
    EXPECT_EQ(count[':'], 0);

    bool keySeen = false, keyReleased = false;
    for (const Rec& r : s.records) {
        if (r.type == ']') {
            if (r.payload[0] & 8) keySeen = true;
            else if (keySeen) keyReleased = true;
        }
        if (r.type == '@') {
            EXPECT_EQ(r.payload[0], r.slot == 0 ? 10 : 51);  // 0.1 of the interval
        } else if (r.type == 'M') {
            EXPECT_EQ(r.payload[0], 440);
        } else if (r.type == '\\') {
            for (uint16_t w : r.payload) EXPECT_EQ(w >> 14, 1);  // readings in the low 14 bits
        }
    }
    EXPECT_TRUE(keySeen);
    EXPECT_TRUE(keyReleased);
    // Never 200 ms without a packet.
    for (size_t i = 1; i < s.packetMs.size(); ++i) EXPECT_LE(s.packetMs[i] - s.packetMs[i - 1], 200u);
    // Packets are numbered without gaps.
    for (size_t i = 1; i < s.packets.size(); ++i)
        EXPECT_EQ(s.packets[i].pk, static_cast<uint16_t>(s.packets[i - 1].pk + 1));

    // The stop command ends the stream and is answered.
    std::vector<Packet> stop = b.Send(13, 0);
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_EQ(stop[0].type, 1);
    EXPECT_TRUE(RunFor(b, 500).packets.empty());
    EXPECT_FALSE(b.unit->Unit().streaming);
}

TEST(CuSimStreaming, WheelModeTriggersOnDistanceInTheProgrammedDirection) {
    struct Case { int wheelDir; uint32_t slotDir; int32_t start; int32_t firstT; };
    const Case cases[] = {
        {1, 1, 0, 0},
        {-1, 65535, 0, 0},      // wheel counts down, direction -1: trace numbers still rise
        {1, 1, 300, 300},       // continued file: counter armed at 300
        {-1, 65535, -300, 300},
    };
    for (const Case& c : cases) {
        Config cfg;
        cfg.wheelSpeed = 2.0;  // 2000 ticks per second
        cfg.wheelDirection = c.wheelDir;
        UnitBench b(cfg);
        b.Ask(0xFFFF);
        b.ProgramSlot(1, 80, 50, 1);
        b.Ask(8, 1, c.slotDir);
        b.WheelTrigger(16, c.start);
        b.Send(12, 1);
        Stream s = RunFor(b, 1000);
        std::vector<int32_t> t = TraceNumbers(s.records, 1, 0);
        ASSERT_EQ(t.size(), 41u) << c.wheelDir;  // start position plus 2000 ticks / 50
        for (size_t i = 0; i < t.size(); ++i) EXPECT_EQ(t[i], c.firstT + static_cast<int32_t>(50 * i));
        // Position records carry the raw counter.
        int32_t lastPos = 0;
        int positions = 0;
        for (const Rec& r : s.records)
            if (r.type == ':') {
                lastPos = static_cast<int32_t>(static_cast<uint32_t>(r.payload[0]) << 16 | r.payload[1]);
                ++positions;
            }
        EXPECT_GE(positions, 9);
        EXPECT_EQ(b.unit->Unit().wheelCounter[16], c.start + c.wheelDir * 2000);
        EXPECT_EQ(lastPos, c.start + c.wheelDir * 1802);  // the last status went out at 901 ms
    }
}

TEST(CuSimStreaming, WheelCountsOnlyWhileItsInputIsOnAndEnabled) {
    UnitBench b;
    b.Ask(5, 0xFFFF, 87, 4);
    b.Ask(22, 4, 1);
    b.Ask(9, 4, 1, 0);
    b.unit->Step(250);
    EXPECT_EQ(static_cast<int32_t>(Be32(b.Ask(58, 4).data())), 250);
    EXPECT_EQ(static_cast<int32_t>(Be32(b.Ask(58, 16).data())), 0);
    b.Ask(22, 4, 0);
    b.unit->Step(100);
    EXPECT_EQ(static_cast<int32_t>(Be32(b.Ask(58, 4).data())), 250);
    EXPECT_TRUE(b.frames.empty());  // an idle unit sends nothing on its own
}

TEST(CuSimStreaming, LargeTracesSpanFramesOfAtMost1514Bytes) {
    UnitBench b;
    b.TimeTrigger();
    b.ProgramSlot(0, 2048, 1024, 3);
    b.ProgramSlot(1, 2048, 1024, 3);
    b.Send(12, 0);
    Stream s = RunFor(b, 2);
    ASSERT_FALSE(s.packets.empty());
    const Packet& p = s.packets[0];
    EXPECT_EQ(p.type, 2);
    // Four traces of 2048 samples and the status records: (4 * 4104 + 2 + 3 * 6 + 2 * 6 + ...) bytes.
    EXPECT_GE(p.frames, 12u);
    EXPECT_EQ(TraceNumbers(s.records, 1, 1).size(), 1u);
    const std::vector<cusim::SentTrace> sent = b.unit->SentTraces();
    ASSERT_EQ(sent.size(), 4u);
    int i = 0;
    for (const Rec& r : s.records)
        if (r.type == 'f') {
            EXPECT_EQ(TraceSamples(r), sent[i++].samples);
        }
}

TEST(CuSimStreaming, PauseHoldsTracesButNotTheStatus) {
    UnitBench b;
    b.TimeTrigger();
    b.ProgramSlot(0, 40, 103, 1);
    b.Send(12, 0);
    b.unit->SchedulePause(300, 1000);
    Stream s = RunFor(b, 1600);
    std::vector<int32_t> t = TraceNumbers(s.records, 0, 0);
    // The time counter holds during the pause: 600 running ms are 614 ticks, traces 0..515 every 103.
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t.back(), 515);
    size_t inPause = 0;
    for (size_t i = 0; i < s.packets.size(); ++i)
        if (s.packetMs[i] > 310 && s.packetMs[i] < 1290) {
            ++inPause;
            for (const Rec& r : UnitBench::DataRecords({s.packets[i]})) EXPECT_NE(r.type, 'f');
        }
    EXPECT_GE(inPause, 9u);
}

namespace {

void SendCommand(cusim::ControlUnit& unit, uint16_t pk, uint16_t cmd, uint16_t p0, uint32_t p1, uint32_t p2 = 0) {
    Bytes f = Command(pk, cmd, p0, p1, p2);
    unit.ReceiveFrame(f.data(), f.size());
}

// The set-up the real-time tests stream with: one channel of slot A in time mode, ready for the start command.
void SetUpOneChannel(cusim::ControlUnit& unit) {
    SendCommand(unit, 2, 5, 0xFFFF, 87, 16);
    SendCommand(unit, 3, 5, 0xFFFF, 84, 0);
    SendCommand(unit, 4, 6, 0, 10);
    SendCommand(unit, 5, 1, 0, 50);
    SendCommand(unit, 6, 37, 0, 1);
}

}  // namespace

// A simulator held up while streaming tells how far it fell behind the wall clock: what it missed went out
// late, in one burst.
TEST(CuSimStreaming, RealTimeLagWhileStreamingIsCounted) {
    constexpr int kStallMs = 300;
    std::atomic<bool> stall{false};
    std::atomic<int> sent{0};
    cusim::ControlUnit unit(Config{}, [&](const uint8_t*, size_t) {
        ++sent;
        if (stall.exchange(false)) std::this_thread::sleep_for(std::chrono::milliseconds(kStallMs));
    });
    SetUpOneChannel(unit);
    ASSERT_TRUE(unit.StartRealTime());
    SendCommand(unit, 7, 12, 0, 0);
    auto waitUntil = [](auto done) {
        for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    };
    ASSERT_TRUE(waitUntil([&] { return sent.load() > 20; }));
    stall = true;
    ASSERT_TRUE(waitUntil([&] { return !stall.load(); }));
    const int after = sent.load();
    ASSERT_TRUE(waitUntil([&] { return sent.load() > after + 20; }));
    unit.Stop();
    EXPECT_GE(unit.Stats().longestLagMs, static_cast<uint64_t>(kStallMs - 10));
}

TEST(CuSimStreaming, RealTimeThreadStreamsUntilStopped) {
    std::mutex mu;
    std::vector<Bytes> frames;
    {
        cusim::ControlUnit unit(Config{}, [&](const uint8_t* d, size_t n) {
            std::lock_guard<std::mutex> l(mu);
            frames.emplace_back(d, d + n);
        });
        SetUpOneChannel(unit);
        ASSERT_TRUE(unit.StartRealTime());
        EXPECT_FALSE(unit.StartRealTime());
        EXPECT_FALSE(unit.Step(1));
        SendCommand(unit, 7, 12, 0, 0);
        for (int i = 0; i < 200 && unit.SentTraces().size() < 5; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_GE(unit.SentTraces().size(), 5u);
        unit.Stop();
        EXPECT_TRUE(unit.Step(1));
        ASSERT_TRUE(unit.StartRealTime());  // the destructor joins it
    }
    std::lock_guard<std::mutex> l(mu);
    bool ok = false;
    std::string why;
    Assemble(frames, &ok, &why);
    EXPECT_TRUE(ok) << why;
}
