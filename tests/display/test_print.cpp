#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <random>

#include "display/dib.h"
#include "display/print_layout.h"
#include "display/print_page.h"
#include "fake_filter_library.h"
#include "recording_paint_device.h"
#include "view_fixture.h"

using namespace gpr;
using namespace gpr::test;

namespace {

struct LayoutCase {
    const char* what;
    int w, h, n, traces;
    int margin, samples, perPage, pages;
};

TEST(PrintLayout, Table) {
    const LayoutCase cases[] = {
        {"the example page", 4800, 6600, 512, 1000, 720, 512, 333, 4},
        {"fewer traces than fit", 4800, 6600, 512, 10, 720, 512, 10, 1},
        {"no samples: one blank page", 4800, 6600, 0, 1000, 720, 0, 0, 1},
        {"no traces: one blank page", 4800, 6600, 512, 0, 720, 512, 0, 1},
        {"a typed count above the store lays out as 2048", 4800, 6600, 4096, 1000, 720, 2048, 1000, 1},
        {"one sample: a page narrower than a trace prints one", 4800, 6600, 1, 7, 720, 1, 1, 7},
        {"landscape", 6600, 4800, 512, 1000, 576, 512, 764, 2},
    };
    for (const LayoutCase& c : cases) {
        const PrintLayout l = MakePrintLayout(c.w, c.h, c.n, c.traces);
        EXPECT_EQ(l.margin, c.margin) << c.what;
        EXPECT_EQ(l.samples, c.samples) << c.what;
        EXPECT_EQ(l.perPage, c.perPage) << c.what;
        EXPECT_EQ(l.pages, c.pages) << c.what;
    }
    const PrintLayout l = MakePrintLayout(4800, 6600, 512, 1000);
    EXPECT_NEAR(l.scale, 10.078125, 1e-9);
    EXPECT_EQ(TracesOfPage(l, 1).first, 0);
    EXPECT_EQ(TracesOfPage(l, 3).first, 666);
    // The last page holds trace 999 alone, and its strip keeps it.
    EXPECT_EQ(TracesOfPage(l, 4).first, 999);
    EXPECT_EQ(TracesOfPage(l, 4).count, 1);
    EXPECT_EQ(StripSizes(1), std::vector<int>{1});
    EXPECT_EQ(TracesOfPage(l, 5).count, 0);
    EXPECT_EQ(TracesOfPage(l, 0).count, 0);
    // A full page's strips: the fourth keeps the odd count, so trace 332 of the page prints.
    EXPECT_EQ(StripSizes(333), (std::vector<int>{100, 100, 100, 33}));
    EXPECT_EQ(DrawnExtent(33, l.scale), 332);  // trunc(33 x r x 0.5) x 2
    EXPECT_EQ(DrawnExtent(512, l.scale), 5160);
    EXPECT_EQ(DrawnExtent(1, 0.5), 0);
    EXPECT_EQ(ToRgb555(0x00FF8040), 0x7E08);
    EXPECT_EQ(ToRgb555(0x00FFFFFF), 0x7FFF);
    EXPECT_EQ(ToRgb555(0x00070707), 0);
}

TEST(PrintLayout, RandomLayoutsCoverEveryTraceOnce) {
    std::mt19937 rng(18);
    for (int i = 0; i < 20000; ++i) {
        const int w = 1 + static_cast<int>(rng() % 20000), h = 1 + static_cast<int>(rng() % 20000);
        const int n = static_cast<int>(rng() % 65536);
        const int traces = (i % 3 == 0) ? static_cast<int>(rng() % 400) : static_cast<int>(rng() % 10000001);
        const PrintLayout l = MakePrintLayout(w, h, n, traces);
        SCOPED_TRACE(testing::Message() << w << "x" << h << " n " << n << " N " << traces);
        ASSERT_GE(l.pages, 1);
        if (n == 0 || traces == 0) {
            EXPECT_EQ(l.pages, 1);
            EXPECT_FALSE(l.Prints());
            EXPECT_EQ(TracesOfPage(l, 1).count, 0);
            continue;
        }
        ASSERT_TRUE(std::isfinite(l.scale));
        ASSERT_GT(l.scale, 0.0);
        ASSERT_GE(l.perPage, 1);
        // Pages of T traces, the last one the rest: every trace lies on exactly one page.
        ASSERT_GE(static_cast<long long>(l.pages) * l.perPage, traces);
        ASSERT_LT(static_cast<long long>(l.pages - 1) * l.perPage, traces);
        long long next = 0;
        for (int p : {1, 2, l.pages - 1, l.pages}) {
            if (p < 1 || p > l.pages) continue;
            const PageTraces pt = TracesOfPage(l, p);
            ASSERT_EQ(pt.first, static_cast<long long>(l.perPage) * (p - 1));
            ASSERT_GE(pt.count, 1);
            if (p == 1) next = pt.count;
            int inStrips = 0;
            for (int b : StripSizes(pt.count)) {
                ASSERT_GE(b, 1);
                ASSERT_LE(b, kPrintStripTraces);
                inStrips += b;
            }
            ASSERT_EQ(inStrips, pt.count);
        }
        EXPECT_EQ(TracesOfPage(l, l.pages).first + TracesOfPage(l, l.pages).count, traces);
        if (l.pages > 1) {
            EXPECT_EQ(TracesOfPage(l, 2).first, next);
        }
        EXPECT_GE(DrawnExtent(kPrintStripTraces, l.scale), 0);
    }
}

TEST(Dib, HeaderAndImageSizes) {
    struct Row {
        int bits, width, height;
        int colours;
        int64_t size;
    };
    const Row rows[] = {
        {1, 3, 2, 2, 8},    {4, 3, 2, 16, 8},    {8, 3, 2, 256, 8},   {16, 3, 2, 0, 16},
        {24, 3, 2, 0, 24},  {32, 3, 2, 0, 24},   {1, 33, 1, 2, 8},    {4, 33, 1, 16, 20},
        {8, 33, 1, 256, 36}, {16, 33, 1, 0, 68}, {24, 33, 1, 0, 100}, {32, 33, 1, 0, 132},
        {16, 100, 512, 0, 200 * 512},
    };
    for (const Row& r : rows) {
        const CDib dib(r.width, r.height, r.bits);
        SCOPED_TRACE(testing::Message() << r.bits << " bits, " << r.width << " x " << r.height);
        EXPECT_EQ(dib.Colours(), r.colours);
        EXPECT_EQ(dib.HeaderSize(), 40 + 4 * r.colours);
        EXPECT_EQ(dib.ImageSize(), r.size);
        ASSERT_FALSE(dib.Image().isNull());
        EXPECT_EQ(dib.Image().size(), QSize(r.width, r.height));
        // Qt pads the rows of the formats that match a depth the same way.
        if (r.bits >= 8) {
            EXPECT_EQ(static_cast<int64_t>(dib.Image().bytesPerLine()) * r.height, r.size);
        }
    }
    EXPECT_EQ(CDib(3, 2, 16).Image().format(), QImage::Format_RGB555);
    QImage target(4, 4, QImage::Format_RGB32);
    QPainter dc(&target);
    EXPECT_EQ(CDib(3, 2, 12).Draw(dc, 0, 0, 4, 4), 0);  // no such depth: no image
    EXPECT_EQ(CDib(0, 2, 16).Draw(dc, 0, 0, 4, 4), 0);
    EXPECT_EQ(CDib(3, 2, 16).Draw(dc, 0, 0, 4, 4), 1);
}

// A store of broad bands: each fifth of the samples has a constant value of its own, the last trace
// another. Palette indexes 8, 18, ... keep the bands apart in the 5-5-5 pixels too.
constexpr int kTraces = 1000, kSamples = 512;
int16_t BandValue(int band) { return static_cast<int16_t>((8 + 10 * band - 32) * 1024 + 512); }
int BandOf(int sample) { return std::min(sample / 103, 4); }
int16_t Banded(int t, int s) { return t == kTraces - 1 ? BandValue(5) : BandValue(BandOf(s)); }

class PrintPage : public ::testing::Test {
protected:
    PrintPage() {
        SetDistinctPalette(state.display);
        state.display.m_nGain = 1;
        state.paramSamples = state.storedSamples = kSamples;
        state.StoreTraces(kTraces, Banded);
        doc.m_bFiltersOn = true;  // with a null list, the strips still print as stored
    }
    // A page of 2400 x 3300 pixels: margin 360, r = 5.039..., 333 traces a page, as on the full-size page.
    QImage Print(int page, int w = 2400, int h = 3300) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter dc(&img);
        PrintRadargramPage(dc, QRect(0, 0, w, h), page, state, doc);
        dc.end();
        return img;
    }
    // The pixel a sample value becomes after the 5-5-5 bitmap.
    uint32_t Expected(int16_t v) const {
        QImage one(1, 1, QImage::Format_RGB555);
        *reinterpret_cast<uint16_t*>(one.scanLine(0)) = ToRgb555(SampleToColor(state.display, v) & 0xFFFFFF);
        return one.convertToFormat(QImage::Format_RGB32).pixel(0, 0) & 0xFFFFFF;
    }
    // Centre of trace j of a page, sample q, in device pixels.
    static int X(const PrintLayout& l, int j) {
        int x = l.margin;
        for (int k = 0; k < j / kPrintStripTraces; ++k) x += DrawnExtent(kPrintStripTraces, l.scale);
        const int inStrip = j % kPrintStripTraces;
        const int stripCount = std::min(kPrintStripTraces, l.perPage - j / kPrintStripTraces * kPrintStripTraces);
        return x + static_cast<int>((inStrip + 0.5) * DrawnExtent(stripCount, l.scale) / stripCount);
    }
    static int Y(const PrintLayout& l, int q) {
        return l.margin + static_cast<int>((q + 0.5) * DrawnExtent(l.samples, l.scale) / l.samples);
    }

    FakeViewState state;
    FakeViewDocument doc;
};

TEST_F(PrintPage, BandsSampleZeroOnTopAndTheLastTraceAlone) {
    const PrintLayout l = PrintLayoutFor(state, 2400, 3300);
    ASSERT_EQ(l.perPage, 333);
    ASSERT_EQ(l.pages, 4);
    const QImage p1 = Print(1);
    for (int band = 0; band < 5; ++band) {
        const int q = band * 103 + 50;
        for (int j : {0, 150, 332})  // 332: the page's last trace, in the odd fourth strip
            EXPECT_EQ(Px(p1, X(l, j), Y(l, q)), Expected(BandValue(band))) << "band " << band << " trace " << j;
    }
    // Sample 0 is the top row of the strip, the last sample its bottom row.
    EXPECT_EQ(Px(p1, X(l, 10), l.margin), Expected(BandValue(0)));
    EXPECT_EQ(Px(p1, X(l, 10), l.margin + DrawnExtent(kSamples, l.scale) - 1), Expected(BandValue(4)));
    // White margins.
    EXPECT_EQ(Px(p1, 3, 3), 0xFFFFFFu);
    EXPECT_EQ(Px(p1, 2396, 3296), 0xFFFFFFu);
    EXPECT_EQ(Px(p1, 2396, 3), 0xFFFFFFu);

    // Page 4 holds trace 999 alone, four pixels wide.
    const QImage p4 = Print(4);
    EXPECT_EQ(Px(p4, l.margin + 2, Y(l, 200)), Expected(BandValue(5)));
    EXPECT_EQ(Px(p4, l.margin + DrawnExtent(1, l.scale) + 1, Y(l, 200)), 0xFFFFFFu);
}

TEST_F(PrintPage, EachPageGoesThroughTheDocumentsFilterListAsOneBlock) {
    FakeFilterLibrary lib;
    lib.chain = {FakeFilterLibrary::Filter("DC removal")};
    lib.measureFill.samplesPerTrace = 4096;  // what the header holds; the strip's own layout replaces it
    std::vector<std::pair<int, int>> layouts;
    lib.onApply = [&](const int16_t* src, int16_t* dst, const MeasureInfo& info) {
        layouts.emplace_back(info.samplesPerTrace, info.traceCount);
        const size_t n = static_cast<size_t>(info.samplesPerTrace) * static_cast<size_t>(info.traceCount);
        for (size_t i = 0; i < n; ++i) dst[i] = BandValue(5);  // every filtered sample in the last trace's colour
        (void)src;
        return 1;
    };
    CFilterList list(lib.Table());
    doc.m_pFilterList = &list;
    const PrintLayout l = PrintLayoutFor(state, 2400, 3300);
    const QImage p1 = Print(1);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{kSamples, 333}}), layouts);
    EXPECT_EQ(Px(p1, X(l, 150), Y(l, 50)), Expected(BandValue(5)));
    // Filters off: the strips print as stored, and the list is not asked.
    doc.m_bFiltersOn = false;
    layouts.clear();
    const QImage raw = Print(1);
    EXPECT_TRUE(layouts.empty());
    EXPECT_EQ(Px(raw, X(l, 150), Y(l, 50)), Expected(BandValue(0)));
    doc.m_pFilterList = nullptr;
}

// Background removal across a page whose traces brighten evenly from left to right: filtered as one block,
// the page keeps that even ramp; strip by strip, each strip would start dark again at its seam.
TEST_F(PrintPage, BackgroundRemovalLeavesNoSeamBetweenStrips) {
    FakeFilterLibrary lib;
    lib.chain = {FakeFilterLibrary::Filter("Background removal")};
    lib.onApply = [](const int16_t* src, int16_t* dst, const MeasureInfo& info) {
        const int n = info.samplesPerTrace, count = info.traceCount;
        for (int q = 0; q < n; ++q) {
            double mean = 0;
            for (int t = 0; t < count; ++t) mean += src[static_cast<size_t>(t) * n + q];
            mean /= count;
            for (int t = 0; t < count; ++t)
                dst[static_cast<size_t>(t) * n + q] = static_cast<int16_t>(src[static_cast<size_t>(t) * n + q] - mean);
        }
        return 1;
    };
    CFilterList list(lib.Table());
    doc.m_pFilterList = &list;
    state.display.m_nGain = 4;
    state.StoreTraces(333, [](int t, int) { return t * 60; });
    const PrintLayout l = PrintLayoutFor(state, 2400, 3300);
    ASSERT_EQ(l.perPage, 333);
    const QImage p1 = Print(1);
    // The page's mean trace is trace 166's: every trace prints as (t - 166) x 60.
    for (int j : {0, 98, 99, 100, 101, 199, 200, 299, 300, 332})
        EXPECT_EQ(Px(p1, X(l, j), Y(l, 200)), Expected(static_cast<int16_t>((j - 166) * 60))) << "trace " << j;
    doc.m_pFilterList = nullptr;
}

TEST_F(PrintPage, AxesFrameTheStripsInUnitsOfTheScreensPixel) {
    // An image of 96 dpi: one axis unit is one device pixel, so the frame lies 5 pixels outside the strips
    // and its line is one pixel wide, whatever the page's scale of traces and samples.
    const PrintLayout l = PrintLayoutFor(state, 2400, 3300);
    const QImage p1 = Print(1);
    const int y = l.margin + 1000;
    EXPECT_LT(qGray(p1.pixel(l.margin - 5, y)), 64);
    EXPECT_EQ(Px(p1, l.margin - 4, y), 0xFFFFFFu);
    EXPECT_EQ(Px(p1, l.margin - 6, y), 0xFFFFFFu);
}

// Every piece of a printed page inside the printable area and no text over another, for any sample count,
// paper and orientation, on the first page and on the last (which holds few traces).
TEST_F(PrintPage, EveryPieceInsideThePrintableAreaAndNoTextOverAnother) {
    struct Paper {
        const char* name;
        double wInch, hInch;
    };
    const Paper papers[] = {{"A4", 210 / 25.4, 297 / 25.4}, {"Letter", 8.5, 11.0}};
    constexpr int kDpi = 600;
    state.timeZero = 30;
    int row = 0;
    for (const Paper& paper : papers) {
        for (bool landscape : {false, true}) {
            for (int n : {1, 80, 256, 512, 2048}) {
                for (int page : {1, 0}) {
                    ++row;
                    // Titles of each kind: the longest horizontal one (key mode) and depth beside time.
                    state.trigType = row % 2 ? 0x80 : 0xFF;
                    state.units = "I";
                    state.timeScale = row % 3 != 0;
                    state.paramSamples = state.storedSamples = n;
                    const int pw = static_cast<int>((landscape ? paper.hInch : paper.wInch) * kDpi);
                    const int ph = static_cast<int>((landscape ? paper.wInch : paper.hInch) * kDpi);
                    // A printer that cannot print the outer quarter inch.
                    const QRect area(kDpi / 4, kDpi / 4, pw - kDpi / 2, ph - kDpi / 2);
                    const PrintLayout l = PrintLayoutFor(state, area.width(), area.height());
                    const int p = page == 0 ? l.pages : page;
                    SCOPED_TRACE(testing::Message() << paper.name << (landscape ? " landscape" : " portrait")
                                                    << " n " << n << " page " << p << " of " << l.pages);
                    RecordingPaintDevice dev(pw, ph, kDpi);
                    {
                        QPainter dc(&dev);
                        PrintRadargramPage(dc, area, p, state, doc);
                    }
                    std::vector<QRectF> texts;
                    bool hasTitle = false;
                    for (const DrawnItem& item : dev.Items()) {
                        EXPECT_TRUE(Within(QRectF(area), item.box))
                            << item.text << " at " << item.box.x() << "," << item.box.y() << " "
                            << item.box.width() << "x" << item.box.height();
                        if (item.kind != DrawnItem::Kind::Text) continue;
                        texts.push_back(item.box);
                        hasTitle |= item.text.rfind("Time [", 0) == 0 || item.text.rfind("Depth [", 0) == 0;
                        // Readable: at least 1.5 mm high, and not above the margin's size.
                        const double high = std::min(item.box.width(), item.box.height());
                        EXPECT_GE(high, 1.5 * kDpi / 25.4) << item.text;
                        EXPECT_LE(high, l.margin / 2.0) << item.text;
                    }
                    EXPECT_TRUE(hasTitle);
                    EXPECT_GE(texts.size(), 6u);
                    for (size_t a = 0; a < texts.size(); ++a)
                        for (size_t b = a + 1; b < texts.size(); ++b) {
                            const QRectF both = texts[a].adjusted(1, 1, -1, -1) & texts[b].adjusted(1, 1, -1, -1);
                            EXPECT_TRUE(both.isEmpty()) << "texts " << a << " and " << b << " overlap";
                        }
                }
            }
        }
    }
}

TEST_F(PrintPage, BlankPagesAndSampleCounts) {
    state.paramSamples = 0;  // no samples: one blank page, no strips, no axes
    EXPECT_EQ(PrintLayoutFor(state, 2400, 3300).pages, 1);
    QImage blank = Print(1);
    EXPECT_EQ(blank, [] {
        QImage w(2400, 3300, QImage::Format_RGB32);
        w.fill(Qt::white);
        return w;
    }());
    // A typed count above what the store holds prints the stored 2048 samples, never past them.
    state.paramSamples = 4096;
    state.StoreTraces(3, [](int, int s) { return s < 1024 ? BandValue(1) : BandValue(3); });
    const PrintLayout l = PrintLayoutFor(state, 2400, 3300);
    EXPECT_EQ(l.samples, 2048);
    const QImage img = Print(1);
    EXPECT_EQ(Px(img, X(l, 1), Y(l, 2047)), Expected(BandValue(3)));
    // One sample a trace: every page prints its one trace.
    state.paramSamples = 1;
    const PrintLayout one = PrintLayoutFor(state, 2400, 3300);
    EXPECT_EQ(one.pages, 3);
    const QImage p3 = Print(3);
    EXPECT_EQ(Px(p3, one.margin + 5, one.margin + 5), Expected(BandValue(1)));
}

TEST_F(PrintPage, TracesAreReadUnderTheLock) {
    Print(2, 600, 825);
    EXPECT_EQ(state.readsWithoutLock, 0);
}

TEST_F(PrintPage, RandomSmallStoresOnAnyPage) {
    std::mt19937 rng(1804);
    for (int i = 0; i < 40; ++i) {
        state.paramSamples = static_cast<int>(rng() % 3000);
        state.storedSamples = state.paramSamples;
        const int traces = static_cast<int>(rng() % 400);
        state.StoreTraces(traces, [&](int t, int s) { return (t * 31 + s * 7) % 60000 - 30000; });
        const int w = 1 + static_cast<int>(rng() % 500), h = 1 + static_cast<int>(rng() % 500);
        const PrintLayout l = PrintLayoutFor(state, w, h);
        ASSERT_GE(l.pages, 1);
        for (int p : {1, l.pages, l.pages + 1}) {
            QImage img(w, h, QImage::Format_RGB32);
            img.fill(Qt::white);
            QPainter dc(&img);
            PrintRadargramPage(dc, QRect(0, 0, w, h), p, state, doc);
        }
    }
}

}  // namespace
