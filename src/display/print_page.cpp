#include "display/print_page.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "display/axis_scale.h"
#include "display/color_table.h"
#include "display/dib.h"
#include "display/filter_list.h"
#include "display/scales.h"

namespace gpr {

PrintLayout PrintLayoutFor(CViewState& state, int w, int h) {
    int traces = 0;
    {
        ScopedLock lock(state.TraceDataLock());
        traces = state.TraceCount();
    }
    return MakePrintLayout(w, h, state.ParamSamples(), traces);
}

void FilterPrintPage(const CViewDocument& doc, const std::string& radPath, const int16_t* raw, int16_t* filtered,
                      int samples, int traces) {
    // As stored first: a list that refuses the record leaves the page printable.
    std::memcpy(filtered, raw, static_cast<size_t>(samples) * static_cast<size_t>(traces) * sizeof(int16_t));
    CFilterList* list = doc.m_bFiltersOn ? doc.m_pFilterList : nullptr;
    if (!list || samples <= 0 || traces <= 0) return;
    // The page alone, its traces packed at the printed sample count.
    MeasureInfo info{};
    list->LoadMeasureInfo(info, radPath);
    info.samplesPerTrace = samples;
    info.traceCount = traces;
    list->Apply(raw, filtered, info);
}

namespace {

// Copies traces first .. first + count - 1 into raw, samples each, taking the trace-data lock per trace.
// A trace the store does not hold prints as zeros.
void CopyTraces(CViewState& state, int first, int count, int samples, int16_t* raw) {
    for (int j = 0; j < count; ++j) {
        int16_t* to = raw + static_cast<size_t>(j) * samples;
        ScopedLock lock(state.TraceDataLock());
        if (const int16_t* t = state.GetTrace(first + j))
            std::memcpy(to, t, static_cast<size_t>(samples) * sizeof(int16_t));
        else
            std::fill(to, to + samples, int16_t{0});
    }
}

// The strip's pixels: column j is trace j, row q sample q, so sample 0 is the top row.
void FillStripPixels(CDib& dib, const int16_t* shown, int count, int samples, const CColorTable& colours) {
    QImage& img = dib.Image();
    for (int q = 0; q < samples; ++q) {
        auto* row = reinterpret_cast<uint16_t*>(img.scanLine(q));
        for (int j = 0; j < count; ++j)
            row[j] = ToRgb555(colours[shown[static_cast<size_t>(j) * samples + q]] & 0xFFFFFFu);
    }
}

// The area of device pixels dev seen in axis units of unit device pixels: inner rounds inwards (what
// must hold the axes), outer to the nearest unit (the strips the frame goes around).
IntRect InAxisUnits(const QRect& dev, double unit, bool inner) {
    const double l = dev.left() / unit, t = dev.top() / unit;
    const double r = (dev.left() + dev.width()) / unit, b = (dev.top() + dev.height()) / unit;
    if (inner)
        return IntRect{static_cast<int>(std::ceil(l)), static_cast<int>(std::ceil(t)), static_cast<int>(std::floor(r)),
                       static_cast<int>(std::floor(b))};
    return IntRect{static_cast<int>(std::lround(l)), static_cast<int>(std::lround(t)), static_cast<int>(std::lround(r)),
                   static_cast<int>(std::lround(b))};
}

bool Holds(const IntRect& outer, const IntRect& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The axes around the strips (strips: their device pixels). They are drawn in units of the screen's pixel
// at the device's resolution, and in smaller units where the page's margins cannot hold them so: their
// texts and offsets never depend on how many samples or traces the page maps, and all of them stay on the
// page.
void PrintAxes(QPainter& dc, const QRect& page, const QRect& strips, const PrintLayout& l, const PageTraces& pt,
               CViewState& state, CViewDocument& doc) {
    if (strips.width() < 1 || strips.height() < 1) return;  // a page too small to draw a trace on
    CAxisScale axis;
    UpdateAxisTitles(axis, state.TrigType(), state.Units(), state.TimeScale(), state.UnitName());
    const AxisTextMeasure measure = AxisTextMeasure::Font();
    constexpr double kScreenDpi = 96.0, kShrink = 0.9;
    constexpr int kTries = 40;
    const int dpi = dc.device() ? dc.device()->logicalDpiY() : 0;
    double unit = std::max(1.0, dpi / kScreenDpi);
    for (int i = 0; i < kTries; ++i, unit *= kShrink) {
        axis.Set(InAxisUnits(strips, unit, false), IntRect{pt.first, 0, pt.first + pt.count, l.samples},
                 doc.GetScaleFactors(), state.TimeZero());
        axis.SetBounds(InAxisUnits(page, unit, true));
        const IntRect box = axis.DrawnBox(measure);
        if (!axis.LeftOutLabels() && Holds(axis.m_rcBounds, box)) break;
    }
    dc.save();
    dc.scale(unit, unit);
    axis.Draw(dc);
    dc.restore();
}

}  // namespace

void PrintRadargramPage(QPainter& dc, const QRect& page, int p, CViewState& state, CViewDocument& doc) {
    const PrintLayout l = PrintLayoutFor(state, page.width(), page.height());
    const PageTraces pt = TracesOfPage(l, p);
    if (pt.count == 0) return;  // nothing to print: a blank page without axes

    CColorTable colours;
    colours.Update(state.Display());
    // The page's traces reach the filters as one block, so a filter that looks across traces (background
    // removal) treats every strip alike; the strips then take their columns from the filtered block.
    const size_t pageValues = static_cast<size_t>(pt.count) * l.samples;
    std::vector<int16_t> raw(pageValues), shown(pageValues);
    CopyTraces(state, pt.first, pt.count, l.samples, raw.data());
    FilterPrintPage(doc, state.RadPath(), raw.data(), shown.data(), l.samples, pt.count);
    raw = {};
    const int y = page.top() + l.margin;
    const int drawnHeight = DrawnExtent(l.samples, l.scale);
    int x = page.left() + l.margin;
    size_t offset = 0;
    for (int count : StripSizes(pt.count)) {
        CDib dib(count, l.samples, 16);
        const int drawnWidth = DrawnExtent(count, l.scale);
        if (!dib.Image().isNull()) {
            FillStripPixels(dib, shown.data() + offset, count, l.samples, colours);
            if (drawnWidth > 0 && drawnHeight > 0) dib.Draw(dc, x, y, drawnWidth, drawnHeight);
        }
        x += drawnWidth;
        offset += static_cast<size_t>(count) * l.samples;
    }
    const int left = page.left() + l.margin;
    PrintAxes(dc, page, QRect(left, y, x - left, drawnHeight), l, pt, state, doc);
}

}  // namespace gpr
