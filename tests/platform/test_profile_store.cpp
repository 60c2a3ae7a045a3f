#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "hang_guard.h"
#include "memory_profile_store.h"
#include "platform/profile_store.h"
#include "platform/text_file.h"
#include "temp_dir.h"

using namespace gpr;
using gpr::test::ReadFileBytes;
using gpr::test::TempDir;

TEST(IniProfileStore, RoundTripsSectionsIntegersStringsAndBinary) {
    TempDir dir;
    const std::string path = dir.File("sub/prog.ini");
    const std::vector<uint8_t> bin = {0x00, 0xFF, 0x10, 0x7F};
    const std::string tricky = " lead=and]trail\\ \n\r\tx; ";
    {
        IniProfileStore s(path);
        ASSERT_TRUE(s.Load());
        EXPECT_TRUE(s.WriteProfileInt("settings", "DebugLog", 1));
        EXPECT_TRUE(s.WriteProfileInt("settings", "neg", -123456));
        EXPECT_TRUE(s.WriteProfileString("settings", "CurrentDir", "/home/u/data/"));
        EXPECT_TRUE(s.WriteProfileString("GPS Settings", "odd=key]", tricky));
        EXPECT_TRUE(s.WriteProfileString("[odd] section", "k", ""));
        EXPECT_TRUE(s.WriteProfileBinary("settings", "Markers", bin));
    }
    IniProfileStore r(path);
    ASSERT_TRUE(r.Load());
    EXPECT_EQ(r.GetProfileInt("settings", "DebugLog", 0), 1);
    EXPECT_EQ(r.GetProfileInt("settings", "neg", 0), -123456);
    EXPECT_EQ(r.GetProfileInt("settings", "missing", 77), 77);
    EXPECT_EQ(r.GetProfileString("settings", "CurrentDir"), "/home/u/data/");
    EXPECT_EQ(r.GetProfileString("GPS Settings", "odd=key]"), tricky);
    EXPECT_TRUE(r.HasEntry("[odd] section", "k"));
    EXPECT_EQ(r.GetProfileBinary("settings", "Markers"), bin);
    EXPECT_FALSE(r.GetProfileBinary("settings", "CurrentDir").has_value());
    // Lines end in CR LF on disk.
    std::string bytes = ReadFileBytes(path);
    EXPECT_NE(bytes.find("[settings]\r\n"), std::string::npos);
}

TEST(IniProfileStore, ReadsLfOnlyFilesAndToleratesJunk) {
    TempDir dir;
    {
        FILE* f = fopen(dir.File("p.ini").c_str(), "wb");
        fputs("junk before\n[settings]\nscale=3\nnot a pair\n=empty key\nbig=99999999999\ntext=abc\n", f);
        fclose(f);
    }
    IniProfileStore s(dir.File("p.ini"));
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(s.GetProfileInt("settings", "scale", 0), 3);
    EXPECT_EQ(s.GetProfileInt("settings", "big", 0), INT_MAX);
    EXPECT_EQ(s.GetProfileInt("settings", "text", 5), 0);
}

// Keys the reader would otherwise take for a comment, a section or the separator, hand-edited with their
// escapes: each must load, save and load again unchanged.
TEST(IniProfileStore, EveryKeySurvivesLoadAndSave) {
    struct Case {
        const char* line;  // as hand-edited in the file
        const char* key;   // as the program sees it
    };
    const Case cases[] = {
        {"\\#key=1", "#key"},   {"\\;key=2", ";key"},   {"\\[key]=3", "[key]"},
        {"a\\=b=4", "a=b"},     {"\\sx=5", " x"},       {"x\\#y;z=6", "x#y;z"},
        {"l\\nm=7", "l\nm"},    {"\\\\#=8", "\\#"},
    };
    TempDir dir;
    const std::string path = dir.File("p.ini");
    {
        TextWriter w;
        ASSERT_TRUE(w.Open(path));
        w.WriteLine("[s]");
        for (const Case& c : cases) w.WriteLine(c.line);
        ASSERT_TRUE(w.Close());
    }
    IniProfileStore first(path);
    ASSERT_TRUE(first.Load());
    for (const Case& c : cases) EXPECT_TRUE(first.HasEntry("s", c.key)) << c.line;
    ASSERT_TRUE(first.Save());
    IniProfileStore second(path);
    ASSERT_TRUE(second.Load());
    EXPECT_EQ(second.Snapshot(), first.Snapshot());
    EXPECT_EQ(second.Snapshot()["s"].size(), std::size(cases));
}

TEST(IniProfileStore, FailedSaveKeepsTheOldFileAndReports) {
    TempDir dir;
    const std::string path = dir.File("p.ini");
    IniProfileStore s(path);
    ASSERT_TRUE(s.WriteProfileInt("settings", "a", 1));
    const std::string before = ReadFileBytes(path);
    TextWriter::SetWriteFunctionForTest([](int, const void*, size_t) -> long {
        errno = ENOSPC;
        return -1;
    });
    bool ok = s.WriteProfileInt("settings", "a", 2);
    TextWriter::SetWriteFunctionForTest(nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadFileBytes(path), before);
    // A folder in place of the file.
    IniProfileStore blocked(dir.Path());
    EXPECT_FALSE(blocked.WriteProfileInt("settings", "a", 2));
}

// Two copies of the program on one profile: each writes its whole set of values at exit, yet only what it
// changed reaches the file, so neither undoes the other's values (nor a deletion).
TEST(IniProfileStore, TwoCopiesKeepEachOthersChanges) {
    TempDir dir;
    const std::string path = dir.File("p.ini");
    {
        IniProfileStore seed(path);
        ASSERT_TRUE(seed.WriteProfileString("settings", "Markers", "old markers"));
        ASSERT_TRUE(seed.WriteProfileString("Recent File List", "File1", "/old.rd3"));
        ASSERT_TRUE(seed.WriteProfileInt("settings", "scale", 0));
        ASSERT_TRUE(seed.WriteProfileInt("settings", "gone", 1));
    }
    IniProfileStore first(path), second(path);
    ASSERT_TRUE(first.Load());
    ASSERT_TRUE(second.Load());
    auto saveAll = [](IniProfileStore& s) {  // what the exit does: every value, in one batch
        ProfileStore::WriteBatch batch(s);
        for (const auto& [section, entries] : s.Snapshot())
            for (const auto& [key, value] : entries) s.WriteProfileString(section, key, value);
        return batch.Commit();
    };
    ASSERT_TRUE(first.WriteProfileString("settings", "Markers", "new markers"));
    ASSERT_TRUE(second.WriteProfileString("Recent File List", "File1", "/new.rd3"));
    ASSERT_TRUE(second.DeleteEntry("settings", "gone"));
    ASSERT_TRUE(first.WriteProfileInt("settings", "scale", 1));
    ASSERT_TRUE(saveAll(second));
    ASSERT_TRUE(saveAll(first));

    IniProfileStore after(path);
    ASSERT_TRUE(after.Load());
    EXPECT_EQ(after.GetProfileString("settings", "Markers"), "new markers");
    EXPECT_EQ(after.GetProfileString("Recent File List", "File1"), "/new.rd3");
    EXPECT_EQ(after.GetProfileInt("settings", "scale", 7), 1);
    EXPECT_FALSE(after.HasEntry("settings", "gone"));
    // A value both changed: the last save wins, as with a registry.
    ASSERT_TRUE(second.WriteProfileInt("settings", "scale", 2));
    ASSERT_TRUE(after.Load());
    EXPECT_EQ(after.GetProfileInt("settings", "scale", 7), 2);
}

TEST(IniProfileStore, ALockNobodyLetsGoDelaysTheSaveOnlyForItsBound) {
    TempDir dir;
    const std::string path = dir.File("p.ini");
    {
        IniProfileStore other(path);
        ASSERT_TRUE(other.WriteProfileString("settings", "Markers", "the other copy's"));
    }
    // Another process holds the lock and never lets go (a separate open is a separate flock holder).
    const int holder = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    IniProfileStore store(path);
    ASSERT_TRUE(store.Load());
    EXPECT_EQ(store.LockWaitMs(), IniProfileStore::kLockWaitMs);
    store.SetLockWaitMs(50);
    // The save returns (the guard is only a hang guard) and still merges with the file as it is now.
    const bool saved = gpr::test::WithHangGuard("a save behind a held lock",
                                                [&] { return store.WriteProfileInt("settings", "scale", 1); });
    EXPECT_TRUE(saved);
    ::close(holder);
    IniProfileStore after(path);
    ASSERT_TRUE(after.Load());
    EXPECT_EQ(after.GetProfileInt("settings", "scale", 7), 1);
    EXPECT_EQ(after.GetProfileString("settings", "Markers"), "the other copy's");
}

// A store whose owner saves on a thread of its own: a write only tells the owner; the save runs the file
// work outside the store's lock, so a value written while it waits for the lock stays owed, and what it
// wrote without the lock stays owed too (the holder may write over it from an older read).
TEST(IniProfileStore, DeferredSavesLeaveTheStoreFreeAndKeepWhatIsStillOwed) {
    TempDir dir;
    const std::string path = dir.File("p.ini");
    IniProfileStore store(path);
    ASSERT_TRUE(store.Load());
    int told = 0;
    store.DeferSaves([&] { ++told; });
    EXPECT_TRUE(store.WriteProfileInt("settings", "scale", 1));
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(std::filesystem::exists(path));
    const int holder = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // While the save waits for the lock, the store is read and written (the give-up check runs meanwhile).
    bool wroteDuringWait = false;
    const auto r = store.SaveMerged(std::chrono::steady_clock::now() + std::chrono::hours(1), [&] {
        if (!wroteDuringWait) wroteDuringWait = store.WriteProfileInt("settings", "gain", 2);
        return true;
    });
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.lockTimedOut);
    EXPECT_TRUE(wroteDuringWait);
    EXPECT_TRUE(store.HasChanges());
    ::close(holder);
    const auto locked = store.SaveMerged(std::chrono::steady_clock::now() + std::chrono::seconds(30));
    EXPECT_TRUE(locked.ok);
    EXPECT_FALSE(locked.lockTimedOut);
    EXPECT_FALSE(store.HasChanges());
    IniProfileStore after(path);
    ASSERT_TRUE(after.Load());
    EXPECT_EQ(after.GetProfileInt("settings", "scale", 0), 1);
    EXPECT_EQ(after.GetProfileInt("settings", "gain", 0), 2);
}

TEST(MemoryProfileStore, KeepsValuesWithoutAFile) {
    MemoryProfileStore s;
    EXPECT_TRUE(s.WriteProfileString("s", "e", "v"));
    EXPECT_EQ(s.GetProfileString("s", "e", "d"), "v");
    EXPECT_TRUE(s.DeleteEntry("s", "e"));
    EXPECT_EQ(s.GetProfileString("s", "e", "d"), "d");
}
