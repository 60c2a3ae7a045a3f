// The ".rd3" sample file of a channel record: appends, reads, opening, and the display store reloading
// from it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "recording_notifier.h"
#include "resources/string_ids.h"
#include "store_fixture.h"

namespace gpr {
namespace {

using namespace gpr::test;

// One channel record on its own, with a context the test steers.
class Rd3Test : public ::testing::Test {
protected:
    // The capacity goes to the channel record. The context hands it the test's measuring flag
    // through a callback, the notifier and the data-file lock. Attach binds the record to slot 0,
    // channel 0 before the paths are set.
    explicit Rd3Test(int capacity = 2000) : ch(capacity) {
        // The flag is read on each call, so flipping measuring mid-test changes the store's
        // behaviour at once.
        ctx.isMeasuring = [this] { return measuring; };
        ctx.notifier = &notices;
        ctx.lockDataFile = &lock;
        ch.Attach(0, 0, &ctx);
        ch.m_strRd3Path = dir.File("m.rd3");
        ch.m_strRadPath = dir.File("m.rad");
    }
    void StartRecording(int samples) {
        ASSERT_EQ(ch.Create(), 0);
        ch.m_nSamples = samples;
    }
    // Appends file trace k as the worker does and counts it.
    int32_t Append(int32_t k) {
        auto v = TraceSamples(k, ch.m_nSamples);
        int32_t n = ch.AppendTrace(v.data(), static_cast<int>(v.size()));
        // AppendTrace returns the trace's index, so the count becomes index + 1. A negative return
        // leaves the count alone.
        if (n >= 0) ch.m_nLastTrace = n + 1;
        return n;
    }
    void DrainToStore() {
        // Moves the traces waiting in the write ring into the display store, under the numbers
        // they were written with.
        ch.m_meaBuf.Drain([this](const int16_t* s, int32_t n) { ch.m_pRing->Push(n, s, ch.m_nSamples); });
    }
    void WriteHeader(int samples) { WriteText(ch.m_strRadPath, "SAMPLES:" + std::to_string(samples) + "\r\n"); }
    // Every trace the store gives is the file's trace of that number, or zeros.
    void ExpectTraceOrZeros(int32_t from, int32_t to) {
        for (int32_t k = from; k <= to; ++k) {
            const int16_t* p = ch.m_pRing->GetTrace(k);
            ASSERT_TRUE(IsTrace(p, k, ch.m_nSamples) || IsZero(p, ch.m_nSamples)) << "trace " << k;
        }
    }

    TempDir dir;
    bool measuring = false;
    RecordingNotifier notices;
    CCriticalSection lock;
    RadarDataContext ctx;
    CRadarChannelFile ch;
    WriteFnGuard guard;
};

// AppendTrace always stores m_nSamples samples. A longer record is cut to 4. A shorter one, a null
// one or a negative count is padded with zeros. Each call returns the next index.
TEST_F(Rd3Test, RecordsShorterAndLongerThanTheHeaderAreStoredAsWholeTraces) {
    StartRecording(4);
    const int16_t longer[6] = {1, 2, 3, 4, 5, 6}, shorter[2] = {7, 8};
    EXPECT_EQ(ch.AppendTrace(longer, 6), 0);
    EXPECT_EQ(ch.AppendTrace(shorter, 2), 1);
    EXPECT_EQ(ch.AppendTrace(nullptr, 0), 2);  // a zero trace of the gap filler
    EXPECT_EQ(ch.AppendTrace(shorter, -3), 3);
    // Four traces of four int16 samples: 16 values, 32 bytes.
    const int16_t expect[16] = {1, 2, 3, 4, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ReadFileBytes(ch.m_strRd3Path), std::string(reinterpret_cast<const char*>(expect), sizeof expect));
    EXPECT_EQ(ch.NextOffset(), 32);
    // The write ring keeps all four traces with their numbers.
    EXPECT_EQ(ch.m_meaBuf.Count(), 4);
    EXPECT_EQ(ch.m_meaBuf.TraceNumber(1), 1);
}

// With no file, the result is kAppendNoFile. Once a file is open, a sample count of 0, -1 or above
// 2048 gives kAppendBadSamples, and nothing is written.
TEST_F(Rd3Test, AppendRefusesSampleCountsOutsideOneSlotAndClosedFiles) {
    int16_t v[4] = {};
    EXPECT_EQ(ch.AppendTrace(v, 4), kAppendNoFile);
    StartRecording(0);
    EXPECT_EQ(ch.AppendTrace(v, 4), kAppendBadSamples);
    // 2049 is one past the 2048 samples of a slot.
    ch.m_nSamples = 2049;
    EXPECT_EQ(ch.AppendTrace(v, 4), kAppendBadSamples);
    ch.m_nSamples = -1;
    EXPECT_EQ(ch.AppendTrace(v, 4), kAppendBadSamples);
    EXPECT_EQ(ch.NextOffset(), 0);
}

// After a write that stops half-way, the file is cut back to whole traces. The offset and the ring
// count stay at 3, and the next append lands at trace 3.
TEST_F(Rd3Test, AWriteStoppedHalfWayIsCutBackAndTheNextTraceIsAligned) {
    StartRecording(512);
    for (int k = 0; k < 3; ++k) ASSERT_EQ(Append(k), k);
    int calls = 0;
    // The first call stores half of trace 3, 512 of its 1024 bytes. Every later call fails with
    // ENOSPC.
    SampleFile::SetWriteFunctionForTest([&calls](int fd, const void* d, size_t n, off_t off) -> ssize_t {
        if (calls++ == 0) return ::pwrite(fd, d, n / 2, off);  // half of the trace reaches the disk
        errno = ENOSPC;
        return -1;
    });
    EXPECT_EQ(Append(3), kAppendWriteFailed);
    // The half trace is removed, leaving 3 × 1024 bytes.
    EXPECT_EQ(ReadFileBytes(ch.m_strRd3Path).size(), 3u * 1024);
    EXPECT_EQ(ch.NextOffset(), 3 * 1024);
    EXPECT_EQ(ch.m_meaBuf.Count(), 3);

    SampleFile::SetWriteFunctionForTest(nullptr);
    EXPECT_EQ(Append(3), 3);
    EXPECT_EQ(ReadFileBytes(ch.m_strRd3Path).size(), 4u * 1024);
    CSTrace t(512);
    EXPECT_EQ(ch.ReadTrace(3, t), 0);
    EXPECT_TRUE(IsTrace(t.m_pSamples, 3, 512));
}

// A batch goes to the disk in one write; when the disk fills part-way, the file and the write ring keep
// exactly the whole traces that reached it, and the next trace lands right behind them.
TEST_F(Rd3Test, ABatchCutShortKeepsOnlyItsWholeTraces) {
    struct Case {
        const char* name;
        int64_t room;  // bytes the disk still takes after the first two traces (traces of 16 bytes)
        int stored;
    };
    // Traces are 8 samples, or 16 bytes, and the file holds 32 bytes after the first two. Room for
    // 40 bytes fits two traces and half a third, so 2 are kept. 48 fits exactly three, 0 fits
    // none, and 1000 fits all five, 80 bytes.
    const Case cases[] = {
        {"room for all", 1000, 5},
        {"cut inside the third trace", 40, 2},
        {"cut on a trace boundary", 48, 3},
        {"full at once", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartRecording(8);
        for (int k = 0; k < 2; ++k) ASSERT_EQ(Append(k), k);
        // The ring is emptied so that it shows only what the flush adds.
        ch.m_meaBuf.Reset();
        for (int k = 2; k < 7; ++k) {
            auto v = TraceSamples(k, 8);
            // StageTrace returns the index the trace will get, following the two written ones.
            ASSERT_EQ(ch.StageTrace(v.data(), 8), k);
        }
        EXPECT_EQ(ReadFileBytes(ch.m_strRd3Path).size(), 32u);  // staged traces are not written yet
        EXPECT_EQ(ch.m_meaBuf.Count(), 0);
        int calls = 0;
        // limit is the file size at which the fake write stops taking bytes.
        const int64_t limit = 32 + c.room;
        SampleFile::SetWriteFunctionForTest([&](int fd, const void* d, size_t n, off_t off) -> ssize_t {
            ++calls;
            if (off >= limit) {
                errno = ENOSPC;
                return -1;
            }
            // A write that starts below the limit is cut at it. One that starts at or past it
            // fails.
            return ::pwrite(fd, d, std::min<size_t>(n, static_cast<size_t>(limit - off)), off);
        });
        const CRadarChannelFile::FlushResult r = ch.FlushStaged();
        SampleFile::SetWriteFunctionForTest(nullptr);
        // Any cut, even on a trace boundary, counts as a failure. Only the full batch succeeds.
        EXPECT_EQ(r.failed, c.stored < 5);
        EXPECT_EQ(r.stored, c.stored);
        if (!r.failed) {
            EXPECT_EQ(calls, 1);  // the whole batch in one write
        }
        // The staging area is empty after a flush, whether it failed or not.
        EXPECT_EQ(ch.Staged(), 0);
        EXPECT_EQ(ReadFileBytes(ch.m_strRd3Path).size(), 16u * (2 + c.stored));
        EXPECT_EQ(ch.NextOffset(), 16 * (2 + c.stored));
        // The write ring holds the stored traces, numbered as in the file, and nothing else.
        ASSERT_EQ(ch.m_meaBuf.Count(), c.stored);
        int32_t next = 2;
        ch.m_meaBuf.Drain([&](const int16_t* samples, int32_t traceNo) {
            EXPECT_EQ(traceNo, next);
            EXPECT_TRUE(IsTrace(samples, next, 8)) << next;
            ++next;
        });
        // The next trace follows the last whole one.
        const int32_t k = 2 + c.stored;
        EXPECT_EQ(Append(k), k);
        CSTrace t(8);
        EXPECT_EQ(ch.ReadTrace(k, t), 0);
        EXPECT_TRUE(IsTrace(t.m_pSamples, k, 8));
        EXPECT_EQ(ReadFileBytes(ch.m_strRd3Path).size(), 16u * (k + 1));
    }
}

// With EINTR on every third call and at most 100 bytes a write, every trace still ends up whole.
// So interrupted writes are retried and partial ones are continued.
TEST_F(Rd3Test, InterruptedAndPartialWritesAreCompleted) {
    StartRecording(256);
    int calls = 0;
    SampleFile::SetWriteFunctionForTest([&calls](int fd, const void* d, size_t n, off_t off) -> ssize_t {
        ++calls;
        // Calls 1, 4, 7 and so on fail with EINTR.
        if (calls % 3 == 1) {
            errno = EINTR;
            return -1;
        }
        // A 512-byte trace needs six writes of up to 100 bytes.
        return ::pwrite(fd, d, n > 100 ? 100 : n, off);
    });
    for (int k = 0; k < 4; ++k) ASSERT_EQ(Append(k), k);
    SampleFile::SetWriteFunctionForTest(nullptr);
    ASSERT_EQ(ReadFileBytes(ch.m_strRd3Path).size(), 4u * 512);
    CSTrace t(256);
    for (int k = 0; k < 4; ++k) {
        ch.ReadTrace(k, t);
        EXPECT_TRUE(IsTrace(t.m_pSamples, k, 256)) << k;
    }
}

// /dev/full opens but refuses every byte. The append fails without moving the offset, the count or
// the write ring.
TEST_F(Rd3Test, AFullDeviceFailsTheAppendAndKeepsCountAndOffset) {
    ch.m_strRd3Path = "/dev/full";
    StartRecording(512);
    EXPECT_EQ(Append(0), kAppendWriteFailed);
    EXPECT_EQ(ch.NextOffset(), 0);
    EXPECT_EQ(ch.m_nLastTrace, 0);
    EXPECT_EQ(ch.m_meaBuf.Count(), 0);
    ch.Close();
}

// OpenRead counts whole traces as bytes / (samples × 2) and drops a partial tail. 1 000 000 / 1024
// gives 976. 60 000 / 6000 gives 10 for 3000 samples. 1000 / 1024 gives 0, and the file still
// opens. A missing header or a sample count of zero or less gives 5, and an empty file gives 3.
TEST_F(Rd3Test, OpenReadTable) {
    struct Case {
        const char* name;
        std::string header;  // empty: no ".rad"
        int64_t bytes;
        int result;
        int32_t count;
    } cases[] = {
        {"one million bytes", "SAMPLES:512\r\n", 1000000, 0, 976},
        {"missing header", "", 4096, 5, 0},
        {"empty file", "SAMPLES:512\n", 0, 3, 0},
        {"zero samples", "SAMPLES:0\n", 4096, 5, 0},
        {"negative samples", "SAMPLES:-8\n", 4096, 5, 0},
        {"more than a slot", "SAMPLES:3000\n", 60000, 0, 10},
        {"less than one trace", "SAMPLES:512\n", 1000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a closed, reset record, so no count carries over.
        ch.Close();
        ch.Reset();
        ::unlink(ch.m_strRadPath.c_str());
        if (!c.header.empty()) WriteText(ch.m_strRadPath, c.header);
        WriteText(ch.m_strRd3Path, std::string(static_cast<size_t>(c.bytes), '\1'));
        EXPECT_EQ(ch.OpenRead(), c.result);
        EXPECT_EQ(ch.m_nLastTrace, c.count);
        EXPECT_EQ(ch.IsOpen(), c.result == 0);
    }
    ch.Close();
    ::unlink(ch.m_strRd3Path.c_str());
    // Without an .rd3 the result is 5 and m_nSamples stays 0, although the last case's header is
    // still on disk.
    EXPECT_EQ(ch.OpenRead(), 5);  // no samples file
    EXPECT_EQ(ch.m_nSamples, 0);
}

// With a 3000-sample header, traces are read 6000 bytes apart, but the store keeps only the first
// 2048 samples of each.
TEST_F(Rd3Test, TracesLongerThanASlotReadTheirFirstSlotOfSamples) {
    WriteHeader(3000);
    WriteRd3(ch.m_strRd3Path, 3, 3000);
    ASSERT_EQ(ch.OpenRead(), 0);
    const int16_t* p = ch.m_pRing->GetTrace(2);
    EXPECT_TRUE(IsTrace(p, 2, 2048));
    EXPECT_EQ(notices.Count(), 0u);
}

// After 3000 appends of 64 samples and a drain, asking for trace 0 outside a measurement reloads
// traces 0..1999. An append made while measuring then goes past that window. Every trace the store
// returns, measuring or not, is the right one or zeros.
TEST_F(Rd3Test, ReadsNeverMoveTheNextAppend) {
    StartRecording(64);
    for (int k = 0; k < 3000; ++k) ASSERT_EQ(Append(k), k);
    DrainToStore();
    // Stopped: the view reads traces 0..1999 back, then the measurement goes on.
    EXPECT_TRUE(IsTrace(ch.m_pRing->GetTrace(0), 0, 64));
    // The window spans 2000 traces, the capacity the fixture gives the record.
    EXPECT_EQ(ch.m_pRing->m_nFirstTrace, 0);
    EXPECT_EQ(ch.m_pRing->m_nLastTrace, 1999);
    measuring = true;
    ASSERT_EQ(Append(3000), 3000);
    DrainToStore();
    // 3001 traces of 128 bytes each.
    EXPECT_EQ(ReadFileBytes(ch.m_strRd3Path).size(), 3001u * 128);
    EXPECT_TRUE(IsTrace(ch.m_pRing->GetTrace(3000), 3000, 64));
    ExpectTraceOrZeros(0, 3000);
    measuring = false;
    ExpectTraceOrZeros(0, 3000);
    EXPECT_TRUE(IsTrace(ch.m_pRing->GetTrace(2500), 2500, 64));
}

// 500 appends without a drain overflow the write ring, which drops the oldest trace, 0. While
// measuring, that trace reads as zeros. Afterwards it is reloaded from the file.
TEST_F(Rd3Test, FiveHundredAppendsWithoutADrainLoseOnlyTheOldest) {
    StartRecording(32);
    measuring = true;
    for (int k = 0; k < 500; ++k) ASSERT_EQ(Append(k), k);
    DrainToStore();
    EXPECT_TRUE(IsZero(ch.m_pRing->GetTrace(0), 32));  // dropped by the write ring
    for (int k = 1; k < 500; ++k) ASSERT_TRUE(IsTrace(ch.m_pRing->GetTrace(k), k, 32)) << k;
    measuring = false;
    EXPECT_TRUE(IsTrace(ch.m_pRing->GetTrace(0), 0, 32));  // reloaded from the file
}

// While measuring, a trace outside the held window comes back as zeros without a read. This covers
// negative numbers, numbers at or past the count, and INT32_MAX. Closing the file shows no read is
// tried.
TEST_F(Rd3Test, MeasuringOutsideTheWindowGivesZerosWithoutReading) {
    StartRecording(16);
    for (int k = 0; k < 10; ++k) Append(k);
    DrainToStore();
    measuring = true;
    ch.m_file.Close();  // any read now would fail and post message 130
    // The zero trace is 2048 samples long even though the record has 16.
    for (int32_t n : {-1, -2000, 10, 5000, INT32_MAX}) EXPECT_TRUE(IsZero(ch.m_pRing->GetTrace(n), 2048)) << n;
    EXPECT_EQ(ch.m_pRing->m_nFirstTrace, 0);
    EXPECT_EQ(ch.m_pRing->m_nLastTrace, 9);
    EXPECT_EQ(notices.Count(), 0u);
}

// The window starts 1000 traces before the one asked for, never below 0. It runs for up to 2000
// traces and is cut at the last one. So 1500 gives 500..2499, 0 gives 0..1999, and 5999 gives
// 4999..5999.
TEST_F(Rd3Test, ReloadWindows) {
    WriteHeader(16);
    WriteRd3(ch.m_strRd3Path, 6000, 16);
    ASSERT_EQ(ch.OpenRead(), 0);
    struct Case {
        int32_t asked, first, last;
    } cases[] = {{0, 0, 1999}, {5000, 4000, 5999}, {1500, 500, 2499}, {5999, 4999, 5999}};
    for (const Case& c : cases) {
        EXPECT_TRUE(IsTrace(ch.m_pRing->GetTrace(c.asked), c.asked, 16));
        EXPECT_EQ(ch.m_pRing->m_nFirstTrace, c.first);
        EXPECT_EQ(ch.m_pRing->m_nLastTrace, c.last);
    }
    EXPECT_TRUE(IsZero(ch.m_pRing->GetTrace(6000), 16));  // past the end: nothing to read
    EXPECT_EQ(notices.Count(), 0u);

    // Reopening a shorter file replaces the count, so the window now ends at trace 299.
    WriteRd3(ch.m_strRd3Path, 300, 16);
    ASSERT_EQ(ch.OpenRead(), 0);
    EXPECT_TRUE(IsTrace(ch.m_pRing->GetTrace(10), 10, 16));
    EXPECT_EQ(ch.m_pRing->m_nFirstTrace, 0);
    EXPECT_EQ(ch.m_pRing->m_nLastTrace, 299);
}

TEST_F(Rd3Test, ShortReadsPostOneMessageAndLeaveZeros) {
    WriteHeader(512);
    WriteRd3(ch.m_strRd3Path, 100, 512);
    ASSERT_EQ(ch.OpenRead(), 0);
    // 50 × 1024 + 300 bytes leave traces 0..49 whole and 150 samples of trace 50.
    ASSERT_EQ(::truncate(ch.m_strRd3Path.c_str(), 50 * 1024 + 300), 0);  // shrunk behind our back
    const int16_t* p = ch.m_pRing->GetTrace(0);
    EXPECT_TRUE(IsTrace(p, 0, 512));
    // Trace 70 is past the shortened end and comes back all zeros.
    EXPECT_TRUE(IsZero(ch.m_pRing->GetTrace(70), 512));
    const int16_t* partial = ch.m_pRing->GetTrace(50);
    EXPECT_TRUE(IsTrace(partial, 50, 150));
    EXPECT_TRUE(IsZero(partial + 150, 512 - 150));
    // The whole short window posts only one notice.
    ASSERT_EQ(notices.Count(), 1u);
    EXPECT_EQ(notices.CountId(IDS_DATA_FILE_READ_ERROR), 1u);
    EXPECT_TRUE(notices.Notices()[0].posted);  // queued, never shown under the lock
    EXPECT_EQ(notices.Notices()[0].text, "Data file read error 1");
}

TEST_F(Rd3Test, SparseFilesPastFourGigabytesAreCountedAndReadRight) {
    WriteHeader(512);
    {
        SampleFile f;
        ASSERT_TRUE(f.OpenForRecording(ch.m_strRd3Path));
        // 5 GiB / 1024 + 3 gives 5 242 883 traces. Only the last is written, and the hole before
        // it reads as zeros.
        const int64_t traces = (int64_t{5} << 30) / 1024 + 3;
        auto last = TraceSamples(static_cast<int32_t>(traces - 1), 512);
        // The offset (traces - 1) × 1024 lies past 4 GiB.
        ASSERT_EQ(f.WriteAt(last.data(), 1024, (traces - 1) * 1024), 1024);
    }
    ASSERT_EQ(ch.OpenRead(), 0);
    const int32_t count = static_cast<int32_t>((int64_t{5} << 30) / 1024 + 3);
    EXPECT_EQ(ch.m_nLastTrace, count);
    CSTrace t(512);
    EXPECT_EQ(ch.ReadTrace(count - 1, t), 0);
    EXPECT_TRUE(IsTrace(t.m_pSamples, count - 1, 512));
    // Asking for the index at the count or for -1 both give 1 and leave the trace zeroed.
    EXPECT_EQ(ch.ReadTrace(count, t), 1);
    EXPECT_EQ(ch.ReadTrace(-1, t), 1);
    EXPECT_TRUE(IsZero(t.m_pSamples, 512));
    EXPECT_TRUE(IsTrace(ch.m_pRing->GetTrace(count - 1), count - 1, 512));

    // One sample per trace: more traces than a 32-bit count holds.
    WriteHeader(1);
    ASSERT_EQ(::truncate(ch.m_strRd3Path.c_str(), int64_t{5} << 30), 0);
    ASSERT_EQ(ch.OpenRead(), 0);
    // 5 GiB of 2-byte traces is 2 684 354 560 traces, above INT32_MAX, so the count is held at
    // INT32_MAX.
    EXPECT_EQ(ch.m_nLastTrace, INT32_MAX);
}

// Create and OpenRead on a record that already holds a file close it before opening again, so the
// count rises by only two. Closing twice brings the count back and leaves Fd at -1.
TEST_F(Rd3Test, CreateAndOpenReadCloseWhatTheRecordHolds) {
    const int before = OpenDescriptors();
    StartRecording(8);
    Append(0);
    WriteHeader(8);
    EXPECT_EQ(ch.OpenRead(), 0);
    EXPECT_EQ(ch.Create(), 0);
    EXPECT_EQ(OpenDescriptors(), before + 2);  // the ".rd3" and the folder its header is written to
    ch.Close();
    ch.Close();
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(ch.m_file.Fd(), -1);
}

// A store with a small capacity under random appends, drains, reloads and clears: every trace it gives is
// the file's trace of that number or zeros, and outside a measurement every stored trace reads back exactly.
class Rd3ModelTest : public Rd3Test {
protected:
    Rd3ModelTest() : Rd3Test(600) {}  // more than the write ring, so its drops leave visible gaps
};

// For 1, 7 and 64 samples, 4000 random steps mix bursts of appends, drains, measuring toggles,
// reloads, reallocations and reads. A read made outside a measurement, for a trace not held but
// inside the file, must return exactly that trace.
TEST_F(Rd3ModelTest, RandomOperationsNeverShowAnotherTrace) {
    std::mt19937 rng(7);
    for (int samples : {1, 7, 64}) {
        StartRecording(samples);
        int32_t next = 0;
        for (int op = 0; op < 4000; ++op) {
            switch (rng() % 7) {
                case 0: {  // a burst of traces, more than the write ring holds now and then
                    // One burst in eight is 470 to 569 traces, enough to overflow the write ring
                    // now and then.
                    int n = static_cast<int>(rng() % 8 == 0 ? 470 + rng() % 100 : rng() % 40);
                    for (int i = 0; i < n; ++i, ++next) ASSERT_EQ(Append(next), next);
                    break;
                }
                case 1:
                    DrainToStore();
                    break;
                case 2:
                    measuring = !measuring;
                    break;
                case 3:
                    // Reloads happen only outside a measurement, at up to 199 traces past the end.
                    if (!measuring) ch.m_pRing->Reload(static_cast<int32_t>(rng() % (next + 200)));
                    break;
                case 4:
                    if (rng() % 4 == 0) ch.m_pRing->Allocate();
                    break;
                default: {
                    // k runs from -50 to next + 99, so reads also fall before the first trace and
                    // after the last.
                    int32_t k = static_cast<int32_t>(rng() % (next + 150)) - 50;
                    // A trace the store does not hold is reloaded from the file outside a measurement.
                    const bool reloads = !measuring && !ch.m_pRing->Holds(k);
                    const int16_t* p = ch.m_pRing->GetTrace(k);
                    if (reloads && k >= 0 && k < next) {
                        ASSERT_TRUE(IsTrace(p, k, samples)) << "trace " << k;
                    } else {
                        ASSERT_TRUE(IsTrace(p, k, samples) || IsZero(p, samples)) << "trace " << k;
                    }
                    break;
                }
            }
        }
        measuring = false;
        // The file size is next × samples × 2, so every append reached the disk and the round's
        // Create started the file from empty.
        ASSERT_EQ(ReadFileBytes(ch.m_strRd3Path).size(), static_cast<size_t>(next) * samples * 2);
        ExpectTraceOrZeros(0, next - 1);
        EXPECT_EQ(notices.Count(), 0u);
        ch.Close();
    }
}

TEST_F(Rd3ModelTest, RandomSizesAndSampleCountsOpenAndReloadSafely) {
    std::mt19937 rng(3);
    const int counts[] = {-3, 0, 1, 2, 511, 2048, 3000, 40000};
    for (int round = 0; round < 300; ++round) {
        const int s = counts[rng() % std::size(counts)];
        // One round in three uses a file under 64 bytes, so counts of zero traces come up often.
        const size_t bytes = rng() % 3 == 0 ? rng() % 64 : rng() % 300000;
        std::string body(bytes, '\0');
        for (char& c : body) c = static_cast<char>(rng());
        WriteText(ch.m_strRd3Path, body);
        WriteText(ch.m_strRadPath, "SAMPLES:" + std::to_string(s) + "\r\n");
        ch.Close();
        ch.Reset();
        const int r = ch.OpenRead();
        if (s > 0 && bytes > 0) {
            ASSERT_EQ(r, 0);
            // For example, 300 bytes with 511 samples give 0 traces.
            ASSERT_EQ(ch.m_nLastTrace, static_cast<int32_t>(bytes / s / 2));
        } else {
            // An empty file gives 3 whatever the header says. Otherwise a sample count of zero or
            // less gives 5.
            ASSERT_EQ(r, bytes == 0 ? 3 : 5);
            ASSERT_FALSE(ch.IsOpen());
        }
        for (int i = 0; i < 5; ++i) {
            // k runs from -1000 to 1999 past the count.
            int32_t k = static_cast<int32_t>(rng() % (ch.m_nLastTrace + 3000)) - 1000;
            const int16_t* p = ch.m_pRing->GetTrace(k);
            // Outside 0..count-1 the store gives 2048 zeros, also when no file is open.
            if (k < 0 || k >= ch.m_nLastTrace) {
                ASSERT_TRUE(IsZero(p, 2048)) << k;
            }
        }
        ASSERT_EQ(notices.Count(), 0u);
    }
}

// A FIFO and a folder are refused by both opens, so opening a FIFO that has no writer does not
// wait. The object stays closed: Fd is -1, Size is -1, ReadAt gives -1 and WriteAt gives 0.
TEST(StoreSampleFile, NonRegularEntriesNeverBlockOrOpenForReading) {
    TempDir dir;
    std::string fifo = dir.File("pipe.rd3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    SampleFile f;
    EXPECT_FALSE(f.OpenForReading(fifo));
    EXPECT_FALSE(f.OpenForRecording(fifo));
    EXPECT_FALSE(f.OpenForReading(dir.Path()));
    EXPECT_FALSE(f.OpenForRecording(dir.Path()));
    EXPECT_EQ(f.Fd(), -1);
    EXPECT_EQ(f.Size(), -1);
    char b[4];
    EXPECT_EQ(f.ReadAt(b, 4, 0), -1);
    EXPECT_EQ(f.WriteAt(b, 4, 0), 0);
}

}  // namespace
}  // namespace gpr
