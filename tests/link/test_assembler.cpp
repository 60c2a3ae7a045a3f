// Packet assembly into the data ring: the receive thread's frame rules, driven directly.
#include <gtest/gtest.h>

#include "acquisition/link/answer_ring.h"
#include "acquisition/link/data_ring.h"
#include "acquisition/link/packet_assembler.h"
#include "data_ring_access.h"
#include "frame_pair.h"
#include "link_fixture.h"
#include "model/logger.h"
#include "platform/paths.h"
#include "temp_dir.h"

namespace gpr::test {
namespace {

LocalTime FixedTime() { return LocalTime{2024, 5, 6, 7, 8, 9, 10}; }

class AssemblerTest : public ::testing::Test {
protected:
    AssemblerTest()
        : log("log_ethcollect", dir.Path(), &FixedTime), ring(&log), assembler(ring, answers, frame, log) {
        g_bDebugLog = true;
        frame.SetSourceMac(kPcMac);
    }
    ~AssemblerTest() override { g_bDebugLog = false; }

    void Feed(const std::vector<uint8_t>& f) { assembler.OnFrame(f.data(), f.size()); }
    void Data(uint16_t pk, uint16_t frameNum, bool last, const std::vector<uint16_t>& words, uint8_t refuse = 0) {
        FrameSpec s;
        s.pk = pk;
        s.frameNum = frameNum;
        s.last = last ? 1 : 0;
        s.payload = WordsBe(words);
        s.refuse = refuse;
        Feed(BuildFrame(s));
    }
    // An answer frame: a one-frame packet that commits whatever data packet came before it.
    void Answer(uint16_t pk) {
        FrameSpec s;
        s.pk = pk;
        s.type = 1;
        s.payload.assign(8, 0);
        Feed(BuildFrame(s));
    }
    std::vector<uint16_t> Committed() {
        auto ix = ring.Snapshot();
        std::vector<uint16_t> w;
        for (int i = ix.beg; i != ix.end; i = ring.Wrap(i + 1)) w.push_back(ring.Words()[i]);
        return w;
    }
    std::string LogText() { return ReadFileBytes(JoinPath(dir.Path(), log.Path())); }
    size_t Count(const std::string& text) {
        std::string all = LogText();
        size_t n = 0;
        for (size_t p = all.find(text); p != std::string::npos; p = all.find(text, p + 1)) ++n;
        return n;
    }

    TempDir dir;
    Logger log;
    DataRing ring;
    AnswerRing answers;
    CommandFrame frame;
    PacketAssembler assembler;
};

struct DataFrame {
    uint16_t pk, frameNum;
    bool last;
    std::vector<uint16_t> words;
    uint8_t refuse = 0;
};

struct AssemblyCase {
    const char* name;
    std::vector<DataFrame> frames;
    std::vector<uint16_t> committed;  // after one more packet (an answer) commits the last one
    const char* warning;              // logged once, or null for none
    uint64_t missing = 0, incomplete = 0;  // the packets counted lost, by cause
};

TEST_F(AssemblerTest, PacketRulesTable) {
    const AssemblyCase cases[] = {
        {"three frames, one packet", {{1, 1, false, {1, 2}}, {1, 2, false, {3, 4}}, {1, 3, true, {5, 6}}},
         {1, 2, 3, 4, 5, 6}, nullptr},
        {"middle frame lost", {{1, 1, false, {1, 2}}, {1, 3, true, {5, 6}}, {2, 1, true, {7, 8}}}, {7, 8},
         "Some frames in packet is lost", 0, 1},
        {"last frames lost", {{1, 1, false, {1, 2}}, {1, 2, false, {3}}, {2, 1, true, {9}}}, {9},
         "Last frames in packet is lost", 0, 1},
        // The complete packet before the headless one is kept; only the headless one is lost, and it is one
        // packet: incomplete, not missing as well.
        {"first frame lost", {{1, 1, true, {1}}, {2, 2, true, {2}}, {3, 1, true, {3}}}, {1, 3},
         "First frames in packet is lost", 0, 1},
        {"first frame lost after a skipped packet", {{1, 1, true, {1}}, {3, 2, true, {2}}, {4, 1, true, {3}}}, {1, 3},
         "First frames in packet is lost", 1, 1},
        {"packet number jump", {{7, 1, true, {1}}, {9, 1, true, {2}}}, {1, 2}, "Ethernet packet is lost", 1, 0},
        {"pad bytes: 40 bytes less 3", {{1, 1, true, std::vector<uint16_t>(20, 0xABCD), 3}},
         std::vector<uint16_t>(18, 0xABCD), nullptr},
        {"pad count beyond the payload", {{1, 1, true, {1}}, {2, 1, false, {2, 3}}, {2, 2, true, {4}, 5}}, {1},
         "Pad count 5 exceeds the payload of 2 bytes, packet discarded"},
        {"pad bytes only count in the last frame", {{1, 1, false, {1, 2}, 4}, {1, 2, true, {3, 4}, 2}}, {1, 2, 3},
         nullptr},
    };
    for (const AssemblyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ring.init_buf();
        assembler.Reset();
        const size_t before = c.warning ? Count(c.warning) : 0;
        const LinkLosses start = assembler.Losses();
        uint16_t lastPk = 0;
        for (const DataFrame& f : c.frames) {
            Data(f.pk, f.frameNum, f.last, f.words, f.refuse);
            lastPk = f.pk;
        }
        Answer(static_cast<uint16_t>(lastPk + 1));
        EXPECT_EQ(Committed(), c.committed);
        const LinkLosses lost = assembler.Losses().Since(start);
        EXPECT_EQ(lost.packetsMissing, c.missing);
        EXPECT_EQ(lost.packetsIncomplete, c.incomplete);
        if (c.warning) {
            EXPECT_EQ(Count(c.warning), before + 1) << c.warning;
        }
    }
}

TEST_F(AssemblerTest, PacketVisibleOnlyWhenNextPacketStarts) {
    Data(1, 1, false, {4, 0x6600, 1});
    Data(1, 2, true, {2});
    EXPECT_FALSE(ring.has_data());
    EXPECT_EQ(ring.get_element(), -1);
    Data(2, 1, false, {9});  // the first frame of any packet commits the one before
    EXPECT_TRUE(ring.has_data());
    EXPECT_EQ(ring.get_element(), 0);
}

TEST_F(AssemblerTest, RingFullDropsThePacketAndKeepsCommittedRecords) {
    // Committed words from 10 around to 0: storing 10 words would reach beg.
    DataRingAccess::Set(ring, 10, 0, 0);
    Data(1, 1, false, std::vector<uint16_t>(6, 1));
    Data(1, 2, true, std::vector<uint16_t>(6, 2));  // the 10th word fills the ring: the packet goes
    Answer(2);
    auto ix = ring.Snapshot();
    EXPECT_EQ(ix.beg, 10);
    EXPECT_EQ(ix.end, 0);
    Data(3, 1, true, {7, 7, 7, 7, 7, 7, 7, 7, 7});  // nine words still fit
    Answer(4);
    ix = ring.Snapshot();
    EXPECT_EQ(ix.end, 9);
    EXPECT_EQ(ix.beg, 10);
}

TEST_F(AssemblerTest, ShortAndCorrectedLengths) {
    FrameSpec s;
    s.pk = 1;
    s.payload = WordsBe(std::vector<uint16_t>(18, 0x1111));  // a 60-byte frame
    const std::vector<uint8_t> full = BuildFrame(s);
    ASSERT_EQ(full.size(), 60u);

    // Truncated captures: exactly sized buffers, so any read past the capture shows in the sanitizer build.
    for (size_t caplen : {size_t{0}, size_t{13}, size_t{14}, size_t{20}, size_t{23}}) {
        SCOPED_TRACE(caplen);
        std::vector<uint8_t> f(full.begin(), full.begin() + static_cast<long>(caplen));
        assembler.Reset();
        ring.init_buf();
        Feed(f);
        Answer(2);
        EXPECT_TRUE(Committed().empty());
    }
    {
        // 31 bytes: a 7-byte payload whose trailer is what the truncation left.
        std::vector<uint8_t> f(full.begin(), full.begin() + 31);
        Feed(f);
        auto ix = ring.Snapshot();
        EXPECT_GE(ix.cur, 0);
        EXPECT_LT(ix.cur, DataRing::kMinWords);
    }
    EXPECT_GE(Count("Frame dropped: length"), 2u);

    struct Corr {
        int ethCorr;
        int appended;
        std::vector<uint16_t> expect;
    };
    const Corr corr[] = {
        {-10, 0, {}},  // L beyond the capture
        {100, 0, {}},  // L below the header and trailer
        {0, 0, std::vector<uint16_t>(18, 0x1111)},
        {4, 4, std::vector<uint16_t>(18, 0x1111)},  // adapter trailer removed again
    };
    for (const Corr& c : corr) {
        SCOPED_TRACE(c.ethCorr);
        assembler.SetEthCorr(c.ethCorr);
        assembler.Reset();
        ring.init_buf();
        std::vector<uint8_t> f = full;
        f.insert(f.end(), static_cast<size_t>(c.appended), 0xEE);
        Feed(f);
        FrameSpec a;
        a.pk = 2;
        a.type = 1;
        a.payload.assign(8, 0);
        std::vector<uint8_t> af = BuildFrame(a);
        af.insert(af.end(), static_cast<size_t>(c.appended), 0xEE);
        Feed(af);
        EXPECT_EQ(Committed(), c.expect);
    }
}

TEST_F(AssemblerTest, FlushMidPacketDropsTheLateTail) {
    Data(1, 1, false, {1, 2});
    ring.init_buf();              // a trace request empties the ring while a packet is half in
    Data(1, 2, true, {3, 4});     // the late tail
    Data(2, 1, true, {5});
    Answer(3);
    EXPECT_EQ(Committed(), (std::vector<uint16_t>{5}));
}

TEST_F(AssemblerTest, PopOnEmptyRingChangesNothing) {
    DataRingAccess::Set(ring, 1234, 1234, 1234);
    EXPECT_EQ(ring.pop_element(), 0);
    auto ix = ring.Snapshot();
    EXPECT_EQ(ix.beg, 1234);
    EXPECT_EQ(ix.end, 1234);
}

TEST_F(AssemblerTest, AnswersAndErrorReports) {
    FrameSpec s;
    s.pk = 1;
    s.type = 1;
    s.chn = 3;
    s.ansPk = 77;
    s.payload = {1, 2, 3, 4, 5, 6, 7, 8};
    Feed(BuildFrame(s));
    crb_entry e;
    ASSERT_EQ(answers.read_answ(e), 0);
    EXPECT_EQ(e.chn, 3);
    EXPECT_EQ(e.pk_num, 77);
    EXPECT_EQ(e.answ[0], 1);
    EXPECT_EQ(e.answ[7], 8);

    s.pk = 2;
    s.payload = {1, 2, 3, 4, 5, 6, 7};  // one byte short of an answer
    Feed(BuildFrame(s));
    EXPECT_EQ(answers.read_answ(e), 1);

    s.pk = 3;
    s.type = 3;
    s.payload = {0xFF, 0xFE, 0x00, 0x05};
    Feed(BuildFrame(s));
    EXPECT_EQ(Count("error is added: chnum=3 answ[0]=-2 answ[1]=5"), 1u);
    EXPECT_EQ(answers.read_answ(e), 1);
}

TEST_F(AssemblerTest, AddressRules) {
    FrameSpec s;
    s.type = 1;
    s.payload = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    crb_entry e;

    s.dst = kOtherMac;  // not addressed to this adapter
    Feed(BuildFrame(s));
    EXPECT_EQ(answers.read_answ(e), 1);

    s.dst = kPcMac;
    s.etherType = 0x0800;
    Feed(BuildFrame(s));
    EXPECT_EQ(answers.read_answ(e), 1);

    // Before the unit is known any source is taken; the discovery answer teaches it.
    s.etherType = 0x5555;
    s.src = kUnitMac;
    Feed(BuildFrame(s));
    EXPECT_EQ(answers.read_answ(e), 0);
    EXPECT_EQ(frame.DestinationMac(), kUnitMac);

    // Another station can neither answer nor re-teach the address.
    s.src = kOtherMac;
    s.pk = 1;
    Feed(BuildFrame(s));
    EXPECT_EQ(answers.read_answ(e), 1);
    EXPECT_EQ(frame.DestinationMac(), kUnitMac);
    Data(2, 1, true, {1});
    EXPECT_EQ(Count("is not from the unit, dropped"), 1u);

    // A new discovery opens the window again: the answer that comes first teaches.
    FramePair pair;
    pair.SetAdapters(ThreeAdapters());
    std::string err;
    ASSERT_TRUE(pair.LinkSide().Open("tap0", err));
    frame.Send(pair.LinkSide(), 5, CMD_DISCOVER, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(frame.DestinationMac(), (MacAddress{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    Feed(BuildFrame(s));
    EXPECT_EQ(answers.read_answ(e), 0);
    EXPECT_EQ(frame.DestinationMac(), kOtherMac);
}

}  // namespace
}  // namespace gpr::test
