// Random and mutated input: frames into the assembler, and ring contents under the consumer loop. Fixed seeds
// and fixed counts make every run the same input, however loaded the machine.
#include <gtest/gtest.h>

#include <random>

#include "acquisition/link/answer_ring.h"
#include "acquisition/link/packet_assembler.h"
#include "acquisition/link/ring_record.h"
#include "data_ring_access.h"
#include "link_fixture.h"
#include "model/logger.h"

namespace gpr::test {
namespace {

// Twenty thousand frames at a fixed seed make every run feed the same sequence, so a failure
// repeats exactly.
constexpr long kFrames = 20000;
constexpr int kRingRounds = 1000;

// Counts the words from `from` forward to `to` around the ring, so equal indices give 0; for
// example, from kMinWords-2 to 3 gives 3 + kMinWords - (kMinWords-2) = 5.
int Distance(int from, int to) { return to >= from ? to - from : to + DataRing::kMinWords - from; }

// Drains the ring through the validated reader and checks every record it hands out.
void Drain(DataRing& ring, long* valid = nullptr) {
    // A consumer that makes progress needs at most one pass per word held, so running past
    // kMinWords+1 passes falls through to FAIL.
    for (int guard = 0; guard < DataRing::kMinWords + 1; ++guard) {
        RingRecord rec;
        RecordRead r = ReadRecord(ring, rec);
        if (r == RecordRead::Empty) return;
        if (r == RecordRead::Inconsistent) {
            ring.pop_element();  // the worker would stop here; go on to exercise pop on a bad record
            continue;
        }
        auto ix = ring.Snapshot();
        ASSERT_GE(rec.start, 0);
        ASSERT_LT(rec.start, DataRing::kMinWords);
        // Records are read in order, so each one must start exactly at beg.
        ASSERT_EQ(rec.start, ix.beg);
        // The record's extent, length/2+1 words, must fit inside the committed span; the 8-word
        // trace record with length 14 needs 14/2+1 = 8 committed words.
        ASSERT_LE(rec.length / 2 + 1, Distance(ix.beg, ix.end)) << "record runs past the committed words";
        // Range checks on slot, channel and sample count apply only to records of a known type.
        if (r == RecordRead::Record && rec.KnownType()) {
            if (valid) ++*valid;
            ASSERT_GE(rec.length, MinRecordLength(rec.type));
            ASSERT_LE(rec.slot, 7);
            ASSERT_LE(rec.channel, 1);
            if (rec.type == REC_TRACE) {
                int16_t samples[kMaxTraceSamples];
                ASSERT_LE(rec.CopySamples(samples, kMaxTraceSamples), kMaxTraceSamples);
            }
        }
        ASSERT_EQ(ring.pop_element(), 1);
    }
    FAIL() << "the consumer loop did not end";
}

TEST(LinkFuzz, RandomFramesIntoTheAssembler) {
    // The fixed seed makes the random draws below the same on every run.
    std::mt19937 rng(12345);
    Logger log("log_fuzz");
    DataRing ring(&log);
    AnswerRing answers;
    CommandFrame frame;
    frame.SetSourceMac(kPcMac);
    PacketAssembler assembler(ring, answers, frame, log);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    uint16_t pk = 0;
    long valid = 0;
    long frames = 0;
    while (frames < kFrames) {
        // Every 500 frames the correction changes: half the time to 0, otherwise to a random value
        // from -64 to 64, negative values included.
        if (frames % 500 == 0) assembler.SetEthCorr(pick(0, 1) == 0 ? 0 : pick(-64, 64));
        // Every 3000 frames the ring is emptied, often while a packet is half assembled.
        if (frames % 3000 == 0) ring.init_buf();
        std::vector<uint8_t> f;
        // One draw in ten sends a frame of up to 1600 random bytes instead of a built one.
        const int kind = pick(0, 9);
        if (kind == 0) {
            f.resize(static_cast<size_t>(pick(0, 1600)));
            for (auto& b : f) b = static_cast<uint8_t>(pick(0, 255));
        } else {
            FrameSpec s;
            // One packet in ten jumps to a random number, and the rest continue the sequence, so
            // both gaps and repeats occur.
            s.pk = pick(0, 9) == 0 ? static_cast<uint16_t>(pick(0, 65535)) : pk++;
            s.type = static_cast<uint8_t>(pick(0, 9) < 7 ? 2 : pick(0, 4));
            s.chn = static_cast<uint8_t>(pick(0, 255));
            // A quarter of frames get a random number from 0 to 5; the rest cycle 1, 2, 3 with the
            // frame count.
            s.frameNum = static_cast<uint16_t>(pick(0, 3) == 0 ? pick(0, 5) : 1 + (frames % 3));
            s.last = static_cast<uint8_t>(pick(0, 2) == 0 ? 1 : pick(0, 1));
            s.refuse = static_cast<uint8_t>(pick(0, 4) == 0 ? pick(0, 255) : 0);
            if (pick(0, 19) == 0) s.dst = kOtherMac;
            if (pick(0, 19) == 0) s.src = kOtherMac;
            if (pick(0, 29) == 0) s.etherType = static_cast<uint16_t>(pick(0, 65535));
            // Records with lengths that may lie, and random bytes between them.
            std::vector<uint16_t> words;
            const int records = pick(0, 6);
            const char types[] = {'f', ':', ';', '@', 'M', '\\', ']', 'z'};
            for (int i = 0; i < records; ++i) {
                const int n = pick(0, 40);
                // The length word usually matches the n words that follow (2+2n, so n=3 gives 8);
                // one record in ten gets a random length.
                words.push_back(static_cast<uint16_t>(pick(0, 9) == 0 ? pick(0, 65535) : 2 + 2 * n));
                words.push_back(static_cast<uint16_t>((types[pick(0, 7)] << 8) | pick(0, 90)));
                for (int k = 0; k < n; ++k) words.push_back(static_cast<uint16_t>(pick(0, 65535)));
            }
            s.payload = WordsBe(words);
            if (pick(0, 4) == 0) s.payload.push_back(static_cast<uint8_t>(pick(0, 255)));  // odd length
            f = BuildFrame(s);
            const int corr = assembler.EthCorr();
            // When the correction is positive, half the frames carry exactly that many trailer
            // bytes, so some frames are correctly trimmed.
            const int trailer = corr > 0 && pick(0, 1) == 0 ? corr : (pick(0, 3) == 0 ? pick(0, 64) : 0);
            for (int i = 0; i < trailer; ++i) f.push_back(static_cast<uint8_t>(pick(0, 255)));
            // One frame in ten is cut to a random length, down to empty.
            if (pick(0, 9) == 0) f.resize(static_cast<size_t>(pick(0, static_cast<int>(f.size()))));
        }
        std::vector<uint8_t> exact(f);  // exactly sized: a read past the capture shows in the sanitizer build
        assembler.OnFrame(exact.data(), exact.size());
        ++frames;
        auto ix = ring.Snapshot();
        // Whatever the frame, all three indices must stay inside the array.
        ASSERT_TRUE(ix.beg >= 0 && ix.beg < DataRing::kMinWords && ix.end >= 0 && ix.end < DataRing::kMinWords &&
                    ix.cur >= 0 && ix.cur < DataRing::kMinWords);
        if (frames % 7 == 0) {
            Drain(ring, &valid);
            if (HasFatalFailure()) return;
        }
        // The answer ring keeps at most 99 unread answers, so draining it can never yield more.
        if (frames % 211 == 0) {
            int unread = 0;
            crb_entry e;
            while (answers.read_answ(e) == 0) ++unread;
            ASSERT_LE(unread, 99);
        }
    }
    EXPECT_GT(valid, 100) << "the generator must also produce records that get through";
}

TEST(LinkFuzz, RandomRingContentsUnderTheConsumer) {
    std::mt19937 rng(777);
    DataRing ring;
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    uint16_t* w = DataRingAccess::Words(ring);
    for (int round = 0; round < kRingRounds; ++round) {
        // A quarter of rounds start within 3000 words of the array's end, so most such spans wrap.
        const int beg = pick(0, 3) == 0 ? DataRing::kMinWords - pick(1, 3000) : pick(0, DataRing::kMinWords - 1);
        const int span = pick(0, 4000);
        const int end = ring.Wrap(beg + span);
        // The fill reaches 50 words beyond both ends of the span, and the double modulo maps
        // negative offsets back into the array.
        for (int i = -50; i < span + 50; ++i) {
            const int k = ((beg + i) % DataRing::kMinWords + DataRing::kMinWords) % DataRing::kMinWords;
            // Most words are small (0 to 80), so they read as plausible lengths and types rather
            // than only as noise.
            w[k] = static_cast<uint16_t>(pick(0, 4) == 0 ? pick(0, 65535) : pick(0, 80));
        }
        // Setting cur equal to end marks the whole span as committed.
        DataRingAccess::Set(ring, beg, end, end);
        Drain(ring);
        if (HasFatalFailure()) return;
        EXPECT_FALSE(ring.has_data());
    }
}

}  // namespace
}  // namespace gpr::test
