#pragma once
// The radargram view's scrolling, keys, clicks and drags as functions over a small state, and the texts of
// its four status panes. The view's Qt handlers call these; tests drive them directly.
#include <cstdint>
#include <string>

#include "display/view_geometry.h"

namespace gpr {

// Scroll codes, numbered as the scroll messages number them.
enum ScrollCode : int {
    SB_LINELEFT = 0,
    SB_LINERIGHT = 1,
    SB_PAGELEFT = 2,
    SB_PAGERIGHT = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_LEFT = 6,
    SB_RIGHT = 7,
    SB_ENDSCROLL = 8,
    SB_LINEUP = SB_LINELEFT,
    SB_LINEDOWN = SB_LINERIGHT,
    SB_PAGEUP = SB_PAGELEFT,
    SB_PAGEDOWN = SB_PAGERIGHT,
};

// What the handlers change.
struct ViewNav {
    int firstTrace = 0;
    int firstSample = 0;
    int cursorTrace = 0;   // column in the radargram
    int cursorSample = 0;  // row in the radargram
    int rangeStart = 0;    // Sample#1
    int rangeEnd = 0;      // Sample#2
    bool shift = false;
};

// What they read: trace count N, radargram width W and height H, samples S of the parameters and S_h of
// the header, and whether a measurement runs.
struct ViewDims {
    int n = 0;
    int w = 0;
    int h = 0;
    int s = 0;
    int sh = 0;
    bool measuring = false;
};

enum class NavKey { Shift, Left, Right, Up, Down, Other };

// The move of one scroll code: the bar at p, the thumb dragged to thumb, a page of `page`. SB_ENDSCROLL and
// unknown codes move nothing.
int ScrollStep(int code, int p, int thumb, int page);
// The bar's position for a first trace (or sample): within 0..max(0, total - page).
int BarPosition(int first, int total, int page);
// First index after a step c from p on a bar of range 0..total with page `page`; never below 0.
int ScrolledFirst(int p, int c, int total, int page);

// The resize rule: with traces, the first trace and sample come back when the data no longer reach past the
// radargram, and a cursor outside it goes to column 0.
void Resize(ViewNav& v, const ViewDims& d);
// Each returns true when the view is to repaint.
bool HScroll(ViewNav& v, const ViewDims& d, int code, int thumb);
bool VScroll(ViewNav& v, const ViewDims& d, int code, int thumb);
bool KeyDown(ViewNav& v, const ViewDims& d, NavKey key);
void KeyUp(ViewNav& v, const ViewDims& d, NavKey key);
bool LButtonUp(ViewNav& v, const ViewDims& d, const IntRect& radargram, const IntRect& traceWindow, int x, int y,
               bool ctrl);
bool MouseMove(ViewNav& v, const ViewDims& d, const IntRect& traceWindow, int x, int y, bool leftButton, bool ctrl);

// Status-pane texts, in the C locale.
std::string TraceIndicatorText(bool keyMode, int n, const ViewNav& v);
std::string SampleIndicatorText(const ViewNav& v);
// traceSpacing: display units per trace.
std::string PosIndicatorText(uint8_t trigType, const std::string& units, const ViewNav& v, float traceSpacing);
std::string DepthIndicatorText(const ViewNav& v, int timeZero, float sampleSpacing, bool timeScale,
                               const std::string& unitName);

}  // namespace gpr
