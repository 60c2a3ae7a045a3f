// Traces, the write ring and the display store keyed by file trace number.
#include <gtest/gtest.h>

#include <random>

#include "model/trace.h"
#include "model/radar_data_context.h"
#include "model/trace_ring.h"
#include "store_fixture.h"

namespace gpr {
namespace {

using test::IsTrace;
using test::IsZero;
using test::TraceSamples;

// CopyFrom copies as many samples as the smaller of the two traces holds and returns that count.
// Here dst has 6 nines and src has 1,2,3, so 3 are copied and dst's last three stay 9. A CSTrace
// of 2 takes only 2 from the 6. A default CSTrace holds 2048 samples.
TEST(StoreTrace, CopyFromKeepsTheTailAndCounts) {
    CSTrace dst(6);
    for (int i = 0; i < 6; ++i) dst.m_pSamples[i] = 9;
    CSTrace src(3);
    src.m_pSamples[0] = 1, src.m_pSamples[1] = 2, src.m_pSamples[2] = 3;
    EXPECT_EQ(dst.CopyFrom(src), 3);
    EXPECT_EQ(std::vector<int16_t>(dst.m_pSamples, dst.m_pSamples + 6), (std::vector<int16_t>{1, 2, 3, 9, 9, 9}));
    CSTrace small(2);
    EXPECT_EQ(small.CopyFrom(dst), 2);
    EXPECT_EQ(CSTrace().m_nCount, 2048);
}

// Integer division truncates toward zero. {1,2,-4} sums to -1, and -1/3 gives 0. 27/4 gives 6, and
// -27/4 gives -6, not -7. An empty trace gives 0 rather than dividing by zero. Two 32767s must
// average to 32767, so the sum is held wider than int16.
TEST(StoreTrace, MeanTruncatesTowardZero) {
    struct Case {
        std::vector<int16_t> samples;
        int mean;
    } cases[] = {{{1, 2, -4}, 0}, {{5, 6, 7, 9}, 6}, {{-5, -6, -7, -9}, -6}, {{}, 0}, {{32767, 32767}, 32767}};
    for (const Case& c : cases) {
        CSTrace t(static_cast<int>(c.samples.size()));
        t.CopyFrom(c.samples.data(), static_cast<int>(c.samples.size()));
        EXPECT_EQ(t.Mean(), c.mean);
    }
}

// Resize clamps the count to 0..32767 and zeroes the samples on each call, so the 5 written first
// is gone. With 10 zeros left, Mean is 0.
TEST(StoreTrace, ResizeKeepsTheCountWithinShortRange) {
    CSTrace t(4);
    t.m_pSamples[0] = 5;
    for (auto [asked, expect] : {std::pair{40000, 32767}, {-1, 0}, {10, 10}}) {
        t.Resize(asked);
        EXPECT_EQ(t.m_nCount, expect);
        EXPECT_TRUE(IsZero(t.m_pSamples, t.m_nCount));
    }
    EXPECT_EQ(t.Mean(), 0);
}

// Each round stores the samples, tags the write slot with its number, then advances. After 500
// rounds only 499 remain and trace 0 is gone. Drain hands them over oldest first with their
// numbers, returns how many it gave, and leaves the ring empty. The s[0] == n check ties each
// slot's samples to the number set for it.
TEST(StoreTrace, WriteRingHoldsAtMost499AndDropsTheOldest) {
    CMeaBuf ring;
    for (int i = 0; i < 500; ++i) {
        int16_t v = static_cast<int16_t>(i);
        ring.Store(&v, 1);
        ring.SetTraceNumber(ring.m_nWrite, i);
        ring.AdvanceWrite();
    }
    EXPECT_EQ(ring.Count(), 499);
    std::vector<int32_t> seen;
    EXPECT_EQ(ring.Drain([&](const int16_t* s, int32_t n) {
                  EXPECT_EQ(s[0], static_cast<int16_t>(n));
                  seen.push_back(n);
              }),
              499);
    EXPECT_EQ(seen.front(), 1);  // trace 0 was dropped
    EXPECT_EQ(seen.back(), 499);
    EXPECT_EQ(ring.Count(), 0);
}

// Store copies at most one 2048-sample slot and returns the count copied. A negative count or a
// null source copies nothing and returns 0.
TEST(StoreTrace, WriteRingCopiesAtMostOneSlot) {
    CMeaBuf ring;
    std::vector<int16_t> big(2049, 7);
    EXPECT_EQ(ring.Store(big.data(), 2049), 2048);
    EXPECT_EQ(ring.Store(big.data(), -1), 0);
    EXPECT_EQ(ring.Store(nullptr, 5), 0);
}

// A store without a file behind it during a measurement: pushes alone decide what it holds.
class RingTest : public ::testing::Test {
protected:
    // Number of slots in the display store under test.
    static constexpr int kCap = 8;
    // Samples per push made by the Push helper, far fewer than a slot's 2048.
    static constexpr int kS = 16;
    // isMeasuring reports true and no file is attached, so only pushes fill the store.
    void SetUp() override {
        ctx.isMeasuring = [] { return true; };
        ring.Attach(nullptr, &ctx);
    }
    RadarDataContext ctx;
    CTraceRing ring{kCap};
    // Pushes the pattern TraceSamples builds for n. It returns the store's result: the count
    // copied, or -1 when the number is refused.
    int Push(int32_t n) { return ring.Push(n, TraceSamples(n, kS).data(), kS); }
};

// Eight pushes fill traces 0..7. Pushing 8 wraps to slot 0 over trace 0, so the first trace
// becomes 1 while 1..8 stay readable by number.
TEST_F(RingTest, PushesWrapAndKeepTheLastCapacity) {
    for (int n = 0; n < kCap; ++n) Push(n);
    EXPECT_EQ(ring.m_nFirstTrace, 0);
    EXPECT_EQ(ring.m_nLastTrace, kCap - 1);
    Push(kCap);
    EXPECT_EQ(ring.m_nFirstTrace, 1);
    EXPECT_EQ(ring.m_nWriteSlot, 0);
    for (int n = 1; n <= kCap; ++n) EXPECT_TRUE(IsTrace(ring.GetTrace(n), n, kS)) << n;
}

// Pushing 4 straight after 1 is accepted, and traces 2 and 3 read as full 2048-sample slots of
// zeros. A number not above the newest (4 again, 3, or -1) is refused with -1 and leaves
// m_nLastTrace at 4.
TEST_F(RingTest, SkippedNumbersReadAsZerosAndOldNumbersAreRefused) {
    Push(0);
    Push(1);
    EXPECT_EQ(Push(4), kS);  // 2 and 3 skipped
    EXPECT_TRUE(IsZero(ring.GetTrace(2), 2048));
    EXPECT_TRUE(IsZero(ring.GetTrace(3), 2048));
    EXPECT_TRUE(IsTrace(ring.GetTrace(1), 1, kS));
    EXPECT_TRUE(IsTrace(ring.GetTrace(4), 4, kS));
    EXPECT_EQ(Push(4), -1);
    EXPECT_EQ(Push(3), -1);
    EXPECT_EQ(Push(-1), -1);
    EXPECT_EQ(ring.m_nLastTrace, 4);
}

// After 0..4, trace 13 is 8 past the expected 5, so the whole window restarts at 13 and every
// earlier number reads zeros.
TEST_F(RingTest, AJumpOfACapacityReseatsTheStore) {
    for (int n = 0; n < 5; ++n) Push(n);
    Push(5 + kCap);
    EXPECT_EQ(ring.m_nFirstTrace, 5 + kCap);
    EXPECT_EQ(ring.m_nLastTrace, 5 + kCap);
    for (int n = 0; n < 5; ++n) EXPECT_TRUE(IsZero(ring.GetTrace(n), 2048)) << n;
    EXPECT_TRUE(IsTrace(ring.GetTrace(5 + kCap), 5 + kCap, kS));
    // A jump just short of the capacity keeps what still fits in the window.
    Push(5 + 2 * kCap - 1);
    EXPECT_TRUE(IsTrace(ring.GetTrace(5 + kCap), 5 + kCap, kS));
    EXPECT_TRUE(IsZero(ring.GetTrace(5 + kCap + 1), 2048));
}

// A 3-sample push leaves the other 2045 samples of the slot zero. 3000 samples clamp to 2048. A
// negative count copies 0 but still takes number 3, with a zeroed slot.
TEST_F(RingTest, ShortAndLongPushesFillTheSlotExactly) {
    Push(0);
    std::vector<int16_t> three{4, 5, 6};
    EXPECT_EQ(ring.Push(1, three.data(), 3), 3);
    const int16_t* p = ring.GetTrace(1);
    EXPECT_EQ(p[2], 6);
    EXPECT_TRUE(IsZero(p + 3, 2045));
    std::vector<int16_t> big(3000, 1);
    EXPECT_EQ(ring.Push(2, big.data(), 3000), 2048);
    EXPECT_EQ(ring.Push(3, big.data(), -5), 0);
    EXPECT_TRUE(IsZero(ring.GetTrace(3), 2048));
}

// A slot is written again after a wrap with fewer samples, or skipped: nothing of its longer past shows.
TEST_F(RingTest, AReusedSlotShowsNothingOfALongerPastTrace) {
    // Traces 0 and 1 fill their slots with 2048 sevens, so any leftover would show after the wrap.
    const std::vector<int16_t> full(2048, 7);
    ASSERT_EQ(ring.Push(0, full.data(), 2048), 2048);
    ASSERT_EQ(ring.Push(1, full.data(), 2048), 2048);
    for (int n = 2; n < kCap; ++n) Push(n);
    EXPECT_EQ(ring.Push(kCap, full.data(), 3), 3);  // slot of trace 0
    const int16_t* p = ring.GetTrace(kCap);
    EXPECT_EQ(p[2], 7);
    EXPECT_TRUE(IsZero(p + 3, 2045));
    // Trace kCap+1 is skipped here, so its slot must be cleared of trace 1's sevens.
    EXPECT_EQ(Push(kCap + 2), kS);  // skips trace kCap + 1, the slot of trace 1
    EXPECT_TRUE(IsZero(ring.GetTrace(kCap + 1), 2048));
    // Filled in place: what the caller does not write reads as zeros.
    ASSERT_EQ(ring.Push(kCap + 3, full.data(), 2048), 2048);
    // Pushes up to trace 2*kCap+2, so the next number lands back on trace kCap+3's full slot.
    for (int n = kCap + 4; n < 2 * kCap + 3; ++n) Push(n);
    int16_t* slot = ring.PushSlot(2 * kCap + 3, 5);  // the slot of trace kCap + 3
    ASSERT_NE(slot, nullptr);
    // The caller fills only 5 samples through the returned pointer. The other 2043 must already be
    // zero.
    std::fill(slot, slot + 5, int16_t{1});
    EXPECT_TRUE(IsZero(ring.GetTrace(2 * kCap + 3) + 5, 2043));
    EXPECT_EQ(ring.PushSlot(2 * kCap + 3, 5), nullptr);  // not above the newest
}

// Allocate keeps the same buffers but zeroes them and resets the write slot and newest number to
// -1. That is why trace 0 is accepted again afterwards.
TEST_F(RingTest, AllocateZeroesInPlaceAndForgetsNumbers) {
    for (int n = 0; n < 3; ++n) Push(n);
    const int16_t* before = ring.SlotSamples(0);
    ring.Allocate();
    EXPECT_EQ(ring.SlotSamples(0), before);
    EXPECT_EQ(ring.m_nWriteSlot, -1);
    EXPECT_EQ(ring.m_nLastTrace, -1);
    for (int slot = 0; slot < kCap; ++slot) EXPECT_TRUE(IsZero(ring.SlotSamples(slot), 2048));
    EXPECT_TRUE(IsZero(ring.GetTrace(0), 2048));
    EXPECT_EQ(Push(0), kS);
}

// After a wrap and Allocate, Populate with no file leaves every slot zero. With the newest number
// at -1, trace 7 is then accepted.
TEST_F(RingTest, PopulatingAnEmptiedStoreKeepsEverySlotZero) {
    for (int n = 0; n < kCap + 3; ++n) Push(n);
    ring.Allocate();
    ring.Populate();
    for (int slot = 0; slot < kCap; ++slot) EXPECT_TRUE(IsZero(ring.SlotSamples(slot), 2048)) << slot;
    EXPECT_EQ(Push(7), kS);
    EXPECT_TRUE(IsTrace(ring.GetTrace(7), 7, kS));
}

}  // namespace
}  // namespace gpr
