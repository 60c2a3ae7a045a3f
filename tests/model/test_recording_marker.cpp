// The record of a recording in progress, the repair of a set that a crash interrupted, and the periodic
// header updates while recording.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include "model/header_updater.h"
#include "model/recording_marker.h"
#include "platform/clock.h"
#include "recording_check.h"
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
        // A data folder of its own, which a test may take away as an unplugged stick would be.
        env.folder = env.dir.Path() + "/data/";
        ASSERT_EQ(::mkdir(env.folder.c_str(), 0755), 0);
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
    // A record of the store's recording whose program copy is gone (its lock went with it).
    void Interrupted() {
        recording_marker::Record record;
        ASSERT_TRUE(record.Write(appData, env.data()));
    }
    // A start's repair, each result finished as once the operator was told.
    std::vector<recording_marker::RepairResult> Repair() {
        auto results = recording_marker::RepairInterrupted(appData);
        for (auto& r : results) recording_marker::Finish(r);
        return results;
    }
    size_t Records() { return recording_marker::RecordPaths(appData).size(); }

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
    Interrupted();
    Record(0, 0, 7, false);  // the header on disk still says 0
    // Half a trace that the crash cut: not counted.
    const std::string a1 = env.data().m_channel[0][0].m_strRd3Path;
    {
        std::ofstream f(a1, std::ios::binary | std::ios::app);
        f.write("\1\2\3\4", 4);
    }
    const std::string a1Rad = env.data().m_channel[0][0].m_strRadPath, b2Rad = env.data().m_channel[1][1].m_strRadPath;
    ASSERT_EQ(::chmod(a1Rad.c_str(), 0640), 0);
    const std::string before = Rad(0, 0), b2Before = Rad(1, 1), rd3 = ReadFileBytes(a1);
    const ino_t a1Inode = Inode(a1Rad), b2Inode = Inode(b2Rad);
    env.data().CloseAll();  // the crash: nothing more is written

    const auto results = Repair();
    ASSERT_EQ(results.size(), 1u);
    const auto& r = results[0];
    EXPECT_EQ(r.set, env.folder + "Profile_0001");
    EXPECT_EQ(r.headers, 2);
    EXPECT_EQ(r.repaired, 1);
    EXPECT_TRUE(r.problems.empty());
    EXPECT_EQ(recording_marker::Describe(r),
              "The recording " + env.folder + "Profile_0001 was interrupted. Its headers now count the traces "
              "stored in its data files.");
    EXPECT_EQ(ReadFileBytes(a1Rad), Replaced(Replaced(before, "LAST TRACE:0\r\n", "LAST TRACE:7\r\n"),
                                             "STOP POSITION:  0.000000\r\n", "STOP POSITION:  0.070000\r\n"));
    // Rewritten in place: the same file, its mode kept.
    struct stat st {};
    ASSERT_EQ(::stat(a1Rad.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, a1Inode);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFileBytes(a1), rd3);
    // A header that agrees is left alone, file and all.
    EXPECT_EQ(ReadFileBytes(b2Rad), b2Before);
    EXPECT_EQ(Inode(b2Rad), b2Inode);
    EXPECT_EQ(Records(), 0u);
    EXPECT_TRUE(Repair().empty());
}

TEST_F(RecordingTest, ARecordGoesOnlyOnceItsRepairWasTold) {
    Interrupted();
    Record(0, 0, 2, false);
    env.data().CloseAll();
    auto results = recording_marker::RepairInterrupted(appData);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].repaired, 1);
    // Until it is finished the record stays, held: another start meanwhile neither repeats nor removes it.
    EXPECT_EQ(Records(), 1u);
    EXPECT_TRUE(recording_marker::RepairInterrupted(appData).empty());
    recording_marker::Finish(results[0]);
    EXPECT_EQ(Records(), 0u);
    // A start that ends before it told (its results dropped unfinished) leaves the record to tell again.
    Interrupted();
    recording_marker::RepairInterrupted(appData).clear();
    EXPECT_EQ(Records(), 1u);
    results = Repair();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].repaired, 0);  // the headers already agree
    EXPECT_EQ(Records(), 0u);
}

TEST_F(RecordingTest, ARecordIsItsOwnersWhileItRunsAndSeveralWaitTogether) {
    // Two copies of the program record at once (here two records of one process: each holds its own lock).
    recording_marker::Record first, second;
    ASSERT_TRUE(first.Write(appData, env.data()));
    ASSERT_TRUE(second.Write(appData, env.data()));
    EXPECT_NE(first.Path(), second.Path());
    Record(0, 0, 5, false);
    const std::string before = Rad(0, 0);
    // A start meanwhile repairs neither and removes neither.
    EXPECT_TRUE(Repair().empty());
    EXPECT_EQ(Rad(0, 0), before);
    EXPECT_EQ(Records(), 2u);
    // One stop removes its own record only.
    first.Remove();
    EXPECT_FALSE(Exists(first.Path()));
    EXPECT_TRUE(Exists(second.Path()));
    // The other copy is killed: the next start repairs its set.
    const std::string secondPath = second.Path();
    second.Release();
    EXPECT_TRUE(Exists(secondPath));
    // A later recording's record does not take the place of one that waits for its repair.
    recording_marker::Record later;
    ASSERT_TRUE(later.Write(appData, env.data()));
    EXPECT_EQ(Records(), 2u);
    const auto results = Repair();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].repaired, 1);
    EXPECT_NE(Rad(0, 0).find("LAST TRACE:5\r\n"), std::string::npos);
    EXPECT_FALSE(Exists(secondPath));
    EXPECT_TRUE(Exists(later.Path()));
}

TEST_F(RecordingTest, ASetWhoseFolderIsAbsentIsKeptAndRepairedOnceTheFolderIsBack) {
    Interrupted();
    Record(0, 0, 3, false);
    env.data().CloseAll();
    const std::string folder = env.dir.Path() + "/data", away = env.dir.Path() + "/unplugged";
    ASSERT_EQ(::rename(folder.c_str(), away.c_str()), 0);
    auto results = Repair();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].kept);
    EXPECT_EQ(results[0].repaired, 0);
    ASSERT_EQ(results[0].problems.size(), 1u);
    EXPECT_EQ(results[0].problems[0].file, env.folder);
    EXPECT_EQ(results[0].problems[0].reason, "No such file or directory");
    EXPECT_EQ(recording_marker::Describe(results[0]),
              "The recording " + env.folder + "Profile_0001 was interrupted. 0 of its 2 headers now count the traces "
              "stored in their data files; these could not be repaired:\n" + env.folder +
                  ": No such file or directory\nIts record is kept: the next start tries again.");
    EXPECT_EQ(Records(), 1u);
    // The stick is back.
    ASSERT_EQ(::rename(away.c_str(), folder.c_str()), 0);
    results = Repair();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].problems.empty());
    EXPECT_EQ(results[0].repaired, 1);
    EXPECT_NE(Rad(0, 0).find("LAST TRACE:3\r\n"), std::string::npos);
    EXPECT_EQ(Records(), 0u);
}

// A fixed mount point with its stick out: the folder is there, empty. Nothing of the set is lost for good,
// so the record stays, as for an absent folder; the stick back, the set is repaired. A header that already
// agrees counts among those that count their data.
TEST_F(RecordingTest, AnEmptyMountFolderKeepsTheRecordAndAnAgreeingHeaderIsCounted) {
    Interrupted();
    Record(0, 0, 3, false);
    env.data().CloseAll();
    const std::string folder = env.dir.Path() + "/data", stick = env.dir.Path() + "/stick";
    ASSERT_EQ(::rename(folder.c_str(), stick.c_str()), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);  // the mount point, empty
    auto results = Repair();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].kept);
    EXPECT_EQ(Records(), 1u);
    EXPECT_NE(recording_marker::Describe(results[0]).find("Its record is kept"), std::string::npos);
    // Back in place, with one header that cannot be repaired now: B2 agrees, A1 is unwritable.
    ASSERT_EQ(::rmdir(folder.c_str()), 0);
    ASSERT_EQ(::rename(stick.c_str(), folder.c_str()), 0);
    const std::string a1Rad = env.data().m_channel[0][0].m_strRadPath;
    WriteFnGuard guard;
    TextWriter::SetWriteFunctionForTest([](int, const void*, size_t) -> long {
        errno = ENOSPC;
        return -1;
    });
    results = Repair();
    TextWriter::SetWriteFunctionForTest(nullptr);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].agreed, 1);
    EXPECT_NE(recording_marker::Describe(results[0])
                  .find("Profile_0001 was interrupted. 1 of its 2 headers now count the traces stored in their data "
                        "files; these could not be repaired:\n" + a1Rad + ": No space left on device"),
              std::string::npos);
    results = Repair();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].problems.empty());
    EXPECT_EQ(results[0].repaired, 1);
    EXPECT_NE(Rad(0, 0).find("LAST TRACE:3\r\n"), std::string::npos);
    EXPECT_EQ(Records(), 0u);
}

// Records kept for sets that never come back do not keep a real one from its repair, however many; the
// operator lets go of them and they are gone, the real set's record with them once repaired.
TEST_F(RecordingTest, ManyKeptRecordsDoNotBlockARealSetAndCanBeLetGo) {
    for (int i = 0; i < 65; ++i) {
        const std::string gone = env.dir.Path() + "/gone" + std::to_string(i) + "/";
        std::ofstream(appData + "/open_recording-" + (i < 10 ? "0" : "") + std::to_string(i))
            << "SET:" << gone << "P\r\nFOLDER:" << gone << "\r\nNAME:P\r\nRAD:" << gone << "P.rad\r\nRD3:" << gone
            << "P.rd3\r\n";
    }
    Interrupted();  // the real one sorts after the kept ones
    Record(0, 0, 4, false);
    env.data().CloseAll();
    auto results = recording_marker::RepairInterrupted(appData);
    ASSERT_EQ(results.size(), 66u);
    int kept = 0;
    for (const auto& r : results) kept += r.kept ? 1 : 0;
    EXPECT_EQ(kept, 65);
    EXPECT_NE(Rad(0, 0).find("LAST TRACE:4\r\n"), std::string::npos);
    // Not let go: they stay.
    for (auto& r : results) recording_marker::Finish(r);
    EXPECT_EQ(Records(), 65u);
    results = recording_marker::RepairInterrupted(appData);
    ASSERT_EQ(results.size(), 65u);
    for (auto& r : results) recording_marker::Finish(r, true);
    EXPECT_EQ(Records(), 0u);
}

// A start's clean-up of records left half-made runs while records are created: none is ever taken.
TEST_F(RecordingTest, ARecordCannotBeTakenWhileItIsCreated) {
    std::atomic<bool> stop{false};
    std::thread cleaner([&] {
        while (!stop) recording_marker::RepairInterrupted(appData).clear();
    });
    int failures = 0;
    for (int i = 0; i < 1500; ++i) {
        recording_marker::Record r;
        if (!r.Write(appData, env.data()) || !Exists(r.Path())) ++failures;
        r.Remove();
    }
    stop = true;
    cleaner.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(Records(), 0u);
    EXPECT_TRUE(ListFolder(appData).empty());
}

// The record follows its folder: renamed while recording, then a crash, then a folder of the old name
// made again (empty). The next start repairs the renamed set, not the new empty folder.
TEST_F(RecordingTest, TheRecordFollowsItsFolderSoARenamedSetIsRepairedAfterACrash) {
    recording_marker::Record record;
    ASSERT_TRUE(record.Write(appData, env.data()));
    const std::string folder = env.dir.Path() + "/data", moved = env.dir.Path() + "/renamed";
    ASSERT_EQ(::rename(folder.c_str(), moved.c_str()), 0);
    EXPECT_TRUE(record.Follow());
    EXPECT_EQ(record.Folder(), moved + "/");
    EXPECT_TRUE(record.Follow());  // nothing moved since: nothing rewritten
    Record(0, 0, 6, false);
    env.data().CloseAll();
    record.Release();  // the crash
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const auto results = Repair();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].problems.empty()) << recording_marker::Describe(results[0]);
    EXPECT_EQ(results[0].repaired, 1);
    EXPECT_EQ(RadValue(ReadFileBytes(moved + "/Profile_0001_A1.rad"), "LAST TRACE"), 6);
    EXPECT_EQ(Records(), 0u);
    EXPECT_TRUE(ListFolder(appData).empty());  // no temporary left behind
}

TEST_F(RecordingTest, AHeaderThatCannotBeWrittenIsToldWithItsReasonAndKeepsTheRecord) {
    Interrupted();
    Record(0, 0, 3, false);
    const std::string a1Rad = env.data().m_channel[0][0].m_strRadPath;
    env.data().CloseAll();
    WriteFnGuard guard;
    TextWriter::SetWriteFunctionForTest([](int, const void*, size_t) -> long {
        errno = ENOSPC;
        return -1;
    });
    auto results = Repair();
    TextWriter::SetWriteFunctionForTest(nullptr);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].repaired, 0);
    ASSERT_EQ(results[0].problems.size(), 1u);
    EXPECT_EQ(results[0].problems[0].file, a1Rad);
    EXPECT_EQ(results[0].problems[0].reason, "No space left on device");
    EXPECT_TRUE(results[0].kept);
    EXPECT_NE(recording_marker::Describe(results[0]).find(a1Rad + ": No space left on device\n"), std::string::npos);
    EXPECT_EQ(Records(), 1u);
    results = Repair();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].repaired, 1);
    EXPECT_NE(ReadFileBytes(a1Rad).find("LAST TRACE:3\r\n"), std::string::npos);
}

// Records that name what the program did not make for the set: nothing they name changes, each is told,
// and the record goes (no later start could do better).
TEST_F(RecordingTest, ARecordNamingFilesTheProgramDidNotMakeChangesNoneOfThem) {
    const std::string rad = env.data().m_channel[0][0].m_strRadPath, rd3 = env.data().m_channel[0][0].m_strRd3Path;
    Record(0, 0, 4, false);
    env.data().CloseAll();
    const std::string other = env.dir.Path() + "/other.txt";
    WriteText(other, "SAMPLES:8\r\nLAST TRACE:1\r\n");
    const std::string radText = ReadFileBytes(rad);
    const auto record = [&](const std::string& r, const std::string& d, const std::string& folder = "") {
        const std::string f = folder.empty() ? env.folder : folder;
        WriteText(appData + "/open_recording-test01",
                  "SET:" + f + "Profile_0001\r\nFOLDER:" + f + "\r\nNAME:Profile_0001\r\nRAD:" + r + "\r\nRD3:" + d + "\r\n");
    };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> undo;
        std::string file, reason;
    };
    const std::string moved = rad + ".moved", rd3Moved = rd3 + ".moved";
    const std::vector<Case> cases = {
        {"a file outside the set's folder",
         [&] { record(other, rd3); }, [] {}, other, "not a file of this recording"},
        {"a file of another set's name",
         [&] { record(env.folder + "Other_0001_A1.rad", env.folder + "Other_0001_A1.rd3"); }, [] {},
         env.folder + "Other_0001_A1.rad", "not a file of this recording"},
        {"a header that is a symbolic link",
         [&] {
             ASSERT_EQ(::rename(rad.c_str(), moved.c_str()), 0);
             ASSERT_EQ(::symlink(moved.c_str(), rad.c_str()), 0);
             record(rad, rd3);
         },
         [&] {
             ::unlink(rad.c_str());
             ::rename(moved.c_str(), rad.c_str());
         },
         rad, "a symbolic link, which the repair does not follow"},
        {"a header with a second name",
         [&] {
             ASSERT_EQ(::link(rad.c_str(), moved.c_str()), 0);
             record(rad, rd3);
         },
         [&] { ::unlink(moved.c_str()); }, rad, "the file has more than one name"},
        {"a .rd3 that is a folder",
         [&] {
             ASSERT_EQ(::rename(rd3.c_str(), rd3Moved.c_str()), 0);
             ASSERT_EQ(::mkdir(rd3.c_str(), 0755), 0);
             record(rad, rd3);
         },
         [&] {
             ::rmdir(rd3.c_str());
             ::rename(rd3Moved.c_str(), rd3.c_str());
         },
         rd3, "not a regular file"},
        {"a .rd3 that is a FIFO",
         [&] {
             ASSERT_EQ(::rename(rd3.c_str(), rd3Moved.c_str()), 0);
             ASSERT_EQ(::mkfifo(rd3.c_str(), 0644), 0);
             record(rad, rd3);
         },
         [&] {
             ::unlink(rd3.c_str());
             ::rename(rd3Moved.c_str(), rd3.c_str());
         },
         rd3, "not a regular file"},
        {"a .rd3 with more traces than a header can count",
         [&] {
             // 4 TiB, sparse: 2^41 samples of one per trace (the header says 8; one sample is the smallest).
             WriteText(rad, Replaced(radText, "SAMPLES:8\r\n", "SAMPLES:1\r\n"));
             ASSERT_EQ(::truncate(rd3.c_str(), int64_t{4} << 40), 0);
             record(rad, rd3);
         },
         [&] {
             WriteText(rad, radText);
             ASSERT_EQ(::truncate(rd3.c_str(), 4 * kS * 2), 0);
         },
         rd3, "holds more traces than a header can count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const std::string radNow = ReadFileBytes(rad), otherNow = ReadFileBytes(other);
        const auto results = Repair();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].repaired, 0);
        ASSERT_EQ(results[0].problems.size(), 1u);
        EXPECT_EQ(results[0].problems[0].file, c.file);
        EXPECT_EQ(results[0].problems[0].reason, c.reason);
        EXPECT_FALSE(results[0].kept);
        EXPECT_NE(recording_marker::Describe(results[0]).find("no later start tries again"), std::string::npos);
        EXPECT_EQ(ReadFileBytes(rad), radNow);
        EXPECT_EQ(ReadFileBytes(other), otherNow);
        EXPECT_EQ(Records(), 0u);
        c.undo();
    }
    // Another user's file, named as the set's own header.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(rad.c_str(), 65534, 65534), 0);
        record(rad, rd3);
        const auto results = Repair();
        ASSERT_EQ(results.size(), 1u);
        ASSERT_EQ(results[0].problems.size(), 1u);
        EXPECT_EQ(results[0].problems[0].reason, "owned by another user");
        struct stat st {};
        ASSERT_EQ(::stat(rad.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(ReadFileBytes(rad), radText);
        ASSERT_EQ(::chown(rad.c_str(), 0, 0), 0);
    }
    // After all that, the set itself is still repairable.
    record(rad, rd3);
    const auto results = Repair();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].repaired, 1);
    EXPECT_NE(ReadFileBytes(rad).find("LAST TRACE:4\r\n"), std::string::npos);
}

TEST_F(RecordingTest, OddNamesAndOddHeadersAreRepairedTruly) {
    // A base name with a line break and a backslash cannot split the record.
    env.base = "line\nbreak\\x";
    env.param(1, 1).m_nSamples = kS;
    env.param(1, 1).m_dTimeInterval = 0.01;
    ASSERT_EQ(env.data().StartRecording(), 0);
    ASSERT_EQ(env.data().WriteRadHeaders(), 0);
    Interrupted();
    Record(0, 0, 2, false);
    Record(1, 1, 6, false);
    const std::string a1Rad = env.data().m_channel[0][0].m_strRadPath, b2Rad = env.data().m_channel[1][1].m_strRadPath;
    env.data().CloseAll();
    // The count line twice (readers take the last), and a header without its final line end.
    const std::string a1 = ReadFileBytes(a1Rad);
    WriteText(a1Rad, a1 + "LAST TRACE:0\r\n");
    std::string b2 = ReadFileBytes(b2Rad);
    b2 = Replaced(b2, "LAST TRACE:0\r\n", "");
    b2.resize(b2.size() - 2);
    WriteText(b2Rad, b2);
    const auto results = Repair();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].problems.empty()) << recording_marker::Describe(results[0]);
    EXPECT_EQ(results[0].set, env.folder + env.base + "_0001");
    EXPECT_EQ(results[0].repaired, 2);
    for (const auto& [path, count] : {std::pair{a1Rad, 2}, std::pair{b2Rad, 6}}) {
        CRadHeader h;
        h.ParseText(ReadFileBytes(path));
        EXPECT_EQ(h.m_nLastTrace, count) << path;
    }
    EXPECT_EQ(ReadFileBytes(b2Rad),
              Replaced(b2, "STOP POSITION:  0.000000", "STOP POSITION:  0.060000") + "\r\nLAST TRACE:6\r\n");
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

TEST_F(RecordingTest, AFolderRenamedWhileRecordingStillGetsTrueHeaders) {
    HeaderUpdater updater(env.data());
    updater.Start(60000);  // rounds by hand below
    const std::string folder = env.dir.Path() + "/data", moved = env.dir.Path() + "/renamed";
    ASSERT_EQ(::rename(folder.c_str(), moved.c_str()), 0);
    Record(0, 0, 5, true);
    // The periodic update reaches the header beside its ".rd3", in the folder's new place.
    EXPECT_EQ(updater.UpdateOnce(), 1);
    const std::string movedA1 = moved + "/Profile_0001_A1.rad";
    EXPECT_EQ(RadValue(ReadFileBytes(movedA1), "LAST TRACE"), 5);
    updater.Stop();
    Record(0, 0, 2, true);
    // So do the stop's headers; nothing appears under the old name.
    EXPECT_EQ(env.data().WriteRadHeaders(), 0) << env.data().m_strHeaderFailure;
    EXPECT_EQ(RadValue(ReadFileBytes(movedA1), "LAST TRACE"), 7);
    EXPECT_EQ(RadValue(ReadFileBytes(moved + "/Profile_0001_B2.rad"), "LAST TRACE"), 0);
    EXPECT_FALSE(Exists(folder));
    EXPECT_EQ(ListFolder(moved).size(), 6u);  // two headers, samples and markers, no temporary file left
    env.data().CloseAll();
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
    ASSERT_EQ(::mkdir((env.folder + "Profile_0002_A1.rd3").c_str(), 0755), 0);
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
