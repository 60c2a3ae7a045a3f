/*
 * Tests the platform text-file layer. TextWriter must write CR LF line ends and report a failed
 * write at Close. SaveTextFileAtomic and RewriteTextFile must replace a file without leaving
 * partial content or temporary files behind. LineReader must split input into bounded lines, and
 * the C-locale number helpers must format and parse independently of the process locale. Write
 * failures are injected through the static TextWriter::SetWriteFunctionForTest seam, which each
 * test sets back to nullptr afterwards. Tests that need a comma-decimal locale or root skip when
 * the machine lacks them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <random>
#include <locale>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/text_file.h"
#include "scarce_resources.h"
#include "temp_dir.h"

using namespace gpr;
using gpr::test::ReadFileBytes;
using gpr::test::TempDir;

namespace {
// Switches the process to a comma-decimal locale when the machine has one.
class CommaLocale {
public:
    // Tries each locale name in turn and stops at the first one setlocale accepts; active stays
    // false when none is installed.
    CommaLocale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8@comma"}) {
            if (std::setlocale(LC_ALL, name)) {
                active = true;
                break;
            }
        }
    }
    // Restores the "C" locale even when the test skips or fails, so later tests in the process
    // parse and print with a dot.
    ~CommaLocale() { std::setlocale(LC_ALL, "C"); }
    bool active = false;
};
}  // namespace

// WriteLine appends CR LF. Write and Printf turn each bare LF into CR LF but leave an existing CR
// LF alone, so "y\r\n" does not become "y\r\r\n".
TEST(TextWriter, LinesEndInCrLfAndTextModeConvertsOnce) {
    TempDir dir;
    TextWriter w;
    ASSERT_TRUE(w.Open(dir.File("a.txt")));
    w.WriteLine("KEY:1");
    w.Write("x\ny\r\nz\n");
    w.Printf("%d %s\n", 5, "five");
    ASSERT_TRUE(w.Close());
    EXPECT_EQ(ReadFileBytes(dir.File("a.txt")), "KEY:1\r\nx\r\ny\r\nz\r\n5 five\r\n");
}

// The injected writer fails every call with ENOSPC; the failure need not surface at WriteLine, but
// Close must return false.
TEST(TextWriter, FailedWriteIsReportedByClose) {
    TempDir dir;
    TextWriter w;
    ASSERT_TRUE(w.Open(dir.File("b.txt")));
    TextWriter::SetWriteFunctionForTest([](int, const void*, size_t) -> long {
        errno = ENOSPC;
        return -1;
    });
    w.WriteLine("lost");
    bool closed = w.Close();
    TextWriter::SetWriteFunctionForTest(nullptr);
    EXPECT_FALSE(closed);
}

// /dev/full opens fine but every write to it fails, which checks the failure path against a real
// device rather than the seam.
TEST(TextWriter, DevFullFails) {
    TextWriter w;
    ASSERT_TRUE(w.Open("/dev/full", TextWriter::Mode::Append));
    w.WriteLine("x");
    EXPECT_FALSE(w.Close());
}

TEST(SaveTextFileAtomic, FailureKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir.File("settings");
    ASSERT_TRUE(SaveTextFileAtomic(path, [](TextWriter& w) { return w.WriteLine("old"); }));
    // A write failure half-way.
    int calls = 0;
    TextWriter::SetWriteFunctionForTest([&](int fd, const void* d, size_t n) -> long {
        if (++calls > 0) {
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, d, n);
    });
    bool ok = SaveTextFileAtomic(path, [](TextWriter& w) { return w.WriteLine("new"); });
    TextWriter::SetWriteFunctionForTest(nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadFileBytes(path), "old\r\n");
    // A folder where the file should be.
    ASSERT_EQ(::mkdir(dir.File("folder").c_str(), 0755), 0);
    // A directory at the target path must make the save fail rather than replace the directory.
    EXPECT_FALSE(SaveTextFileAtomic(dir.File("folder"), [](TextWriter& w) { return w.WriteLine("x"); }));
    // No temporary files left behind.
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) (void)e, ++entries;
    // Two entries means only "settings" and "folder" remain, so no failed save left a temporary
    // file next to them.
    EXPECT_EQ(entries, 2);
}

namespace {
// The path of a descriptor, to tell the temporary file of an atomic save from the file itself.
std::string FdPath(int fd) {
    // readlink does not NUL-terminate, so the string is built from the returned length; a failed
    // readlink gives an empty string, which never equals a real path.
    char buf[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Resets the seam in its destructor, so the default write function comes back even when an ASSERT
// leaves the loop body early.
struct WriteSeamReset {
    ~WriteSeamReset() { TextWriter::SetWriteFunctionForTest(nullptr); }
};
}  // namespace

// Without room for a new file the old one is rewritten in place: whatever its length was, the file then
// holds the new content exactly; when even its growth finds no room, the old content stays whole.
TEST(RewriteTextFile, FallsBackToTheOldFileInPlaceWhenNoNewFileCanBeWritten) {
    // expect is the exact file content after the rewrite; growthFails makes any write reaching
    // past the old length fail as well.
    struct Case {
        const char* name;
        std::string old, next;
        bool growthFails;  // writes past the old end fail too
        std::string expect;
    };
    // header is 75 bytes and longer is 78: only the LAST TRACE line changes length, because STOP
    // POSITION is padded to the same width in both.
    const std::string header = "SAMPLES:512\r\nLAST TRACE:0\r\nSTOP POSITION:  0.000000\r\nPOSITIVE DIRECTION:1\r\n";
    const std::string longer = "SAMPLES:512\r\nLAST TRACE:6128\r\nSTOP POSITION:122.560000\r\nPOSITIVE DIRECTION:1\r\n";
    const Case cases[] = {
        {"growing", header, longer, false, longer},
        {"shrinking: no stale tail", longer, header, false, header},
        {"same length", header, header, false, header},
        {"growing without room: the old header stays whole", header, longer, true, header},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("p.rad");
        ASSERT_EQ(RewriteTextFile(path, c.old), 0);
        WriteSeamReset reset;
        // Every write to a temporary file fails as on a full disk; writes past the old end as the case says.
        const size_t oldSize = c.old.size();
        // Writes succeed only on a descriptor whose /proc path is the target file itself, so every
        // temporary file fails. In the growth case, writing 78 bytes at offset 0 over a 75-byte
        // file gives 0 + 78 > 75, so that write fails too.
        TextWriter::SetWriteFunctionForTest([&](int fd, const void* d, size_t n) -> long {
            const off_t at = ::lseek(fd, 0, SEEK_CUR);
            if (FdPath(fd) != path || (c.growthFails && static_cast<size_t>(at) + n > oldSize)) {
                errno = ENOSPC;
                return -1;
            }
            return ::write(fd, d, n);
        });
        // RewriteTextFile returns 0 or an errno value. When growth fails it reports ENOSPC and the
        // 75-byte header must still be intact.
        EXPECT_EQ(RewriteTextFile(path, c.next), c.growthFails ? ENOSPC : 0);
        EXPECT_EQ(ReadFileBytes(path), c.expect);
        int entries = 0;  // no temporary file left behind
        for (auto& e : std::filesystem::directory_iterator(dir.Path())) (void)e, ++entries;
        // One entry: p.rad only.
        EXPECT_EQ(entries, 1);
    }
    // Nothing to rewrite: the reason is why the new file could not be made.
    TempDir dir;
    WriteSeamReset reset;
    TextWriter::SetWriteFunctionForTest([](int, const void*, size_t) -> long {
        errno = ENOSPC;
        return -1;
    });
    // With no old file there is nothing to rewrite in place, so the temporary file's ENOSPC is
    // returned and no file appears.
    EXPECT_EQ(RewriteTextFile(dir.File("new.rad"), header), ENOSPC);
    EXPECT_FALSE(std::filesystem::exists(dir.File("new.rad")));
}

TEST(RewriteTextFile, WritesWhenNoDescriptorIsLeft) {
    TempDir dir;
    const std::string path = dir.File("p.rad");
    ASSERT_EQ(RewriteTextFile(path, "LAST TRACE:0\r\n"), 0);  // the first call takes the reserve
    {
        gpr::test::NoFreeDescriptors none;
        ASSERT_TRUE(none.NoneLeft());
        // With every descriptor taken, the rewrite still succeeds by using the reserve the first
        // call set aside.
        EXPECT_EQ(RewriteTextFile(path, "LAST TRACE:250\r\n"), 0);
        EXPECT_EQ(RewriteTextFile(path, "LAST TRACE:251\r\n"), 0);  // and again: the reserve came back
    }
    EXPECT_EQ(ReadFileBytes(path), "LAST TRACE:251\r\n");
}

TEST(RewriteTextFile, RewritesInPlaceOnAFullFilesystem) {
    // A 64 KiB filesystem that can be filled completely; mounting it needs root, so the test skips
    // otherwise.
    gpr::test::SmallFilesystem fs(64 * 1024);
    if (!fs.Mounted()) GTEST_SKIP() << "mounting a small filesystem needs root";
    const std::string path = fs.Path() + "/p.rad";
    ASSERT_EQ(RewriteTextFile(path, "LAST TRACE:0\r\nSTOP POSITION:  0.000000\r\n"), 0);
    ASSERT_TRUE(fs.Fill());
    // An atomic save has no room for its temporary file now.
    EXPECT_FALSE(SaveTextFileAtomic(path, [](TextWriter& w) { return w.WriteLine("x"); }));
    // The new content is 43 bytes against the old 40. It must land in place even though the atomic
    // save just failed for lack of room.
    EXPECT_EQ(RewriteTextFile(path, "LAST TRACE:6128\r\nSTOP POSITION:122.560000\r\n"), 0);
    EXPECT_EQ(ReadFileBytes(path), "LAST TRACE:6128\r\nSTOP POSITION:122.560000\r\n");
}

// With a limit of 5, a longer line yields its first 5 characters as TooLong and the rest of that
// line is dropped, so "ok" follows. A final line without an end still counts as Line, and empty
// input gives End at once.
TEST(LineReader, AcceptsLfAndCrLfAndReportsOverLongLines) {
    struct Case {
        std::string input;
        std::vector<std::string> lines;
        std::vector<LineReader::Result> results;
    };
    using R = LineReader::Result;
    const std::vector<Case> cases = {
        {"a\nb\n", {"a", "b"}, {R::Line, R::Line}},
        {"a\r\nb\r\n", {"a", "b"}, {R::Line, R::Line}},
        {"a\r\nlast", {"a", "last"}, {R::Line, R::Line}},
        {"\n\r\n", {"", ""}, {R::Line, R::Line}},
        {"1234567890\nok\n", {"12345", "ok"}, {R::TooLong, R::Line}},
        {"12345\r\n123456\r\n", {"12345", "12345"}, {R::Line, R::TooLong}},
        {"", {}, {}},
    };
    for (const auto& c : cases) {
        LineReader r;
        r.OpenText(c.input);
        std::string line;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            ASSERT_EQ(r.ReadLine(line, 5), c.results[i]) << c.input;
            EXPECT_EQ(line, c.lines[i]) << c.input;
        }
        EXPECT_EQ(r.ReadLine(line, 5), R::End) << c.input;
    }
}

TEST(LineReader, ReadsFilesAndRefusesFolders) {
    TempDir dir;
    {
        TextWriter w;
        ASSERT_TRUE(w.Open(dir.File("f")));
        w.WriteLine("one");
        ASSERT_TRUE(w.Close());
    }
    LineReader r;
    ASSERT_TRUE(r.Open(dir.File("f")));
    std::string line;
    EXPECT_EQ(r.ReadLine(line), LineReader::Result::Line);
    EXPECT_EQ(line, "one");
    // Open refuses both a directory and a missing file; the earlier ReadLine used the default
    // length limit.
    EXPECT_FALSE(r.Open(dir.Path()));
    EXPECT_FALSE(r.Open(dir.File("missing")));
}

// The snprintf check proves the process really prints a comma. CFormat and CStrToDouble must still
// use a dot, and used counts the 4 characters of "3.75".
TEST(CLocaleNumbers, UnaffectedByACommaDecimalLocale) {
    CommaLocale loc;
    if (!loc.active) GTEST_SKIP() << "no comma-decimal locale installed";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    ASSERT_STREQ(buf, "1,5");  // the process locale really is comma-decimal
    EXPECT_EQ(CFormat("%.3f %g %d", 0.5, 2.25, -7), "0.500 2.25 -7");
    size_t used = 0;
    EXPECT_DOUBLE_EQ(CStrToDouble("3.75xyz", &used), 3.75);
    EXPECT_EQ(used, 4u);
}

// Leading blanks count toward used: "  -42abc" is 2 spaces plus "-42", so 5. An overflow clamps to
// LLONG_MAX and sets over, while exactly LLONG_MIN is in range. A lone sign consumes nothing and
// gives 0.
TEST(CLocaleNumbers, IntegerReaderClampsAndCounts) {
    size_t used = 0;
    bool over = false;
    EXPECT_EQ(CStrToInt64("  -42abc", &used, &over), -42);
    EXPECT_EQ(used, 5u);
    EXPECT_EQ(CStrToInt64("99999999999999999999", &used, &over), LLONG_MAX);
    EXPECT_TRUE(over);
    EXPECT_EQ(CStrToInt64("-9223372036854775808", &used, &over), LLONG_MIN);
    EXPECT_FALSE(over);
    EXPECT_EQ(CStrToInt64("-", &used), 0);
    EXPECT_EQ(used, 0u);
}

// One past either end clamps and sets over, yet used still counts every digit read. Leading zeros
// do not cause overflow. A sign must be followed directly by a digit, otherwise nothing is
// consumed.
TEST(CLocaleNumbers, IntegerReaderEdgesOfTheRange) {
    struct Case {
        const char* text;
        long long value;
        size_t used;
        bool over;
    } cases[] = {
        {"9223372036854775807", LLONG_MAX, 19, false},
        {"9223372036854775808", LLONG_MAX, 19, true},
        {"-9223372036854775809", LLONG_MIN, 20, true},
        {"-0000000000000000000009223372036854775808x", LLONG_MIN, 41, false},
        {"\t+17 3", 17, 4, false},
        {" \t ", 0, 0, false},
        {"+-5", 0, 0, false},
        {"-\t5", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting used at 99 and over at the opposite of the expected value proves both outputs
        // are written on every case, including those with no digits.
        size_t used = 99;
        bool over = !c.over;
        EXPECT_EQ(CStrToInt64(c.text, &used, &over), c.value);
        EXPECT_EQ(used, c.used);
        EXPECT_EQ(over, c.over);
    }
}

// Random bytes and line lengths must never overrun the reader or lose its place.
TEST(LineReader, RandomInputIsSplitConsistently) {
    // The fixed seed makes failures repeatable. About a tenth of the bytes are LF and a tenth CR;
    // the rest are random and may themselves be LF.
    std::mt19937 rng(7);
    for (int n = 0; n < 2000; ++n) {
        std::string text;
        int len = static_cast<int>(rng() % 600);
        for (int k = 0; k < len; ++k) {
            unsigned r = rng() % 10;
            text.push_back(r == 0 ? '\n' : r == 1 ? '\r' : static_cast<char>(rng() & 0xFF));
        }
        LineReader reader;
        reader.OpenText(text);
        std::string line;
        size_t lines = 0;
        const size_t maxLen = 1 + rng() % 100;
        for (;;) {
            auto r = reader.ReadLine(line, maxLen);
            if (r == LineReader::Result::End) break;
            ASSERT_LE(line.size(), maxLen);
            ASSERT_EQ(line.find('\n'), std::string::npos);
            ++lines;
        }
        size_t lfs = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
        // Expected lines equal the LF count plus one for trailing text without an LF; for example
        // "a\nb" has 1 LF and gives 2 lines.
        size_t expect = lfs + ((!text.empty() && text.back() != '\n') ? 1 : 0);
        ASSERT_EQ(lines, expect);
    }
}
