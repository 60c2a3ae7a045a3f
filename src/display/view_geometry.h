#pragma once
// Where the view puts the radargram and the trace window in its client area.

namespace gpr {

// A rectangle of output coordinates or of trace and sample indexes; right and bottom are exclusive.
struct IntRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const IntRect&) const = default;
};

constexpr int kViewLeftMargin = 50;
constexpr int kViewTopMargin = 50;
constexpr int kScrollBarSize = 16;

// The radargram: left 50, top 50, W = client width - tw - 110, H = client height - 97 (either may be < 1).
inline IntRect RadargramRect(int clientWidth, int clientHeight, int traceWndWidth) {
    IntRect r;
    r.left = kViewLeftMargin;
    r.top = kViewTopMargin;
    r.right = r.left + (clientWidth - traceWndWidth - 110);
    r.bottom = r.top + (clientHeight - 97);
    return r;
}

// The trace window beside a radargram of width W and height H; empty when hidden (tw 0).
inline IntRect TraceWindowRect(int radargramWidth, int radargramHeight, int traceWndWidth) {
    if (traceWndWidth <= 0) return IntRect{};
    IntRect r;
    r.left = kViewLeftMargin + radargramWidth + 55;
    r.right = kViewLeftMargin + radargramWidth + traceWndWidth + 27;
    r.top = kViewTopMargin;
    r.bottom = kViewTopMargin + radargramHeight;
    return r;
}

}  // namespace gpr
