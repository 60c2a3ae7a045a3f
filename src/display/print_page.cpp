#include "display/print_page.h"

#include <QPainter>

#include <algorithm>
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

void FilterPrintStrip(const CViewDocument& doc, const std::string& radPath, const int16_t* raw, int16_t* filtered,
                      int samples, int traces) {
    // As stored first: a list that refuses the record leaves the strip printable.
    std::memcpy(filtered, raw, static_cast<size_t>(samples) * static_cast<size_t>(traces) * sizeof(int16_t));
    CFilterList* list = doc.m_bFiltersOn ? doc.m_pFilterList : nullptr;
    if (!list || samples <= 0 || traces <= 0) return;
    // The strip alone, its traces packed at the printed sample count.
    MeasureInfo info{};
    list->LoadMeasureInfo(info, radPath);
    info.samplesPerTrace = samples;
    info.traceCount = traces;
    list->Apply(raw, filtered, info);
}

namespace {

// Copies traces first .. first + count - 1 into raw, samples each, taking the trace-data lock per trace.
// A trace the store does not hold prints as zeros.
void CopyStrip(CViewState& state, int first, int count, int samples, int16_t* raw) {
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

// The axes in trace and sample units: one logical unit is one trace across and one sample down.
void PrintAxes(QPainter& dc, const QRect& page, const PrintLayout& l, const PageTraces& pt, CViewState& state,
               CViewDocument& doc) {
    const int vw = static_cast<int>(pt.count * l.scale), vh = static_cast<int>(l.samples * l.scale);
    if (vw < 1 || vh < 1) return;  // a page too small to map a trace onto a pixel
    const int offset = AxisOffset(l);
    CAxisScale axis;
    axis.Set(IntRect{offset, offset, offset + pt.count, offset + l.samples},
             IntRect{pt.first, 0, pt.first + pt.count, l.samples}, doc.GetScaleFactors(), state.TimeZero());
    UpdateAxisTitles(axis, state.TrigType(), state.Units(), state.TimeScale(), state.UnitName());
    dc.save();
    dc.setWindow(0, 0, pt.count, l.samples);
    dc.setViewport(page.left(), page.top(), vw, vh);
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
    // One strip at a time: raw and filtered samples of at most 100 traces, and the strip's bitmap.
    const size_t stripValues = static_cast<size_t>(kPrintStripTraces) * l.samples;
    std::vector<int16_t> raw(stripValues), shown(stripValues);
    const std::string radPath = state.RadPath();
    const int y = page.top() + l.margin;
    const int drawnHeight = DrawnExtent(l.samples, l.scale);
    int x = page.left() + l.margin;
    int first = pt.first;
    for (int count : StripSizes(pt.count)) {
        CopyStrip(state, first, count, l.samples, raw.data());
        FilterPrintStrip(doc, radPath, raw.data(), shown.data(), l.samples, count);
        CDib dib(count, l.samples, 16);
        const int drawnWidth = DrawnExtent(count, l.scale);
        if (!dib.Image().isNull()) {
            FillStripPixels(dib, shown.data(), count, l.samples, colours);
            if (drawnWidth > 0 && drawnHeight > 0) dib.Draw(dc, x, y, drawnWidth, drawnHeight);
        }
        x += drawnWidth;
        first += count;
    }
    PrintAxes(dc, page, l, pt, state, doc);
}

}  // namespace gpr
