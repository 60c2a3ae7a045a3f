// The worker on its own thread: how it ends, and how an error becomes one stop and one message.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <thread>

#include "recording_check.h"
#include "worker_env.h"

namespace gpr::test {
namespace {

struct ThreadEnv : WorkerEnv {
    // A document whose worker reads the test's ring.
    MeasureWorker& StartWorker() {
        ctl.FileNew();
        ctl.doc->m_pMeasureThread = std::make_unique<MeasureWorker>(ctl.app, ring);
        EXPECT_TRUE(ctl.doc->m_pMeasureThread->Start());
        return *ctl.doc->m_pMeasureThread;
    }
    // Pumps the posts until the measurement stopped.
    void PumpUntilStopped() {
        EXPECT_TRUE(ctl.PumpUntil([this] { return !ctl.state.m_bMeasuring.load(); }, 5000));
    }
};

TEST(WorkerErrors, EachErrorGivesOnePostOneStopOneMessage) {
    struct Case {
        const char* name;
        uint32_t message;
        int flag;
    };
    const Case cases[] = {
        {"no data", IDS_MEAS_ERROR_01, kMeasErrCode01},
        {"inconsistent ring", IDS_MEAS_ERROR_03, kMeasErrCode03},
        {"disk full", IDS_DISK_FULL, kMeasErrDiskFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreadEnv env;
        env.Open({{0, 0}, {0, 1}}, 16, 1);
        env.PutTrace(0, 0, 0);
        env.PutTrace(0, 1, 0);
        if (c.flag == kMeasErrCode03) env.Put({40, 0x6600});  // claims 21 words, 2 committed
        if (c.flag == kMeasErrDiskFull)
            // The disk fills one and a half traces (of 16 samples) into each file: A1's second trace is
            // cut in half, however the traces are grouped into writes.
            SampleFile::SetWriteFunctionForTest([](int fd, const void* d, size_t n, off_t off) -> ssize_t {
                const off_t room = std::max<off_t>(48 - off, 0);
                if (room == 0) {
                    errno = ENOSPC;
                    return -1;
                }
                return ::pwrite(fd, d, std::min<size_t>(n, static_cast<size_t>(room)), off);
            });
        if (c.flag == kMeasErrDiskFull) env.PutTrace(0, 0, 1);
        env.StartWorker();
        env.PumpUntilStopped();
        // The worker ended on its own; more pumping brings nothing new.
        env.ctl.Pump();
        EXPECT_EQ(env.ctl.errorMessages, 1);
        EXPECT_TRUE(env.ctl.state.m_bMeasError[c.flag]);
        EXPECT_EQ(env.ctl.notices.Count(), 1u);
        EXPECT_TRUE(env.ctl.notices.Saw(c.message));
        EXPECT_EQ(env.ctl.doc->m_pMeasureThread, nullptr);  // joined by the stop
        // Whole traces only, and every stored trace also reached the display.
        EXPECT_EQ(env.Traces(0, 0).size(), 1u);
        EXPECT_EQ(env.ctl.Channel(0, 0).m_nLastTrace, 1);
        EXPECT_EQ(env.ctl.Channel(0, 0).m_meaBuf.Count(), 0);
        EXPECT_TRUE(env.ctl.Channel(0, 0).m_pRing->Holds(0));
        // A second stop finds nothing to do and shows nothing.
        EXPECT_FALSE(env.ctl.app.ProcessNewTraces());
        EXPECT_EQ(env.ctl.notices.Count(), 1u);
    }
}

// A trace for a used channel that has no file (switched on after the files were made) stops the
// measurement with a message naming the channel, once; the other channels keep what they stored.
TEST(WorkerErrors, TraceForAUsedChannelWithoutAFileStopsWithItsMessage) {
    ThreadEnv env;
    env.ctl.app.m_timings.emptyPolls = 100000;  // no code 01 in this test
    env.Open({{0, 0}}, 16, 1);
    env.ctl.Param(1, 1).m_bEnabled = true;
    env.PutTrace(0, 0, 0);
    env.PutTrace(1, 1, 0);
    env.PutTrace(1, 1, 1);
    env.PutTrace(0, 0, 1);
    env.StartWorker();
    env.PumpUntilStopped();
    env.ctl.Pump();
    EXPECT_EQ(env.ctl.errorMessages, 1);
    EXPECT_TRUE(env.ctl.state.m_bMeasError[kMeasErrNoFile]);
    ASSERT_EQ(env.ctl.notices.Count(), 1u);
    EXPECT_EQ(env.ctl.notices.Notices()[0].stringId, IDS_CHANNEL_NO_FILE);
    EXPECT_NE(env.ctl.notices.Notices()[0].text.find("Slot B, channel 2 "), std::string::npos);
    EXPECT_EQ(env.Traces(0, 0).size(), 1u);
    EXPECT_EQ(env.ctl.Channel(0, 0).m_nLastTrace, 1);
    EXPECT_FALSE(env.ctl.app.ProcessNewTraces());
    EXPECT_EQ(env.ctl.notices.Count(), 1u);
}

// A recording file that leaves the disk (its folder deleted, or the file itself removed) stops the
// measurement with one message naming the file and its folder, and no header-write message; a channel
// whose files stay keeps a header that counts its ".rd3".
TEST(WorkerErrors, ARecordingFileRemovedFromTheDiskStopsWithAMessageNamingItsFolder) {
    for (const bool wholeFolder : {true, false}) {
        SCOPED_TRACE(wholeFolder ? "the data folder deleted" : "B2's file removed");
        ThreadEnv env;
        env.ctl.app.m_timings.emptyPolls = 100000;  // no code 01 in this test
        env.ctl.app.m_timings.fileCheckMs = 0;      // a check after every pass
        const std::string data = env.ctl.folder + "survey";
        ASSERT_TRUE(std::filesystem::create_directory(data));
        env.ctl.state.m_strCurrentDir = data + "/";
        env.Open({{0, 0}, {1, 1}}, 16, 1);
        const CRadarChannelFile& a1 = env.ctl.Channel(0, 0);
        const CRadarChannelFile& b2 = env.ctl.Channel(1, 1);
        env.PutTrace(0, 0, 0);
        env.PutTrace(1, 1, 0);
        env.StartWorker();
        ASSERT_TRUE(env.ctl.PumpUntil([&] {
            ScopedLock lock(env.ctl.state.m_pLockTraceData);
            return a1.m_nLastTrace == 1 && b2.m_nLastTrace == 1;
        }, 5000));
        ASSERT_FALSE(env.ctl.state.m_bMeasError[kMeasErrNoFile]);  // the files were there at the first checks
        if (wholeFolder)
            std::filesystem::remove_all(data);
        else
            std::filesystem::remove(b2.m_strRd3Path);
        env.PutTrace(0, 0, 1);
        env.PutTrace(1, 1, 1);
        env.PumpUntilStopped();
        env.ctl.Pump();
        EXPECT_EQ(env.ctl.errorMessages, 1);
        ASSERT_EQ(env.ctl.notices.Count(), 1u);
        EXPECT_EQ(env.ctl.notices.Notices()[0].stringId, IDS_RECORDING_FILE_REMOVED);
        const std::string text = env.ctl.notices.Notices()[0].text;
        const std::string file = wholeFolder ? "Profile_0001_A1.rd3" : "Profile_0001_B2.rd3";
        EXPECT_NE(text.find(file + " was removed from the folder " + data + " while"), std::string::npos) << text;
        EXPECT_NE(text.find(wholeFolder ? "slot A, channel 1 lost" : "slot B, channel 2 lost"), std::string::npos)
            << text;
        EXPECT_EQ(env.ctl.doc->m_pMeasureThread, nullptr);
        if (!wholeFolder) {
            const size_t stored = env.Traces(0, 0).size();
            EXPECT_EQ(static_cast<size_t>(a1.m_nLastTrace), stored);
            EXPECT_EQ(RadValue(ReadFileBytes(a1.m_strRadPath), "LAST TRACE"), static_cast<double>(stored));
        }
        EXPECT_FALSE(env.ctl.app.ProcessNewTraces());
        EXPECT_EQ(env.ctl.notices.Count(), 1u);
    }
}

TEST(WorkerEnd, DrainsWhatWasCommittedBeforeTheFlagCleared) {
    ThreadEnv env;
    env.ctl.app.m_timings.emptyPolls = 100000;  // no code 01 in this test
    env.Open({{0, 0}}, 16, 1);
    MeasureWorker& w = env.StartWorker();
    for (int32_t T = 0; T < 50; ++T) env.PutTrace(0, 0, T);
    // The last packets arrive just before the flag's clearing, as the stop command's answer commits them
    // before the stop clears the flag: the worker may be anywhere in its pass.
    for (int32_t T = 50; T < 60; ++T) env.PutTrace(0, 0, T);
    env.ctl.state.m_bMeasuring = false;
    w.Wake();
    ASSERT_TRUE(w.WaitDone(5000));
    w.Join();
    EXPECT_EQ(env.Traces(0, 0).size(), 60u);
    EXPECT_EQ(env.ctl.Channel(0, 0).m_nLastTrace, 60);
    EXPECT_FALSE(env.ring.has_data());
    EXPECT_EQ(env.Posted(WM_ACQ_ERROR), 0);
}

// The worker sleeps on the ring, not on a clock: a commit wakes it, and the packet committed with the stop
// is stored and counted before it ends.
TEST(WorkerEnd, ACommitWakesTheWorkerAndTheLastPacketIsKept) {
    ThreadEnv env;
    env.ctl.app.m_timings.emptyPollMs = 60000;  // a worker that waited for its clock would sleep a minute
    env.ctl.app.m_timings.emptyPolls = 1000;
    env.Open({{0, 0}}, 16, 1);
    MeasureWorker& w = env.StartWorker();
    SleepMs(20);  // asleep on the empty ring
    env.PutTrace(0, 0, 0);
    EXPECT_TRUE(env.ctl.PumpUntil([&] {
        ScopedLock lock(env.ctl.state.m_pLockTraceData);
        return env.ctl.Channel(0, 0).m_nLastTrace == 1;
    }, 5000));
    env.PutTrace(0, 0, 1);
    env.ctl.state.m_bMeasuring = false;
    w.Wake();
    ASSERT_TRUE(w.WaitDone(5000));
    w.Join();
    const auto traces = env.Traces(0, 0);
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_TRUE(WorkerEnv::IsTrace(traces[1], 1, 16));
    EXPECT_EQ(env.ctl.Channel(0, 0).m_nLastTrace, 2);
    EXPECT_EQ(env.Posted(WM_ACQ_ERROR), 0);
}

TEST(WorkerEnd, StalledWorkerIsAbandonedAndJoinedBeforeTheRingsReset) {
    ThreadEnv env;
    env.ctl.app.m_timings.emptyPolls = 100000;
    env.ctl.app.m_timings.workerJoinMs = 50;
    env.Open({{0, 0}}, 16, 1);
    env.StartWorker();
    // Another thread holds the trace-data lock: the worker waits inside its first trace.
    std::atomic<bool> held{false};
    std::thread holder([&] {
        ScopedLock lock(env.ctl.state.m_pLockTraceData);
        held = true;
        SleepMs(300);
    });
    while (!held) SleepMs(1);
    // The first trace reaches the file, then the worker waits for the lock to hand it to the display; the
    // rest arrive while it waits.
    env.PutTrace(0, 0, 0);
    for (int i = 0; i < 2000 && ReadFileBytes(env.ctl.Channel(0, 0).m_strRd3Path).empty(); ++i) SleepMs(1);
    for (int32_t T = 1; T < 20; ++T) env.PutTrace(0, 0, T);
    SleepMs(20);
    const uint32_t t0 = GetTickCount();
    env.ctl.doc->StopMeasurement();
    holder.join();
    EXPECT_GE(TickElapsed(t0, GetTickCount()), 100u);  // waited for the lock holder, not just 50 ms
    EXPECT_EQ(env.ctl.doc->m_pMeasureThread, nullptr);
    EXPECT_FALSE(env.ctl.state.m_bMeasuring);
    // Abandoned between two records: whatever was stored is whole and counted.
    const int32_t n = env.ctl.Channel(0, 0).m_nLastTrace;
    EXPECT_GE(n, 1);
    EXPECT_LT(n, 20);
    EXPECT_EQ(env.Traces(0, 0).size(), static_cast<size_t>(n));
    EXPECT_EQ(env.ctl.Channel(0, 0).m_meaBuf.Count(), 0);
}

// Random record streams, valid and not: the worker never hangs, never reads past a record, writes whole
// traces only, fills at most 2000 per gap, and refused records change nothing.
TEST(WorkerFuzz, RandomRecordStreams) {
    std::mt19937 rng(12345);
    const uint32_t t0 = GetTickCount();
    int rounds = 0;
    while (TickElapsed(t0, GetTickCount()) < 1500 && rounds < 200) {
        ++rounds;
        WorkerEnv env;
        env.Open({{0, 0}, {3, 1}}, 24, 1 + static_cast<int>(rng() % 3));
        for (int i = 0; i < 60; ++i) {
            const int kind = static_cast<int>(rng() % 6);
            if (kind == 0) {
                std::vector<uint16_t> words(1 + rng() % 20);
                for (auto& w : words) w = static_cast<uint16_t>(rng());
                words[0] = static_cast<uint16_t>(2 * (words.size() - 1));  // whole, contents random
                env.Put(words);
            } else if (kind == 1) {
                const uint8_t type = "f:;@M\\]x"[rng() % 8];
                std::vector<uint16_t> p(rng() % 8);
                for (auto& w : p) w = static_cast<uint16_t>(rng());
                env.Put(Record(type, static_cast<uint8_t>(rng() % 100), p));
            } else {
                const bool first = rng() % 2;
                const int32_t T = static_cast<int32_t>(rng() % 4 == 0 ? rng() : rng() % 3000);
                env.PutTrace(first ? 0 : 3, first ? 0 : 1, T, static_cast<int>(rng() % 40));
            }
        }
        // A trace-number jump too long to fill ends the pass with the stop flag; nothing else may.
        const int result = env.Run();
        const bool gapStop = env.ctl.state.m_bMeasError[kMeasErrPause].load();
        ASSERT_EQ(result, gapStop ? 0 : 1);
        if (!gapStop) {
            EXPECT_FALSE(env.ring.has_data());
        }
        size_t stored = env.Traces(0, 0).size() + env.Traces(3, 1).size();
        EXPECT_LE(stored, 60u * 2001u);  // at most the record and a fill of 2000 before it, per record
        EXPECT_EQ(static_cast<size_t>(env.ctl.Channel(0, 0).m_nLastTrace + env.ctl.Channel(3, 1).m_nLastTrace), stored);
        for (int f = 0; f < kMeasErrCount; ++f)
            if (f != kMeasErrPause) {
                EXPECT_FALSE(env.ctl.state.m_bMeasError[f]);
            }
        for (int s = 0; s < kSlotCount; ++s)
            for (int c = 0; c < kChannelCount; ++c)
                if (!((s == 0 && c == 0) || (s == 3 && c == 1))) {
                    EXPECT_EQ(env.ctl.Channel(s, c).m_nLastTrace, 0);
                }
    }
}

}  // namespace
}  // namespace gpr::test
