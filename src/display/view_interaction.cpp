/*
 * Keeps the view's navigation rules as plain functions that change a ViewNav (first trace and
 * sample, cursor, sample range, shift) from a ViewDims (trace count n, visible width w and height
 * h, sample totals, measuring flag). KeyDown maps arrows to line or page scroll codes. HScroll and
 * VScroll turn a code into a step with ScrollStep and into a new first index with BarPosition and
 * ScrolledFirst. The mouse handlers move the cursor or the sample range, and the indicator texts
 * format the resulting position.
 */
#include "display/view_interaction.h"

#include <algorithm>
#include <climits>

#include "display/scales.h"
#include "platform/text_file.h"

namespace gpr {

namespace {
// Clamps in 64 bits before narrowing; ToInt saturates a value to the int range.
int Clamp(long long v, long long lo, long long hi) { return static_cast<int>(std::clamp(v, lo, hi)); }
int ToInt(long long v) { return Clamp(v, INT_MIN, INT_MAX); }

bool Inside(const IntRect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// A click or drag in the trace window moves Sample#1, or Sample#2 with Ctrl; the two never cross.
void MoveSampleRange(ViewNav& v, const ViewDims& d, const IntRect& traceWindow, int y, bool ctrl) {
    // The row under the pointer plus the first shown sample: firstSample 100 and y 20 below the
    // window top give 120, which is then clamped to 0..sh, with sh itself capped at INT16_MAX.
    const long long raw = static_cast<long long>(v.firstSample) + y - traceWindow.top;
    const int s = static_cast<int16_t>(Clamp(raw, 0, std::clamp(d.sh, 0, INT16_MAX)));
    // With Ctrl, Sample#2 stays at least one past Sample#1. Without it, Sample#1 stays below
    // Sample#2 and at or above 0, so rangeEnd 50 and s 80 give rangeStart 49.
    if (ctrl)
        v.rangeEnd = std::max(s, v.rangeStart + 1);
    else
        v.rangeStart = std::max(0, std::min(s, v.rangeEnd - 1));
}
}  // namespace

int ScrollStep(int code, int p, int thumb, int page) {
    switch (code) {
    // Arrow buttons step 10. Page codes and SB_LEFT/SB_RIGHT step half a page (w 300 gives 150). A
    // thumb move steps by its distance from the current position.
    case SB_LINELEFT: return -10;
    case SB_LINERIGHT: return 10;
    case SB_PAGELEFT:
    case SB_LEFT: return -(page / 2);
    case SB_PAGERIGHT:
    case SB_RIGHT: return page / 2;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: return ToInt(static_cast<long long>(thumb) - p);
    default: return 0;
    }
}

int BarPosition(int first, int total, int page) {
    // Keeps the position within 0..total-page; when the page exceeds the total, the upper bound
    // becomes 0.
    return Clamp(first, 0, std::max(0LL, static_cast<long long>(total) - page));
}

int ScrolledFirst(int p, int c, int total, int page) {
    long long first = std::max(0LL, static_cast<long long>(p) + c);
    // Scrolling past the end pins the view to the last page: total 1000, page 300, p 650 and c 150
    // give 700.
    if (static_cast<long long>(page) + p + c > total) first = static_cast<long long>(total) - page;
    // All traces fit: the rule gives a negative index, which nothing may read.
    return Clamp(first, 0, INT_MAX);
}

void Resize(ViewNav& v, const ViewDims& d) {
    // With no traces, nothing changes.
    if (d.n == 0) return;
    if (d.n < d.w)
        v.firstTrace = 0;
    else if (static_cast<long long>(d.n) - v.firstTrace < d.w)
        v.firstTrace = ToInt(static_cast<long long>(d.n) - d.w);
    if (d.s < d.h) v.firstSample = 0;
    if (v.cursorTrace >= d.w) v.cursorTrace = 0;
}

bool HScroll(ViewNav& v, const ViewDims& d, int code, int thumb) {
    // Horizontal scrolling is refused while measuring, and SB_ENDSCROLL only closes a drag.
    if (d.measuring || code == SB_ENDSCROLL) return false;
    const int p = BarPosition(v.firstTrace, d.n, d.w);
    const int c = ScrollStep(code, p, thumb, d.w);
    v.firstTrace = ScrolledFirst(p, c, d.n, d.w);
    // The cursor stays on its trace where it can.
    v.cursorTrace = Clamp(std::min(std::max(static_cast<long long>(v.cursorTrace) - c, 0LL), d.w - 1LL), 0, INT_MAX);
    return true;
}

bool VScroll(ViewNav& v, const ViewDims& d, int code, int thumb) {
    const int p = BarPosition(v.firstSample, d.s, d.h);
    const int c = ScrollStep(code, p, thumb, d.h);
    // VScroll has no measuring test of its own; KeyDown blocks the vertical keys while measuring.
    v.firstSample = ScrolledFirst(p, c, d.s, d.h);
    return true;
}

bool KeyDown(ViewNav& v, const ViewDims& d, NavKey key) {
    if (d.measuring) return false;
    switch (key) {
    // Shift only records its state and asks for no repaint; the arrows then scroll a line (10)
    // with it and half a page without it.
    case NavKey::Shift: v.shift = true; return false;
    case NavKey::Left: return HScroll(v, d, v.shift ? SB_LINELEFT : SB_PAGELEFT, 0);
    case NavKey::Right: return HScroll(v, d, v.shift ? SB_LINERIGHT : SB_PAGERIGHT, 0);
    case NavKey::Up: return VScroll(v, d, v.shift ? SB_LINEUP : SB_PAGEUP, 0);
    case NavKey::Down: return VScroll(v, d, v.shift ? SB_LINEDOWN : SB_PAGEDOWN, 0);
    default: return false;
    }
}

void KeyUp(ViewNav& v, const ViewDims& d, NavKey key) {
    // A Shift release while measuring leaves the flag set.
    if (key == NavKey::Shift && !d.measuring) v.shift = false;
}

bool LButtonUp(ViewNav& v, const ViewDims& d, const IntRect& radargram, const IntRect& traceWindow, int x, int y,
               bool ctrl) {
    // Nothing happens while measuring or without traces. Otherwise the result is true, even for a
    // click outside both rectangles.
    if (d.measuring || d.n == 0) return false;
    if (Inside(radargram, x, y)) {
        v.cursorSample = Clamp(static_cast<long long>(y) - radargram.top, 0, INT_MAX);
        const long long lastColumn = static_cast<long long>(d.n) - v.firstTrace - 1;
        // The cursor column cannot pass the last stored trace: n 120, firstTrace 100 and a click
        // 50 pixels in give column 19.
        v.cursorTrace = Clamp(std::min(static_cast<long long>(x) - radargram.left, lastColumn), 0, INT_MAX);
    } else if (Inside(traceWindow, x, y)) {
        MoveSampleRange(v, d, traceWindow, y, ctrl);
    }
    return true;
}

bool MouseMove(ViewNav& v, const ViewDims& d, const IntRect& traceWindow, int x, int y, bool leftButton, bool ctrl) {
    // Only a left-button drag inside the trace window moves the sample range.
    if (!leftButton || !Inside(traceWindow, x, y)) return false;
    MoveSampleRange(v, d, traceWindow, y, ctrl);
    return true;
}

std::string TraceIndicatorText(bool keyMode, int n, const ViewNav& v) {
    // Key mode shows the trace count; otherwise the text shows the absolute trace under the
    // cursor.
    const long long t = keyMode ? n : static_cast<long long>(v.firstTrace) + v.cursorTrace;
    return CFormat("Trace: %lld", t);
}

std::string SampleIndicatorText(const ViewNav& v) {
    return CFormat("Sample: %lld", static_cast<long long>(v.firstSample) + v.cursorSample);
}

std::string PosIndicatorText(uint8_t trigType, const std::string& units, const ViewNav& v, float traceSpacing) {
    // The absolute trace times the trace spacing, with the unit chosen by the same trigger test
    // and unit letters as the axis title.
    const float p = static_cast<float>(static_cast<long long>(v.firstTrace) + v.cursorTrace) * traceSpacing;
    if (IsTimeOrKeyTrigger(trigType)) return CFormat("Pos: %6.2f s", p);
    if (units == "F") return CFormat("Pos: %6.2f ft", p);
    if (units == "I") return CFormat("Pos: %6.2f inches", p);
    return CFormat("Pos: %6.2f m", p);
}

std::string DepthIndicatorText(const ViewNav& v, int timeZero, float sampleSpacing, bool timeScale,
                               const std::string& unitName) {
    // Rows count from timeZero: firstSample 0, cursor 60, timeZero 20 and spacing 0.5 give "Depth:
    // 20.00".
    const long long row = static_cast<long long>(v.firstSample) + v.cursorSample - timeZero;
    const float d = static_cast<float>(row) * sampleSpacing;
    return CFormat("Depth: %6.2f %s", d, timeScale ? "ns" : unitName.c_str());
}

}  // namespace gpr
