/*
 * Grabs the view into an RGB32 image and checks single pixels against the fake state: a radargram
 * at (50, 50) where each column is a trace and each row a sample, coloured through the palette at
 * gain 11. Each test sets fields of FakeViewState, FakeViewDocument or the view itself, grabs, and
 * reads pixels with Px. Beyond the samples it checks the background, frame ticks, time-zero
 * pointers, markers, the position and cursor lines, the trace window's wiggle and range lines and
 * the scroll bars, and ends with random states built from out-of-range values.
 */
#include <gtest/gtest.h>

#include <QScrollBar>

#include <cmath>
#include <random>
#include <set>

#include "display/radargram_fill.h"
#include "view_fixture.h"

using namespace gpr;
using namespace gpr::test;

namespace {

// Pixel values as Px reports them, 0xRRGGBB; kWhite is the background while idle and kYellow while
// measuring.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlack = 0, kWhite = 0xFFFFFF, kYellow = 0xFCFC64;

class ViewPixels : public ::testing::Test {
protected:
    // The gain is fixed at 11, so Entry computes the same palette index the view is expected to
    // use.
    ViewPixels() {
        SetDistinctPalette(state.display);
        state.display.m_nGain = 11;
        view = std::make_unique<CDK_RX5View>(&state, &doc);
        view->resize(800, 600);  // W 690 (540 with the trace window), H 503
    }
    // Converted to RGB32 so Px reads every grab in one pixel format.
    QImage Grab() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    uint32_t Entry(int sample) const { return state.display.m_colors[PaletteIndex(sample, state.display.m_nGain)]; }
    // Entry 32 is what the tests expect in columns that hold no stored trace.
    uint32_t Entry32() const { return state.display.m_colors[32]; }

    FakeViewState state;
    FakeViewDocument doc;
    std::unique_ptr<CDK_RX5View> view;
};

// Depends on both trace and sample, with values from −3000 to 2999; a shift of one column or one
// row always changes the value, since neither 977 nor 131 is a multiple of 6000.
int16_t Pattern(int t, int s) { return static_cast<int16_t>((t * 977 + s * 131) % 6000 - 3000); }

TEST_F(ViewPixels, KnownSamplesInKnownColumns) {
    state.StoreTraces(1000, Pattern);
    QImage img = Grab();
    // The fake counts trace reads made without its lock, and the paint must make none.
    EXPECT_EQ(state.readsWithoutLock, 0);
    const int W = 690;
    for (int col : {0, 1, 17, 345, W - 1})
        for (int row : {0, 1, 99, 256, 502})
            EXPECT_EQ(Px(img, 50 + col, 50 + row), Entry(Pattern(col, row))) << col << "," << row;
    // Scrolled: the first column shows m_nFirstTrace, the first row m_nFirstSample.
    view->m_nFirstTrace = 200;
    view->m_nFirstSample = 5;
    // With the first trace at 200 and the first sample at 5, pixel (3, 7) of the radargram shows
    // trace 203, sample 12.
    img = Grab();
    EXPECT_EQ(Px(img, 50 + 3, 50 + 7), Entry(Pattern(203, 12)));
    // SampleToColor returns the same entry with the alpha byte set.
    EXPECT_EQ(view->SampleToColor(1000), Entry(1000) | 0xFF000000u);
}

TEST_F(ViewPixels, FewTracesAndFewSamples) {
    state.StoreTraces(100, Pattern);
    // 100 traces of 300 stored samples: columns from 100 on show entry 32, rows from 300 on the
    // idle background.
    state.storedSamples = 300;
    const QImage img = Grab();
    EXPECT_EQ(Px(img, 50 + 99, 50 + 10), Entry(Pattern(99, 10)));
    for (int col : {100, 101, 400, 689}) EXPECT_EQ(Px(img, 50 + col, 50 + 10), Entry32()) << col;
    EXPECT_EQ(Px(img, 50 + 5, 50 + 299), Entry(Pattern(5, 299)));
    for (int row : {300, 301, 450, 502}) EXPECT_EQ(Px(img, 50 + 5, 50 + row), kWhite) << row;
}

TEST_F(ViewPixels, BackgroundAndBorder) {
    for (bool measuring : {false, true}) {
        state.measuring = measuring;
        const QImage img = Grab();
        // The outer black border stays the same in both modes; only the background changes.
        EXPECT_EQ(Px(img, 0, 0), kBlack);
        EXPECT_EQ(Px(img, 0, 300), kBlack);
        EXPECT_EQ(Px(img, 400, 0), kBlack);
        EXPECT_EQ(Px(img, 5, 5), measuring ? kYellow : kWhite);
        EXPECT_EQ(Px(img, 300, 300), measuring ? kYellow : kWhite);  // no traces: no radargram
    }
}

TEST_F(ViewPixels, MeasuringFollowsTheNewestTraces) {
    const int W = 690;
    auto byTrace = [](int t, int) { return static_cast<int16_t>(((t % 60) - 30) * 1024 + 512); };
    state.StoreTraces(W + 10, byTrace);
    state.measuring = true;
    state.trigType = 0x80;
    const QImage img = Grab();
    // With N = 700 and W 690 the first trace is N − W − 1 = 9 and the last column shows trace 698,
    // so the newest trace, 699, stays off the picture.
    EXPECT_EQ(view->m_nFirstTrace, 9);
    EXPECT_EQ(Px(img, 50, 60), Entry(byTrace(9, 0)));
    EXPECT_EQ(Px(img, 50 + W - 1, 60), Entry(byTrace(W + 8, 0)));
    // The position line would lie at column W: not drawn.
    for (int col = 0; col < W; ++col) ASSERT_NE(Px(img, 50 + col, 300), kRed) << col;
}

TEST_F(ViewPixels, WheelPositionLineMovesTheCursor) {
    state.StoreTraces(100, Pattern);
    state.measuring = true;
    for (int sign : {1, -1}) {
        state.trigType = 3;
        state.wheelSign = sign;
        // Position and wheel sign flip together, and both give column 5 and a one-pixel red line
        // at x 55 through rows 50 to 552, the whole height of 503.
        state.position = 6 * sign;  // P = 6, x = P - 1 - 0
        const QImage img = Grab();
        EXPECT_EQ(view->m_nCursorTrace, 5);
        for (int row : {50, 51, 300, 552}) EXPECT_EQ(Px(img, 55, row), kRed) << row;
        EXPECT_NE(Px(img, 55, 553), kRed);
        EXPECT_NE(Px(img, 54, 300), kRed);
        EXPECT_NE(Px(img, 56, 300), kRed);
    }
    // A position past W - 2 draws nothing and leaves the cursor alone.
    state.position = 690;
    view->m_nCursorTrace = 3;
    Grab();
    EXPECT_EQ(view->m_nCursorTrace, 3);
}

TEST_F(ViewPixels, TraceWindowCursorWiggleAndRange) {
    const int cursor = 20;
    state.StoreTraces(100, [&](int t, int s) -> int16_t {
        if (t != cursor) return 0;
        return s < 100 ? 0 : s < 200 ? 16000 : 32000;
    });
    state.traceWndWidth = 150;
    doc.m_bTraceWindow = true;
    view->m_nCursorTrace = cursor;
    view->m_nTraceAmplitude = 32000;
    view->m_nRangeStart = 30;
    view->m_nRangeEnd = 60;
    const QImage img = Grab();
    const IntRect tw = view->GetTraceWindowRect();
    // A 150-wide trace window runs from 645 to 767, so x0 is 706; a quarter of its 122 pixels is
    // about 30, where half the amplitude, 16000 of 32000, is drawn.
    ASSERT_EQ(tw, (IntRect{645, 50, 767, 553}));
    const int x0 = (645 + 767) / 2;
    // Red cursor line over the radargram.
    EXPECT_EQ(Px(img, 50 + cursor, 300), kRed);
    // Zero samples on x0, half the amplitude a quarter of the width right, the amplitude at the edge.
    EXPECT_EQ(Px(img, x0, 50 + 50), kBlack);
    EXPECT_EQ(Px(img, x0 - 1, 50 + 50), kWhite);
    EXPECT_EQ(Px(img, x0 + 30, 50 + 150), kBlack);
    EXPECT_EQ(Px(img, x0, 50 + 150), kWhite);
    // Samples from 200 on are at the full amplitude, so the row between the window's edges stays
    // white and only the outline column is black.
    for (int x = tw.left + 1; x < tw.right - 1; ++x) ASSERT_EQ(Px(img, x, 50 + 250), kWhite) << x;
    EXPECT_EQ(Px(img, tw.right - 1, 50 + 250), kBlack);   // the outline, where the wiggle runs
    EXPECT_NE(Px(img, tw.right, 50 + 250), kBlack);       // clipped to the window
    // Red and green range lines across the window.
    for (int x : {tw.left + 1, x0 + 10, tw.right - 2}) {
        // Range start 30 and end 60 lie on rows 80 and 110, counted from the radargram's top.
        EXPECT_EQ(Px(img, x, 50 + 30), kRed) << x;
        EXPECT_EQ(Px(img, x, 50 + 60), kGreen) << x;
    }
    // The cursor trace handed on is the drawn column.
    EXPECT_EQ(view->m_cursorTrace[150], 16000);
    EXPECT_EQ(view->m_cursorTrace[250], 32000);
}

TEST_F(ViewPixels, MarkersInTheirColoursAndOnlyInside) {
    const int W = 690;
    // Markers at −2147483647 and 2147483647 must not break the paint; the ones five columns in
    // from either edge leave row 56 white.
    state.markers = {{100, 5}, {5, 5}, {W - 5, 5}, {200, 12}, {300, 0}, {-2147483647, 1}, {2147483647, 9}};
    const QImage img = Grab();
    EXPECT_EQ(Px(img, 50 + 100, 56), 0xC86432u);  // RGB(200, 100, 50)
    EXPECT_EQ(Px(img, 50 + 100, 60), kBlack);      // outline
    EXPECT_EQ(Px(img, 50 + 5, 56), kWhite);
    EXPECT_EQ(Px(img, 50 + W - 5, 56), kWhite);
    EXPECT_EQ(Px(img, 50 + 200, 56), kBlack);
    EXPECT_EQ(Px(img, 50 + 300, 56), kBlack);
    // With a marker set its colours count, red and blue swapped from the 0x00BBGGRR layout.
    state.hasMarkerSet = true;
    // The marker at trace 100 takes its colour from slot 4 of the set.
    state.markerColours[4] = 0x00112233;
    EXPECT_EQ(Px(Grab(), 50 + 100, 56), 0x332211u);
}

TEST_F(ViewPixels, TicksAndTimeZeroPointers) {
    state.StoreTraces(100, Pattern);
    // Time zero 30 puts the first tick at row 50 + 30 = 80; ticks repeat every 10 rows, every
    // fifth 8 pixels long and the rest 4, outside the frame at 45 and 745.
    state.timeZero = 30;
    doc.scale = Vec2f(0.05f, 0.1f);
    const QImage img = Grab();
    const int frameLeft = 45, frameRight = 50 + 690 + 5;
    for (int k = 0; k < 40; ++k) {
        const int row = 80 + 10 * k;
        const int len = k % 5 == 0 ? 8 : 4;
        SCOPED_TRACE(row);
        EXPECT_EQ(Px(img, frameLeft - len, row), kBlack);
        EXPECT_EQ(Px(img, frameLeft - 1, row), kBlack);
        EXPECT_EQ(Px(img, frameRight + len - 1, row), kBlack);
        if (len == 4) {
            EXPECT_NE(Px(img, frameLeft - 5, row), kBlack);
            EXPECT_NE(Px(img, frameRight + 4, row), kBlack);
        }
        EXPECT_NE(Px(img, frameLeft - 1, row + 5), kBlack);  // between ticks
    }
    // Counts red pixels in the band of rows 74 to 86 around the time-zero row 80.
    auto redCount = [&](int x0, int x1) {
        int n = 0;
        for (int x = x0; x <= x1; ++x)
            for (int y = 74; y <= 86; ++y) n += Px(img, x, y) == kRed;
        return n;
    };
    // The pointers sit on the frame, between it and the labels (clear of the "0.0" beside them), and
    // nowhere else.
    EXPECT_GT(redCount(frameLeft - 10, frameLeft), 30);
    EXPECT_GT(redCount(frameRight, frameRight + 10), 30);
    EXPECT_EQ(redCount(frameLeft - 10, frameLeft) + redCount(frameRight, frameRight + 10),
              [&] {
                  int n = 0;
                  for (int x = 0; x < 800; ++x)
                      for (int y = 74; y <= 86; ++y) n += Px(img, x, y) == kRed;
                  return n;
              }());
}

TEST_F(ViewPixels, WideViewWhileMeasuringShowsOnlyStoredTraces) {
    view->resize(2300, 600);  // W 2190
    const int W = 2190, N = 2500;
    auto byTrace = [](int t, int) { return static_cast<int16_t>(((t % 31) - 15) * 1024 + 512 + 4096 * (t % 31 > 14)); };
    state.StoreTraces(N, byTrace);
    state.measuring = true;
    const QImage img = Grab();
    // The same rule as with few traces gives 2500 − 2190 − 1 = 309. Columns before the oldest
    // trace the fake still keeps show entry 32, and the rest are checked every 37 columns.
    const int first = N - W - 1;
    ASSERT_EQ(view->m_nFirstTrace, first);
    const int oldestStored = N - FakeViewState::kCapacity;
    for (int col = 0; col < oldestStored - first; ++col) ASSERT_EQ(Px(img, 50 + col, 100), Entry32()) << col;
    for (int col = oldestStored - first; col < W; col += 37)
        ASSERT_EQ(Px(img, 50 + col, 100), Entry(byTrace(first + col, 0))) << col;
}

TEST_F(ViewPixels, LongTracesAndEmptyRadargram) {
    state.storedSamples = 4096;
    state.paramSamples = 4096;
    state.StoreTraces(50, Pattern);
    state.traceWndWidth = 150;
    doc.m_bTraceWindow = true;
    view->m_nCursorTrace = 7;
    view->m_nFirstSample = 1800;  // the last 248 stored rows, then background
    QImage img = Grab();
    // Row 247 is sample 1800 + 247 = 2047: at most 2048 samples are drawn though 4096 are stored,
    // and the cursor trace copy holds the same 2048.
    EXPECT_EQ(Px(img, 50 + 3, 50 + 247), Entry(Pattern(3, 2047)));
    EXPECT_EQ(Px(img, 50 + 3, 50 + 248), kWhite);
    ASSERT_EQ(view->m_cursorTrace.size(), 2048u);
    for (int s : {0, 1000, 2047}) EXPECT_EQ(view->m_cursorTrace[s], Pattern(7, s));

    // Too small for a radargram: no buffers, the trace window keeps its rectangle only, the cursor trace
    // keeps its last copy.
    const std::vector<int16_t> before = view->m_cursorTrace;
    for (QSize size : {QSize(300, 90), QSize(150, 600), QSize(20, 20), QSize(1, 1)}) {
        view->resize(size);
        Grab();
        EXPECT_FALSE(view->HasBuffers());
        EXPECT_EQ(view->m_cursorTrace, before);
    }
    // No radargram is drawn, yet the trace window is still cleared to white inside.
    view->resize(260, 200);  // W 0 with the trace window
    img = Grab();
    EXPECT_FALSE(view->HasBuffers());
    const IntRect tw = view->GetTraceWindowRect();
    for (int y = tw.top + 2; y < tw.bottom - 1; ++y) ASSERT_EQ(Px(img, (tw.left + tw.right) / 2, y), kWhite) << y;
}

TEST_F(ViewPixels, TheCursorTraceFollowsTheCursorWithTheTraceWindowHidden) {
    state.StoreTraces(50, Pattern);
    // m_cursorTrace is refreshed on each paint from the cursor's trace even while no trace window
    // is shown.
    state.traceWndWidth = 0;
    doc.m_bTraceWindow = false;
    for (int cursor : {7, 30}) {
        view->m_nCursorTrace = cursor;
        Grab();
        for (int s : {0, 100, 511}) EXPECT_EQ(view->m_cursorTrace[s], Pattern(cursor, s)) << cursor;
    }
}

TEST_F(ViewPixels, ScrollBarsAlongTheEdges) {
    Grab();
    // Bars 16 pixels thick along the bottom and right edges, leaving a 16 x 16 corner at (784,
    // 584).
    EXPECT_EQ(view->m_wndHScroll->geometry(), QRect(0, 584, 784, 16));
    EXPECT_EQ(view->m_wndVScroll->geometry(), QRect(784, 0, 16, 584));
    int hooks = 0;
    // The after-paint hook is expected to run once per paint.
    view->SetAfterPaint([&](CDK_RX5View&) { ++hooks; });
    Grab();
    EXPECT_EQ(hooks, 1);
}

// Random view states from the ranges bad input can produce: the paint ends, and every radargram pixel
// is a palette entry or the background.
TEST_F(ViewPixels, RandomStatesPaintSafely) {
    std::mt19937 rng(99);
    // Picks one value from the list; the lists mix valid values with zeros, negatives and int
    // limits.
    auto pick = [&](std::initializer_list<int> v) { return *(v.begin() + rng() % v.size()); };
    // The 64 palette entries and both backgrounds are the only colours the checked rows may show.
    std::set<uint32_t> allowed(state.display.m_colors, state.display.m_colors + 64);
    allowed.insert(kWhite);
    allowed.insert(kYellow);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const int cx = static_cast<int>(rng() % 1000), cy = static_cast<int>(rng() % 800);
        view->resize(std::max(cx, 1), std::max(cy, 1));
        // Stored samples can be negative or 1 << 30, far above the 2048 rows that can be drawn.
        state.storedSamples = pick({0, -5, 1, 100, 511, 2048, 2049, 4096, 1 << 30});
        state.paramSamples = pick({0, 1, 100, 512, 4096, 65535});
        state.timeZero = pick({-32768, -30, 0, 30, 500, 32767});
        state.trigType = static_cast<uint8_t>(pick({0, 5, 127, 128, 200, 255}));
        state.measuring = rng() % 2;
        state.position = pick({0, 6, -6, 1 << 30, -(1 << 30), 2147483647});
        state.wheelSign = pick({1, -1});
        state.traceWndWidth = pick({0, 150});
        state.display.m_nGain = pick({-100, 0, 1, 11, 50, 1000, 1 << 30});
        state.markers.clear();
        for (int m = 0; m < 4; ++m)
            state.markers.push_back({pick({-2147483647 - 1, -7, 0, 6, 100, 1999, 2147483647}), pick({0, 1, 9, 10, -3})});
        const float spacings[] = {0.0f, -0.1f, 1e-39f, 1e-30f, 0.05f, 0.1f, 1e30f, NAN, INFINITY};
        doc.scale = Vec2f(spacings[rng() % std::size(spacings)], spacings[rng() % std::size(spacings)]);
        doc.m_bTraceWindow = rng() % 2;
        view->m_nFirstSample = pick({0, 10, 2047, 2048, 5000});
        // 2147483600 lies 47 below the largest int.
        view->m_nFirstTrace = pick({0, 10, 5000, 2147483600});
        view->m_nCursorTrace = pick({0, 5, 3000});
        view->m_nTraceAmplitude = static_cast<uint16_t>(pick({0, 1, 32000, 65535}));
        view->m_nRangeStart = static_cast<uint16_t>(pick({0, 30, 65535}));
        const int n = pick({0, 1, 50, 2500});
        // & 0xFFFF keeps 16 bits, so after the cast to int16_t the samples reach both signs and
        // large magnitudes.
        state.StoreTraces(n, [&](int t, int s) { return static_cast<int16_t>((t * 7919 + s * 104729) & 0xFFFF); });
        // One time in three the reported trace count is 2147483647, whatever n traces are stored.
        state.traceCount = pick({n, n, 2147483647});

        const QImage img = Grab();
        const IntRect rc = view->GetRadargramRect();
        // Nothing is drawn with no traces, no declared samples or an empty radargram rectangle.
        const bool drawn = state.traceCount != 0 && state.paramSamples != 0 && !rc.IsEmpty();
        // DrawableRows gives how many rows from the top hold samples, from the height capped by
        // the stored count, the first sample and the stored count.
        const int rows = drawn ? DrawableRows(std::min(rc.Height(), state.storedSamples), view->m_nFirstSample,
                                              state.storedSamples)
                               : 0;
        // The drawn rows from 61 on (below the markers); the cursor column may carry a red line.
        for (int y = std::max(rc.top, 61); y < std::min(rc.top + rows, img.height() - 16); ++y)
            for (int x = rc.left; x < std::min(rc.right, img.width() - 16); ++x) {
                if (x == rc.left + view->m_nCursorTrace) continue;
                ASSERT_TRUE(allowed.count(Px(img, x, y))) << x << "," << y << " " << std::hex << Px(img, x, y);
            }
    }
}

}  // namespace
