// Single traces for the dialogs and key-triggered traces, against the simulated unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "sim_env.h"

namespace gpr::test {
namespace {

TEST(SingleTrace, CommandsAndCopy) {
    SimEnv env;
    env.ctl.app.SetCurrent(1, 1);
    // Slot 1, channel 1 is made current, so the single trace is requested from and sent by that
    // channel, as sent[0].slot and sent[0].channel check below.
    env.ctl.Param(1, 1).m_nStacks = 32;
    env.ctl.Param(1, 1).m_nSignalPos = 200;
    env.ctl.Param(1, 1).m_nSamples = 300;
    // The buffer is filled with 77 so any entry the copy did not touch is detectable. Its 2048
    // entries exceed the 300 samples, so the whole trace fits.
    std::vector<int16_t> buf(2048, 77);
    env.ctl.app.AcquireSingleTrace(buf.data(), 2048);
    EXPECT_EQ(env.unit->Slot(1).stacksExponent, 4u);  // 16 stacks
    // Both signal-position entries of the slot receive the same configured value of 200.
    EXPECT_EQ(env.unit->Slot(1).signalPosition[0], 200);
    EXPECT_EQ(env.unit->Slot(1).signalPosition[1], 200);
    const auto sent = env.unit->SentTraces();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].slot, 1);
    EXPECT_EQ(sent[0].channel, 1);
    EXPECT_TRUE(std::equal(sent[0].samples.begin(), sent[0].samples.end(), buf.begin()));
    EXPECT_EQ(buf[300], 77);  // nothing written past the trace
    EXPECT_FALSE(env.ctl.state.m_bMeasError[kMeasErrCode02]);

    // With autostack on, the test expects exponent 1 even though m_nStacks is still 32.
    env.ctl.state.m_measParams.m_bAutostack = true;
    env.ctl.app.AcquireSingleTrace(buf.data(), 2048);
    EXPECT_EQ(env.unit->Slot(1).stacksExponent, 1u);  // 2 stacks
}

TEST(SingleTrace, FailuresAndRefusal) {
    SimEnv env;
    std::vector<int16_t> buf(2048, 5);
    env.unit->InjectFault({cusim::Fault::NoAnswer, 1, 0, 0, 14});
    // The unanswered request sets code 02 and copies nothing, so buf[0] keeps its fill value 5.
    env.ctl.app.AcquireSingleTrace(buf.data(), 2048);
    EXPECT_TRUE(env.ctl.state.m_bMeasError[kMeasErrCode02]);
    EXPECT_EQ(buf[0], 5);

    // While measuring nothing reaches the unit, the ring or the flags.
    env.ctl.state.m_bMeasError[kMeasErrCode02] = false;
    env.ctl.state.m_bMeasuring = true;
    // The logs are cleared first, so Commands() lists only what the refused call sent.
    env.unit->ClearLogs();
    env.ctl.app.AcquireSingleTrace(buf.data(), 2048);
    EXPECT_TRUE(env.unit->Commands().empty());
    EXPECT_EQ(buf[0], 5);
    EXPECT_FALSE(env.ctl.state.m_bMeasError[kMeasErrCode02]);
    env.ctl.state.m_bMeasuring = false;
}

TEST(SingleTrace, CopyStopsAtTheCapacity) {
    SimEnv env;
    env.ctl.Param(0, 0).m_nSamples = 300;
    // Every capacity is below the 300 samples, so each copy must stop early. For example, a
    // capacity of 100 fills buf[0..99] and leaves buf[100] at -7. The 301-entry buffer keeps
    // buf[cap] in range even for 299.
    for (int cap : {0, 1, 100, 299}) {
        SCOPED_TRACE(cap);
        std::vector<int16_t> buf(301, -7);
        env.unit->ClearLogs();
        env.ctl.app.AcquireSingleTrace(buf.data(), cap);
        const auto sent = env.unit->SentTraces();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + cap, sent[0].samples.begin()));
        EXPECT_EQ(buf[cap], -7);
        EXPECT_FALSE(env.ctl.state.m_bMeasError[kMeasErrCode02]);
    }
}

// Random sample counts, capacities and record lengths that claim more than the unit sent: the copy never
// writes past the capacity and, for an honest record, is exactly the first min(capacity, n) samples.
TEST(SingleTrace, RandomLengthsAgainstCapacities) {
    SimEnv env;
    // A fixed seed makes every round reproducible when a SCOPED_TRACE reports a failure.
    std::mt19937 rng(7);
    // The 64 guard entries past the capacity must keep kFill in every round, lying or not.
    constexpr int kGuard = 64;
    constexpr int16_t kFill = -12345;
    for (int round = 0; round < 150; ++round) {
        // Sample counts reach 2600 and capacities reach 2100, so rounds occur where the trace is
        // longer than the buffer and rounds where it is shorter.
        const int samples = std::uniform_int_distribution<int>(0, 2600)(rng);
        const int cap = std::uniform_int_distribution<int>(0, 2100)(rng);
        // Rounds 4, 9, 14 and so on inject a record length between 1 and 70000 words.
        const bool lying = round % 5 == 4;
        SCOPED_TRACE(::testing::Message() << "samples " << samples << " capacity " << cap << " lying " << lying);
        env.ctl.Param(0, 0).m_nSamples = static_cast<uint16_t>(samples);
        if (lying)
            env.unit->InjectFault({cusim::Fault::LyingRecordLength,
                                   std::uniform_int_distribution<int>(1, 70000)(rng)});
        env.unit->ClearLogs();
        std::vector<int16_t> buf(cap + kGuard, kFill);
        env.ctl.app.AcquireSingleTrace(buf.data(), cap);
        ASSERT_TRUE(std::all_of(buf.begin() + cap, buf.end(), [](int16_t v) { return v == kFill; }));
        const auto sent = env.unit->SentTraces();
        ASSERT_EQ(sent.size(), 1u);
        // n is the expected copy length. For example, 500 samples sent into a capacity of 300
        // gives n = 300, and 200 samples sent gives n = 200.
        const int n = std::min<int>(cap, static_cast<int>(sent[0].samples.size()));
        if (lying) {
            // A record that claims words that never came is not copied from.
            EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](int16_t v) { return v == kFill; }));
        } else {
            EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + n, sent[0].samples.begin()));
            EXPECT_TRUE(std::all_of(buf.begin() + n, buf.end(), [](int16_t v) { return v == kFill; }));
        }
        // Code 02 is cleared so that every round starts with the same flags.
        env.ctl.state.m_bMeasError[kMeasErrCode02] = false;
    }
}

TEST(KeyTrigger, SecondOfThreeRequestsFails) {
    SimEnv env;
    env.ctl.state.m_measParams.m_nTrigType = 0xFF;
    // Three channels in two slots are used, so a key trigger issues three trace requests.
    env.ctl.UseChannels({{0, 0}, {0, 1}, {2, 0}});
    ASSERT_TRUE(env.ctl.Start());
    env.unit->ClearLogs();
    // One of the three requests is not answered; the others are still requested and stored.
    env.unit->InjectFault({cusim::Fault::NoAnswer, 1, 0, 0, 14}, 0);
    ASSERT_TRUE(env.ctl.Trigg());
    std::vector<std::pair<uint16_t, uint32_t>> requests;
    for (const auto& c : env.unit->Commands())
        if (c.cmd == 14) requests.emplace_back(c.par0, c.par1);
    // All three requests (command 14) are still sent although one goes unanswered.
    EXPECT_EQ(requests.size(), 3u);
    EXPECT_TRUE(env.ctl.state.m_bMeasError[kMeasErrCode01]);
    EXPECT_FALSE(env.ctl.state.m_bMeasuring);  // stopped by the processing
    EXPECT_TRUE(env.ctl.notices.Saw(IDS_MEAS_ERROR_01));
    EXPECT_EQ(env.ctl.notices.CountId(IDS_MEAS_ERROR_01), 1u);
    const auto n = env.ctl.notices.Notices();
    // The second notice is the text message that accompanies the code 01 notice.
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[1].text, "TRIGG can't return data!");
    EXPECT_EQ(n[1].caption, "Error");
    EXPECT_EQ(env.ctl.beeps, (std::vector<std::pair<int, int>>{{300, 200}}));
    // Which of slot 0's two channels lost its trace is not fixed, so only their sum of 1 is
    // checked. The slot 2 channel stored its trace.
    EXPECT_EQ(env.ctl.Channel(0, 1).m_nLastTrace + env.ctl.Channel(0, 0).m_nLastTrace, 1);
    EXPECT_EQ(env.ctl.Channel(2, 0).m_nLastTrace, 1);
}

}  // namespace
}  // namespace gpr::test
