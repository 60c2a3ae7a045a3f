/*
 * Tests how the display turns 16-bit samples into colours and fills the radargram. PaletteIndex
 * and SampleToColor map a sample and a gain to one of 64 palette entries and force an opaque alpha
 * byte. CColorTable caches that mapping for every sample and rebuilds only when the settings
 * change. The fill helpers copy the visible traces into columns of kMaxTraceSamples each, limit
 * the rows to the stored samples, and write colours through a lookup table.
 */
#include <gtest/gtest.h>

#include <vector>

#include "display/color_table.h"
#include "display/radargram_fill.h"

using namespace gpr;

namespace {
// Every entry gets its own colour, so a wrong index shows up as a wrong colour: red rises with the
// index, green falls and blue stays 7. For example, entry 1 is 0x013E07.
CDisplaySettings DistinctPalette(int gain) {
    CDisplaySettings d;
    for (int i = 0; i < 64; ++i) d.m_colors[i] = 0x010000u * static_cast<uint32_t>(i) + 0x100u * (63 - i) + 7;
    d.m_nGain = gain;
    return d;
}
}  // namespace

TEST(SampleToColor, IndexTable) {
    // The cases fit index = 32 + floor(sample × gain / 1024), clamped to 0..63, with the gain
    // first clamped to 1..50. At gain 11, sample 2886 gives 31746, just past 31 × 1024 = 31744, so
    // it lands on 63. Sample 2885 gives 31735 and stays on 62.
    const struct { int gain; int sample; int index; } cases[] = {
        {11, 2886, 63}, {11, 2885, 62}, {11, -2886, 0}, {11, -2885, 1}, {11, 0, 32},
        {1, -32768, 0}, {1, 32767, 63}, {1, -32, 31}, {1, 1023, 32}, {1, 1024, 33},
        // Outside 1..50 the gain is clamped first: 0 acts as 1, 1000 as 50.
        {0, 1024, 33}, {0, -32768, 0}, {1000, 1024, 63}, {1000, -1024, 0}, {1000, 20, 32}, {1000, 21, 33},
        // Gains that wrapped or overflowed a 32-bit product stay at the right end of the palette.
        {1 << 20, 32767, 63}, {1 << 20, -32768, 0}, {-7, 1024, 33},
    };
    for (auto c : cases) {
        EXPECT_EQ(PaletteIndex(c.sample, c.gain), c.index) << "gain " << c.gain << " sample " << c.sample;
        CDisplaySettings d = DistinctPalette(c.gain);
        // The colour must be the indexed entry with its top byte set, whatever the entry held
        // there.
        EXPECT_EQ(SampleToColor(d, static_cast<int16_t>(c.sample)), d.m_colors[c.index] | 0xFF000000u);
    }
}

TEST(SampleToColor, TableMatchesTheRuleAndFollowsChanges) {
    CDisplaySettings d = DistinctPalette(11);
    CColorTable table;
    EXPECT_TRUE(table.Update(d));
    // The second Update with identical settings reports that nothing was rebuilt.
    EXPECT_FALSE(table.Update(d));
    for (int s = -32768; s <= 32767; s += 7)
        ASSERT_EQ(table[static_cast<int16_t>(s)], SampleToColor(d, static_cast<int16_t>(s))) << s;
    d.m_nGain = 50;
    EXPECT_TRUE(table.Update(d));
    EXPECT_EQ(table[700], SampleToColor(d, 700));
    // A changed palette entry alone, with the gain unchanged, must also cause a rebuild.
    d.m_colors[63] = 0x123456;
    EXPECT_TRUE(table.Update(d));
    EXPECT_EQ(table[32767], 0xFF123456u);
}

TEST(RadargramFill, CopiesTheSamplesOfKnownTracesAndZeroesTheRest) {
    // Each stored value encodes its trace in the hundreds, so a sample read from the wrong trace
    // is visible.
    std::vector<std::vector<int16_t>> store(5, std::vector<int16_t>(kMaxTraceSamples));
    for (int t = 0; t < 5; ++t)
        for (int s = 0; s < kMaxTraceSamples; ++s) store[t][s] = static_cast<int16_t>(t * 100 + s % 50);
    for (int samples : {kMaxTraceSamples, 300}) {
        SCOPED_TRACE(samples);
        // The -1 fill marks cells the copy must never touch.
        std::vector<int16_t> cols(6 * kMaxTraceSamples, -1);
        std::vector<int> asked;
        CopyVisibleTraces(cols.data(), 6, samples, 2, 5, [&](int n) {
            asked.push_back(n);
            return store[n].data();
        });
        // Traces 2 to 4 are fetched into columns 0 to 2. Trace 5 is not asked for because the
        // count is 5, so columns 3 to 5 are zeroed.
        EXPECT_EQ(asked, (std::vector<int>{2, 3, 4}));
        EXPECT_EQ(cols[0 * kMaxTraceSamples + 3], 203);
        EXPECT_EQ(cols[2 * kMaxTraceSamples + samples - 1], 400 + (samples - 1) % 50);
        for (int c = 3; c < 6; ++c)
            for (int s = 0; s < samples; ++s) ASSERT_EQ(cols[c * kMaxTraceSamples + s], 0);
        // Past the samples a trace has, nothing is read or written.
        for (int c = 0; c < 6; ++c)
            for (int s = samples; s < kMaxTraceSamples; ++s) ASSERT_EQ(cols[c * kMaxTraceSamples + s], -1);
    }
}

TEST(RadargramFill, RowsStayWithinTheStoredSamples) {
    // Each result is the stored samples left after the first row, capped by the rows, never
    // negative, and capped at 2048. For example, 100 rows from 2000 of 4096 give 48, and a
    // negative first row gives 0.
    const struct { int rows, first, stored, drawable; } cases[] = {
        {100, 0, 512, 100}, {600, 0, 512, 512}, {600, 500, 512, 12}, {600, 512, 512, 0}, {600, 700, 512, 0},
        {100, 0, 0, 0},     {100, 0, -5, 0},    {3000, 0, 4096, 2048}, {100, 2000, 4096, 48}, {100, -3, 512, 0},
    };
    for (auto c : cases) EXPECT_EQ(DrawableRows(c.rows, c.first, c.stored), c.drawable) << c.rows << " " << c.first;
}

TEST(RadargramFill, ColourPassPutsEachSampleAtItsPixel) {
    const int W = 70, H = 90, first = 5;
    std::vector<int16_t> shown(W * kMaxTraceSamples);
    for (int c = 0; c < W; ++c)
        for (int s = 0; s < kMaxTraceSamples; ++s) shown[c * kMaxTraceSamples + s] = static_cast<int16_t>(c * 300 - s * 7);
    std::vector<uint32_t> lut(65536);
    for (int i = 0; i < 65536; ++i) lut[i] = static_cast<uint32_t>(i) * 3u;
    std::vector<uint32_t> pixels(W * H, 0xDEADBEEF);
    // With 80 stored samples and the first at 5, 75 rows are coloured. The last 15 rows keep their
    // old pixels.
    EXPECT_EQ(ColourPass(shown.data(), W, H, first, 80, lut.data(), pixels.data()), 75);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            const uint32_t expect =
                r < 75 ? lut[static_cast<uint16_t>(shown[c * kMaxTraceSamples + first + r])] : 0xDEADBEEF;
            ASSERT_EQ(pixels[r * W + c], expect) << r << "," << c;
        }
}
