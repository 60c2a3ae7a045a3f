#include "display/print_layout.h"

#include <algorithm>
#include <cmath>

#include "model/trace.h"

namespace gpr {

PrintLayout MakePrintLayout(int w, int h, int sampleCount, int traceCount) {
    PrintLayout l;
    w = std::max(w, 1);
    h = std::max(h, 1);
    // A record may keep a typed count above what a stored trace holds; only the stored samples exist.
    l.samples = std::clamp(sampleCount, 0, kMaxTraceSamples);
    l.traces = std::max(traceCount, 0);
    l.margin = std::min(static_cast<int>(0.15 * w), static_cast<int>(0.12 * h));
    if (l.samples == 0 || l.traces == 0) return l;  // one blank page

    // h - 2m >= 0.76 h > 0, so r is positive and finite.
    l.scale = static_cast<double>(h - 2 * l.margin) / l.samples;
    // A trace wider than the page at that scale (few samples on a narrow page) is scaled down to the
    // page's width, so that the page holds it whole.
    l.scale = std::min(l.scale, static_cast<double>(std::max(1, w - 2 * l.margin)));
    const double fit = static_cast<double>(w - 2 * l.margin) / l.scale;
    const double perPage = std::min(static_cast<double>(l.traces), fit);
    // A page narrower than one trace still prints one, so no page comes out blank.
    l.perPage = std::max(1, static_cast<int>(perPage));
    l.pages = static_cast<int>((static_cast<long long>(l.traces) + l.perPage - 1) / l.perPage);
    return l;
}

PageTraces TracesOfPage(const PrintLayout& l, int page) {
    if (!l.Prints() || page < 1 || page > l.pages) return {};
    const long long first = static_cast<long long>(l.perPage) * (page - 1);
    const long long count = std::min<long long>(l.perPage, l.traces - first);
    return {static_cast<int>(first), static_cast<int>(count)};
}

std::vector<int> StripSizes(int count) {
    std::vector<int> sizes;
    for (int left = count; left > 0; left -= kPrintStripTraces) sizes.push_back(std::min(left, kPrintStripTraces));
    return sizes;
}

int DrawnExtent(int count, double scale) {
    const double half = static_cast<double>(count) * scale * 0.5;
    if (!(half > 0.0)) return 0;
    return static_cast<int>(std::min(half, 1e9)) * 2;
}

}  // namespace gpr
