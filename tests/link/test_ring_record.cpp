// The validated reader of data-ring records, and the ring's own element rules.
#include <gtest/gtest.h>

#include <cstring>

#include "acquisition/link/ring_record.h"
#include "data_ring_access.h"
#include "link_fixture.h"

namespace gpr::test {
namespace {

// Fixture holding one DataRing: each test writes records straight into its backing array through
// DataRingAccess instead of through a writer, so a record can be placed at any index, including
// across the array end.
class RingRecordTest : public ::testing::Test {
protected:
    // Places words at index at and commits them.
    void Put(int at, const std::vector<uint16_t>& words) {
        // Each index passes through ring.Wrap, so words that start a few short of the end continue
        // at index 0.
        uint16_t* w = DataRingAccess::Words(ring);
        for (size_t i = 0; i < words.size(); ++i) w[ring.Wrap(at + static_cast<int>(i))] = words[i];
        const int end = ring.Wrap(at + static_cast<int>(words.size()));
        // The ring is set to begin at `at`, with the wrapped end given for both remaining
        // arguments, so everything placed counts as committed; each Put replaces whatever the ring
        // held.
        DataRingAccess::Set(ring, at, end, end);
    }
    DataRing ring;
};

// Word 0 is a byte count and word 1 holds the type in its high byte and the code in its low byte,
// zero-padded to bytes / 2 + 1 words: 6 bytes gives 4 words, and an odd 5 rounds down to 3.
std::vector<uint16_t> OfLength(uint8_t type, uint8_t code, int bytes) {
    std::vector<uint16_t> r = {uint16_t(bytes), uint16_t((type << 8) | code)};
    r.resize(static_cast<size_t>(bytes / 2 + 1), 0);
    return r;
}

// Each row changes only the length or the code, so the verdicts show the smallest length each type
// needs and which codes it refuses; for traces, 6 bytes is the bare header and 2048 samples the
// most accepted.
TEST_F(RingRecordTest, ValidationTable) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        RecordRead expect;
    };
    const Case cases[] = {
        {"trace, no samples", OfLength('f', 0, 6), RecordRead::Record},
        {"trace, short", OfLength('f', 0, 4), RecordRead::Invalid},
        {"trace, 2048 samples", TraceRecord(71, 5, 2048), RecordRead::Record},
        {"trace, 2049 samples", TraceRecord(71, 5, 2049), RecordRead::Invalid},
        {"position", OfLength(':', 0, 6), RecordRead::Record},
        {"position, short", OfLength(':', 0, 4), RecordRead::Invalid},
        {"time", OfLength(';', 0, 6), RecordRead::Record},
        {"time, short", OfLength(';', 0, 5), RecordRead::Invalid},
        {"workload", OfLength('@', 30, 4), RecordRead::Record},
        {"workload, short", OfLength('@', 30, 3), RecordRead::Invalid},
        {"battery", OfLength('M', 0, 4), RecordRead::Record},
        {"battery, short", OfLength('M', 0, 2), RecordRead::Invalid},
        {"unit status", OfLength(']', 0, 4), RecordRead::Record},
        {"unit status, short", OfLength(']', 0, 2), RecordRead::Invalid},
        {"sensor", OfLength('\\', 70, 10), RecordRead::Record},
        {"sensor, short", OfLength('\\', 70, 8), RecordRead::Invalid},
        {"channel code 12", OfLength('f', 12, 6), RecordRead::Invalid},
        {"channel code 71", OfLength('f', 71, 6), RecordRead::Record},
        {"channel code 80", OfLength('@', 80, 4), RecordRead::Invalid},
        {"word 0 of 0", {0}, RecordRead::Invalid},
        {"word 0 of 1", {1}, RecordRead::Invalid},
        {"unknown type, any code", OfLength('z', 99, 2), RecordRead::Record},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reusing index 500 works only because each iteration pops its record and leaves the ring
        // empty before the next Put.
        Put(500, c.words);
        RingRecord rec;
        EXPECT_EQ(ReadRecord(ring, rec), c.expect);
        if (c.expect == RecordRead::Record) {
            EXPECT_EQ(rec.start, 500);
        }
        // Whatever the verdict, the record is consumed whole and the ring is empty after it.
        EXPECT_EQ(ring.pop_element(), 1);
        EXPECT_FALSE(ring.has_data());
    }
}

TEST_F(RingRecordTest, EmptyAndInconsistent) {
    RingRecord rec;
    EXPECT_EQ(ReadRecord(ring, rec), RecordRead::Empty);

    // Word 0 claims more than was committed: -3, and -2 when the claim runs past the array end.
    Put(100, {20, 0x6600});
    EXPECT_EQ(ring.get_element(), -3);
    EXPECT_EQ(ReadRecord(ring, rec), RecordRead::Inconsistent);
    // Inconsistent leaves the ring untouched: it still begins at 100.
    EXPECT_EQ(ring.Snapshot().beg, 100);
    // Only two words before the end, so the 20-byte claim reaches past the array end.
    Put(DataRing::kMinWords - 2, {20, 0x6600});
    EXPECT_EQ(ring.get_element(), -2);
    EXPECT_EQ(ReadRecord(ring, rec), RecordRead::Inconsistent);
    // pop stops at the committed end and says so.
    EXPECT_EQ(ring.pop_element(), 0);
    EXPECT_FALSE(ring.has_data());
}

TEST_F(RingRecordTest, RecordAcrossTheArrayEnd) {
    const std::vector<uint16_t> trace = TraceRecord(31, 0x00010002, 4, -3);
    // Only word 0 and the type word lie before the end; the trace number takes indices 0 and 1 and
    // the four samples 2 to 5.
    Put(DataRing::kMinWords - 2, trace);
    RingRecord rec;
    ASSERT_EQ(ReadRecord(ring, rec), RecordRead::Record);
    EXPECT_EQ(rec.start, DataRing::kMinWords - 2);
    EXPECT_EQ(rec.type, REC_TRACE);
    EXPECT_EQ(rec.slot, 3);
    EXPECT_EQ(rec.channel, 1);
    EXPECT_EQ(rec.TraceNumber(), 0x00010002u);
    int16_t samples[8] = {};
    ASSERT_EQ(rec.CopySamples(samples, 8), 4);
    EXPECT_EQ(samples[0], -3);
    EXPECT_EQ(samples[3], 0);
    EXPECT_EQ(ring.pop_element(), 1);
    EXPECT_EQ(ring.Snapshot().beg, 6);  // 8 words from index 1,999,998
}

// Samples are copied across the array end, and handed out in place only where they do not cross it.
TEST_F(RingRecordTest, SamplesWhereverTheRecordLies) {
    struct Case {
        int start;
        bool inPlace;
    };
    // 4 header words and 6 samples: the samples cross the end only when the record starts 5..9 words short.
    const Case cases[] = {{100, true}, {DataRing::kMinWords - 2, true}, {DataRing::kMinWords - 7, false},
                          {DataRing::kMinWords - 10, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        const std::vector<uint16_t> trace = TraceRecord(31, 7, 6, -3);
        Put(c.start, trace);
        RingRecord rec;
        ASSERT_EQ(ReadRecord(ring, rec), RecordRead::Record);
        int16_t copied[8] = {};
        ASSERT_EQ(rec.CopySamples(copied, 8), 6);
        for (int j = 0; j < 6; ++j) EXPECT_EQ(copied[j], static_cast<int16_t>(trace[4 + j])) << j;
        // From kMinWords - 7 the header fills four words and the samples split three before the
        // end and three after, so no pointer is handed out; from kMinWords - 10 the samples end
        // exactly at the end and stay in place.
        const int16_t* in = rec.SamplesInPlace();
        EXPECT_EQ(in != nullptr, c.inPlace);
        if (in) {
            EXPECT_EQ(std::memcmp(in, copied, 6 * sizeof(int16_t)), 0);
        }
        EXPECT_EQ(ring.pop_element(), 1);
    }
}

TEST_F(RingRecordTest, SensorValuesAreSigned14Bit) {
    // Only the low 14 bits count, sign-extended from bit 13: 0xC001 keeps 0x0001 and reads 1, and
    // 0xFFFF keeps 0x3FFF and reads -1.
    Put(0, Record('\\', 20, {0x1FFF, 0x2000, 0xFFFF, 0xC001}));
    RingRecord rec;
    ASSERT_EQ(ReadRecord(ring, rec), RecordRead::Record);
    EXPECT_EQ(rec.SensorValue(0), 8191);
    EXPECT_EQ(rec.SensorValue(1), -8192);
    EXPECT_EQ(rec.SensorValue(2), -1);
    EXPECT_EQ(rec.SensorValue(3), 1);
}

}  // namespace
}  // namespace gpr::test
