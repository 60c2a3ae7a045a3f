// The worker's processing of ring records into files, counts, positions and messages.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <map>
#include <random>

#include "worker_env.h"

namespace gpr::test {
namespace {

TEST(WorkerGaps, NumberingTable) {
    struct Case {
        const char* name;
        int interval;
        std::vector<int32_t> numbers;
        // Per stored trace in the file: the trace number it carries, or -1 for a zero trace.
        std::vector<int32_t> file;
        int32_t last;
    };
    const Case cases[] = {
        {"resync, then two gaps filled", 10, {10, 20, 50}, {10, 20, -1, -1, 50}, 50},
        {"gap not on the grid", 10, {10, 20, 35}, {10, 20, -1, 35}, 35},
        {"number going back", 10, {10, 50, 20}, {10, -1, -1, -1, 50, 20}, 20},
        {"same number twice", 10, {10, 10}, {10, 10}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerEnv env;
        env.Open({{0, 0}}, 16, c.interval);
        for (int32_t T : c.numbers) env.PutTrace(0, 0, T);
        EXPECT_EQ(env.Run(), 1);
        auto traces = env.Traces(0, 0);
        ASSERT_EQ(traces.size(), c.file.size());
        for (size_t i = 0; i < traces.size(); ++i) {
            if (c.file[i] < 0)
                EXPECT_TRUE(WorkerEnv::IsZero(traces[i])) << i;
            else
                EXPECT_TRUE(WorkerEnv::IsTrace(traces[i], c.file[i], 16)) << i;
        }
        EXPECT_EQ(env.ctl.Channel(0, 0).m_nLastTrace, static_cast<int32_t>(c.file.size()));
        EXPECT_EQ(env.ctl.state.m_nLastTraceNo[0], c.last);
        EXPECT_FALSE(env.ctl.state.m_bMeasError[kMeasErrDiskFull]);
    }
}

TEST(WorkerGaps, CountRisesByWrittenPerRecord) {
    WorkerEnv env;
    env.Open({{0, 0}}, 16, 10);
    std::vector<int32_t> counts;
    for (int32_t T : {10, 20, 50}) {
        env.PutTrace(0, 0, T);
        env.Run();
        counts.push_back(env.ctl.Channel(0, 0).m_nLastTrace);
    }
    EXPECT_EQ(counts, (std::vector<int32_t>{1, 2, 5}));
}

TEST(WorkerGaps, LimitOfTheFill) {
    struct Case {
        int64_t next;       // trace number after trace 0, interval 1
        size_t fileTraces;  // traces in the file before the same number comes again
        bool stops;         // the gap is too long to fill: the measurement stops before the trace
        int64_t lost;
    };
    // 2000 missing traces are filled; one more, and storing the trace would put it and every later one out
    // of its place: nothing more is stored, nothing counts as zero traces in the files, and the stop tells
    // the operator of the gap.
    const Case cases[] = {{2001, 2002, false, 2000}, {2002, 1, true, 0}, {0x7FFFFFFF, 1, true, 0},
                          {-5, 2, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        WorkerEnv env;
        env.Open({{1, 1}}, 8, 1);
        env.PutTrace(1, 1, 0, 8);
        env.PutTrace(1, 1, static_cast<int32_t>(c.next), 8);
        env.PutTrace(1, 1, static_cast<int32_t>(c.next), 8);  // the same number again: no fill from here
        EXPECT_EQ(env.Run(), c.stops ? 0 : 1);
        EXPECT_EQ(env.ctl.state.m_bMeasError[kMeasErrPause].load(), c.stops);
        EXPECT_EQ(env.ctl.app.LostTraces(1, 1), c.lost);
        auto traces = env.Traces(1, 1);
        EXPECT_EQ(env.ctl.Channel(1, 1).m_nLastTrace, static_cast<int32_t>(traces.size()));
        if (c.stops) {
            EXPECT_EQ(traces.size(), c.fileTraces);
            EXPECT_TRUE(WorkerEnv::IsTrace(traces.back(), 0, 8));
            continue;
        }
        EXPECT_EQ(traces.size(), c.fileTraces + 1);
        EXPECT_TRUE(WorkerEnv::IsTrace(traces.back(), static_cast<int32_t>(c.next), 8));
    }
}

TEST(WorkerGaps, LongFillKeepsDisplayEqualToFile) {
    WorkerEnv env;
    env.ctl.state.m_measParams.m_bDcMeasFilt = false;
    env.Open({{2, 0}}, 32, 1);
    for (int32_t T = 0; T < 5; ++T) env.PutTrace(2, 0, T, 32);
    env.PutTrace(2, 0, 1005, 32);  // 1000 zero traces, more than the write ring holds
    for (int32_t T = 1006; T < 1010; ++T) env.PutTrace(2, 0, T, 32);
    EXPECT_EQ(env.Run(), 1);
    auto traces = env.Traces(2, 0);
    ASSERT_EQ(traces.size(), 1010u);
    CTraceRing& ring = *env.ctl.Channel(2, 0).m_pRing;
    for (int32_t k = 0; k < 1010; ++k) {
        ASSERT_TRUE(ring.Holds(k)) << k;
        ASSERT_EQ(std::memcmp(ring.GetTrace(k), traces[k].data(), 64), 0) << k;
    }
    EXPECT_TRUE(WorkerEnv::IsZero(traces[500]));
    EXPECT_TRUE(WorkerEnv::IsTrace(traces[1005], 1005, 32));
}

// The traces of one pass go to each channel's file in one write; a channel without traces is not written.
TEST(WorkerBatches, OneWritePerChannelPerPass) {
    WorkerEnv env;
    env.Open({{0, 0}, {1, 1}, {2, 0}}, 16, 1);
    std::map<int, int> writes;  // per descriptor
    SampleFile::SetWriteFunctionForTest([&](int fd, const void* d, size_t n, off_t off) -> ssize_t {
        ++writes[fd];
        return ::pwrite(fd, d, n, off);
    });
    for (int32_t T = 0; T < 30; ++T) {
        env.PutTrace(0, 0, T);
        env.PutTrace(1, 1, T);
    }
    EXPECT_EQ(env.Run(), 1);
    EXPECT_EQ(writes[env.ctl.Channel(0, 0).m_file.Fd()], 1);
    EXPECT_EQ(writes[env.ctl.Channel(1, 1).m_file.Fd()], 1);
    EXPECT_EQ(writes.count(env.ctl.Channel(2, 0).m_file.Fd()), 0u);
    for (auto [s, c] : {std::pair{0, 0}, {1, 1}}) {
        SCOPED_TRACE(s * 10 + c);
        const CRadarChannelFile& ch = env.ctl.Channel(s, c);
        const auto traces = env.Traces(s, c);
        ASSERT_EQ(traces.size(), 30u);
        for (int32_t T = 0; T < 30; ++T) EXPECT_TRUE(WorkerEnv::IsTrace(traces[T], T, 16)) << T;
        EXPECT_EQ(ch.m_nLastTrace, 30);
        EXPECT_EQ(ch.m_meaBuf.Count(), 0);  // handed to the display store
        EXPECT_TRUE(ch.m_pRing->Holds(29));
    }
    EXPECT_EQ(env.ctl.Channel(2, 0).m_nLastTrace, 0);
    EXPECT_EQ(env.Posted(WM_NEWTRACE), 1);
}

// The disk fills in the middle of a pass: the file, the count and the display store end at the same
// whole trace, and the worker reports a short write.
TEST(WorkerBatches, ShortWriteInsideAPass) {
    WorkerEnv env;
    env.ctl.state.m_measParams.m_bDcMeasFilt = false;
    env.Open({{0, 0}}, 16, 1);
    SampleFile::SetWriteFunctionForTest([](int fd, const void* d, size_t n, off_t off) -> ssize_t {
        constexpr off_t kLimit = 4 * 32 + 16;  // four and a half traces
        if (off >= kLimit) {
            errno = ENOSPC;
            return -1;
        }
        return ::pwrite(fd, d, std::min<size_t>(n, static_cast<size_t>(kLimit - off)), off);
    });
    for (int32_t T = 0; T < 10; ++T) env.PutTrace(0, 0, T);
    EXPECT_EQ(env.Run(), -2);
    const auto traces = env.Traces(0, 0);
    ASSERT_EQ(traces.size(), 4u);
    for (int32_t T = 0; T < 4; ++T) EXPECT_TRUE(WorkerEnv::IsTrace(traces[T], T, 16)) << T;
    const CRadarChannelFile& ch = env.ctl.Channel(0, 0);
    EXPECT_EQ(ch.m_nLastTrace, 4);
    EXPECT_EQ(ch.NextOffset(), 4 * 32);
    EXPECT_TRUE(ch.m_pRing->Holds(3));
    EXPECT_FALSE(ch.m_pRing->Holds(4));
    EXPECT_EQ(std::memcmp(ch.m_pRing->GetTrace(3), traces[3].data(), 32), 0);
}

TEST(WorkerStride, RecordsCutOrPaddedToTheFileStride) {
    WorkerEnv env;
    env.Open({{0, 0}, {0, 1}}, 20, 1);
    env.PutTrace(0, 0, 0, 26);  // longer than the file's stride: cut
    env.PutTrace(0, 1, 0, 12);  // shorter: padded with zeros
    env.PutTrace(0, 1, 3, 12);  // two zero traces of the file's stride before it
    EXPECT_EQ(env.Run(), 1);
    auto a = env.Traces(0, 0), b = env.Traces(0, 1);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 4u);
    EXPECT_TRUE(WorkerEnv::IsTrace(a[0], 0, 20));
    EXPECT_TRUE(WorkerEnv::IsTrace(b[0], 0, 12));
    EXPECT_TRUE(WorkerEnv::IsZero(b[1]));
    EXPECT_TRUE(WorkerEnv::IsTrace(b[3], 3, 12));
}

TEST(WorkerContinue, FirstTraceOfAContinuedChannelIsDropped) {
    WorkerEnv env;
    env.Open({{0, 0}}, 16, 10);
    env.ctl.state.m_bResyncTrace[0] = false;
    env.ctl.state.m_bContinueFile[0] = true;
    env.ctl.state.m_nLastTraceNo[0] = 30;  // three traces stored before, interval 10
    env.PutTrace(0, 0, 40);
    EXPECT_EQ(env.Run(), 1);
    EXPECT_TRUE(env.Traces(0, 0).empty());
    EXPECT_EQ(env.ctl.Channel(0, 0).m_nLastTrace, 0);
    EXPECT_FALSE(env.ctl.state.m_bContinueFile[0]);
    EXPECT_EQ(env.ctl.state.m_nPosition, 4);
    EXPECT_EQ(env.Posted(WM_NEWTRACE), 1);
    env.PutTrace(0, 0, 50);
    env.Run();
    EXPECT_EQ(env.Traces(0, 0).size(), 1u);
}

TEST(WorkerPositions, TraceAndPositionRecords) {
    WorkerEnv env;
    env.Open({{0, 0}}, 16, 10);
    env.ctl.state.m_nWheelSign = -1;
    env.ctl.state.m_nTimePosOffset = 95;
    env.PutTrace(0, 0, 1005);
    env.Run();
    EXPECT_EQ(env.ctl.state.m_nPosition, -100);
    EXPECT_EQ(env.ctl.state.m_nTimePosition, 110);

    env.Put(Record(':', 0, {0xFFFF, 0xFF9C}));  // -100
    env.Put(Record(';', 0, {0x0000, 0x0105}));  // 261 + 95
    env.Run();
    EXPECT_EQ(env.ctl.state.m_nPosition, -10);
    EXPECT_EQ(env.ctl.state.m_nTimePosition, 35);
    EXPECT_EQ(env.Posted(WM_POSITION), 2);
}

TEST(WorkerCounters, WorkloadBatteryAndUnknownRecords) {
    WorkerEnv env;
    env.Open({{0, 0}});
    env.Put(Record('@', 30, {77}));
    env.Put(Record('M', 0, {431}));
    env.Put(Record('z', 99, {1, 2, 3}));
    EXPECT_EQ(env.Run(), 1);
    EXPECT_EQ(env.ctl.state.m_nWorkload[3], 77);
    EXPECT_EQ(env.ctl.state.m_nBattery, 431);
    EXPECT_FALSE(env.ring.has_data());
}

TEST(WorkerSensor, MissedTraceModeFillsLines) {
    for (bool missed : {true, false}) {
        SCOPED_TRACE(missed);
        WorkerEnv env;
        env.ctl.Param(1, 0).m_bEmSensor = true;
        env.Open({{1, 0}}, 16, 1);
        env.ctl.state.m_measParams.m_nMissedTraceMode = missed;
        env.ctl.state.m_nLastEmTraceNo[ChannelIndex(1, 0)] = 4;
        env.ctl.Channel(1, 0).m_nLastTrace = 7;
        env.Put(Record('\\', 10, {0x3FFF, 5, 0x2000, 0x1FFF}));
        env.Put(Record('\\', 11, {1, 1, 1, 1}));  // channel digit 1: ignored
        EXPECT_EQ(env.Run(), 1);
        std::string expect = missed ? "5\t-1\t5\t-8192\t8191\r\n6\t-1\t5\t-8192\t8191\r\n" : "";
        expect += "7\t-1\t5\t-8192\t8191\r\n";
        EXPECT_EQ(ReadFileBytes(env.ctl.state.m_radarData.m_emSensor[1].m_strPath), expect);
        EXPECT_EQ(env.ctl.state.m_nLastEmTraceNo[ChannelIndex(1, 0)], 7);
    }
}

TEST(WorkerUnitKey, OneMarkerKeyPerPress) {
    WorkerEnv env;
    env.Open({{0, 0}});
    for (uint16_t status : {8, 9, 0xFF, 0, 8})
        env.Put(Record(']', 0, {status}));
    env.Run();
    EXPECT_EQ(env.Posted(WM_MARKER_KEY), 2);
    EXPECT_TRUE(env.ctl.state.m_bUnitKeyLatch);
}

TEST(WorkerBadRecords, RefusedRecordsTouchNothing) {
    WorkerEnv env;
    env.Open({{0, 0}}, 16, 1);
    env.PutTrace(0, 0, 0);
    const std::vector<std::vector<uint16_t>> bad = {
        NumberedTrace(0, 2, 1, 16),           // channel 2
        NumberedTrace(8, 0, 1, 16),           // slot 8
        NumberedTrace(0, 0, 1, 2049),         // too long
        {4, uint16_t('f' << 8), 0},           // too short for a trace
        {0},                                  // no type
        Record(':', 90, {0, 5}),              // position of slot 9
        Record('@', 95, {1}),                 // workload of slot 9
        Record('\\', 0, {1, 2}),              // short sensor record
        NumberedTrace(0, 1, 1, 16),           // a channel that records nothing
        NumberedTrace(5, 0, 1, 16),
    };
    for (const auto& r : bad) env.Put(r);
    env.PutTrace(0, 0, 1);
    EXPECT_EQ(env.Run(), 1);
    EXPECT_FALSE(env.ring.has_data());
    EXPECT_EQ(env.Traces(0, 0).size(), 2u);
    EXPECT_EQ(env.ctl.state.m_nPosition, 1);
    for (int i = 0; i < kSlotCount; ++i) EXPECT_EQ(env.ctl.state.m_nWorkload[i], 0);
    for (int f = 0; f < kMeasErrCount; ++f) EXPECT_FALSE(env.ctl.state.m_bMeasError[f]) << f;
    EXPECT_EQ(env.ctl.Channel(0, 1).m_nLastTrace, 0);
    EXPECT_EQ(env.worker.RecordsRefused(), bad.size());
}

// The offset is the single-precision mean summed in order; long windows of large values round that sum,
// and the result must be the same for every window length the unit sends.
TEST(WorkerDcOffset, OffsetEqualsTheInOrderFloatMean) {
    std::mt19937 rng(7);
    for (int n : {16, 512, 1033, 1034, 1036, 2048}) {
        for (int fill : {0, 1, 2}) {
            std::vector<int16_t> src(n), dst(n);
            for (auto& v : src)
                v = fill == 0 ? int16_t{32767} : fill == 1 ? int16_t{-32768} : static_cast<int16_t>(rng());
            float sum = 0.0f;
            for (int i = n / 2; i < n - 5; ++i) sum += static_cast<float>(src[i]);
            const int offset = static_cast<int>(sum / static_cast<float>(n - 5 - n / 2));
            RemoveDcOffset(src.data(), dst.data(), n, true);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(dst[i], std::clamp(src[i] - offset, -32768, 32767)) << n << " " << fill << " " << i;
        }
    }
}

TEST(WorkerDcOffset, RemoveDcOffset) {
    int16_t src[12], dst[14];
    for (int i = 0; i < 12; ++i) src[i] = static_cast<int16_t>(100 + i);
    RemoveDcOffset(src, dst, 12, true);  // window: index 6 alone
    for (int i = 0; i < 12; ++i) EXPECT_EQ(dst[i], src[i] - 106);
    RemoveDcOffset(src, dst, 10, true);  // no window
    for (int i = 0; i < 10; ++i) EXPECT_EQ(dst[i], src[i]);
    RemoveDcOffset(src, dst, 12, false);
    EXPECT_EQ(dst[6], 106);

    int16_t big[12] = {32000, -32768, 0, 0, 0, 0, -1000, 0, 0, 0, 0, 0};
    RemoveDcOffset(big, dst, 12, true);
    EXPECT_EQ(dst[0], 32767);
    int16_t neg[12] = {-32768, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0};
    RemoveDcOffset(neg, dst, 12, true);
    EXPECT_EQ(dst[0], -32768);
    // Mean truncated toward zero: (-3 + -4) / 2 = -3.5 -> -3 (window 7..8 of 13... n=14: 7..8).
    int16_t m[14] = {0, 0, 0, 0, 0, 0, 0, -3, -4, 0, 0, 0, 0, 0};
    RemoveDcOffset(m, dst, 14, true);
    EXPECT_EQ(dst[0], 3);
}

}  // namespace
}  // namespace gpr::test
