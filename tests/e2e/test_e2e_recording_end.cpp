// The ways a recording ends without the program's windows: the operator's stop, the unit vanishing (code
// 01), a full disk (a write that fails, and a small filesystem that really fills, so no new header file can
// be made either) and a stop when no file descriptor is left. Each leaves ".rad" headers that count the
// ".rd3" beside them, ".rd3" files that hold what the simulated unit sent, and no record of a recording in
// progress. The ways through the windows are in tests/shell.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>

#include "model/recording_marker.h"
#include "platform/sample_file.h"
#include "recording_check.h"
#include "scarce_resources.h"
#include "sim_env.h"

namespace gpr::test {
namespace {

constexpr int kSamples = 128;
constexpr int kInterval = 10;  // 0.01 s in unit ticks

enum class End { OperatorStop, UnitVanishes, DiskFull, FilesystemFull, NoDescriptors };

struct WriteSeamReset {
    ~WriteSeamReset() { SampleFile::SetWriteFunctionForTest(nullptr); }
};

struct Case {
    const char* name;
    End end;
    uint32_t message;   // the one message the operator gets, 0 for none
    size_t maxMissing;  // sent traces the file may lack at its end
};

// Records on two channels until the end comes, then checks what it left. small: the filesystem of the
// data folder for the case that fills one.
void EndRecording(const Case& c, const SmallFilesystem* small) {
    const std::vector<std::pair<int, int>> used = {{0, 0}, {1, 1}};
    // Before the unit and the worker: both are gone by the time the write seam is restored.
    std::atomic<int> writes{0};
    WriteSeamReset resetSeam;
    SimEnv env;
    ASSERT_TRUE(env.connected);
    if (small) env.ctl.state.m_strCurrentDir = small->Path() + "/";
    env.ctl.app.m_timings.workerJoinMs = 3000;
    env.ctl.UseChannels({{0, 0}, {1, 1}});
    for (int s = 0; s < 2; ++s) {
        env.ctl.Param(s, 0).m_dTimeInterval = 0.01;
        env.ctl.Param(s, 0).m_nSamples = kSamples;
    }
    // A full disk: after some traces one write stores half a trace, every later one fails
    // (set before the worker runs: the seam is not for a file being written).
    if (c.end == End::DiskFull)
        SampleFile::SetWriteFunctionForTest([&](int fd, const void* d, size_t n, off_t off) -> ssize_t {
            const int k = ++writes;
            if (k < 40) return ::pwrite(fd, d, n, off);
            if (k == 40) return ::pwrite(fd, d, n / 2, off);
            errno = ENOSPC;
            return -1;
        });
    ASSERT_TRUE(env.unit->StartRealTime());
    ASSERT_TRUE(env.ctl.Start());
    ASSERT_TRUE(env.ctl.state.m_bMeasuring);
    std::map<std::pair<int, int>, std::string> rd3;
    for (auto [s, ch] : used) rd3[{s, ch}] = env.ctl.Channel(s, ch).m_strRd3Path;

    if (c.end == End::UnitVanishes) env.unit->InjectFault({cusim::Fault::Disappear, 5000}, 400);
    // The operator switches the radargram between the channels meanwhile: the worker reads the current
    // slot while this thread writes it.
    int toggles = 0;
    ASSERT_TRUE(env.ctl.PumpUntil(
        [&] {
            const auto [s, ch] = used[++toggles % used.size()];
            env.ctl.app.SetCurrent(s, ch);
            ScopedLock lock(env.ctl.state.m_pLockTraceData);
            return env.ctl.Channel(0, 0).m_nLastTrace >= 30 || !env.ctl.state.m_bMeasuring;
        },
        5000));
    if (c.end == End::OperatorStop) {
        ASSERT_TRUE(env.ctl.Stop());
    } else if (c.end == End::NoDescriptors) {
        NoFreeDescriptors none;
        ASSERT_TRUE(none.NoneLeft());
        ASSERT_TRUE(env.ctl.Stop());
    } else {
        EXPECT_TRUE(env.ctl.PumpUntil([&] { return !env.ctl.state.m_bMeasuring.load(); }, 5000));
    }
    env.ctl.Pump();
    EXPECT_FALSE(env.ctl.state.m_bMeasuring);
    EXPECT_EQ(env.ctl.notices.Count(), c.message ? 1u : 0u);
    if (c.message) {
        EXPECT_TRUE(env.ctl.notices.Saw(c.message));
    }

    // The files as the end left them, before the document closes them.
    const auto sent = env.unit->SentTraces();
    for (auto [s, ch] : used)
        ExpectRecordingMatchesSent(sent, rd3[{s, ch}], s, ch, kInterval, kSamples, c.maxMissing);
    // The headers are final: nothing is left for the next start to repair.
    EXPECT_TRUE(recording_marker::RecordPaths(env.ctl.state.m_strAppDataDir).empty());
    env.ctl.Close();
    env.unit->Stop();
}

TEST(RecordingEnd, EveryWayLeavesHeadersThatCountTheFilesAndFilesThatHoldWhatWasSent) {
    const Case cases[] = {
        {"F6", End::OperatorStop, 0, 0},
        // The unit's last packet stays uncommitted: no next packet follows it.
        {"code 01: the unit vanishes", End::UnitVanishes, IDS_MEAS_ERROR_01, 4},
        {"disk full", End::DiskFull, IDS_DISK_FULL, 1000},
        {"F6 with no file descriptor left", End::NoDescriptors, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EndRecording(c, nullptr);
    }
}

// A disk that really fills: no new header file can be made either. Mounting the small filesystem needs
// root; without it the test reports itself skipped.
TEST(RecordingEnd, ASmallFilesystemThatFillsUpLeavesHeadersThatCountTheFiles) {
    SmallFilesystem small(128 * 1024);
    if (!small.Mounted()) GTEST_SKIP() << "mounting a small filesystem needs root";
    EndRecording({"a small filesystem fills up", End::FilesystemFull, IDS_DISK_FULL, 100000}, &small);
}

// While recording, the headers on disk follow the stored traces, and the record of the recording in
// progress names the set until the stop has written the final headers.
TEST(RecordingEnd, HeadersFollowTheTracesWhileRecording) {
    SimEnv env;
    ASSERT_TRUE(env.connected);
    env.ctl.app.m_timings.headerUpdateMs = 20;
    env.ctl.UseChannels({{0, 0}});
    env.ctl.Param(0, 0).m_dTimeInterval = 0.01;
    env.ctl.Param(0, 0).m_nSamples = kSamples;
    ASSERT_TRUE(env.unit->StartRealTime());
    ASSERT_TRUE(env.ctl.Start());
    const std::vector<std::string> records = recording_marker::RecordPaths(env.ctl.state.m_strAppDataDir);
    ASSERT_EQ(records.size(), 1u);
    const std::string marker = records[0];
    const std::string rd3 = env.ctl.Channel(0, 0).m_strRd3Path;
    const std::string rad = env.ctl.Channel(0, 0).m_strRadPath;
    EXPECT_NE(ReadFileBytes(marker).find("RD3:" + rd3 + "\r\n"), std::string::npos);
    // A count of at least 20 on disk before anything stopped the recording.
    ASSERT_TRUE(env.ctl.PumpUntil([&] { return RadValue(ReadFileBytes(rad), "LAST TRACE") >= 20; }, 60000));
    EXPECT_TRUE(env.ctl.state.m_bMeasuring);
    ASSERT_TRUE(env.ctl.Stop());
    ExpectHeaderCountsFile(rd3, kSamples);
    EXPECT_FALSE(std::filesystem::exists(marker));
    env.ctl.Close();
    env.unit->Stop();
}

}  // namespace
}  // namespace gpr::test
