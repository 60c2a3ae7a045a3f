/*
 * Tests for Logger, which writes timestamped, tagged lines into a daily file under a log folder of
 * a base directory. The global g_bDebugLog switch decides whether Write does anything, while
 * WriteAlways writes regardless. Time comes from an injected lambda returning LocalTime, so file
 * names and timestamps are fixed. The tests cover the exact line format and the start and finish
 * lines, appending across runs, a single open under concurrent first writes, entries dropped when
 * the folder cannot be made, and the one-minute retry after a failed open, driven by
 * SetTickOffsetForTest.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "model/logger.h"
#include "temp_dir.h"

using namespace gpr;
using gpr::test::ReadFileBytes;
using gpr::test::TempDir;

namespace {
struct LogSwitch {
    // The destructor turns the switch off so the next test starts with logging off.
    explicit LogSwitch(bool on) { g_bDebugLog = on; }
    ~LogSwitch() { g_bDebugLog = false; }
};

// Every time falls in one month; the day defaults to 10, giving files named ..._20241210.txt.
LocalTime At(int h, int m, int s, int ms, int day = 10) { return LocalTime{2024, 12, day, h, m, s, ms}; }

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Searching again from p + 1 also counts overlapping matches.
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}
}  // namespace

TEST(Logger, WritesExactLinesIntoTheDailyFile) {
    TempDir dir;
    LogSwitch on(true);
    LocalTime now = At(9, 5, 7, 3);
    {
        // now is captured by reference, so its value when the logger is destroyed becomes the
        // Finished time.
        Logger log("log_driver", dir.Path(), [&] { return now; });
        log.Write("CDriver::Open()", LOG_INF, "connected %d", 1);
        log.Write("tag", 7, "odd level");
        // A message's own trailing line end is kept, and the entry's CR LF still follows, so the
        // expected text ends this entry with two of them.
        log.Write("tag", LOG_WRN, "ends in a line end\n");
        now = At(23, 59, 59, 999);
    }
    // DailyFileName gives a path relative to the base folder.
    EXPECT_EQ(Logger::DailyFileName("log_driver", At(0, 0, 0, 0)), "log/log_driver_20241210.txt");
    EXPECT_EQ(ReadFileBytes(dir.File("log/log_driver_20241210.txt")),
              "==> Started 2024/12/10 09:05:07:003 \r\n"
              "2024/12/10 09:05:07:003 INF CDriver::Open() connected 1\r\n"
              "2024/12/10 09:05:07:003 ??? tag odd level\r\n"
              "2024/12/10 09:05:07:003 WRN tag ends in a line end\r\n\r\n"
              "==> Finished 2024/12/10 23:59:59:999 \r\n");
}

TEST(Logger, OffWritesNothingAndCreatesNothing) {
    TempDir dir;
    LogSwitch off(false);
    {
        Logger log("log_cdk", dir.Path(), [] { return At(1, 0, 0, 0); });
        log.Write("t", LOG_DBG, "x");
    }
    // Not even the log folder is created when the switch is off.
    EXPECT_FALSE(std::filesystem::exists(dir.File("log")));
}

TEST(Logger, WriteAlwaysIsWrittenWithTheSwitchOff) {
    TempDir dir;
    LogSwitch off(false);
    {
        Logger log("log_cdk", dir.Path(), [] { return At(1, 0, 0, 0); });
        log.Write("t", LOG_DBG, "not this");
        log.WriteAlways("t", LOG_WRN, "lost %d", 3);
        log.Write("t", LOG_DBG, "nor this");
    }
    const std::string text = ReadFileBytes(dir.File("log/log_cdk_20241210.txt"));
    EXPECT_EQ(Count(text, "2024/12/10 01:00:00:000 WRN t lost 3\r\n"), 1u) << text;
    EXPECT_EQ(Count(text, "this"), 0u) << text;
}

TEST(Logger, SameDayRunsAppendAndMidnightKeepsTheFile) {
    TempDir dir;
    LogSwitch on(true);
    LocalTime now = At(23, 59, 0, 0);
    for (int run = 0; run < 2; ++run) {
        Logger log("log_eth", dir.Path(), [&] { return now; });
        log.Write("t", LOG_DBG, "run %d", run);
        // The file is chosen on open, so entries after midnight still go to the first day's file,
        // and the second run appends to it.
        now = At(0, 0, 1, 0, 11);  // after midnight: still the file it opened
        log.Write("t", LOG_DBG, "after midnight");
        now = At(23, 59, 0, 0);
    }
    std::string text = ReadFileBytes(dir.File("log/log_eth_20241210.txt"));
    EXPECT_EQ(Count(text, "==> Started"), 2u);
    EXPECT_EQ(Count(text, "==> Finished"), 2u);
    EXPECT_EQ(Count(text, "after midnight"), 2u);
    EXPECT_FALSE(std::filesystem::exists(dir.File("log/log_eth_20241211.txt")));
}

TEST(Logger, UnwritableFolderDropsEntriesWithoutCrashing) {
    TempDir dir;
    LogSwitch on(true);
    // A file where the "log" folder should be.
    FILE* f = fopen(dir.File("log").c_str(), "w");
    fclose(f);
    Logger log("log_cdk", dir.Path(), [] { return At(1, 0, 0, 0); });
    log.Write("t", LOG_ERR, "dropped");
    EXPECT_FALSE(log.IsOpen());
}

TEST(Logger, LongMessagesAreWrittenWhole) {
    TempDir dir;
    LogSwitch on(true);
    const std::string big(5000, 'q');
    {
        Logger log("log_cdk", dir.Path(), [] { return At(1, 2, 3, 4); });
        log.Write("tag", LOG_DBG, "%s", big.c_str());
    }
    EXPECT_NE(ReadFileBytes(dir.File("log/log_cdk_20241210.txt")).find(" DBG tag " + big + "\r\n"),
              std::string::npos);
}

TEST(Logger, EightThreadsFirstEntriesOpenOnce) {
    TempDir dir;
    LogSwitch off(false);
    Logger log("log_eth", dir.Path(), [] { return At(5, 0, 0, 0); });
    // The logger is built with the switch off and turned on afterwards, so the file is first
    // opened inside the threads' writes; one Started line shows only one of them opened it.
    g_bDebugLog = true;
    std::vector<std::thread> ts;
    for (int t = 0; t < 8; ++t)
        ts.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) log.Write("t", LOG_DBG, "thread %d entry %d", t, i);
        });
    for (auto& t : ts) t.join();
    log.Close();
    std::string text = ReadFileBytes(dir.File("log/log_eth_20241210.txt"));
    EXPECT_EQ(Count(text, "==> Started"), 1u);
    EXPECT_EQ(Count(text, " DBG t thread "), 400u);
    // 400 entries plus the Started and Finished lines give 402 line ends.
    EXPECT_EQ(Count(text, "\r\n"), 402u);  // no entry split across lines
}

TEST(Logger, AfterAFailedOpenRetriesAtMostOnceAMinute) {
    TempDir dir;
    LogSwitch on(true);
    FILE* f = fopen(dir.File("log").c_str(), "w");  // blocks the "log" folder
    fclose(f);
    Logger log("log_cdk", dir.Path(), [] { return At(1, 0, 0, 0); });
    // With the switch on, construction already tries to open the file and fails.
    EXPECT_FALSE(log.IsOpen());
    std::filesystem::remove(dir.File("log"));
    // The folder is free again, but the next attempt waits a minute from the failed one.
    log.Write("t", LOG_INF, "within the minute");  // dropped: no new attempt yet
    EXPECT_FALSE(log.IsOpen());
    // Shifting the tick count by 61 seconds makes the retry due.
    SetTickOffsetForTest(61000);
    log.Write("t", LOG_INF, "a minute later");
    SetTickOffsetForTest(0);
    ASSERT_TRUE(log.IsOpen());
    log.Close();
    EXPECT_EQ(ReadFileBytes(dir.File("log/log_cdk_20241210.txt")),
              "==> Started 2024/12/10 01:00:00:000 \r\n"
              "2024/12/10 01:00:00:000 INF t a minute later\r\n"
              "==> Finished 2024/12/10 01:00:00:000 \r\n");
}

TEST(Logger, OpenTakesRelativePathsBelowTheBaseFolder) {
    TempDir dir;
    TempDir other;
    LogSwitch on(true);
    Logger log("log_cdk", dir.Path(), [] { return At(1, 0, 0, 0); });
    struct { std::string given, file; } rows[] = {
        {"sub/extra.txt", dir.File("sub/extra.txt")},         // folders created on the failed first open
        {other.File("abs.txt"), other.File("abs.txt")},
    };
    for (const auto& r : rows) {
        // A relative path is placed below the base folder and an absolute one is used as given;
        // Path() returns the string as passed, and the expected text shows no Started line for
        // this call.
        ASSERT_TRUE(log.Open(r.given, false)) << r.given;
        EXPECT_EQ(log.Path(), r.given);
        log.Write("t", LOG_DBG, "x");
        log.Close();
        EXPECT_EQ(ReadFileBytes(r.file), "2024/12/10 01:00:00:000 DBG t x\r\n==> Finished 2024/12/10 01:00:00:000 \r\n")
            << r.given;
    }
}
