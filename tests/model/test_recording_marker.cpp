// The record of a recording in progress, the repair of a set that a crash interrupted, and the periodic
// header updates while recording.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "model/header_updater.h"
#include "model/recording_marker.h"
#include "platform/clock.h"
#include "resources/string_ids.h"
#include "scarce_resources.h"
#include "store_fixture.h"

namespace gpr {
namespace {

using namespace gpr::test;

constexpr int kS = 8;

struct RecordingTest : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(::mkdir(appData.c_str(), 0755), 0);
        env.params.m_nTrigType = 0x80;
        for (auto [s, c] : {std::pair{0, 0}, std::pair{1, 1}}) {
            env.param(s, c).m_bEnabled = true;
            env.param(s, 0).m_nSamples = kS;
            env.param(s, 0).m_dTimeInterval = 0.01;
        }
        ASSERT_EQ(env.data().StartRecording(), 0);
        ASSERT_EQ(env.data().WriteRadHeaders(), 0);
    }
    // Stores n traces the way the worker does: file first, then the count under the trace-data lock.
    void Record(int slot, int channel, int n, bool counted) {
        CRadarChannelFile& ch = env.data().m_channel[slot][channel];
        for (int i = 0; i < n; ++i) ASSERT_GE(ch.AppendTrace(TraceSamples(i, kS).data(), kS), 0);
        if (!counted) return;
        ScopedLock lk(&env.lockTraceData);
        ch.m_nLastTrace += n;
    }
    std::string Rad(int slot, int channel) { return ReadFileBytes(env.data().m_channel[slot][channel].m_strRadPath); }
    ino_t Inode(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }

    StoreEnv env;
    std::string appData = env.dir.Path() + "/appdata";
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST_F(RecordingTest, ACrashedSetGetsTheCountsOfItsFilesAndNothingElseChanges) {
    ASSERT_TRUE(recording_marker::Write(appData, env.data()));
    Record(0, 0, 7, false);  // the header on disk still says 0
    // Half a trace that the crash cut: not counted.
    const std::string a1 = env.data().m_channel[0][0].m_strRd3Path;
    {
        std::ofstream f(a1, std::ios::binary | std::ios::app);
        f.write("\1\2\3\4", 4);
    }
    const std::string a1Rad = env.data().m_channel[0][0].m_strRadPath, b2Rad = env.data().m_channel[1][1].m_strRadPath;
    const std::string before = Rad(0, 0), b2Before = Rad(1, 1), rd3 = ReadFileBytes(a1);
    const ino_t b2Inode = Inode(b2Rad);
    env.data().CloseAll();  // the crash: nothing more is written

    const auto r = recording_marker::RepairInterrupted(appData);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->set, env.folder + "Profile_0001");
    EXPECT_EQ(r->headers, 2);
    EXPECT_EQ(r->repaired, 1);
    EXPECT_EQ(r->failed, 0);
    EXPECT_EQ(ReadFileBytes(a1Rad), Replaced(Replaced(before, "LAST TRACE:0\r\n", "LAST TRACE:7\r\n"),
                                             "STOP POSITION:  0.000000\r\n", "STOP POSITION:  0.070000\r\n"));
    EXPECT_EQ(ReadFileBytes(a1), rd3);
    // A header that agrees is left alone, file and all.
    EXPECT_EQ(ReadFileBytes(b2Rad), b2Before);
    EXPECT_EQ(Inode(b2Rad), b2Inode);
    EXPECT_FALSE(Exists(recording_marker::MarkerPath(appData)));
    EXPECT_FALSE(recording_marker::RepairInterrupted(appData).has_value());
}

TEST_F(RecordingTest, AHeaderThatCannotBeWrittenKeepsTheRecordForTheNextStart) {
    ASSERT_TRUE(recording_marker::Write(appData, env.data()));
    Record(0, 0, 3, false);
    const std::string a1Rad = env.data().m_channel[0][0].m_strRadPath;
    env.data().CloseAll();
    // The header's name now belongs to a folder: nothing can be written there.
    ASSERT_EQ(::rename(a1Rad.c_str(), (a1Rad + ".keep").c_str()), 0);
    ASSERT_EQ(::mkdir(a1Rad.c_str(), 0755), 0);
    auto r = recording_marker::RepairInterrupted(appData);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->failed, 1);
    EXPECT_FALSE(Exists(recording_marker::MarkerPath(appData)));  // unreadable: no later start can do better
    // Readable but not writable (a full disk, in place too): kept.
    ASSERT_EQ(::rmdir(a1Rad.c_str()), 0);
    ASSERT_EQ(::rename((a1Rad + ".keep").c_str(), a1Rad.c_str()), 0);
    WriteText(recording_marker::MarkerPath(appData), "SET:x\r\nRAD:" + a1Rad + "\r\nRD3:" +
                                                         a1Rad.substr(0, a1Rad.size() - 4) + ".rd3\r\n");
    WriteFnGuard guard;
    TextWriter::SetWriteFunctionForTest([](int, const void*, size_t) -> long {
        errno = ENOSPC;
        return -1;
    });
    r = recording_marker::RepairInterrupted(appData);
    TextWriter::SetWriteFunctionForTest(nullptr);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->failed, 1);
    EXPECT_TRUE(Exists(recording_marker::MarkerPath(appData)));
    r = recording_marker::RepairInterrupted(appData);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->repaired, 1);
    EXPECT_NE(ReadFileBytes(a1Rad).find("LAST TRACE:3\r\n"), std::string::npos);
}

TEST_F(RecordingTest, PeriodicUpdatesWriteMovedCountsAndGiveWayToNewerWrites) {
    HeaderUpdater updater(env.data());
    updater.Start(60000);  // rounds by hand below
    EXPECT_EQ(updater.UpdateOnce(), 0);  // nothing moved since the start's headers
    Record(0, 0, 5, true);
    EXPECT_EQ(updater.UpdateOnce(), 1);
    EXPECT_NE(Rad(0, 0).find("LAST TRACE:5\r\nSTOP POSITION:  0.050000\r\n"), std::string::npos);
    EXPECT_NE(Rad(1, 1).find("LAST TRACE:0\r\n"), std::string::npos);
    EXPECT_EQ(updater.UpdateOnce(), 0);
    // A copy taken before another header write of the store gives way to it.
    CRadarChannelFile& a1 = env.data().m_channel[0][0];
    const uint64_t seen = a1.HeaderWrites();
    CRadHeader copy = a1;
    copy.m_nLastTrace = 1;
    ASSERT_EQ(env.data().m_channel[1][1].WriteFile(), 0);
    EXPECT_EQ(copy.WriteFileIfCurrent(seen), -1);
    EXPECT_NE(Rad(0, 0).find("LAST TRACE:5\r\n"), std::string::npos);
    updater.Stop();

    // On its own thread: the header on disk follows the count.
    updater.Start(5);
    Record(1, 1, 4, true);
    const uint32_t t0 = GetTickCount();
    while (Rad(1, 1).find("LAST TRACE:4\r\n") == std::string::npos && TickElapsed(t0, GetTickCount()) < 60000)
        SleepMs(2);
    updater.Stop();
    EXPECT_NE(Rad(1, 1).find("LAST TRACE:4\r\n"), std::string::npos);
}

TEST_F(RecordingTest, AFileTheStartCannotMakeIsToldWithTheSystemsReason) {
    struct Case {
        const char* name;
        std::string folder;
        std::string reason;
    };
    const Case cases[] = {
        {"no such folder", env.dir.Path() + "/missing/", "No such file or directory"},
        {"a folder in the file's place", env.folder, "Is a directory"},
    };
    ASSERT_EQ(::mkdir(env.File("Profile_0002_A1.rd3").c_str(), 0755), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.notices.Clear();
        env.folder = c.folder;
        EXPECT_EQ(env.data().StartRecording(), 5);
        ASSERT_EQ(env.notices.CountId(IDS_DATA_CONTAINER_ERROR), 1u);
        const std::string text = env.notices.Notices()[0].text;
        EXPECT_EQ(text.rfind("Error. Cannot create radar data container\n" + c.folder, 0), 0u) << text;
        EXPECT_EQ(text.substr(text.size() - c.reason.size()), c.reason) << text;
    }
}

TEST_F(RecordingTest, AFullDiskAtTheStartIsToldWithTheSystemsReason) {
    SmallFilesystem fs(64 * 1024);
    if (!fs.Mounted()) GTEST_SKIP() << "mounting a small filesystem needs root";
    env.folder = fs.Path() + "/";
    ASSERT_TRUE(fs.Fill());
    ASSERT_EQ(env.data().StartRecording(), 0);  // empty files need no room
    EXPECT_EQ(env.data().WriteRadHeaders(), 6);
    const std::string& text = env.data().m_strHeaderFailure;
    EXPECT_EQ(text.rfind("Header write error:  disk is full or try to restart the unit to check file system\n" +
                             env.folder + "Profile_0001_A1.rad: ",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("No space left on device"), std::string::npos) << text;
    env.data().CloseAll();
}

}  // namespace
}  // namespace gpr
