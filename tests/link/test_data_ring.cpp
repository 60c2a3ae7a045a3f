// The data ring's producer side: a packet written across the array's end.
#include <gtest/gtest.h>

#include <vector>

#include "acquisition/link/data_ring.h"
#include "acquisition/link/ring_record.h"
#include "data_ring_access.h"

namespace gpr::test {
namespace {

TEST(DataRingWriter, PacketAcrossTheArrayEndCommitsWholeInHostOrder) {
    DataRing ring;
    const int at = DataRing::kMinWords - 3;
    DataRingAccess::Set(ring, at, at, at);
    // A trace record of 4 samples, as the wire carries it: big-endian words.
    const std::vector<uint16_t> words = {14, 0x6600, 0, 7, 0x0102, 0xFEFF, 0x8000, 0x7FFF};
    std::vector<uint8_t> wire;
    for (uint16_t w : words) {
        wire.push_back(static_cast<uint8_t>(w >> 8));
        wire.push_back(static_cast<uint8_t>(w));
    }
    {
        DataRing::PacketWriter writer(ring);
        writer.BeginPacket();
        writer.Append(wire.data(), static_cast<int>(words.size()));
    }
    EXPECT_FALSE(ring.has_data());  // written, not yet committed
    {
        DataRing::PacketWriter writer(ring);
        EXPECT_TRUE(writer.Commit());
        EXPECT_FALSE(writer.Commit());  // nothing new since
    }
    const DataRing::Indices ix = ring.Snapshot();
    EXPECT_EQ(ix.end, static_cast<int>(words.size()) - 3);
    for (int k = 0; k < static_cast<int>(words.size()); ++k) EXPECT_EQ(ring.Word(at, k), words[k]) << k;

    RingRecord rec;
    ASSERT_EQ(ReadRecord(ring, rec), RecordRead::Record);
    EXPECT_EQ(rec.TraceNumber(), 7u);
    int16_t samples[4] = {};
    ASSERT_EQ(rec.CopySamples(samples, 4), 4);
    EXPECT_EQ(samples[0], 0x0102);
    EXPECT_EQ(samples[1], static_cast<int16_t>(0xFEFF));
    EXPECT_EQ(samples[3], 0x7FFF);
}

// The ring's peak counts what it held at once, committed or not, across the array's end, until it is reset:
// consumed records do not lower it, and a packet dropped on a full ring never raised it past full.
TEST(DataRingWriter, PeakIsTheMostWordsHeldAtOnceUntilReset) {
    DataRing ring;
    const int at = DataRing::kMinWords - 10;
    DataRingAccess::Set(ring, at, at, at);
    const std::vector<uint8_t> wire(2 * 100, 0);
    auto append = [&](int words) {
        DataRing::PacketWriter writer(ring);
        const bool stored = writer.Append(wire.data(), words);
        writer.Commit();
        return stored;
    };
    EXPECT_EQ(ring.PeakWords(), 0);
    ASSERT_TRUE(append(30));  // across the end
    ASSERT_TRUE(append(40));
    EXPECT_EQ(ring.PeakWords(), 70);
    const int end = ring.Snapshot().end;
    DataRingAccess::Set(ring, end, end, end);  // everything consumed
    ASSERT_TRUE(append(50));
    EXPECT_EQ(ring.PeakWords(), 70);
    ring.ResetPeak();
    EXPECT_EQ(ring.PeakWords(), 0);
    ASSERT_TRUE(append(20));
    EXPECT_EQ(ring.PeakWords(), 70);  // the 50 still held and the 20 new

    // Nearly full: the packet that would meet the consumer is dropped and the peak stays below full.
    const int beg = ring.Snapshot().beg;
    const int filled = ring.Wrap(beg + DataRing::kMinWords - 50);
    DataRingAccess::Set(ring, beg, filled, filled);
    ASSERT_TRUE(append(49));
    EXPECT_EQ(ring.PeakWords(), DataRing::kMinWords - 1);
    EXPECT_FALSE(append(1));
    EXPECT_EQ(ring.PeakWords(), DataRing::kMinWords - 1);
}

}  // namespace
}  // namespace gpr::test
