// Scrolling, keys, clicks and drags of the radargram view: the rules as a table on the pure functions, a
// random walk over them, and the widget's bars and menu.
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollBar>

#include <clocale>
#include <random>

#include "display/view_interaction.h"
#include "resources/command_ids.h"
#include "view_fixture.h"

using namespace gpr;
using namespace gpr::test;

namespace {
// A radargram at (50, 50) of W x H and a trace window of 100 x H to its right.
IntRect Radargram(const ViewDims& d) { return {50, 50, 50 + d.w, 50 + d.h}; }
// Built by TraceWindowRect from the dims' W and H with 128 as its width argument, so the click and
// drag cases address the window through tw.left and tw.top instead of fixed pixels.
IntRect TraceWnd(const ViewDims& d) { return TraceWindowRect(d.w, d.h, 128); }

// Fields in order: the trace count N, the radargram's W and H, the sample counts S and S_h, and
// whether a recording runs; the defaults give H 400 with 512 samples declared and stored, idle.
ViewDims Dims(int n, int w, int h = 400, int s = 512, int sh = 512, bool measuring = false) {
    return ViewDims{n, w, h, s, sh, measuring};
}

// Every nav starts with the range at 30 to 50, the same pair OnInitialUpdate sets in
// InitialUpdateAndAmplitude, so each case shows which end a click or drag moved.
ViewNav Nav(int firstTrace, int cursorTrace = 0, int firstSample = 0) {
    ViewNav v;
    v.firstTrace = firstTrace;
    v.cursorTrace = cursorTrace;
    v.firstSample = firstSample;
    v.rangeStart = 30;
    v.rangeEnd = 50;
    return v;
}
}  // namespace

// With N 1000 and W 600 the first trace can reach 1000 − 600 = 400: a page step of 300 from 300
// stops there, and a thumb at 900 lands there. The cursor is expected to move against the scroll
// by the same step and stop at 0, even when the first trace cannot move: page left from 0 leaves
// the first trace at 0 and takes cursor 7 to 307.
TEST(ViewInteraction, HorizontalScrollTable) {
    struct Case {
        const char* name;
        ViewDims d;
        ViewNav v;
        int code, thumb;
        // HScroll's return: SB_ENDSCROLL and any code while measuring give false, while an unknown
        // code gives true and moves nothing.
        bool acted;
        int first, cursor;
    } cases[] = {
        {"page right", Dims(1000, 600), Nav(0), SB_PAGERIGHT, 0, true, 300, 0},
        {"second page stops at max - W", Dims(1000, 600), Nav(300), SB_PAGERIGHT, 0, true, 400, 0},
        {"line right moves the cursor back", Dims(1000, 600), Nav(0, 5), SB_LINERIGHT, 0, true, 10, 0},
        {"line left moves it on", Dims(1000, 600), Nav(10, 0), SB_LINELEFT, 0, true, 0, 10},
        {"page left from 0", Dims(1000, 600), Nav(0, 7), SB_PAGELEFT, 0, true, 0, 307},
        {"left end", Dims(1000, 600), Nav(400), SB_LEFT, 0, true, 100, 300},
        {"thumb", Dims(1000, 600), Nav(0, 100), SB_THUMBTRACK, 250, true, 250, 0},
        {"thumb past the end", Dims(1000, 600), Nav(0), SB_THUMBPOSITION, 900, true, 400, 0},
        {"all fit: line right stays at 0", Dims(100, 600), Nav(0, 50), SB_LINERIGHT, 0, true, 0, 40},
        {"all fit: page right stays at 0", Dims(100, 600), Nav(0), SB_PAGERIGHT, 0, true, 0, 0},
        {"end scroll does nothing", Dims(1000, 600), Nav(300, 4), SB_ENDSCROLL, 0, false, 300, 4},
        {"unknown code moves nothing", Dims(1000, 600), Nav(300, 4), 42, 0, true, 300, 4},
        {"ignored while measuring", Dims(1000, 600, 400, 512, 512, true), Nav(0, 5), SB_PAGERIGHT, 0, false, 0, 5},
        {"W below 1", Dims(1000, 0), Nav(0, 3), SB_LINERIGHT, 0, true, 10, 0},
    };
    // Each case scrolls its own copy of the nav, so the rows do not feed one another.
    for (const Case& c : cases) {
        ViewNav v = c.v;
        EXPECT_EQ(HScroll(v, c.d, c.code, c.thumb), c.acted) << c.name;
        EXPECT_EQ(v.firstTrace, c.first) << c.name;
        EXPECT_EQ(v.cursorTrace, c.cursor) << c.name;
    }
}

// Page down moves the first sample by 200, half of H 400, and Right moves the first trace by 300,
// half of W 600.
TEST(ViewInteraction, VerticalScrollAndKeys) {
    ViewNav v = Nav(0);
    const ViewDims d = Dims(1000, 600, 400, 2048);
    EXPECT_TRUE(VScroll(v, d, SB_PAGEDOWN, 0));
    EXPECT_EQ(v.firstSample, 200);
    // End scroll counts as a step of 0: repaint, no move.
    EXPECT_TRUE(VScroll(v, d, SB_ENDSCROLL, 0));
    EXPECT_EQ(v.firstSample, 200);
    // Samples that all fit stay at 0.
    ViewNav fit = Nav(0);
    VScroll(fit, Dims(1000, 600, 400, 256), SB_LINEDOWN, 0);
    EXPECT_EQ(fit.firstSample, 0);

    // Arrows: half a radargram, 10 with Shift; Shift released clears it.
    ViewNav k = Nav(0);
    EXPECT_TRUE(KeyDown(k, d, NavKey::Right));
    EXPECT_EQ(k.firstTrace, 300);
    // Shift returns false because it only sets the flag; the flag makes the next Left go from 300
    // to 290 and Down from 0 to 10.
    EXPECT_FALSE(KeyDown(k, d, NavKey::Shift));
    EXPECT_TRUE(KeyDown(k, d, NavKey::Left));
    EXPECT_EQ(k.firstTrace, 290);
    EXPECT_TRUE(KeyDown(k, d, NavKey::Down));
    EXPECT_EQ(k.firstSample, 10);
    KeyUp(k, d, NavKey::Shift);
    EXPECT_FALSE(k.shift);
    // With Shift cleared Up starts from 10, and whatever its step, the first sample stops at 0.
    EXPECT_TRUE(KeyDown(k, d, NavKey::Up));
    EXPECT_EQ(k.firstSample, 0);
    // All traces fit: the arrows keep the first trace at 0.
    ViewNav fitKeys = Nav(0);
    KeyDown(fitKeys, Dims(100, 600), NavKey::Right);
    EXPECT_EQ(fitKeys.firstTrace, 0);

    // While measuring the arrows and Shift do nothing, the vertical bar still works.
    const ViewDims m = Dims(1000, 600, 400, 2048, 2048, true);
    // Starting at 100 rather than 0 lets a step in either direction show up in the first trace.
    ViewNav w = Nav(100);
    for (NavKey key : {NavKey::Left, NavKey::Right, NavKey::Up, NavKey::Down, NavKey::Shift})
        EXPECT_FALSE(KeyDown(w, m, key));
    EXPECT_EQ(w.firstTrace, 100);
    EXPECT_EQ(w.firstSample, 0);
    EXPECT_FALSE(w.shift);
    EXPECT_TRUE(VScroll(w, m, SB_PAGEDOWN, 0));
    EXPECT_EQ(w.firstSample, 200);
}

// The radargram's top-left is (50, 50), so (170, 83) picks trace 120 and sample 33, and past the
// data the cursor stops at N − 1 − first = 1000 − 1 − 700 = 299. In the trace window a plain click
// sets the range start and a Ctrl click the end, as row plus first sample, kept one apart and
// within S_h: row 70 gives start 49 under end 50, and row 100 with first sample 50 gives end 60,
// clamped to S_h 60.
TEST(ViewInteraction, ClicksAndDrags) {
    const ViewDims d = Dims(1000, 600, 400, 512, 512);
    const IntRect rg = Radargram(d), tw = TraceWnd(d);
    // The cases that must change nothing expect cursor 3 and the range 30 to 50 back; with the
    // first trace at 1200, beyond N, a click is expected to put the cursor at 0.
    struct Case {
        const char* name;
        ViewDims d;
        ViewNav v;
        int x, y;
        bool ctrl;
        int cursorTrace, cursorSample, start, end;
    } cases[] = {
        {"pick in the radargram", d, Nav(0), 50 + 120, 50 + 33, false, 120, 33, 30, 50},
        {"right of the last trace", Dims(1000, 600), Nav(700), 50 + 500, 60, false, 299, 10, 30, 50},
        {"first past N", Dims(1000, 600), Nav(1200, 4), 50 + 10, 60, false, 0, 10, 30, 50},
        {"plain click below the end", d, Nav(0), tw.left + 3, tw.top + 70, false, 0, 0, 49, 50},
        {"ctrl click above the start", d, Nav(0), tw.left + 3, tw.top + 10, true, 0, 0, 30, 31},
        {"plain click between", d, Nav(0), tw.left + 3, tw.top + 40, false, 0, 0, 40, 50},
        {"scrolled trace window", d, Nav(0, 0, 20), tw.left + 3, tw.top + 10, false, 0, 0, 30, 50},
        {"clamped to S_h", Dims(1000, 600, 400, 512, 60), Nav(0, 0, 50), tw.left + 3, tw.top + 100, true, 0, 0, 30, 60},
        {"outside both", d, Nav(0, 3), 5, 5, false, 3, 0, 30, 50},
        {"on the radargram's right edge", d, Nav(0, 3), rg.right, rg.top, false, 3, 0, 30, 50},
        {"no traces", Dims(0, 600), Nav(0, 3), 50 + 10, 60, false, 3, 0, 30, 50},
        {"measuring", Dims(1000, 600, 400, 512, 512, true), Nav(0, 3), 50 + 10, 60, false, 3, 0, 30, 50},
    };
    for (const Case& c : cases) {
        ViewNav v = c.v;
        LButtonUp(v, c.d, Radargram(c.d), TraceWnd(c.d), c.x, c.y, c.ctrl);
        EXPECT_EQ(v.cursorTrace, c.cursorTrace) << c.name;
        EXPECT_EQ(v.cursorSample, c.cursorSample) << c.name;
        EXPECT_EQ(v.rangeStart, c.start) << c.name;
        EXPECT_EQ(v.rangeEnd, c.end) << c.name;
    }
    // Dragging works while measuring, only with the left button and only inside the trace window.
    ViewNav v = Nav(0);
    const ViewDims m = Dims(1000, 600, 400, 512, 512, true);
    EXPECT_FALSE(MouseMove(v, m, tw, tw.left + 3, tw.top + 45, false, false));
    EXPECT_FALSE(MouseMove(v, m, tw, tw.left - 1, tw.top + 45, true, false));
    EXPECT_EQ(v.rangeStart, 30);
    // Row 45 with no vertical scroll becomes the range start as it is.
    EXPECT_TRUE(MouseMove(v, m, tw, tw.left + 3, tw.top + 45, true, false));
    EXPECT_EQ(v.rangeStart, 45);
    // A Ctrl drag to row 20 moves the end, but the start is now 45, so the end is held one above
    // it at 46.
    EXPECT_TRUE(MouseMove(v, m, tw, tw.left + 3, tw.top + 20, true, true));
    EXPECT_EQ(v.rangeEnd, 46);
}

// The seed is fixed, so the event index in a failed assert can be replayed. After each random
// event the rules that must hold after any sequence are checked: no negative first trace, first
// sample or cursor, a cursor inside the radargram while there are traces, and a range start
// strictly below its end.
TEST(ViewInteraction, RandomEventsKeepTheStateInBounds) {
    std::mt19937 rng(7);
    ViewNav v = Nav(0);
    ViewDims d = Dims(500, 300, 200, 512, 512);
    for (int i = 0; i < 200000; ++i) {
        const int what = static_cast<int>(rng() % 8);
        const bool ctrl = rng() % 2;
        // x from −100 to 1099 and y from −100 to 799, so many events land outside both rectangles.
        const int x = static_cast<int>(rng() % 1200) - 100, y = static_cast<int>(rng() % 900) - 100;
        bool pointer = false;
        switch (what) {
        // Codes 0 to 9 and thumb positions from −500 to 2499, negative ones and ones far past N
        // included.
        case 0: HScroll(v, d, static_cast<int>(rng() % 10), static_cast<int>(rng() % 3000) - 500); break;
        case 1: VScroll(v, d, static_cast<int>(rng() % 10), static_cast<int>(rng() % 3000) - 500); break;
        case 2: KeyDown(v, d, static_cast<NavKey>(rng() % 6)); break;
        case 3: KeyUp(v, d, static_cast<NavKey>(rng() % 6)); break;
        case 4: pointer = LButtonUp(v, d, Radargram(d), TraceWnd(d), x, y, ctrl); break;
        case 5: pointer = MouseMove(v, d, TraceWnd(d), x, y, rng() % 2, ctrl); break;
        case 6: d.measuring = !d.measuring; break;
        default: {
            // Resizes and data that come and go: N, S and S_h of 0 included, W and H below 1.
            d.n = static_cast<int>(rng() % 3000);
            d.w = static_cast<int>(rng() % 900) - 50;
            d.h = static_cast<int>(rng() % 700) - 50;
            d.s = static_cast<int>(rng() % 2049);
            // S_h equals S three times in four; otherwise it is drawn on its own, so it can lie
            // above or below S.
            d.sh = rng() % 4 ? d.s : static_cast<int>(rng() % 2049);
            // Resize must bring the nav back inside the new dims, since the checks run right after
            // it.
            Resize(v, d);
        }
        }
        ASSERT_GE(v.firstTrace, 0) << i;
        ASSERT_GE(v.firstSample, 0) << i;
        ASSERT_GE(v.cursorTrace, 0) << i;
        if (d.n > 0) {
            // max(W − 1, 0) keeps the bound usable when W is 0 or negative.
            ASSERT_LE(v.cursorTrace, std::max(d.w - 1, 0)) << i;
        }
        ASSERT_LT(v.rangeStart, v.rangeEnd) << i;
        auto inside = [x, y](const IntRect& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
        // The sample bound is checked only after a click or drag that returned true inside the
        // trace window; a click that also lies in the radargram is left out of this check.
        if (pointer && inside(TraceWnd(d)) && !(what == 4 && inside(Radargram(d)))) {
            // The index a click or drag moved lies within the stored samples (Sample#2 also stays above
            // Sample#1, which the operator may have left further down).
            if (ctrl) {
                // A Ctrl event moves the end, whose bound is S_h unless the start already sits at
                // or above S_h.
                ASSERT_LE(v.rangeEnd, std::max(d.sh, v.rangeStart + 1)) << i;
            } else {
                ASSERT_LE(v.rangeStart, d.sh) << i;
            }
        }
    }
}

// Nav(100, 23) gives trace 123, first plus cursor, and sample 40 + 2 = 42. Each position agrees
// with 123 × 0.05 = 6.15; trig 0x80 and 0xFF print seconds whatever the units letter, the others
// turn F, I, and M or an empty letter into ft, inches and m.
TEST(ViewInteraction, StatusTexts) {
    ViewNav v = Nav(100, 23);
    v.firstSample = 40;
    v.cursorSample = 2;
    EXPECT_EQ(TraceIndicatorText(false, 700, v), "Trace: 123");
    EXPECT_EQ(TraceIndicatorText(true, 700, v), "Trace: 700");  // key mode: the count, whatever the cursor
    EXPECT_EQ(SampleIndicatorText(v), "Sample: 42");
    struct PosCase {
        uint8_t trig;
        const char* units;
        const char* text;
    } pos[] = {{0x80, "M", "Pos:   6.15 s"},      {0xFF, "F", "Pos:   6.15 s"}, {0x00, "F", "Pos:   6.15 ft"},
               {0x01, "I", "Pos:   6.15 inches"}, {0x00, "", "Pos:   6.15 m"},  {0x00, "M", "Pos:   6.15 m"}};
    // de_DE would print a comma; the panes always print a point.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale returns a pointer that the next setlocale call may overwrite, so the name is
    // copied before the locale changes.
    const std::string saved = old ? old : "C";
    // Where de_DE.UTF-8 is not installed the call fails and the checks run in the current locale.
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    for (const PosCase& c : pos) EXPECT_EQ(PosIndicatorText(c.trig, c.units, v, 0.05f), c.text) << c.units;
    // The depth agrees with (42 − 2) × 0.5 = 20.00; with the fourth argument true the unit is ns
    // whatever unit name is passed.
    EXPECT_EQ(DepthIndicatorText(v, 2, 0.5f, true, "meters"), "Depth:  20.00 ns");
    for (const char* unit : {"feet", "inches", "meters"})
        EXPECT_EQ(DepthIndicatorText(v, 2, 0.5f, false, unit), std::string("Depth:  20.00 ") + unit);
    // Restored so later tests in the same process do not format numbers in the German locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!german) GTEST_LOG_(INFO) << "de_DE.UTF-8 is not installed; the point was checked in the C locale only";
}

namespace {
// Each test starts after OnInitialUpdate, with a trace window 128 wide taken from the radargram's
// width.
class ViewWidget : public ::testing::Test {
protected:
    ViewWidget() {
        state.traceWndWidth = 128;
        view = std::make_unique<CDK_RX5View>(&state, &doc);
        view->resize(800, 600);  // W 562, H 503
        view->OnInitialUpdate();
    }
    FakeViewState state;
    FakeViewDocument doc;
    std::unique_ptr<CDK_RX5View> view;
};
}  // namespace

// The horizontal bar spans N − W with a page of W; 300 samples fit in H 503, so the vertical bar's
// maximum is 0 and it is disabled, and once N equals W the horizontal bar is disabled too.
TEST_F(ViewWidget, BarsRangePageAndDisabledState) {
    state.StoreTraces(1000, [](int t, int s) { return t + s; });
    state.paramSamples = 300;  // all samples fit
    view->UpdateScrollBars();
    const IntRect rc = view->GetRadargramRect();
    EXPECT_EQ(view->m_wndHScroll->maximum(), 1000 - rc.Width());
    EXPECT_EQ(view->m_wndHScroll->pageStep(), rc.Width());
    EXPECT_TRUE(view->m_wndHScroll->isEnabled());
    EXPECT_EQ(view->m_wndVScroll->maximum(), 0);
    EXPECT_FALSE(view->m_wndVScroll->isEnabled());
    state.StoreTraces(rc.Width(), [](int, int) { return 0; });
    view->UpdateScrollBars();
    EXPECT_FALSE(view->m_wndHScroll->isEnabled());
}

TEST_F(ViewWidget, WhileMeasuringOnlyTheVerticalBarAndTheDragMove) {
    state.StoreTraces(1000, [](int t, int s) { return t + s; });
    state.paramSamples = 2048;
    state.storedSamples = 2048;
    view->UpdateScrollBars();
    // The first trace is set directly and the bars updated again, so the horizontal bar sits at
    // 100 before measuring starts.
    view->m_nFirstTrace = 100;
    view->UpdateScrollBars();
    state.measuring = true;
    // While measuring, the bar's page action is refused and the bar is set back to the first
    // trace, 100.
    view->m_wndHScroll->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(view->m_nFirstTrace, 100);
    EXPECT_EQ(view->m_wndHScroll->value(), 100);
    view->m_wndVScroll->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(view->m_nFirstSample, view->GetRadargramRect().Height() / 2);
    EXPECT_EQ(view->m_wndVScroll->value(), view->m_nFirstSample);
    const IntRect tw = view->GetTraceWindowRect();
    // A drag with the left button and Ctrl, five rows down the trace window, sets the range end to
    // the first sample plus 5.
    view->OnMouseMove(tw.left + 2, tw.top + 5, true, true);
    EXPECT_EQ(view->m_nRangeEnd, view->m_nFirstSample + 5);

    // Idle again: the bar's action decides the first trace, and the bar follows it.
    state.measuring = false;
    view->m_wndHScroll->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(view->m_nFirstTrace, 110);
    EXPECT_EQ(view->m_wndHScroll->value(), 110);
    // To-maximum is expected to move the first trace by half the radargram width from 110, not to
    // the bar's maximum.
    view->m_wndHScroll->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(view->m_nFirstTrace, 110 + view->GetRadargramRect().Width() / 2);
}

TEST_F(ViewWidget, InitialUpdateAndAmplitude) {
    EXPECT_EQ(view->m_nRangeStart, 30);
    EXPECT_EQ(view->m_nRangeEnd, 50);
    EXPECT_EQ(view->m_nTraceAmplitude, 32000);
    view->OnSetTraceAmplitude(1200);
    EXPECT_EQ(view->m_nTraceAmplitude, 1200);
}

// A measuring view in an MDI frame is expected to fix the frame at its present 600 x 400 and drop
// its minimise and maximise buttons, while it stays visible and the range is still set.
TEST(ViewInitialUpdate, WhileMeasuringTheChildFrameKeepsItsSizeAndLosesMinMax) {
    FakeViewState state;
    FakeViewDocument doc;
    QMdiArea area;
    area.resize(900, 700);
    // addSubWindow places the view in a frame owned by the area; the area is declared after state
    // and doc, so it and the view are destroyed before the objects the view points to.
    auto* view = new CDK_RX5View(&state, &doc);
    QMdiSubWindow* frame = area.addSubWindow(view);
    frame->resize(600, 400);
    area.show();
    frame->show();
    state.measuring = true;
    view->OnInitialUpdate();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(frame->minimumSize(), QSize(600, 400));
    EXPECT_EQ(frame->maximumSize(), QSize(600, 400));
    EXPECT_EQ(view->m_nRangeStart, 30);
}

// runMenu receives the built menu and returns the index of the chosen action: 0 dispatches the
// filter command, 1 the palette command.
TEST_F(ViewWidget, ContextMenuItemsReachTheirCommands) {
    std::vector<uint32_t> ran;
    bool filtersEnabled = true;
    bool filterItemEnabled = false, paletteItemEnabled = false;
    int answer = 0;
    // Only the filter command is ever reported enabled, so the palette item's enabled state does
    // not come from this hook.
    view->isCommandEnabled = [&](uint32_t id) { return id == ID_VIEW_FILTER_MANAGER ? filtersEnabled : false; };
    view->dispatchCommand = [&](uint32_t id) { ran.push_back(id); };
    view->runMenu = [&](QMenu& menu, QPoint) {
        filterItemEnabled = menu.actions().at(0)->isEnabled();
        paletteItemEnabled = menu.actions().at(1)->isEnabled();
        EXPECT_EQ(menu.actions().at(0)->text(), "Edit Filter List");
        EXPECT_EQ(menu.actions().at(1)->text(), "Change Palette");
        return answer;
    };
    view->OnRButtonUp(QPoint(100, 100));
    answer = 1;
    view->OnRButtonUp(QPoint(100, 100));
    EXPECT_TRUE(filterItemEnabled);
    EXPECT_EQ(ran, (std::vector<uint32_t>{ID_VIEW_FILTER_MANAGER, ID_VIEW_PALETTE_MANAGER}));
    // Measuring: the filter item is greyed, the palette item never.
    filtersEnabled = false;
    ran.clear();
    answer = 0;
    // The filter item is chosen again while disabled, and nothing is dispatched.
    view->OnRButtonUp(QPoint(100, 100));
    EXPECT_FALSE(filterItemEnabled);
    EXPECT_TRUE(paletteItemEnabled);
    EXPECT_TRUE(ran.empty());
}

// Unlike the walk over the pure functions, this drives the widget's handlers, with a trace count
// from 0 to the 3000 stored, stored samples that differ from the declared count one time in three
// and sizes down to 1 x 1, and checks the same bounds.
TEST_F(ViewWidget, RandomEventsThenPaintReadInsideTheBuffers) {
    std::mt19937 rng(99);
    state.StoreTraces(3000, [](int t, int s) { return (t * 31 + s * 7) % 20000 - 10000; });
    for (int i = 0; i < 400; ++i) {
        const int x = static_cast<int>(rng() % 1000) - 50, y = static_cast<int>(rng() % 800) - 50;
        switch (rng() % 7) {
        case 0: view->OnHScroll(static_cast<int>(rng() % 9), static_cast<int>(rng() % 4000)); break;
        case 1: view->OnVScroll(static_cast<int>(rng() % 9), static_cast<int>(rng() % 4000)); break;
        case 2: view->OnKeyDown(static_cast<NavKey>(rng() % 6)); break;
        case 3: view->OnLButtonUp(x, y, rng() % 2); break;
        case 4: view->OnMouseMove(x, y, true, rng() % 2); break;
        case 5: state.measuring = !state.measuring; break;
        default:
            state.traceCount = static_cast<int>(rng() % 3001);
            state.paramSamples = static_cast<int>(rng() % 2049);
            state.storedSamples = rng() % 3 ? state.paramSamples : static_cast<int>(rng() % 2049);
            view->resize(static_cast<int>(rng() % 900) + 1, static_cast<int>(rng() % 700) + 1);
        }
        ASSERT_GE(view->m_nFirstTrace, 0);
        ASSERT_GE(view->m_nFirstSample, 0);
        ASSERT_LT(view->m_nRangeStart, view->m_nRangeEnd);
        if (i % 8 == 0) view->grab();  // the sanitizer build checks every read of this paint
    }
}
