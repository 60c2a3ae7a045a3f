// Marker files ".mrk" and sensor files ".em".
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "model/em_sensor_data.h"
#include "model/marker_list.h"
#include "store_fixture.h"

namespace gpr {
namespace {

using namespace gpr::test;

// Each check reads the file straight after the call, so the test only passes if Create and
// AddMarker put their bytes on disk at once. Close(false) then keeps the markers in memory, and
// Close(true) empties them.
TEST(StoreMarkers, EveryMarkerLineIsOnDiskBeforeTheFileCloses) {
    TempDir dir;
    CMarkerList list;
    list.m_strPath = dir.File("a.mrk");
    ASSERT_EQ(list.Create(), 0);
    EXPECT_EQ(ReadFileBytes(list.m_strPath), "HEADER VERSION:100\r\n");
    // A marker line is three tab-separated decimals ended by CR LF, the same line ending the
    // header uses.
    EXPECT_EQ(list.AddMarker(1250, 0, 3), 0);
    EXPECT_EQ(ReadFileBytes(list.m_strPath), "HEADER VERSION:100\r\n1250\t0\t3\r\n");
    list.Close(false);
    EXPECT_EQ(list.m_markers.size(), 1u);
    EXPECT_EQ(list.AddMarker(7, 0, 1), 6);  // no file: kept in memory only
    // The count still rises, so a return of 6 from AddMarker does not mean the marker was dropped.
    EXPECT_EQ(list.m_markers.size(), 2u);
    list.Close(true);
    EXPECT_TRUE(list.m_markers.empty());
}

// There are two failure paths. A path inside a missing folder makes Create return 5, and the later
// append returns 6. /dev/full opens, so Create returns 0, but it refuses every write, so the
// append alone reports 6.
TEST(StoreMarkers, WriteFailuresAndUncreatableFilesGiveErrors) {
    TempDir dir;
    WriteFnGuard guard;
    CMarkerList list;
    list.m_strPath = dir.File("missing/a.mrk");
    EXPECT_EQ(list.Create(), 5);
    EXPECT_EQ(list.AddMarker(1, 0, 1), 6);
    // /dev/full accepts the open and fails each write with ENOSPC, which separates write failures
    // from open failures.
    list.m_strPath = "/dev/full";
    ASSERT_EQ(list.Create(), 0);
    EXPECT_EQ(list.AddMarker(2, 0, 1), 6);
    list.Close(true);
}

// Each case writes the header plus a body and lists the markers Load keeps. Lines are dropped for
// a negative or very large trace, a number of 40000, fewer than three fields, text that is not a
// number, more than 253 characters, or no line end. Runs of tabs count as one separator, fields
// past the third are ignored, and the type is kept as read, even when negative.
TEST(StoreMarkers, LoadTable) {
    struct Case {
        const char* name;
        std::string body;  // after the header line
        std::vector<std::array<int, 3>> expect;
    } cases[] = {
        {"edge case", "12\t0\t1\r\n-5\t0\t2\r\n40\t0\t9\r\n", {{12, 0, 1}, {40, 0, 9}}},
        {"header only", "", {}},
        {"two fields", "5\t0\r\n6\t0\t2\n", {{6, 0, 2}}},
        {"runs of tabs", "\t7\t\t0\t\t\t4\t99\n", {{7, 0, 4}}},
        {"long line skipped", std::string(300, '1') + "\t0\t1\n8\t0\t1\n", {{8, 0, 1}}},
        {"253 characters kept", "9\t0\t1" + std::string(248, ' ') + "\n", {{9, 0, 1}}},
        {"number 40000", "3\t40000\t1\n", {}},
        {"type kept as read", "3\t1\t40\n4\t2\t-7\n", {{3, 1, 40}, {4, 2, -7}}},
        {"garbage", "abc\tdef\tghi\n\x01\x02\x03\n\t\t\n", {}},
        {"last line without end", "1\t0\t1\n2\t0\t2", {{1, 0, 1}}},
        {"huge trace", "99999999999\t0\t1\n", {}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file is rewritten for every case, so each Load sees only that case's text.
        WriteText(dir.File("m.mrk"), "HEADER VERSION:100\r\n" + c.body);
        // A fresh list per case keeps markers from earlier cases out of the result.
        CMarkerList list;
        list.m_strPath = dir.File("m.mrk");
        ASSERT_EQ(list.Load(), 0);
        std::vector<std::array<int, 3>> got;
        for (const RadarMarker& m : list.m_markers) got.push_back({m.m_nTrace, m.m_nNumber, m.m_nType});
        EXPECT_EQ(got, c.expect);
        // After Load the list reports no open file, whatever the content was.
        EXPECT_FALSE(list.IsOpen());
    }
    CMarkerList list;
    list.m_strPath = dir.File("none.mrk");
    // A missing file and a path that names a folder both give 5.
    EXPECT_EQ(list.Load(), 5);
    list.m_strPath = dir.Path();
    EXPECT_EQ(list.Load(), 5);
}

TEST(StoreSensor, AppendWritesExactFlushedLinesAndKeepsValues) {
    TempDir dir;
    CCriticalSection lock;
    RadarDataContext ctx;
    ctx.lockEmData = &lock;
    CEmSensorData em;
    em.Attach(&ctx);
    EXPECT_EQ(em.Append(0, 1, 2, 3, 4), 6);  // no file yet: values only
    em.m_strPath = dir.File("a.em");
    ASSERT_EQ(em.Create(), 0);
    // Create empties the row the fileless Append stored, so a new file starts with no rows.
    EXPECT_EQ(em.Size(), 0u);
    EXPECT_EQ(em.Append(5, -1, 32767, -32768, 0), 0);
    // The row is written as five tab-separated signed decimals with CR LF, including the int16
    // limits 32767 and -32768.
    EXPECT_EQ(ReadFileBytes(em.m_strPath), "5\t-1\t32767\t-32768\t0\r\n");
    EXPECT_EQ(em.Size(), 1u);

    // The sensor lock is taken: an append waits while another thread holds it.
    std::atomic<bool> appended{false};
    // While the test thread holds the shared lock, the other thread's Append must block. The 50 ms
    // sleep gives it time to finish if it did not wait.
    lock.Lock();
    std::thread t([&] {
        em.Append(6, 1, 1, 1, 1);
        appended = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(appended.load());
    lock.Unlock();
    t.join();
    EXPECT_TRUE(appended.load());

    em.m_strPath = "/dev/full";
    // Create empties the rows again, so the 1 at the next check is only the row whose write
    // failed. Like the fileless append above, that row is kept in memory.
    ASSERT_EQ(em.Create(), 0);
    EXPECT_EQ(em.Append(7, 1, 1, 1, 1), 6);
    EXPECT_EQ(em.Size(), 1u);
    // The rows are cleared first. Then a path in a folder that does not exist makes Create return
    // 5.
    em.Clear();
    em.m_strPath = dir.File("no/such/folder.em");
    EXPECT_EQ(em.Create(), 5);
}

TEST(StoreSensor, SmoothedSignals) {
    CEmSensorData em;
    // With no rows the signal is 0, not a log of an empty window.
    EXPECT_EQ(em.SmoothedDiff13(0), 0.0f);
    em.Append(0, 10, 0, 4, 0);
    em.Append(1, 20, 0, 5, 0);
    em.Append(2, 30, 0, 6, 0);
    EXPECT_NEAR(em.SmoothedDiff13(2), std::log10(15.0), 1e-5);
    EXPECT_NEAR(em.SmoothedDiff13(0), std::log10(2.0), 1e-5);
    // Columns two and four are all zero here, which gives 0.
    EXPECT_EQ(em.SmoothedDiff24(1), 0.0f);
    // An index at or past the row count, a negative one and INT32_MAX all give 0 instead of
    // reading outside the columns.
    for (int past : {3, 100, -1, INT32_MAX}) EXPECT_EQ(em.SmoothedDiff13(past), 0.0f) << past;
    CEmSensorData one;
    one.Append(0, 1, 0, 2, 0);
    // A single row still gives a finite, positive value, although its first column is smaller than
    // its third.
    EXPECT_NEAR(one.SmoothedDiff13(0), -std::log10(1.0 / 3.0), 1e-5);
    one.Append(1, 0, -9, 0, 0);
    EXPECT_NEAR(one.SmoothedDiff24(1), -std::log10(3.0), 1e-5);
}

// The sensor text is read as whitespace-separated words in groups of five, and the first word of
// each group is skipped. A word keeps its leading signed number or becomes 0. A value too large
// for int32 is held at INT32_MAX and then cut to int16, and an unfinished last group is dropped.
TEST(StoreSensor, LoadTable) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::array<int16_t, 4>> expect;
    } cases[] = {
        {"two lines", "0\t1\t2\t3\t4\r\n1\t5\t6\t7\t8\r\n", {{1, 2, 3, 4}, {5, 6, 7, 8}}},
        {"incomplete last group", "0 1 2 3 4\n1 5 6\n", {{1, 2, 3, 4}}},
        {"words not numbers", "x a1 -2b +3 --4\n", {{0, -2, 3, 0}}},
        {"huge and long words", "0 " + std::string(5000, '9') + " 70000 -70000 x" + std::string(300, 'y') + "\n",
         {{static_cast<int16_t>(INT32_MAX), static_cast<int16_t>(70000), static_cast<int16_t>(-70000), 0}}},
        {"binary", std::string("\x01\x00\xff 1 2 3 4", 12), {{1, 2, 3, 4}}},
        {"empty", "", {}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(dir.File("a.em"), c.text);
        CEmSensorData em;
        em.m_strPath = dir.File("a.em");
        // Load returns 0 even when the text yields no rows, as in the empty case.
        ASSERT_EQ(em.Load(), 0);
        std::vector<std::array<int16_t, 4>> got;
        for (size_t i = 0; i < em.Size(); ++i)
            got.push_back({em.m_values1[i], em.m_values2[i], em.m_values3[i], em.m_values4[i]});
        EXPECT_EQ(got, c.expect);
    }
    CEmSensorData em;
    em.m_strPath = dir.File("none.em");
    // A missing file and a path naming a folder give 5, as with marker files.
    EXPECT_EQ(em.Load(), 5);
    em.m_strPath = dir.Path();
    EXPECT_EQ(em.Load(), 5);
}

// 1500 random files are loaded by both readers, and each load must return 0. Markers never have a
// negative trace or number, the four sensor columns keep the same length, and the smoothed signal
// can be asked for indexes on either side of the rows.
TEST(StoreMarkersSensor, RandomFilesLoadWithoutHarm) {
    TempDir dir;
    std::mt19937 rng(11);
    const std::string path = dir.File("f");
    for (int round = 0; round < 1500; ++round) {
        std::string text;
        size_t len = rng() % 2000;
        // sizeof alphabet - 1 leaves out the terminating NUL, while the \x00 written inside the
        // literal stays a possible byte.
        const char alphabet[] = "0123456789-+\t \r\n\nab\x00\xff";
        for (size_t i = 0; i < len; ++i) {
            // About one byte in fifty is preceded by a run of up to 599 sevens, which yields
            // numbers too large to hold and lines over the length limit.
            if (rng() % 50 == 0) text += std::string(rng() % 600, '7');
            text += alphabet[rng() % (sizeof alphabet - 1)];
        }
        WriteText(path, text);
        CMarkerList list;
        list.m_strPath = path;
        ASSERT_EQ(list.Load(), 0);
        for (const RadarMarker& m : list.m_markers) ASSERT_TRUE(m.m_nTrace >= 0 && m.m_nNumber >= 0);
        CEmSensorData em;
        em.m_strPath = path;
        ASSERT_EQ(em.Load(), 0);
        ASSERT_EQ(em.m_values1.size(), em.m_values4.size());
        // Indexes run from -2 to three past the last row, and the results are discarded.
        for (int i = -2; i < static_cast<int>(em.Size()) + 3; ++i) (void)em.SmoothedDiff24(i);
    }
}

}  // namespace
}  // namespace gpr
