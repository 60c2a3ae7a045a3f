/*
 * Tests for CDisplaySettings, which holds a gain and a 64-entry colour palette, and for moving
 * that palette to and from its text file under the configuration folder. The PaletteFile fixture
 * points XDG_CONFIG_HOME at a temporary folder and installs a RecordingNotifier, so each test can
 * count the messages LoadPalette and SavePalette show, by string id. The reading tests fix a
 * two-way outcome: either the file's values are used with no message, or exactly one
 * IDS_PALETTE_READ_ERROR appears and the palette is the grey ramp. The saving tests inject failing
 * writes through TextWriter and check that the old file survives byte for byte.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <random>
#include <string>

#include "model/display_settings.h"
#include "platform/notifier.h"
#include "platform/text_file.h"
#include "recording_notifier.h"
#include "resources/string_ids.h"
#include "temp_dir.h"

using namespace gpr;
using gpr::test::ReadFileBytes;
using gpr::test::ScopedEnv;
using gpr::test::TempDir;

namespace {

// Every palette test runs in its own configuration folder with the message recorder installed.
class PaletteFile : public ::testing::Test {
protected:
    // m_dir is declared before m_env, and members are built in declaration order, so m_dir.Path()
    // is valid here; the destructor removes the recorder so no later code reports into a destroyed
    // object.
    PaletteFile() : m_env("XDG_CONFIG_HOME", m_dir.Path()) { SetNotifier(&m_notes); }
    ~PaletteFile() override { SetNotifier(nullptr); }

    // The same path CDisplaySettings stores in m_strPath, as DefaultsAndPath checks.
    std::string PalettePath() const { return m_dir.Path() + "/Drovanik/palette"; }
    // Creates the folder first because a test may write the file before any CDisplaySettings has
    // made it.
    void WriteRaw(const std::string& bytes) {
        std::filesystem::create_directories(m_dir.Path() + "/Drovanik");
        std::ofstream(PalettePath(), std::ios::binary) << bytes;
    }
    // Numbers start at 1000, one per entry, so entry i reads back as 1000 + i; Values(3, "\n",
    // false) gives "1000\n1001\n1002", with no separator after the last number.
    static std::string Values(int count, const char* eol, bool finalEol) {
        std::string s;
        for (int i = 0; i < count; ++i) {
            s += std::to_string(1000 + i);
            if (i + 1 < count || finalEol) s += eol;
        }
        return s;
    }
    // Entry i of the grey ramp is i * 0x040404, so entry 1 is 0x040404 and entry 63 is 0xFCFCFC.
    static bool IsGreyRamp(const CDisplaySettings& d) {
        for (int i = 0; i < 64; ++i)
            if (d.m_colors[i] != static_cast<uint32_t>(i) * 0x040404u) return false;
        return true;
    }

    TempDir m_dir;
    ScopedEnv m_env;
    RecordingNotifier m_notes;
};

}  // namespace

TEST_F(PaletteFile, DefaultsAndPath) {
    CDisplaySettings d;
    EXPECT_EQ(d.m_nGain, 1);
    EXPECT_TRUE(IsGreyRamp(d));
    EXPECT_EQ(d.m_colors[63], 0xFCFCFCu);
    EXPECT_EQ(d.m_strPath, PalettePath());
    // Constructing the settings creates the configuration folder.
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.Path() + "/Drovanik"));
}

// A first start: no palette file at all installs the default palette (the grey ramp) without a warning.
TEST_F(PaletteFile, MissingFileIsWrittenAsTheGreyRampWithoutAWarning) {
    CDisplaySettings d;
    // A non-ramp value is set first, so the ramp check afterwards proves the load replaced it.
    d.m_colors[5] = 0x123456;
    d.LoadPalette();
    EXPECT_EQ(m_notes.Count(), 0u);
    EXPECT_TRUE(IsGreyRamp(d));
    std::string expected;
    // The file holds each entry in decimal with CR LF; entry 1, 0x040404, is written as 263172.
    for (int i = 0; i < 64; ++i) expected += std::to_string(i * 0x040404) + "\r\n";
    EXPECT_EQ(ReadFileBytes(PalettePath()), expected);

    // Saving the unchanged ramp rewrites identical bytes and shows nothing.
    d.SavePalette();
    EXPECT_EQ(m_notes.Count(), 0u);
    EXPECT_EQ(ReadFileBytes(PalettePath()), expected);
}

// A name that exists but is no readable palette keeps the warning: a link to nowhere.
TEST_F(PaletteFile, DanglingLinkWarnsAndKeepsTheLink) {
    CDisplaySettings d;  // makes the folder
    // The name exists as a link whose target is missing, so opening it for reading fails.
    std::filesystem::create_symlink(m_dir.Path() + "/nowhere", PalettePath());
    d.m_colors[5] = 0x123456;
    d.LoadPalette();
    EXPECT_EQ(m_notes.CountId(IDS_PALETTE_READ_ERROR), 1u);
    EXPECT_EQ(m_notes.Notices()[0].text, "Warning, cannot read default palette");
    EXPECT_TRUE(IsGreyRamp(d));
    // The failed load neither replaces the link with a fresh file nor creates its target.
    EXPECT_TRUE(std::filesystem::is_symlink(PalettePath()));
    EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "/nowhere"));
}

TEST_F(PaletteFile, RoundTripKeepsEveryEntryAndWritesSignedDecimals) {
    CDisplaySettings a;
    for (int i = 0; i < 64; ++i) a.m_colors[i] = 0x00FFFFFFu - static_cast<uint32_t>(i) * 0x030507u;
    a.m_colors[0] = 0xFFFFFF;    // white
    // Entries are written as signed 32-bit decimals, so 0xFFFFFFFF becomes -1 in the file and
    // 0xFFFFFFFF again when read.
    a.m_colors[1] = 0xFFFFFFFF;  // a value with the top bits set reads back as -1
    a.SavePalette();
    std::string text = ReadFileBytes(PalettePath());
    // rfind with position 0 only matches at the start, so this checks the text begins with
    // 16777215 (0xFFFFFF) and -1.
    EXPECT_EQ(text.rfind("16777215\r\n-1\r\n", 0), 0u) << text.substr(0, 40);

    CDisplaySettings b;
    b.LoadPalette();
    EXPECT_EQ(m_notes.Count(), 0u);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(b.m_colors[i], a.m_colors[i]) << i;
}

// The outcome of reading a file someone edited: the values from the file, or one warning and the grey ramp.
TEST_F(PaletteFile, ReadOutcomes) {
    // entry63 is separate because one case reads successfully yet leaves entry 63 untouched.
    struct Case {
        const char* name;
        std::string content;
        bool read;                // file values used, no message
        uint32_t entry63;         // expected entry 63 when read
    };
    const std::string v64 = Values(64, "\r\n", true);
    const Case cases[] = {
        {"64 values CR LF", v64, true, 1063},
        {"64 values LF, no final break", Values(64, "\n", false), true, 1063},
        {"blank-separated on one line", Values(64, " ", false), true, 1063},
        {"more than 64 values", Values(70, "\r\n", true), true, 1063},
        {"text after the 64th value", v64 + "junk \x01\x02", true, 1063},
        {"63 values with final break: entry 63 keeps its value", Values(63, "\r\n", true), true, 0xFCFCFC},
        {"63 values without final break", Values(63, "\r\n", false), false, 0},
        {"62 values", Values(62, "\r\n", true), false, 0},
        {"empty", "", false, 0},
        {"junk token before the 64th value", Values(10, "\n", true) + "abc\n" + Values(60, "\n", true), false, 0},
        {"digits glued to junk", Values(10, "\n", true) + "12x\n" + Values(60, "\n", true), false, 0},
        {"lone sign", Values(10, "\n", true) + "-\n" + Values(60, "\n", true), false, 0},
        {"binary junk", std::string("\x00\xff\x10\x7f", 4) + v64, false, 0},
    };
    // Each case gets a fresh object and a fresh message count; the gain is set to 7 to show
    // loading never touches it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_notes.Clear();
        WriteRaw(c.content);
        CDisplaySettings d;
        d.m_nGain = 7;
        d.LoadPalette();
        EXPECT_EQ(d.m_nGain, 7);
        if (c.read) {
            EXPECT_EQ(m_notes.Count(), 0u);
            EXPECT_EQ(d.m_colors[0], 1000u);
            EXPECT_EQ(d.m_colors[62], 1062u);
            EXPECT_EQ(d.m_colors[63], c.entry63);
        } else {
            EXPECT_EQ(m_notes.Count(), 1u);
            EXPECT_EQ(m_notes.CountId(IDS_PALETTE_READ_ERROR), 1u);
            EXPECT_TRUE(IsGreyRamp(d));
        }
    }
}

TEST_F(PaletteFile, NumbersBeyondThirtyTwoBitsAreClamped) {
    // The first number exceeds the 32-bit range upward, the second downward, and 4294967295
    // exceeds the signed maximum; the expected results show saturation to 0x7FFFFFFF and
    // 0x80000000. With the 61 values that follow, there are 64 in all.
    std::string s = "99999999999999999999999999\n-99999999999999\n4294967295\n" + Values(61, "\n", true);
    WriteRaw(s);
    CDisplaySettings d;
    // ReadPalette reports success as a bool; the message comes from LoadPalette.
    ASSERT_TRUE(d.ReadPalette());
    EXPECT_EQ(d.m_colors[0], 0x7FFFFFFFu);
    EXPECT_EQ(d.m_colors[1], 0x80000000u);
    EXPECT_EQ(d.m_colors[2], 0x7FFFFFFFu);
    EXPECT_EQ(d.m_colors[3], 1000u);
}

TEST_F(PaletteFile, FolderInPlaceOfTheFile) {
    // A folder in place of the file makes both the read and the write fail.
    std::filesystem::create_directories(PalettePath());
    CDisplaySettings d;
    d.LoadPalette();
    EXPECT_EQ(m_notes.CountId(IDS_PALETTE_READ_ERROR), 1u);
    EXPECT_TRUE(IsGreyRamp(d));
    d.SavePalette();
    EXPECT_EQ(m_notes.CountId(IDS_PALETTE_WRITE_ERROR), 1u);
    EXPECT_EQ(m_notes.Notices().back().text, "Warning, cannot write default palette");
    EXPECT_TRUE(std::filesystem::is_directory(PalettePath()));
    // No temporary file is left behind.
    int entries = 0;
    // Only the palette folder itself may remain in the configuration folder, so no other file was
    // left by the failed save.
    for (auto& e : std::filesystem::directory_iterator(m_dir.Path() + "/Drovanik")) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

// A full disk while saving at exit must not cost the operator the palette of the last run.
TEST_F(PaletteFile, FailedSaveReportsAndKeepsTheOldFile) {
    CDisplaySettings d;
    d.m_colors[3] = 0xABCDEF;
    // The first save produces a good file to compare against.
    d.SavePalette();
    const std::string before = ReadFileBytes(PalettePath());
    ASSERT_FALSE(before.empty());

    d.m_colors[3] = 0x111111;
    // Every write fails with ENOSPC, as on a full disk.
    TextWriter::SetWriteFunctionForTest([](int, const void*, size_t size) -> long {
        (void)size;
        errno = ENOSPC;
        return -1;
    });
    d.SavePalette();
    // Reset before the checks, so a failed expectation cannot leave the fake in place for later
    // tests.
    TextWriter::SetWriteFunctionForTest(nullptr);
    EXPECT_EQ(m_notes.CountId(IDS_PALETTE_WRITE_ERROR), 1u);
    EXPECT_EQ(ReadFileBytes(PalettePath()), before);

    // A short write is a failure too.
    TextWriter::SetWriteFunctionForTest([](int, const void*, size_t size) -> long {
        // Writes report half the requested size; a 1-byte write reports -1 because half would be
        // 0.
        return size > 1 ? static_cast<long>(size / 2) : -1;
    });
    d.SavePalette();
    TextWriter::SetWriteFunctionForTest(nullptr);
    EXPECT_EQ(m_notes.CountId(IDS_PALETTE_WRITE_ERROR), 2u);
    EXPECT_EQ(ReadFileBytes(PalettePath()), before);
}

TEST_F(PaletteFile, UnwritableFolderReportsAndKeepsTheOldFile) {
    CDisplaySettings d;
    d.SavePalette();
    const std::string before = ReadFileBytes(PalettePath());
    const std::string folder = m_dir.Path() + "/Drovanik";
    // 0555 removes write permission from the folder; the save runs unprivileged because permission
    // bits do not stop a root process.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    d.m_colors[0] = 0x222222;
    // The child reports how many times it showed IDS_PALETTE_WRITE_ERROR.
    const int shown = gpr::test::RunUnprivileged([&] {
        d.SavePalette();
        // The child's recorder is its own copy, so the count is returned as the result rather than
        // read from m_notes afterwards.
        return static_cast<int>(m_notes.CountId(IDS_PALETTE_WRITE_ERROR));
    });
    // Write permission is restored so the temporary folder can be removed.
    chmod(folder.c_str(), 0700);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(ReadFileBytes(PalettePath()), before);
}

TEST_F(PaletteFile, CopyPaletteTakesGainAndColoursButNotThePath) {
    CDisplaySettings a, b;
    a.m_nGain = 23;
    for (int i = 0; i < 64; ++i) a.m_colors[i] = 0x010203u * static_cast<uint32_t>(i + 1);
    b.m_strPath = "/elsewhere/palette";
    // CopyPalette takes the gain and all 64 colours but leaves each object's path as it was.
    b.CopyPalette(a);
    EXPECT_EQ(b.m_nGain, 23);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(b.m_colors[i], a.m_colors[i]);
    EXPECT_EQ(b.m_strPath, "/elsewhere/palette");
    EXPECT_EQ(a.m_strPath, PalettePath());
}

TEST(DisplaySettingsGain, OneClampForEveryWriter) {
    // ClampGain maps any long long into 1..50: -5 gives 1, 51 gives 50, 1 << 40 gives 50.
    const struct { long long in; int out; } cases[] = {
        {-5, 1}, {0, 1}, {1, 1}, {11, 11}, {50, 50}, {51, 50}, {1000, 50}, {1LL << 40, 50}, {-(1LL << 40), 1}};
    for (auto c : cases) EXPECT_EQ(CDisplaySettings::ClampGain(c.in), c.out) << c.in;
    CDisplaySettings a, b;
    a.m_nGain = 1000;  // a value that bypassed the clamp
    // CopyPalette passes the gain through the same clamp, so 1000 arrives as 50.
    b.CopyPalette(a);
    EXPECT_EQ(b.m_nGain, 50);
}

// Random palette files: the result is always the file's 64 values or one warning and the grey ramp.
TEST_F(PaletteFile, RandomFilesGiveOneOfTwoOutcomes) {
    // A fixed seed makes every run produce the same 300 files.
    std::mt19937 rng(1234);
    const char* tokens[] = {"0", "-1", "16777215", "99999999999", "+7", "x", "\r\n", "\n", " ", "\t", "1e3",
                            "--1", "0x10", "\x00", "\xff"};
    int reads = 0, warnings = 0;
    for (int round = 0; round < 300; ++round) {
        std::string s;
        // Odd rounds: mostly numbers, so that both outcomes occur often.
        const bool numeric = round % 2 == 1;
        // Each round has 0 to 139 pieces.
        int n = static_cast<int>(rng() % 140);
        for (int i = 0; i < n; ++i) {
            // In numeric rounds the first 66 pieces are numbers, enough for 64 values; later
            // pieces are tokens or raw bytes.
            if (numeric && i < 66) {
                s += std::to_string(static_cast<int32_t>(rng()));
                s += (rng() % 3) ? "\r\n" : " ";
            } else if (rng() % 5 == 0) {
                s += static_cast<char>(rng() & 0xFF);
            } else {
                const char* t = tokens[rng() % std::size(tokens)];
                // The NUL token has strlen 0, so its length is forced to 1 so the byte is still
                // appended.
                s.append(t, t[0] ? std::strlen(t) : 1);
                s += (rng() % 2) ? "\n" : " ";
            }
        }
        WriteRaw(s);
        m_notes.Clear();
        CDisplaySettings d;
        // Marker values let the read outcome prove each entry was overwritten from the file.
        for (int i = 0; i < 64; ++i) d.m_colors[i] = 0xDEAD0000u + static_cast<uint32_t>(i);
        d.LoadPalette();
        ++(m_notes.Count() == 0 ? reads : warnings);
        if (m_notes.Count() == 0) {
            // Read: no entry may keep the marker value except entry 63 (the final-break rule).
            for (int i = 0; i < 63; ++i) EXPECT_NE(d.m_colors[i], 0xDEAD0000u + static_cast<uint32_t>(i)) << i;
        } else {
            EXPECT_EQ(m_notes.CountId(IDS_PALETTE_READ_ERROR), 1u);
            EXPECT_EQ(m_notes.Count(), 1u);
            EXPECT_TRUE(IsGreyRamp(d));
        }
    }
    // More than 30 of each outcome in 300 rounds shows the generator reaches both.
    EXPECT_GT(reads, 30);
    EXPECT_GT(warnings, 30);
}
