// The palette control's model: interpolation, selection by position, the scale labels and the ".pal" files;
// and the control's own pixels.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <random>

#include "display/color_palette.h"
#include "model/display_settings.h"
#include "temp_dir.h"

namespace gpr {
namespace {

using test::TempDir;

uint32_t Grey(uint32_t level) { return level * 0x010101u; }

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

TEST(ColorPaletteModel, InterpolateFillsBetweenKeysAndClearsEveryMark) {
    struct Case {
        uint32_t first, last;
        uint32_t between[3];
    } cases[] = {{0, 10, {2, 4, 6}}, {10, 0, {8, 6, 4}}};
    for (const auto& c : cases) {
        ColorPaletteModel m;
        m.m_colors[0] = Grey(c.first);
        m.m_colors[4] = Grey(c.last);
        m.m_bKey[0] = m.m_bKey[4] = true;
        m.Interpolate();
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(m.m_colors[k], Grey(c.between[k - 1])) << c.first << " cell " << k;
        EXPECT_EQ(m.m_colors[4], Grey(c.last));
        EXPECT_EQ(m.m_colors[5], 5u * 0x040404u);  // past the last key: untouched
        EXPECT_FALSE(m.HasKeys());
    }
}

TEST(ColorPaletteModel, InterpolateKeepsChannelsApartAndTruncatesEachStep) {
    ColorPaletteModel m;
    m.m_colors[8] = 0x00FF0010;   // blue 255, green 0, red 16
    m.m_colors[16] = 0x0000F020;  // blue 0, green 240, red 32
    m.m_bKey[8] = m.m_bKey[16] = true;
    m.Interpolate();
    for (uint32_t k = 1; k < 8; ++k) {
        // Steps of red +2, green +30 and blue -255 / 8 = -31 (toward zero).
        const uint32_t want = (255 - 31 * k) << 16 | (30 * k) << 8 | (16 + 2 * k);
        EXPECT_EQ(m.m_colors[8 + k], want) << k;
        EXPECT_EQ(m.m_colors[8 + k] >> 24, 0u);
    }

    for (auto keys : {std::vector<int>{20, 21}, std::vector<int>{30}}) {
        ColorPaletteModel n;
        for (int k : keys) n.m_bKey[k] = true;
        n.m_colors[20] = 0xFFFFFF;
        n.Interpolate();
        EXPECT_FALSE(n.HasKeys());
        for (int i = 0; i < 64; ++i) {
            const uint32_t want = i == 20 ? 0xFFFFFFu : uint32_t(i) * 0x040404u;
            EXPECT_EQ(n.m_colors[i], want) << i;
        }
    }
}

TEST(ColorPaletteModel, SelectionByPositionWithSixPixelCellsAndWithNone) {
    ColorPaletteModel m;
    m.SetControlHeight(440);
    ASSERT_EQ(m.m_nCellHeight, 6);
    struct Case {
        int y, cell;
    } cases[] = {{0, -1}, {5, -1}, {6, 0}, {11, 0}, {389, 63}, {390, -1}, {100000, -1}, {-7, -1}};
    for (auto c : cases) EXPECT_EQ(m.CellAt(c.y), c.cell) << c.y;

    // A click below the cells selects nothing, so "Add node" and the chooser change nothing.
    m.SelectAt(390);
    m.ToggleKey();
    m.SetSelectedColor(0xFF);
    EXPECT_FALSE(m.HasKeys());
    EXPECT_EQ(m.GetSelectedColor(), 0u);
    EXPECT_EQ(m.m_colors[63], 63u * 0x040404u);

    // A control too short for a row per cell has cells of height 0: no click selects or divides.
    m.SetControlHeight(63);
    for (int y : {0, 1, 62, 1000}) EXPECT_EQ(m.CellAt(y), -1) << y;
    EXPECT_FALSE(m.ChooserAt(0));
}

TEST(ColorPaletteModel, ScaleLabelsAndTheGainClamp) {
    ColorPaletteModel m;
    m.SetControlHeight(440);
    m.SetRangeFromGain(11);
    EXPECT_EQ(m.m_nRange, 2978);
    const auto labels = m.Labels();
    ASSERT_EQ(labels.size(), 17u);
    EXPECT_EQ(labels[0].text, "-2978");
    EXPECT_EQ(labels[0].y, 0);
    EXPECT_EQ(labels[1].text, "-2606");
    EXPECT_EQ(labels[1].y, 24);
    EXPECT_EQ(labels[8].text, "0");
    EXPECT_EQ(labels[16].text, "+2978");
    EXPECT_EQ(labels[16].y, 384);
    // Gains outside 1..50 go through the display's clamp: never a division by zero.
    for (auto [gain, range] : {std::pair{0LL, 32768}, {-5LL, 32768}, {1000LL, 655}}) {
        m.SetRangeFromGain(gain);
        EXPECT_EQ(m.m_nRange, range) << gain;
    }
}

TEST(ColorPaletteModel, SwapBetweenTheTwoLayoutsAndCopies) {
    EXPECT_EQ(SwapRedBlue(0x00112233), 0x00332211u);
    EXPECT_EQ(SwapRedBlue(0x00332211), 0x00112233u);
    EXPECT_EQ(SwapRedBlue(0xAB112233), 0x00332211u);  // a stray top byte never reaches the display
    CDisplaySettings s;
    s.m_colors[5] = 0x00FF0000;  // red, as the display holds it
    ColorPaletteModel m;
    m.CopyFrom(s);
    EXPECT_EQ(m.m_colors[5], 0x000000FFu);
    CDisplaySettings back;
    m.CopyTo(back);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(back.m_colors[i], s.m_colors[i]) << i;
}

TEST(ColorPaletteModel, PalFilesRoundTripAndShortOrOddFiles) {
    TempDir dir;
    ColorPaletteModel m;
    m.m_colors[0] = 0x000000FF;  // red in the control's layout
    m.m_colors[63] = 0x00123456;
    const std::string pal = dir.File("a.pal");
    ASSERT_TRUE(m.SavePal(pal));
    const std::string bytes = test::ReadFileBytes(pal);
    ASSERT_EQ(bytes.size(), 256u);
    EXPECT_EQ(uint8_t(bytes[0]), 255);
    EXPECT_EQ(uint8_t(bytes[1]), 0);
    EXPECT_EQ(uint8_t(bytes[252]), 0x56);  // little-endian
    EXPECT_EQ(uint8_t(bytes[254]), 0x12);
    ColorPaletteModel back;
    ASSERT_TRUE(back.LoadPal(pal));
    for (int i = 0; i < 64; ++i) EXPECT_EQ(back.m_colors[i], m.m_colors[i]) << i;

    // 100 bytes replace cells 0..24; a 1 MiB file gives only its first 256 bytes; a top byte stays as read.
    WriteBytes(dir.File("short.pal"), std::vector<uint8_t>(100, 0xAA));
    ColorPaletteModel s;
    ASSERT_TRUE(s.LoadPal(dir.File("short.pal")));
    EXPECT_EQ(s.m_colors[24], 0xAAAAAAAAu);
    EXPECT_EQ(s.m_colors[25], 25u * 0x040404u);
    std::vector<uint8_t> big(1 << 20, 0x11);
    big[256] = 0x99;
    WriteBytes(dir.File("big.pal"), big);
    ASSERT_TRUE(s.LoadPal(dir.File("big.pal")));
    for (int i = 0; i < 64; ++i) EXPECT_EQ(s.m_colors[i], 0x11111111u) << i;

    // Nothing to read: an empty file changes nothing; no file, a folder or a device load nothing.
    WriteBytes(dir.File("empty.pal"), {});
    ColorPaletteModel e;
    EXPECT_TRUE(e.LoadPal(dir.File("empty.pal")));
    for (const std::string& bad : {dir.File("missing.pal"), dir.Path(), std::string("/dev/zero")}) {
        EXPECT_FALSE(e.LoadPal(bad)) << bad;
    }
    for (int i = 0; i < 64; ++i) EXPECT_EQ(e.m_colors[i], uint32_t(i) * 0x040404u) << i;
}

TEST(ColorPaletteModel, FailedSavesLeaveTheOldFile) {
    TempDir dir;
    ColorPaletteModel m;
    m.m_colors[0] = 0xFF;
    const std::string pal = dir.File("old.pal");
    WriteBytes(pal, std::vector<uint8_t>(7, 0x42));
    // A folder in the target's place, and a device that takes no data.
    std::filesystem::create_directory(dir.File("folder.pal"));
    EXPECT_FALSE(m.SavePal(dir.File("folder.pal")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder.pal")));
    EXPECT_FALSE(m.SavePal("/dev/full"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    // A folder the user may not write to (as root: checked by an unprivileged child).
    std::filesystem::create_directory(dir.File("ro"));
    WriteBytes(dir.File("ro/old.pal"), std::vector<uint8_t>(7, 0x42));
    const std::string roPal = dir.File("ro/old.pal");
    namespace fsp = std::filesystem;
    fsp::permissions(dir.Path(), fsp::perms::others_exec, fsp::perm_options::add);
    fsp::permissions(dir.File("ro"), fsp::perms::owner_read | fsp::perms::owner_exec | fsp::perms::others_read |
                                         fsp::perms::others_exec);
    EXPECT_EQ(test::RunUnprivileged([&] { return m.SavePal(roPal) ? 1 : 0; }), 0);
    EXPECT_EQ(test::ReadFileBytes(roPal), std::string(7, 0x42));
    EXPECT_EQ(test::ReadFileBytes(pal), std::string(7, 0x42));
    // No temporary file is left behind.
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(ColorPaletteModel, RandomPalFilesReplaceExactlyTheBytesTheyHold) {
    TempDir dir;
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        const size_t n = rng() % 400;
        std::vector<uint8_t> bytes(n);
        for (auto& b : bytes) b = static_cast<uint8_t>(rng());
        WriteBytes(dir.File("r.pal"), bytes);
        ColorPaletteModel m;
        uint32_t before[64];
        std::copy(std::begin(m.m_colors), std::end(m.m_colors), before);
        ASSERT_TRUE(m.LoadPal(dir.File("r.pal")));
        for (size_t i = 0; i < 256; ++i) {
            const uint8_t got = uint8_t(m.m_colors[i / 4] >> (8 * (i % 4)));
            const uint8_t want = i < n ? bytes[i] : uint8_t(before[i / 4] >> (8 * (i % 4)));
            ASSERT_EQ(got, want) << "round " << round << " byte " << i;
        }
    }
}

TEST(ColorPalette, PaintsCellsAndTheirOutlines) {
    CColorPalette c;
    EXPECT_EQ(c.size(), QSize(100, 440));
    ColorPaletteModel& m = c.Model();
    m.m_colors[0] = 0x000000FF;  // red
    m.m_colors[1] = 0x00FF0000;  // blue
    m.m_bKey[2] = true;
    m.m_nSelected = 3;
    const QImage img = c.grab().toImage();
    // Cell i spans rows (i+1)*6 .. (i+2)*6-1 and the left half of the width.
    EXPECT_EQ(img.pixelColor(20, 9), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(20, 15), QColor(0, 0, 255));
    EXPECT_EQ(img.pixelColor(0, 6), QColor(64, 64, 64));       // plain cell: dark grey outline
    EXPECT_EQ(img.pixelColor(49, 18), QColor(255, 0, 0));      // key cell: red
    EXPECT_EQ(img.pixelColor(0, 24), QColor(255, 255, 255));   // selected cell: white
    EXPECT_EQ(img.pixelColor(20, 26), QColor(12, 12, 12));     // grey ramp inside cell 3
    EXPECT_EQ(img.pixelColor(20, 386), QColor(252, 252, 252)); // the last cell, inside
    EXPECT_EQ(img.pixelColor(20, 389), QColor(64, 64, 64));
}

}  // namespace
}  // namespace gpr
