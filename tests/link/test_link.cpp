// The link over the in-process pair with a scripted unit: frames, packet numbers, addressing, the exchange,
// opening and stopping the adapter.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "acquisition/link/driver.h"
#include "acquisition/link/ethernet.h"
#include "acquisition/link/ring_record.h"
#include "frame_pair.h"
#include "hang_guard.h"
#include "link_fixture.h"
#include "platform/notifier.h"
#include "platform/paths.h"
#include "platform/text_file.h"
#include "recording_notifier.h"
#include "temp_dir.h"

namespace gpr::test {
namespace {

const MacAddress kBroadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

class LinkTest : public ::testing::Test {
protected:
    LinkTest() : eth(pair.LinkSide(), settings) {
        pair.SetAdapters(ThreeAdapters());
        eth.m_nOpenSettleMs = 0;
    }
    FramePair pair;
    BasicLinkSettings settings;
    QN_Ethernet eth;
};

TEST(CommandFrameGolden, DirectionAndWheelCounter) {
    FramePair pair;
    pair.SetAdapters(ThreeAdapters());
    BasicLinkSettings settings;
    CDriver drv(pair.LinkSide(), settings);
    drv.link().m_nOpenSettleMs = 0;
    drv.link().m_nAnswerPolls = 1;  // nobody answers here
    std::atomic<int16_t> slot{3};
    drv.SetCurSlotSource(&slot);
    ASSERT_EQ(drv.link().eth_Init(), 0);

    std::vector<uint8_t> expect(104, 0);
    for (int i = 0; i < 6; ++i) expect[i] = 0xFF;
    const uint8_t src[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
    for (int i = 0; i < 6; ++i) expect[6 + i] = src[i];
    expect[12] = 0x55;
    expect[13] = 0x55;
    expect[101] = 1;
    expect[103] = 1;

    drv.SetDirection(-1);
    std::vector<uint8_t> got;
    ASSERT_TRUE(pair.PeerRecv(got, 60000));  // a hang guard: the frame is queued already
    std::vector<uint8_t> dir = expect;
    dir[15] = 2;                // pk_num 2: the first frame
    dir[17] = 8;                // SetDirection
    dir[19] = 3;                // slot 3
    dir[22] = dir[23] = 0xFF;   // 65535
    EXPECT_EQ(got, dir);

    drv.SetWheelCounter(16, 1, -5);
    ASSERT_TRUE(pair.PeerRecv(got, 60000));  // a hang guard: the frame is queued already
    std::vector<uint8_t> wheel = expect;
    wheel[15] = 3;
    wheel[17] = 9;
    wheel[19] = 16;
    wheel[23] = 1;
    wheel[24] = wheel[25] = wheel[26] = 0xFF;
    wheel[27] = 0xFB;
    EXPECT_EQ(got, wheel);
}

TEST_F(LinkTest, PacketNumbers) {
    std::atomic<int> lastPk{-1};
    pair.SetPeerHandler([&](const uint8_t* f, size_t) { lastPk = GetBe16(f + 14); });
    EXPECT_EQ(eth.qn_inject(1, 0), -3);  // no adapter: nothing sent, no number used
    ASSERT_EQ(eth.eth_Init(), 0);
    ASSERT_EQ(eth.qn_inject(1, 0), 0);
    EXPECT_EQ(lastPk, 2);
    while (lastPk != 65535) ASSERT_EQ(eth.qn_inject(1, 0), 0);
    ASSERT_EQ(eth.qn_inject(1, 0), 0);
    EXPECT_EQ(lastPk, 0);
    eth.m_nAnswerPolls = 1;
    EXPECT_EQ(eth.cmd_inject(1, 0), 1);  // a time-out uses its number too
    EXPECT_EQ(lastPk, 1);
    ASSERT_EQ(eth.qn_inject(1, 0), 0);
    EXPECT_EQ(lastPk, 2);
}

TEST_F(LinkTest, DestinationAddress) {
    ScriptedUnit unit(pair);
    ASSERT_EQ(eth.eth_Init(), 0);
    EXPECT_EQ(eth.cmd_inject(61, 0, 1), 0);  // no unit known yet: broadcast
    EXPECT_EQ(eth.cmd_inject(CMD_DISCOVER, 0), 0);
    EXPECT_EQ(eth.cmd_inject(0xFFFE, 0), 0);
    EXPECT_EQ(eth.cmd_inject(CMD_DISCOVER, 0), 0);  // a discovery is always broadcast
    EXPECT_EQ(eth.cmd_inject(1, 0), 0);
    auto cmds = unit.Commands();
    ASSERT_EQ(cmds.size(), 5u);
    EXPECT_EQ(cmds[0].dst, kBroadcast);
    EXPECT_EQ(cmds[1].dst, kBroadcast);
    EXPECT_EQ(cmds[2].dst, kUnitMac);
    EXPECT_EQ(cmds[3].dst, kBroadcast);
    EXPECT_EQ(cmds[4].dst, kUnitMac);

    // An answer that claims to be the unit's from another station: dropped, the address stays.
    unit.mac = kOtherMac;
    unit.answerFor = [](const Command&) { return std::array<uint8_t, 8>{0xFF, 0xFF, 1, 2, 3, 4, 5, 6}; };
    eth.m_nAnswerPolls = 4;
    EXPECT_EQ(eth.cmd_inject(61, 0, 1), 1);
    EXPECT_EQ(eth.command_frame().DestinationMac(), kUnitMac);
}

TEST_F(LinkTest, StaleAnswers) {
    ScriptedUnit unit(pair);
    ASSERT_EQ(eth.eth_Init(), 0);
    bool ownAnswer = true;
    unit.before = [&](const Command& c, ScriptedUnit& u) {
        std::vector<std::vector<uint8_t>> frames;
        for (int i = 3; i >= 1; --i)
            frames.push_back(u.Answer(static_cast<uint16_t>(c.pk - i), {9, 9, 9, 9, 9, 9, 9, 9}));
        if (!ownAnswer) u.silent = true;
        return frames;
    };
    unit.answerFor = [](const Command& c) { return std::array<uint8_t, 8>{uint8_t(c.cmd), 0, 0, 0, 0, 0, 0, 7}; };
    EXPECT_EQ(eth.cmd_inject(58, 16), 0);
    EXPECT_EQ(eth.ccom.answ[0], 58);
    EXPECT_EQ(eth.ccom.answ[7], 7);

    // Only stale answers: the budget runs out, and no stale bytes are left behind.
    ownAnswer = false;
    EXPECT_EQ(eth.cmd_inject(58, 16), 1);
    EXPECT_EQ(eth.ccom.answ[0], 0);

    // The late answer to a timed-out command is dropped by the next exchange, which takes its own.
    unit.before = nullptr;
    unit.silent = true;
    EXPECT_EQ(eth.cmd_inject(61, 0, 1), 1);
    const uint16_t lostPk = eth.PacketNumber();
    pair.PeerSend(unit.Answer(lostPk, {0x20, 0, 0, 0, 0, 0, 0, 0}));
    unit.silent = false;
    EXPECT_EQ(eth.cmd_inject(58, 16), 0);
    EXPECT_EQ(eth.ccom.answ[0], 58);
    EXPECT_EQ(eth.ccom.pk_num, eth.PacketNumber());
}

TEST_F(LinkTest, BudgetAndErrors) {
    ScriptedUnit unit(pair);
    BasicLinkSettings s2;
    CDriver drv(pair.LinkSide(), s2);
    QN_Ethernet& link = drv.link();
    link.m_nOpenSettleMs = 0;
    EXPECT_EQ(link.cmd_inject(1, 0), -103);
    EXPECT_EQ(pair.SentCount(), 0u);
    ASSERT_EQ(link.eth_Init(), 0);

    std::atomic<int> pollsSeen{0};
    unit.before = [&](const Command&, ScriptedUnit&) {
        pollsSeen = link.m_nAnswerPolls;  // runs inside the exchange
        return std::vector<std::vector<uint8_t>>{};
    };
    EXPECT_EQ(drv.RequestTrace(kTraceRequestPolls, 0, 0), 0);
    EXPECT_EQ(pollsSeen, 300);
    EXPECT_EQ(link.m_nAnswerPolls, 20);
    unit.silent = true;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(drv.RequestTrace(kTraceRequestPolls, 0, 0), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1400));
    EXPECT_EQ(link.m_nAnswerPolls, 20);
    // A link given a wait of its own gets it back, not the default.
    unit.silent = false;
    link.m_nAnswerPolls = 7;
    pollsSeen = 0;
    EXPECT_EQ(drv.RequestTrace(kTraceRequestPolls, 0, 0), 0);
    EXPECT_EQ(pollsSeen, 300);
    EXPECT_EQ(link.m_nAnswerPolls, 7);
    link.m_nAnswerPolls = 20;

    const size_t sent = pair.SentCount();
    pair.SetSendFailure(true);
    EXPECT_EQ(link.cmd_inject(1, 0), -102);
    EXPECT_EQ(link.qn_inject(1, 0), -2);
    EXPECT_EQ(pair.SentCount(), sent);  // refused, and not tried again
    EXPECT_EQ(unit.Commands().size(), 3u);
}

TEST(AnswerRing, HoldsAtMost99Unread) {
    AnswerRing ring;
    for (int i = 0; i < 100; ++i) {
        uint8_t answ[8] = {uint8_t(i)};
        ring.push_answ(0, static_cast<uint16_t>(i), answ);
    }
    crb_entry e;
    for (int i = 0; i < 99; ++i) {
        ASSERT_EQ(ring.read_answ(e), 0);
        EXPECT_EQ(e.pk_num, i);
    }
    EXPECT_EQ(ring.read_answ(e), 1);
    // The ring goes on working after wrapping.
    uint8_t answ[8] = {};
    ring.push_answ(0, 500, answ);
    ASSERT_EQ(ring.read_answ(e), 0);
    EXPECT_EQ(e.pk_num, 500);
}

TEST_F(LinkTest, InitChoosesAndStoresTheAdapter) {
    settings.ifaceIndex = 5;
    EXPECT_EQ(eth.eth_Init(), 0);
    EXPECT_EQ(pair.OpenedName(), "tap2");
    EXPECT_EQ(settings.ifaceIndex, 2);
    EXPECT_EQ(settings.adapterNames, (std::vector<std::string>{"tap0 (first)", "tap1", "tap2"}));
    EXPECT_EQ(eth.command_frame().SourceMac(), ThreeAdapters()[2].mac);
    // Already open: reused, no new list, no reopen.
    const int lists = pair.ListCount();
    EXPECT_EQ(eth.eth_Init(), 0);
    EXPECT_EQ(pair.OpenCount(), 1);
    EXPECT_EQ(pair.ListCount(), lists);

    eth.eth_Stop();
    EXPECT_FALSE(eth.HasReceiveThread());
    settings.ifaceIndex = -4;
    EXPECT_EQ(eth.eth_Init(), 0);
    EXPECT_EQ(pair.OpenedName(), "tap0");
    EXPECT_EQ(settings.ifaceIndex, -4);
    EXPECT_TRUE(eth.HasReceiveThread());

    eth.eth_Stop();
    pair.SetOpenFailure(true);
    EXPECT_EQ(eth.eth_Init(), 3);
    EXPECT_FALSE(eth.HasReceiveThread());
    pair.SetAdapters({});
    EXPECT_EQ(eth.eth_Init(), 2);
    EXPECT_TRUE(settings.adapterNames.empty());
}

// The application guards the adapter list with its driver lock, which is taken before cs_cmd: the list must
// reach it with cs_cmd free, or a thread holding the driver lock and waiting for an exchange deadlocks.
TEST(LinkLockOrder, AdapterListIsPublishedWithTheCommandLockFree) {
    struct Settings : BasicLinkSettings {
        QN_Ethernet* eth = nullptr;
        int calls = 0;
        bool exchangeBlocked = false;
        void SetAdapterNames(std::vector<std::string> names) override {
            ++calls;
            // Another thread takes cs_cmd (as an exchange would) while the list is being published.
            std::packaged_task<void()> task([this] { eth->PacketNumber(); });
            std::future<void> done = task.get_future();
            other = std::thread(std::move(task));
            exchangeBlocked = done.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
            BasicLinkSettings::SetAdapterNames(std::move(names));
        }
        std::thread other;  // joined after eth_Init: a blocked exchange ends once cs_cmd is released
    };
    FramePair pair;
    pair.SetAdapters(ThreeAdapters());
    Settings settings;
    QN_Ethernet eth(pair.LinkSide(), settings);
    eth.m_nOpenSettleMs = 0;
    settings.eth = &eth;
    const int rc = eth.eth_Init();
    if (settings.other.joinable()) settings.other.join();
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(settings.calls, 1);
    EXPECT_FALSE(settings.exchangeBlocked);
    EXPECT_EQ(settings.adapterNames.size(), 3u);
}

TEST_F(LinkTest, AdapterProblemsAreNoticedOnce) {
    RecordingNotifier notes;
    SetNotifier(&notes);
    pair.SetAdapters({});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(eth.eth_Init(), 2);
    ASSERT_EQ(notes.Count(), 1u);
    EXPECT_EQ(notes.Notices()[0].text, kNoAdapterText);
    EXPECT_TRUE(notes.Notices()[0].posted);

    pair.SetAdapters(ThreeAdapters());
    EXPECT_EQ(eth.eth_Init(), 0);
    eth.eth_Stop();
    pair.SetAdapterListError("permission denied");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(eth.eth_Init(), 2);
    ASSERT_EQ(notes.Count(), 2u);
    EXPECT_EQ(notes.Notices()[1].text, kAdapterQueryText);
    SetNotifier(nullptr);
}

// A capture whose buffer cannot be had says so, with its size, on the screen (once until an adapter opens
// again, the poll thread retrying meanwhile), on stderr and in the log; any other failure to open keeps its
// own words.
TEST(LinkOpen, CaptureWithoutMemorySaysMemory) {
    TempDir state;
    ScopedEnv stateHome("XDG_STATE_HOME", state.Path());  // where the link's log goes
    FramePair pair;
    pair.SetAdapters(ThreeAdapters());
    BasicLinkSettings settings;
    QN_Ethernet eth(pair.LinkSide(), settings);
    eth.m_nOpenSettleMs = 0;
    RecordingNotifier notes;
    SetNotifier(&notes);
    const std::string expected =
        "Not enough memory to open the network adapter tap0 (first): its capture buffer of 128.0 MiB could not be "
        "allocated. The control unit cannot be reached on it.";
    pair.SetOpenFailure(true, std::string("can't mmap rx ring: ") + std::strerror(ENOMEM));
    settings.ifaceIndex = 0;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(eth.eth_Init(), 3);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, expected + "\n");
    ASSERT_EQ(notes.Count(), 1u);
    EXPECT_EQ(notes.Notices()[0].text, expected);
    EXPECT_TRUE(notes.Notices()[0].posted);
    EXPECT_NE(ReadFileBytes(JoinPath(Logger::DefaultBaseFolder(), eth.m_log.Path())).find(expected),
              std::string::npos);

    // Told again after an adapter opened in between.
    pair.SetOpenFailure(false);
    EXPECT_EQ(eth.eth_Init(), 0);
    eth.eth_Stop();
    pair.SetOpenFailure(true, std::string("can't mmap rx ring: ") + std::strerror(ENOMEM));
    EXPECT_EQ(eth.eth_Init(), 3);
    EXPECT_EQ(notes.Count(), 2u);

    pair.SetOpenFailure(true, "socket: Operation not permitted");
    testing::internal::CaptureStderr();
    EXPECT_EQ(eth.eth_Init(), 3);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "\nUnable to open the adapter. Not supported by WinPcap\n");
    EXPECT_EQ(notes.Count(), 2u);
    SetNotifier(nullptr);
}

TEST_F(LinkTest, StopDuringTheErrorPauseJoinsAtOnce) {
    // A pause far longer than the hang guard: a stop that sleeps it out cannot return.
    eth.m_nErrorPauseMs = 24 * 3600 * 1000;
    ASSERT_EQ(eth.eth_Init(), 0);
    pair.InjectCaptureErrors(1);
    // The error handed out and the thread out of Recv: it is now in its pause (or about to enter it).
    WithHangGuard("the capture error", [&] {
        while (pair.CaptureErrorsLeft() > 0 || pair.Receivers() > 0) std::this_thread::yield();
    });
    WithHangGuard("eth_Stop", [&] { eth.eth_Stop(); });
    EXPECT_FALSE(eth.HasReceiveThread());
    EXPECT_FALSE(pair.LinkOpen());
    EXPECT_EQ(pair.Receivers(), 0);
}

// Data keep streaming while the adapter is stopped and reopened again and again: there is only ever one
// receiver, and every record that reaches the ring is whole and arrives once.
TEST_F(LinkTest, StopAndReopenWhileStreaming) {
    constexpr int kSamples = 600;
    std::atomic<bool> run{true};
    std::thread streamer([&] {
        uint16_t pk = 0;
        for (uint32_t n = 0; run; ++n) {
            std::vector<uint16_t> rec = TraceRecord(10, n, kSamples, static_cast<int16_t>(n));
            const size_t per = (rec.size() + 2) / 3;
            for (int fr = 0; fr < 3; ++fr) {
                FrameSpec s;
                s.pk = pk;
                s.frameNum = static_cast<uint16_t>(fr + 1);
                s.last = fr == 2;
                const size_t b = fr * per, e = std::min(rec.size(), b + per);
                s.payload = WordsBe(std::vector<uint16_t>(rec.begin() + static_cast<long>(b),
                                                          rec.begin() + static_cast<long>(e)));
                pair.PeerSend(BuildFrame(s));
            }
            ++pk;
            if (n % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    long seen = 0;
    int64_t lastNumber = -1;
    auto drain = [&] {
        RingRecord rec;
        for (RecordRead r; (r = ReadRecord(eth.data_ring(), rec)) != RecordRead::Empty;) {
            ASSERT_EQ(r, RecordRead::Record);
            ASSERT_EQ(rec.SampleCount(), kSamples);
            const uint32_t n = rec.TraceNumber();
            ASSERT_GT(static_cast<int64_t>(n), lastNumber) << "a record arrived twice or out of order";
            int16_t samples[kSamples];
            rec.CopySamples(samples, kSamples);
            for (int i = 0; i < kSamples; ++i) ASSERT_EQ(samples[i], static_cast<int16_t>(n + i));
            lastNumber = n;
            ++seen;
            ASSERT_EQ(eth.pop_element(), 1);
        }
    };
    // Each opening stays until a record got through, however slowly the streamer runs; the deadline only
    // guards against a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; i < 50 && !HasFatalFailure(); ++i) {
        ASSERT_EQ(eth.eth_Init(), 0);
        const long before = seen;
        while (seen == before && !HasFatalFailure() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            drain();
        }
        eth.eth_Stop();
        drain();
        EXPECT_GT(seen, before) << "opening " << i << " received no record";
        if (seen == before) break;  // the streamer is still joined below
    }
    run = false;
    streamer.join();
    EXPECT_EQ(pair.MaxConcurrentReceivers(), 1);
}

}  // namespace
}  // namespace gpr::test

namespace gpr::test {
namespace {

TEST(Log2, HalvingsWhileAboveOne) {
    const std::pair<uint16_t, int> rows[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {16, 4}, {256, 8}, {65535, 15}};
    for (auto [v, n] : rows) EXPECT_EQ(Log2(v), n) << v;
}

}  // namespace
}  // namespace gpr::test

namespace gpr::test {
namespace {

// The adapter adds trailer bytes to every frame; "ETH CORR" takes them off again. The receive thread uses
// the value read when the adapter was opened.
TEST_F(LinkTest, EthCorrIsTakenWhenTheAdapterOpens) {
    ScriptedUnit unit(pair);
    unit.before = [](const Command& c, ScriptedUnit& u) {
        std::vector<std::vector<uint8_t>> frames;
        if (c.cmd == 14) {
            FrameSpec s;
            s.pk = u.NextPk();
            s.payload = WordsBe(TraceRecord(0, 1, 30));
            frames.push_back(BuildFrame(s));
        }
        return frames;
    };
    pair.SetAppendBytes(4);
    settings.ethCorr = 4;
    ASSERT_EQ(eth.eth_Init(), 0);
    settings.ethCorr = 0;  // changed while open: not used until the next open
    ASSERT_EQ(eth.cmd_inject(14, 0, 1), 0);
    RingRecord rec;
    ASSERT_EQ(ReadRecord(eth.data_ring(), rec), RecordRead::Record);
    EXPECT_EQ(rec.SampleCount(), 30);

    eth.eth_Stop();
    ASSERT_EQ(eth.eth_Init(), 0);  // now 0: the trailer bytes are taken for the packet's own trailer
    ASSERT_EQ(eth.cmd_inject(14, 0, 1), 0);
    EXPECT_NE(ReadRecord(eth.data_ring(), rec), RecordRead::Record);
}

}  // namespace
}  // namespace gpr::test
