#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

#include "display/axis_scale.h"
#include "display/scales.h"
#include "display/view_geometry.h"
#include "recording_paint_device.h"

using namespace gpr;

TEST(ViewGeometry, RadargramAndTraceWindow) {
    IntRect r = RadargramRect(800, 600, 150);
    EXPECT_EQ(r, (IntRect{50, 50, 590, 553}));
    EXPECT_EQ(r.Width(), 540);
    EXPECT_EQ(r.Height(), 503);
    EXPECT_EQ(TraceWindowRect(r.Width(), r.Height(), 150), (IntRect{645, 50, 767, 553}));
    EXPECT_EQ(RadargramRect(800, 600, 0).Width(), 690);
    EXPECT_TRUE(TraceWindowRect(690, 503, 0).IsEmpty());
    // Clients smaller than the margins give an empty radargram.
    EXPECT_LE(RadargramRect(100, 90, 150).Width(), 0);
    EXPECT_LE(RadargramRect(100, 90, 150).Height(), 0);
}

namespace {
CAxisScale Axis(float sx, float sy, int t0 = 0, IntRect value = {0, 0, 500, 400}) {
    CAxisScale a;
    a.Set(IntRect{50, 50, 550, 450}, value, Vec2f(sx, sy), t0);
    a.ComputeTicks();
    return a;
}
std::vector<std::string> Labels(const CAxisScale& a, bool horizontal) {
    std::vector<std::string> out;
    for (float v : horizontal ? a.m_labelsX : a.m_labelsY)
        out.push_back(CAxisScale::FormatLabel(horizontal ? a.m_strFormatX : a.m_strFormatY, v));
    return out;
}
}  // namespace

TEST(ComputeTicks, SampleSpacingOfATenthNanosecond) {
    CAxisScale a = Axis(0.05f, 0.1f);
    EXPECT_EQ(a.m_strFormatY, "%4.1f");
    ASSERT_GE(a.m_ticksY.size(), 40u);
    for (size_t k = 0; k < a.m_ticksY.size(); ++k) EXPECT_EQ(a.m_ticksY[k], 50 + 10 * static_cast<int>(k));
    EXPECT_EQ(a.m_ticksY.back(), 440);
    auto ly = Labels(a, false);
    ASSERT_EQ(ly.size(), 8u);
    EXPECT_EQ(ly[0], " 0.0");
    EXPECT_EQ(ly[1], " 5.0");
    EXPECT_EQ(ly[7], "35.0");
}

TEST(ComputeTicks, TraceSpacingOfFiveCentimetres) {
    CAxisScale a = Axis(0.05f, 0.1f, 0, IntRect{120, 0, 620, 400});
    EXPECT_EQ(a.m_strFormatX, "%4.1f");
    ASSERT_EQ(a.m_ticksX.size(), 25u);
    EXPECT_EQ(a.m_ticksX[1], 70);
    EXPECT_EQ(a.m_ticksX[24], 530);
    // Labels every 100 pixels, 5 m apart, starting at the first trace's distance.
    EXPECT_EQ(Labels(a, true), (std::vector<std::string>{" 6.0", "11.0", "16.0", "21.0", "26.0"}));
}

TEST(ComputeTicks, MillisecondTimeIntervalLabelsFollowTheValueStep) {
    CAxisScale a = Axis(0.001f, 0.1f);
    EXPECT_EQ(a.m_strFormatX, "%5.2f");
    ASSERT_GE(a.m_ticksX.size(), 3u);
    EXPECT_NEAR(a.m_ticksX[5] - a.m_ticksX[0], 40, 1);  // 8 pixels apart
    auto lx = Labels(a, true);
    ASSERT_GE(lx.size(), 3u);
    EXPECT_EQ(lx[0], " 0.00");
    EXPECT_EQ(lx[1], " 0.04");
    EXPECT_EQ(lx[2], " 0.08");
    // Every label is the value at its tick: 40 pixels = 40 traces of 1 ms.
    for (size_t i = 0; i < a.m_labelsX.size(); ++i) EXPECT_NEAR(a.m_labelsX[i], 0.04 * i, 1e-6);
}

TEST(ComputeTicks, SmallValueStepsStillGrowPerTick) {
    // Value steps of 0.0016 and below left every label equal; now each is start + k x value step.
    for (float sx : {0.0002f, 0.00004f, 0.000008f}) {
        CAxisScale a = Axis(sx, 0.004f, 0, IntRect{1000, 0, 1500, 400});
        ASSERT_GE(a.m_labelsX.size(), 2u);
        ASSERT_GE(a.m_labelsY.size(), 2u);
        const double stepX = (a.m_ticksX[5] - a.m_ticksX[0]) * sx;
        for (size_t i = 0; i < a.m_labelsX.size(); ++i)
            EXPECT_NEAR(a.m_labelsX[i], 1000 * sx + i * stepX, 0.02 * stepX) << sx;
        EXPECT_NE(a.m_labelsX[0], a.m_labelsX[1]);
        EXPECT_NE(a.m_labelsY[0], a.m_labelsY[1]);
    }
}

TEST(ComputeTicks, TimeZeroAndFirstSample) {
    CAxisScale a = Axis(0.05f, 0.1f, 30);
    EXPECT_EQ(a.m_ticksY.front(), 80);
    EXPECT_EQ(a.m_labelsY.front(), 0.0f);
    // Scrolled past time zero: the ticks still start 30 rows down, labelled from the first sample.
    CAxisScale b = Axis(0.05f, 0.1f, 30, IntRect{0, 100, 500, 500});
    EXPECT_EQ(b.m_ticksY.front(), 80);
    EXPECT_FLOAT_EQ(b.m_labelsY.front(), 10.0f);
    EXPECT_FLOAT_EQ(b.m_labelsY[1], 15.0f);
    // Time zero above the radargram: only ticks on it, majors still every 5 from time zero.
    CAxisScale c = Axis(0.05f, 0.1f, -25);
    EXPECT_EQ(c.m_ticksY.front(), 55);
    EXPECT_EQ(c.m_labelsY.front(), 5.0f);
    // Time zero past the bottom: no vertical ticks.
    EXPECT_TRUE(Axis(0.05f, 0.1f, 30000).m_ticksY.empty());
}

TEST(ComputeTicks, UnusableSpacingsDrawNoAxesAndTheSearchEnds) {
    // The smallest floats have no finite reciprocal; at the largest the value step overflows.
    const float bad[] = {0.0f, -0.1f, static_cast<float>(1e-320), std::numeric_limits<float>::denorm_min(),
                         1e-39f, std::numeric_limits<float>::max(), std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (float s : bad) {
        for (bool acrossBad : {true, false}) {
            CAxisScale a = acrossBad ? Axis(s, 0.1f) : Axis(0.05f, s);
            EXPECT_FALSE(a.HasAxes()) << s;
            EXPECT_TRUE(a.m_ticksX.empty() && a.m_ticksY.empty() && a.m_labelsX.empty() && a.m_labelsY.empty());
            EXPECT_TRUE(a.Texts().empty());
        }
    }
    // Tiny and huge but usable spacings still end with ticks 6 to 30 pixels apart.
    for (float s : {1e-30f, 1e30f}) {
        CAxisScale a = Axis(s, s);
        ASSERT_TRUE(a.HasAxes()) << s;
        ASSERT_GE(a.m_ticksX.size(), 2u);
        EXPECT_GE(a.m_ticksX[1] - a.m_ticksX[0], 5);
        EXPECT_LE(a.m_ticksX[1] - a.m_ticksX[0], 30);
    }
    // An empty value rectangle draws nothing.
    EXPECT_FALSE(Axis(0.05f, 0.1f, 0, IntRect{10, 0, 10, 400}).HasAxes());
}

namespace {
// Seven units a character, lines 14 high: positions that do not hang on the system's fonts.
AxisTextMeasure FixedMeasure(int perChar = 7) {
    return AxisTextMeasure{[perChar](const std::string& t) { return perChar * static_cast<int>(t.size()); }, 14};
}
bool Overlap(const IntRect& a, const IntRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
}  // namespace

TEST(AxisTexts, PositionsAroundTheFrame) {
    CAxisScale a;
    a.Set(IntRect{50, 50, 550, 450}, IntRect{0, 0, 500, 400}, Vec2f(0.05f, 0.1f), 30);
    a.SetTitle(true, "Distance [m]");
    a.SetTitle(false, "Time [ns]");
    auto t = a.Texts(FixedMeasure());
    ASSERT_GE(t.size(), 4u);
    EXPECT_FALSE(a.LeftOutLabels());
    EXPECT_EQ(t[0].text, "Time [ns]");
    EXPECT_TRUE(t[0].turned);
    // Left of the widest label (" 0.0" .. "35.0", 28 wide) with a gap of 6: 35 - 28 - 6 - 14.
    EXPECT_EQ(t[0].x, -13);
    EXPECT_EQ(t[0].y, (45 + 455) / 2);
    EXPECT_EQ(t[0].Box(), (IntRect{-13, 250 - 31, 1, 250 - 31 + 63}));
    EXPECT_EQ(t[1].text, "Distance [m]");
    EXPECT_EQ(t[1].x, (45 + 555) / 2);
    EXPECT_EQ(t[1].y, 1);
    // First vertical label at time zero, both sides.
    EXPECT_EQ(t[2].text, " 0.0");
    EXPECT_EQ(t[2].x, 35);
    EXPECT_EQ(t[2].y, 75);
    EXPECT_EQ(t[2].align, AxisText::Align::Right);
    EXPECT_EQ(t[2].Box(), (IntRect{7, 75, 35, 89}));
    EXPECT_EQ(t[3].x, 565);
    EXPECT_EQ(t[3].align, AxisText::Align::Left);
    // Horizontal labels above and below.
    auto it = std::find_if(t.begin(), t.end(), [](const AxisText& x) { return x.y == 20; });
    ASSERT_NE(it, t.end());
    EXPECT_EQ(it->x, 50);
    EXPECT_EQ((it + 1)->y, 465);
    for (size_t i = 0; i < t.size(); ++i)
        for (size_t k = i + 1; k < t.size(); ++k) EXPECT_FALSE(Overlap(t[i].Box(), t[k].Box())) << i << " " << k;

    // Bounds without room left of the labels (the screen's 50 pixels): the title keeps to their edge and
    // the left labels under it give way; the right side still shows every value.
    a.SetBounds(IntRect{0, 0, 800, 600});
    t = a.Texts(FixedMeasure());
    EXPECT_EQ(t[0].x, 0);
    EXPECT_TRUE(a.LeftOutLabels());
    const auto side = [&](AxisText::Align al) {
        return std::count_if(t.begin(), t.end(), [&](const AxisText& x) { return x.align == al; });
    };
    EXPECT_EQ(side(AxisText::Align::Left), 8);   // rows 80, 130, ..., 430
    EXPECT_EQ(side(AxisText::Align::Right), 6);  // less the two beside the title (rows 230 and 280)
    for (size_t i = 0; i < t.size(); ++i)
        for (size_t k = i + 1; k < t.size(); ++k) EXPECT_FALSE(Overlap(t[i].Box(), t[k].Box())) << i << " " << k;

    // Labels wider than their spacing: every other one is left out, above and below alike.
    a.SetBounds(IntRect{});
    t = a.Texts(FixedMeasure(30));  // " 0.0" 120 wide, labels 100 apart
    EXPECT_TRUE(a.LeftOutLabels());
    EXPECT_EQ(std::count_if(t.begin(), t.end(), [](const AxisText& x) { return x.y == 20; }), 3);  // 0, 10, 20 m
    for (size_t i = 0; i < t.size(); ++i)
        for (size_t k = i + 1; k < t.size(); ++k) EXPECT_FALSE(Overlap(t[i].Box(), t[k].Box())) << i << " " << k;
}

// The axes as the screen draws them (50-pixel margins, 12-pixel font): no text over another, none under
// the time-zero pointers, all inside the client area.
TEST(AxisTexts, OnScreenNothingCoversALabel) {
    for (bool timeScale : {true, false}) {
        for (int samples : {80, 512, 2048}) {
            CAxisScale a;
            const IntRect rc = RadargramRect(900, 700, 150);
            const int rows = std::min(rc.Height(), samples);
            a.Set(IntRect{rc.left, rc.top, rc.right, rc.top + rows}, IntRect{0, 0, rc.Width(), rows},
                  Vec2f(0.05f, timeScale ? 0.5f : 0.02f), 30);
            a.SetTitle(true, "Distance [inches] - Press Enter to record trace");
            a.SetTitle(false, timeScale ? "Time [ns]" : "Depth [meters]");
            test::RecordingPaintDevice dev(900, 700, 96);
            {
                QPainter dc(&dev);
                a.Draw(dc);
            }
            SCOPED_TRACE(testing::Message() << (timeScale ? "time" : "depth") << " " << samples);
            std::vector<QRectF> texts, pointers;
            for (const test::DrawnItem& item : dev.Items()) {
                EXPECT_TRUE(test::Within(QRectF(0, 0, 900, 700), item.box, 0)) << item.text;
                if (item.kind == test::DrawnItem::Kind::Text) texts.push_back(item.box.adjusted(1, 1, -1, -1));
                // The pointers: the only shapes 12 high.
                if (item.kind == test::DrawnItem::Kind::Shape && std::abs(item.box.height() - 12) < 0.5)
                    pointers.push_back(item.box);
            }
            EXPECT_EQ(pointers.size(), 2u);
            ASSERT_GE(texts.size(), 6u);
            for (size_t i = 0; i < texts.size(); ++i) {
                for (size_t k = i + 1; k < texts.size(); ++k) EXPECT_TRUE((texts[i] & texts[k]).isEmpty());
                for (const QRectF& p : pointers) EXPECT_TRUE((texts[i] & p).isEmpty());
            }
        }
    }
}

TEST(AxisTitles, ByTriggerUnitAndScale) {
    const struct { uint8_t trig; const char* units; const char* title; } across[] = {
        {0x80, "I", "Time [s]"}, {0x80, "", "Time [s]"}, {0x85, "F", "Time [s]"},
        {0xFF, "I", "Distance [inches] - Press Enter to record trace"},
        {0xFF, "F", "Distance [ft] - Press Enter to record trace"},
        {0xFF, "", "Distance [m] - Press Enter to record trace"},
        {0xFF, "f", "Distance [m] - Press Enter to record trace"},
        {0, "I", "Distance [inches]"}, {3, "F", "Distance [ft]"}, {127, "", "Distance [m]"}, {0, "f", "Distance [m]"},
    };
    for (auto c : across) EXPECT_EQ(HorizontalAxisTitle(c.trig, c.units), c.title) << int(c.trig) << c.units;
    CAxisScale a;
    UpdateAxisTitles(a, 0, "F", true, "feet");
    EXPECT_EQ(a.m_strTitleX, "Distance [ft]");
    EXPECT_EQ(a.m_strTitleY, "Time [ns]");
    for (const char* name : {"feet", "inches", "meters"}) {
        UpdateAxisTitles(a, 0x80, "", false, name);
        EXPECT_EQ(a.m_strTitleY, std::string("Depth [") + name + "]");
    }
}

TEST(Spacings, TraceAndSample) {
    // Time and key trigger: the time interval; wheel: the header's interval in display units.
    EXPECT_FLOAT_EQ(TraceSpacing(0x80, 0.25, 0.02, 0.3048f), 0.25f);
    EXPECT_FLOAT_EQ(TraceSpacing(0xFF, 0.5, 0.02, 0.3048f), 0.5f);
    EXPECT_FLOAT_EQ(TraceSpacing(0, 0.25, 0.02, 1.0f), 0.02f);
    EXPECT_FLOAT_EQ(TraceSpacing(5, 0.25, 0.3048, 0.3048f), 1.0f);
    EXPECT_FLOAT_EQ(TraceSpacing(5, 0.25, 0.0254, 0.0254f), 1.0f);
    // 60 steps of 2.323e-6 us: 0.13938 ns per sample in time scale.
    EXPECT_NEAR(SampleSpacing(60, 2.323e-6, true, 100.0f, 1.0f), 0.13938, 1e-6);
    // Depth: v 100 m/us, unit factor 1, t 0.1 ns gives 0.005 m per sample; in feet divided by 0.3048.
    EXPECT_NEAR(SampleSpacing(1, 1e-4, false, 100.0f, 1.0f), 0.005, 1e-9);
    EXPECT_NEAR(SampleSpacing(1, 1e-4, false, 100.0f, 0.3048f), 0.005 / 0.3048, 1e-7);
}

#include "model/app_state.h"
#include "temp_dir.h"

TEST(Spacings, FromTheProgramState) {
    gpr::test::TempDir dir;
    gpr::test::ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
    CAppState app(CAppState::Setup{"", dir.Path()});
    CMeasParamSet& mp = app.m_measParams;
    mp.m_nCurSlot = 2;
    mp.m_nCurChannel = 1;
    mp.m_param[2][1].m_nFreqSteps = 4;
    mp.m_param[2][1].m_nRampIndex = 2;
    mp.SetSysCal(2, 2, 2.5e-5);  // 0.1 ns per sample
    app.m_nScale = 1;
    EXPECT_NEAR(GetSampleSpacing(app), 0.1, 1e-7);
    app.m_nScale = 0;
    app.m_fVelocity = 100.0f;
    mp.m_strUnits = "M";
    EXPECT_NEAR(GetSampleSpacing(app), 0.005, 1e-8);
    mp.m_strUnits = "F";
    EXPECT_NEAR(GetSampleSpacing(app), 0.005 / 0.3048, 1e-7);
    // A current slot outside the unit gives no spacing, hence no axes.
    mp.m_nCurSlot = 9;
    EXPECT_EQ(GetSampleSpacing(app), 0.0f);

    CAxisScale a;
    mp.m_nTrigType = 0xFF;
    UpdateAxisTitles(a, app);
    EXPECT_EQ(a.m_strTitleX, "Distance [ft] - Press Enter to record trace");
    EXPECT_EQ(a.m_strTitleY, "Depth [feet]");
    app.m_nScale = 1;
    mp.m_strUnits = "I";
    mp.m_nTrigType = 4;
    UpdateAxisTitles(a, app);
    EXPECT_EQ(a.m_strTitleX, "Distance [inches]");
    EXPECT_EQ(a.m_strTitleY, "Time [ns]");
}
