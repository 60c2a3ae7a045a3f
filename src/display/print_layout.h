#pragma once
// How the radargram is laid out on paper: the margin, the scale of one trace and one sample in device
// pixels, the traces of each page and their strips of 100. Plain arithmetic, so any printer size and any
// stored measurement can be checked without a printer.
#include <cstdint>
#include <vector>

namespace gpr {

// Traces per strip: a page's traces reach the printer 100 at a time.
constexpr int kPrintStripTraces = 100;

struct PrintLayout {
    int samples = 0;        // n: samples per trace, cut to what a stored trace holds
    int traces = 0;         // N: traces of the channel
    int margin = 0;         // m, on every side, in device pixels
    double scale = 0.0;     // r: device pixels per sample down and per trace across, at most the page's width
                            //    less the margins; 0 when nothing prints
    int perPage = 0;        // T: traces of a full page, at least 1 when anything prints
    int pages = 1;          // ceil(N / T); a single blank page when nothing prints

    // False when there is nothing to print (no traces, no samples): one blank page.
    bool Prints() const { return perPage > 0; }
};

// Layout of a page of w x h device pixels for a channel of sampleCount samples per trace and traceCount
// traces. Sizes below 1 count as 1; a negative count counts as 0.
PrintLayout MakePrintLayout(int w, int h, int sampleCount, int traceCount);

// The traces of page p (counted from 1): the first F and how many. Empty (count 0) outside the pages.
struct PageTraces {
    int first = 0;
    int count = 0;
};
PageTraces TracesOfPage(const PrintLayout& layout, int page);

// Strip sizes of a page of count traces: 100 each, the last one the remainder.
std::vector<int> StripSizes(int count);

// Drawn size of count traces or samples: trunc(count x r x 0.5) x 2, even, never negative.
int DrawnExtent(int count, double scale);

// A 0x00RRGGBB colour as the 5-5-5 pixel of a 16-bit bitmap.
constexpr uint16_t ToRgb555(uint32_t rgb) {
    const uint32_t r = (rgb >> 16) & 0xFFu, g = (rgb >> 8) & 0xFFu, b = rgb & 0xFFu;
    return static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

}  // namespace gpr
