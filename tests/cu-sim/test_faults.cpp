// The fault hooks: each one shows on the wire exactly as described, and the unit is normal again afterwards.
#include <gtest/gtest.h>

#include "unit_bench.h"

using namespace cusimtest;
using cusim::Fault;
using cusim::FaultRequest;

namespace {

std::vector<Packet> StepAndTake(UnitBench& b, uint32_t ms) {
    b.unit->Step(ms);
    return b.Take();
}

}  // namespace

TEST(CuSimFaults, AnswerFaults) {
    UnitBench b;
    b.Ask(0xFFFF);

    // No answer to the next two unit-id requests; other commands are still answered.
    b.unit->InjectFault({Fault::NoAnswer, 2, 0, 0, 61});
    EXPECT_TRUE(b.Send(61, 0, 1).empty());
    b.Ask(1, 0, 100);
    EXPECT_TRUE(b.Send(61, 0, 1).empty());
    b.Ask(61, 0, 1);
    EXPECT_EQ(b.unit->Stats().unanswered, 2u);

    // A late answer keeps its packet number and leaves when its time comes.
    b.unit->InjectFault({Fault::LateAnswer, 150});
    EXPECT_TRUE(b.Send(4, 0, 3).empty());
    const uint16_t latePk = b.pk;
    EXPECT_TRUE(StepAndTake(b, 149).empty());
    std::vector<Packet> p = StepAndTake(b, 1);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].ansPk, latePk);

    // A stale answer (the previous command's number) comes before the real one.
    b.unit->InjectFault({Fault::StaleAnswer});
    p = b.Send(61, 0, 1);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].ansPk, static_cast<uint16_t>(b.pk - 1));
    EXPECT_EQ(p[1].ansPk, b.pk);

    // FF FF outside discovery: discovery itself does not use it up.
    b.unit->InjectFault({Fault::FfffAnswer});
    b.Ask(0xFFFF);
    auto a = b.Ask(61, 0, 1);
    EXPECT_EQ(a[0], 0xFF);
    EXPECT_EQ(a[1], 0xFF);
    EXPECT_EQ(a[3], 0x71);  // the rest of the identifier is intact
    EXPECT_EQ(Be32(b.Ask(61, 0, 1).data()), b.unit->UnitId());
}

TEST(CuSimFaults, LostFramesOfAPacket) {
    struct Case { Fault kind; uint16_t missing; };
    for (const Case& c : {Case{Fault::LoseFirstFrame, 1}, Case{Fault::LoseMiddleFrame, 2}, Case{Fault::LoseLastFrame, 3}}) {
        UnitBench b;
        b.Ask(1, 0, 2048);  // 4104-byte record: three frames
        b.unit->InjectFault({c.kind});
        b.SendRaw(Command(++b.pk, 14, 0, 1));
        std::vector<uint16_t> dataFrames;
        for (const Bytes& raw : b.frames) {
            Frame f;
            ASSERT_TRUE(DecodeFrame(raw, f));
            if (f.type == 2) dataFrames.push_back(f.frameNum);
        }
        std::vector<uint16_t> expected;
        for (uint16_t n = 1; n <= 3; ++n)
            if (n != c.missing) expected.push_back(n);
        EXPECT_EQ(dataFrames, expected);
        ASSERT_EQ(b.unit->SentTraces().size(), 1u);
        EXPECT_TRUE(b.unit->SentTraces()[0].lost);
        b.frames.clear();
        // The next packet is whole again.
        b.Send(14, 0, 1);
        EXPECT_FALSE(b.unit->SentTraces()[1].lost);
    }
}

TEST(CuSimFaults, PacketNumberJumpAndErrorReport) {
    UnitBench b;
    b.Ask(0xFFFF);
    const uint16_t before = b.Send(61, 0, 1)[0].pk;
    b.unit->InjectFault({Fault::PacketNumberJump, 5});
    EXPECT_EQ(b.Send(61, 0, 1)[0].pk, static_cast<uint16_t>(before + 6));
    EXPECT_EQ(b.Send(61, 0, 1)[0].pk, static_cast<uint16_t>(before + 7));

    b.unit->InjectFault({Fault::ErrorReport, -3, 1234, 21});
    std::vector<Packet> p = b.Take();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].type, 3);
    EXPECT_EQ(p[0].chn, 21);
    EXPECT_EQ(static_cast<int16_t>(Be16(&p[0].bytes[0])), -3);
    EXPECT_EQ(static_cast<int16_t>(Be16(&p[0].bytes[2])), 1234);
    EXPECT_EQ(p[0].dst, kPcMac);

    // Scheduled for later.
    b.unit->InjectFault({Fault::ErrorReport, 7}, 50);
    EXPECT_TRUE(StepAndTake(b, 49).empty());
    EXPECT_EQ(StepAndTake(b, 1).size(), 1u);
}

TEST(CuSimFaults, BrokenFrames) {
    UnitBench b;
    b.Ask(0xFFFF);
    b.unit->InjectFault({Fault::ShortFrame});
    b.unit->InjectFault({Fault::GarbageFrame});
    b.unit->InjectFault({Fault::OverlongFrame, 2000});
    ASSERT_EQ(b.frames.size(), 3u);
    EXPECT_EQ(b.frames[0].size(), 20u);
    EXPECT_EQ(Be16(&b.frames[0][12]), 0x5555);
    EXPECT_EQ(b.frames[1].size(), 60u);
    EXPECT_EQ(Be16(&b.frames[1][12]), 0x5555);
    ASSERT_EQ(b.frames[2].size(), 2000u);
    Frame f;
    ASSERT_TRUE(DecodeFrame(b.frames[2], f));
    EXPECT_EQ(f.type, 2);
    EXPECT_EQ(f.lastFrame, 1);
    EXPECT_EQ(f.frameNum, 1);
    std::vector<uint16_t> words;
    for (size_t i = 0; i + 1 < f.payload.size() - f.refuse; i += 2) words.push_back(Be16(&f.payload[i]));
    bool ok = false;
    std::vector<Rec> r = Records(words, &ok);
    EXPECT_TRUE(ok);
    EXPECT_GT(r.size(), 300u);
    for (const Rec& x : r)
        if (x.type != '@') FAIL() << "unexpected record " << x.type;
}

TEST(CuSimFaults, LyingLengthAndTraceNumberJumps) {
    UnitBench b;
    b.TimeTrigger();
    b.ProgramSlot(0, 40, 100, 1);
    b.Send(12, 0);
    b.unit->Step(1);
    b.Take();
    b.unit->InjectFault({Fault::LyingRecordLength});
    std::vector<Packet> p = StepAndTake(b, 99);
    // The lying record closes its own packet: its length word claims 100 bytes it does not carry.
    bool found = false;
    for (const Packet& x : p) {
        if (x.type != 2 || x.words.size() < 2 || (x.words[1] >> 8) != 'f') continue;
        EXPECT_EQ(x.words[0], 6 + 80 + 100);
        EXPECT_EQ(x.words.size(), 2u + 2 + 40);
        found = true;
    }
    EXPECT_TRUE(found);

    b.unit->InjectFault({Fault::TraceGap, 3});
    std::vector<int32_t> t;
    for (const Rec& r : UnitBench::DataRecords(StepAndTake(b, 200)))
        if (r.type == 'f') t.push_back(TraceNumber(r));
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0], 200 + 300);  // the trace of tick 200, three intervals further on
    EXPECT_EQ(t[1], 300 + 300);

    b.unit->InjectFault({Fault::TraceHugeJump});
    t.clear();
    for (const Rec& r : UnitBench::DataRecords(StepAndTake(b, 100)))
        if (r.type == 'f') t.push_back(TraceNumber(r));
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0], 400 + 300 + 1000000000);
}

TEST(CuSimFaults, UnitDisappearsAndComesBack) {
    UnitBench b;
    b.Ask(0xFFFF);
    b.TimeTrigger();
    b.ProgramSlot(0, 40, 256, 1);  // four traces per second
    b.Send(12, 0);
    b.unit->Step(100);
    b.Take();
    b.unit->InjectFault({Fault::Disappear, 1000});
    EXPECT_TRUE(b.Send(61, 0, 1).empty());
    EXPECT_TRUE(StepAndTake(b, 999).empty());
    EXPECT_TRUE(b.Send(61, 0, 1).empty());
    std::vector<Packet> p = StepAndTake(b, 2);  // back: the status of 1101 ms goes out
    EXPECT_FALSE(p.empty());
    b.Ask(61, 0, 1);
    std::vector<int32_t> t;
    for (const Rec& r : UnitBench::DataRecords(StepAndTake(b, 500)))
        if (r.type == 'f') t.push_back(TraceNumber(r));
    EXPECT_EQ(t, (std::vector<int32_t>{1280, 1536}));
    // Traces due while away were never sent.
    std::vector<int32_t> logged;
    for (const cusim::SentTrace& s : b.unit->SentTraces()) logged.push_back(s.traceNumber);
    EXPECT_EQ(logged, (std::vector<int32_t>{0, 1280, 1536}));
    EXPECT_EQ(b.unit->Stats().unanswered, 2u);
}
