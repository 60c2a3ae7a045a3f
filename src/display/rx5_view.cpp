/*
 * The radargram view widget. Each paint fits its buffers to the window and copies the visible
 * traces out of the store under the trace-data lock, passing them through the document's filter
 * list when filters are on. It then colours the samples into a back buffer and draws the trace
 * window, position lines and axes there, and finally draws markers directly on the widget.
 * Navigation state goes out through Nav and Dims to the navigation functions (HScroll, KeyDown,
 * LButtonUp and others) and comes back through SetNav. Scroll-bar actions and Qt key and mouse
 * events are first turned into scroll codes and NavKeys, and the bars are refreshed by a queued
 * call after painting.
 */
#include "display/rx5_view.h"

#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPolygon>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <cstring>

#include "display/filter_list.h"
#include "display/radargram_fill.h"
#include "display/scales.h"
#include "resources/command_ids.h"

namespace gpr {

// Used by DrawMarkers when the state supplies no marker colours. Entries are read as 0x00BBGGRR
// and go through SwapRedBlue, so 0x0000FF becomes 0xFF0000 and draws red.
const uint32_t kDefaultMarkerColours[9] = {
    0x0000FF, 0x00FF00, 0xFF0000, 0x9F9F9F, 0x3264C8, 0xC86432, 0x64C832, 0x6432C8, 0xC83264,
};

namespace {
// 0x00BBGGRR to 0x00RRGGBB and back.
uint32_t SwapRedBlue(uint32_t c) { return (c & 0x00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu); }
// Adds in 64 bits and clamps to the int range, so INT32_MAX + 1 gives INT32_MAX instead of
// wrapping; the axis ranges and FollowNewestTraces rely on this.
int SaturatedAdd(int a, int b) {
    return static_cast<int>(std::clamp<long long>(static_cast<long long>(a) + b, INT32_MIN, INT32_MAX));
}
// PaintBackground picks this fill while the state reports measuring, and the idle white otherwise.
constexpr uint32_t kMeasuringBackground = 0xFCFC64;  // RGB(252, 252, 100)
constexpr uint32_t kIdleBackground = 0xFFFFFF;
}  // namespace

// m_cursorTrace starts as kMaxTraceSamples zeros, so CopyCursorTrace can copy up to that many
// samples into it.
CDK_RX5View::CDK_RX5View(CViewState* state, CViewDocument* doc, QWidget* parent)
    : QWidget(parent), m_cursorTrace(kMaxTraceSamples, 0), m_pState(state), m_pDoc(doc) {
    // The paint covers the whole client area, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Named for Qt's painting log, which tells its paints from the other widgets'.
    setObjectName(QStringLiteral("radargram"));
    // A click gives the view the focus, so the arrow keys reach it inside the MDI area.
    setFocusPolicy(Qt::ClickFocus);
    // The right button's menu is the view's own; no other widget offers one over it.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Both bars are children of the view; OnSize places them along the bottom and right edges.
    m_wndHScroll = new QScrollBar(Qt::Horizontal, this);
    m_wndVScroll = new QScrollBar(Qt::Vertical, this);
    // NoFocus keeps the keyboard focus on the view. Slider actions go through OnBarAction, and a
    // released thumb sends SB_ENDSCROLL with its final position.
    for (QScrollBar* bar : {m_wndHScroll, m_wndVScroll}) {
        bar->setFocusPolicy(Qt::NoFocus);
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar](int action) { OnBarAction(bar, action); });
        connect(bar, &QAbstractSlider::sliderReleased, this, [this, bar] {
            if (bar == m_wndHScroll)
                OnHScroll(SB_ENDSCROLL, bar->sliderPosition());
            else
                OnVScroll(SB_ENDSCROLL, bar->sliderPosition());
        });
    }
    // The default menu runner shows the menu modally and returns the chosen action's index, or -1
    // when it is dismissed; OnRButtonUp maps index 0 and 1 to commands.
    runMenu = [](QMenu& menu, QPoint global) {
        QAction* chosen = menu.exec(global);
        return chosen ? static_cast<int>(menu.actions().indexOf(chosen)) : -1;
    };
}

CDK_RX5View::~CDK_RX5View() = default;

// Derived from the widget size and the trace-window width; GetTraceWindowRect is laid out within
// this rectangle's width and height.
IntRect CDK_RX5View::GetRadargramRect() const { return RadargramRect(width(), height(), m_pState->TraceWndWidth()); }

IntRect CDK_RX5View::GetTraceWindowRect() const {
    const IntRect r = GetRadargramRect();
    return TraceWindowRect(r.Width(), r.Height(), m_pState->TraceWndWidth());
}

uint32_t CDK_RX5View::SampleToColor(int16_t sample) const { return gpr::SampleToColor(m_pState->Display(), sample); }

void CDK_RX5View::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    OnSize(event->size().width(), event->size().height());
}

void CDK_RX5View::paintEvent(QPaintEvent* event) {
    QPainter dc(this);
    // A scroll bar repaints the strip of the view under it: nothing the view draws lies there but the
    // corner between the bars, so the radargram is not drawn again for it.
    const QRect content(0, 0, width() - kScrollBarSize, height() - kScrollBarSize);
    // The content rectangle leaves out the bars' strips at the right and bottom, so a paint
    // confined to them redraws only the corner square.
    if (!event->region().intersects(content)) {
        PaintScrollBarCorner(dc, width(), height());
        return;
    }
    OnDraw(dc);
}

// Each bar is shortened by kScrollBarSize, leaving the bottom-right corner that
// PaintScrollBarCorner fills.
void CDK_RX5View::OnSize(int cx, int cy) {
    m_wndHScroll->setGeometry(0, cy - kScrollBarSize, cx - kScrollBarSize, kScrollBarSize);
    m_wndVScroll->setGeometry(cx - kScrollBarSize, 0, kScrollBarSize, cy - kScrollBarSize);
    FitToSize(cx, cy);
    UpdateScrollBars();
}

// Feeds the new radargram size to Resize, which may move the navigation state, and stores the
// result. The trace buffers are w columns of kMaxTraceSamples each, whatever the channel stores.
void CDK_RX5View::FitToSize(int cx, int cy) {
    const IntRect rc = RadargramRect(cx, cy, m_pState->TraceWndWidth());
    const int w = rc.Width(), h = rc.Height();
    ViewDims d = Dims();
    d.w = w;
    d.h = h;
    ViewNav v = Nav();
    Resize(v, d);
    SetNav(v);

    // With no area, every buffer and the recorded size are emptied, so the next non-empty size
    // always reallocates.
    if (w < 1 || h < 1) {
        m_rawTraces.clear();
        m_shownTraces.clear();
        m_pixels.clear();
        m_nBufWidth = m_nBufHeight = 0;
        return;
    }
    // Reallocation happens only on a size change. Resetting m_nBufSamples makes the next
    // CopyAndFilter treat the sample count as new. For w = 800, each trace buffer holds 800 *
    // kMaxTraceSamples values.
    if (w != m_nBufWidth || h != m_nBufHeight) {
        // Both trace buffers start at zero: the trace window reads the shown one even when no radargram
        // was drawn.
        m_rawTraces.assign(static_cast<size_t>(w) * kMaxTraceSamples, 0);
        m_shownTraces.assign(static_cast<size_t>(w) * kMaxTraceSamples, 0);
        m_pixels.assign(static_cast<size_t>(w) * h, 0);
        m_nBufWidth = w;
        m_nBufHeight = h;
        m_nBufSamples = 0;
    }
}

// Coalesces requests: any number of calls before the event loop runs post a single
// UpdateScrollBars.
void CDK_RX5View::ScheduleScrollBars() {
    if (m_bBarsPending) return;
    m_bBarsPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_bBarsPending = false;
            UpdateScrollBars();
        },
        Qt::QueuedConnection);
}

// The steps are ordered. The buffers are fitted before drawing, the radargram fills the shown
// buffer before the cursor trace is copied from it, and overlays go onto the back buffer before it
// is copied to the widget. Markers are drawn last, straight onto the widget.
void CDK_RX5View::OnDraw(QPainter& dc) {
    const int cx = width(), cy = height();
    // The trace count is read once under the lock, so every step of this paint works from the same
    // count.
    const int n = LockedTraceCount();
    // The resize rules with the current trace count and trace-window width; the scroll bars follow after
    // the paint, since setting them here would repaint the view under them.
    FitToSize(cx, cy);
    if (cx < 1 || cy < 1) return;

    const bool measuring = m_pState->Measuring();
    // Everything up to the copy is drawn off-screen, so the widget never shows a half-drawn
    // radargram.
    QPainter mem(&BackBuffer(cx, cy));
    PaintBackground(mem, cx, cy, measuring);
    PaintScrollBarCorner(dc, cx, cy);
    const IntRect rc = GetRadargramRect();
    // While measuring, the first trace follows the newest traces before anything is drawn.
    if (measuring) FollowNewestTraces(n, rc.Width());
    const int rows = DrawRadargram(mem, rc, n);
    CopyCursorTrace();
    if (m_pState->TraceWndWidth() > 0) DrawTraceWindow(mem);
    const uint8_t trig = m_pState->TrigType();
    DrawPositionLines(mem, rc, rows, n, trig, measuring);
    DrawAxes(mem, rc, rows, trig);
    mem.end();
    CopyBackBuffer(dc, cx, cy);
    DrawMarkers(dc);
    if (m_afterPaint) m_afterPaint(*this);
}

// The count is read under the trace-data lock, so it never observes a half-updated store.
int CDK_RX5View::LockedTraceCount() const {
    ScopedLock lock(m_pState->TraceDataLock());
    return m_pState->TraceCount();
}

// The image is replaced only when the size changes; old contents remain, but PaintBackground
// covers the whole image each paint.
QImage& CDK_RX5View::BackBuffer(int cx, int cy) {
    if (m_memImage.size() != QSize(cx, cy)) m_memImage = QImage(cx, cy, QImage::Format_RGB32);
    return m_memImage;
}

void CDK_RX5View::PaintBackground(QPainter& mem, int cx, int cy, bool measuring) {
    mem.setPen(QPen(Qt::black, 1));
    mem.setBrush(QColor::fromRgb(measuring ? kMeasuringBackground : kIdleBackground));
    // The width and height are one less than the area, so the one-pixel black outline lands on the
    // image's last column and row.
    mem.drawRect(0, 0, cx - 1, cy - 1);
    mem.setBrush(Qt::NoBrush);
}

void CDK_RX5View::PaintScrollBarCorner(QPainter& dc, int cx, int cy) const {
    const QColor corner = palette().color(QPalette::Inactive, QPalette::Window);
    dc.setPen(corner);
    dc.setBrush(corner);
    dc.drawRect(cx - kScrollBarSize, cy - kScrollBarSize, kScrollBarSize - 1, kScrollBarSize - 1);
    dc.setPen(QPen(Qt::black, 1));
    dc.setBrush(Qt::NoBrush);
}

// With n = 1000 traces and w = 800 columns, the first trace becomes 199. When n - w - 1 is
// negative, it stays at 0.
void CDK_RX5View::FollowNewestTraces(int n, int w) {
    m_nFirstTrace = (static_cast<long long>(n) - w - 1 >= 0) ? SaturatedAdd(n, -w - 1) : 0;
}

// Returns the row count the overlays use. When nothing is drawn it returns the full height h;
// otherwise it returns min(h, storedSamples), even if ColourPass coloured fewer rows because
// m_nFirstSample lies deep in the trace.
int CDK_RX5View::DrawRadargram(QPainter& mem, const IntRect& rc, int n) {
    const int w = rc.Width(), h = rc.Height();
    if (n == 0 || m_pState->ParamSamples() == 0 || w <= 0 || h <= 0 || !HasBuffers()) {
        // Nothing was copied this time: the trace window shows zero samples, not the last drawing.
        if (HasBuffers()) std::fill(m_shownTraces.begin(), m_shownTraces.end(), 0);
        return h;
    }
    // Bars are refreshed by a queued call after the paint rather than here, since setting them
    // during the paint would repaint the view beneath them.
    ScheduleScrollBars();
    const int storedSamples = m_pState->StoredSamples();
    CopyAndFilter(w, storedSamples);
    const int rows = std::max(0, std::min(h, storedSamples));
    m_colors.Update(m_pState->Display());
    ++m_nColourPasses;
    const int drawn =
        ColourPass(m_shownTraces.data(), w, rows, m_nFirstSample, storedSamples, m_colors.Data(), m_pixels.data());
    if (drawn > 0) {
        // The QImage wraps m_pixels without copying, with a stride of w pixels of four bytes each,
        // so m_pixels must stay unchanged until drawImage returns.
        const QImage img(reinterpret_cast<const uchar*>(m_pixels.data()), w, drawn, w * 4, QImage::Format_RGB32);
        mem.drawImage(rc.left, rc.top, img);
    }
    return rows;
}

// With filters on, traces are copied into the raw buffer and filtered into the shown one. Without
// filters, they are copied straight into the shown buffer.
void CDK_RX5View::CopyAndFilter(int w, int storedSamples) {
    CFilterList* list = m_pDoc->m_bFiltersOn ? m_pDoc->m_pFilterList : nullptr;
    // The header is read before the lock: the worker waits for that lock, never for the disk.
    MeasureInfo info{};
    if (list) list->LoadMeasureInfo(info, m_pState->RadPath());
    // Only the samples a trace has are copied; past them both buffers hold zeros, which the filters and a
    // channel with more samples find there.
    const int samples = std::clamp(storedSamples, 0, kMaxTraceSamples);
    // A new sample count clears both buffers completely, so samples of a longer channel never
    // linger below the shorter one's.
    if (samples != m_nBufSamples) {
        std::fill(m_rawTraces.begin(), m_rawTraces.end(), 0);
        std::fill(m_shownTraces.begin(), m_shownTraces.end(), 0);
        m_nBufSamples = samples;
    }
    // The lock is held until the function returns, covering the copy and the filter pass.
    ScopedLock lock(m_pState->TraceDataLock());
    const int count = m_pState->TraceCount();
    CopyVisibleTraces(list ? m_rawTraces.data() : m_shownTraces.data(), w, samples, m_nFirstTrace, count,
                      [this](int t) { return m_pState->GetTrace(t); });
    if (!list) return;
    // The filters see exactly the columns that hold traces; the zero columns after them are copied over
    // too, so nothing of an earlier paint stays in the shown buffer.
    const int copied = static_cast<int>(std::clamp<long long>(static_cast<long long>(count) - m_nFirstTrace, 0, w));
    // The filters read the columns at their buffer stride of kMaxTraceSamples, not at the stored
    // sample count.
    info.samplesPerTrace = kMaxTraceSamples;
    info.traceCount = copied;
    list->Apply(m_rawTraces.data(), m_shownTraces.data(), info);
    const size_t from = static_cast<size_t>(copied) * kMaxTraceSamples;
    std::copy(m_rawTraces.begin() + static_cast<std::ptrdiff_t>(from), m_rawTraces.end(),
              m_shownTraces.begin() + static_cast<std::ptrdiff_t>(from));
}

void CDK_RX5View::DrawPositionLines(QPainter& mem, const IntRect& rc, int rows, int n, uint8_t trig, bool measuring) {
    // For trig values below 0x80, the line follows the wheel position times its sign; otherwise it
    // follows the trace count. Both are mapped to a column by subtracting one and the first trace.
    const long long pos = (trig < 0x80) ? static_cast<long long>(m_pState->Position()) * m_pState->WheelSign() : n;
    const long long x = pos - 1 - m_nFirstTrace;
    mem.setPen(QPen(QColor(255, 0, 0), 1));
    // The cursor moves only while measuring, and only when the column lies between 0 and the width
    // less two. When idle with the trace window on, the line stays at the existing cursor.
    if (measuring && x >= 0 && x <= rc.Width() - 2) {
        m_nCursorTrace = static_cast<int>(x);
        if (rows > 0) mem.drawLine(rc.left + m_nCursorTrace, rc.top, rc.left + m_nCursorTrace, rc.top + rows - 1);
    }
    if (m_pDoc->m_bTraceWindow && !measuring && rows > 0)
        mem.drawLine(rc.left + m_nCursorTrace, rc.top, rc.left + m_nCursorTrace, rc.top + rows - 1);
    mem.setPen(QPen(Qt::black, 1));
}

void CDK_RX5View::DrawAxes(QPainter& mem, const IntRect& rc, int rows, uint8_t trig) {
    const int w = rc.Width();
    // The pixel rectangle is rows tall. The data ranges span first trace to first trace + w and
    // first sample to first sample + rows, added with saturation.
    m_axis.Set(IntRect{rc.left, rc.top, rc.left + w, rc.top + rows},
               IntRect{m_nFirstTrace, m_nFirstSample, SaturatedAdd(m_nFirstTrace, w), SaturatedAdd(m_nFirstSample, rows)},
               m_pDoc->GetScaleFactors(), m_pState->TimeZero());
    UpdateAxisTitles(m_axis, trig, m_pState->Units(), m_pState->TimeScale(), m_pState->UnitName());
    m_axis.Draw(mem);
}

void CDK_RX5View::CopyBackBuffer(QPainter& dc, int cx, int cy) const {
    dc.save();
    // Clipped so the back buffer never covers the scroll bars or their corner.
    dc.setClipRect(0, 0, cx - kScrollBarSize, cy - kScrollBarSize);
    dc.drawImage(0, 0, m_memImage);
    dc.restore();
}

const int16_t* CDK_RX5View::CursorColumn() const {
    // The column count comes from the buffer's size, so the check still holds after FitToSize has
    // emptied the buffers.
    const int w = static_cast<int>(m_shownTraces.size() / kMaxTraceSamples);
    if (!HasBuffers() || m_nCursorTrace < 0 || m_nCursorTrace >= w) return nullptr;
    return m_shownTraces.data() + static_cast<size_t>(m_nCursorTrace) * kMaxTraceSamples;
}

void CDK_RX5View::CopyCursorTrace() {
    // Whether or not the trace window shows it: the trace-information pane gets the cursor trace after
    // every paint.
    const int16_t* column = CursorColumn();
    if (!column) return;
    // Copies at most the stored samples, bounded by both kMaxTraceSamples and m_cursorTrace's
    // size; a negative stored count copies nothing.
    const int copy =
        std::clamp(m_pState->StoredSamples(), 0, std::min(kMaxTraceSamples, static_cast<int>(m_cursorTrace.size())));
    std::memcpy(m_cursorTrace.data(), column, static_cast<size_t>(copy) * sizeof(int16_t));
}

void CDK_RX5View::DrawTraceWindow(QPainter& dc) {
    IntRect r = GetTraceWindowRect();
    const int storedSamples = m_pState->StoredSamples();
    // When the channel stores fewer samples than the window is tall, the window is shortened to
    // the stored samples.
    if (storedSamples < r.Height()) r.bottom = r.top + std::max(0, storedSamples);
    const int x0 = (r.left + r.right) / 2;
    if (r.IsEmpty()) return;

    dc.save();
    dc.setPen(QPen(Qt::black, 1));
    dc.setBrush(Qt::white);
    dc.drawRect(r.left, r.top, r.Width() - 1, r.Height() - 1);
    dc.setBrush(Qt::NoBrush);
    // k maps the amplitude to half the window width: a window 200 wide at amplitude 32000 draws
    // sample 16000 50 pixels right of centre. An amplitude of 0 spreads the full 16-bit range over
    // the width.
    const double k = m_nTraceAmplitude != 0 ? (r.right - r.left) * 0.5 / m_nTraceAmplitude
                                            : (r.right - r.left) / 65536.0;
    dc.setClipRect(r.left, r.top, r.Width(), r.Height());

    if (const int16_t* column = CursorColumn()) {
        // The wiggle stops where the stored samples end.
        const int n = DrawableRows(std::min(storedSamples, r.Height()), m_nFirstSample, storedSamples);
        QPolygon line;
        line.reserve(n + 1);
        line << QPoint(x0, r.top);
        for (int i = 0; i < n; ++i)
            line << QPoint(x0 + static_cast<int>(k * column[m_nFirstSample + i]), r.top + i);
        dc.drawPolyline(line);
    }

    // The range marks are sample numbers turned into rows relative to the first shown sample. A
    // mark is drawn only strictly inside the window, so one on the top or bottom edge is hidden.
    const long long y1 = static_cast<long long>(r.top) + m_nRangeStart - m_nFirstSample;
    const long long y2 = static_cast<long long>(r.top) + m_nRangeEnd - m_nFirstSample;
    if (y1 > r.top && y1 < r.bottom) {
        dc.setPen(QPen(QColor(255, 0, 0), 1));
        dc.drawLine(r.left, static_cast<int>(y1), r.right - 1, static_cast<int>(y1));
    }
    if (y2 > r.top && y2 < r.bottom) {
        dc.setPen(QPen(QColor(0, 255, 0), 1));
        dc.drawLine(r.left, static_cast<int>(y2), r.right - 1, static_cast<int>(y2));
    }
    dc.restore();
}

void CDK_RX5View::DrawMarkers(QPainter& dc) {
    std::vector<ViewMarker> markers;
    m_pState->GetMarkers(markers);
    if (markers.empty()) return;
    uint32_t colours[9];
    // Without configured colours, the defaults are used, in the same byte order.
    if (!m_pState->MarkerColours(colours)) std::memcpy(colours, kDefaultMarkerColours, sizeof colours);
    QBrush brushes[10];
    for (int i = 0; i < 9; ++i) brushes[i] = QBrush(QColor::fromRgb(SwapRedBlue(colours[i]) | 0xFF000000u));
    brushes[9] = QBrush(Qt::black);

    const int w = GetRadargramRect().Width();
    dc.save();
    dc.setPen(QPen(Qt::black, 1));
    for (const ViewMarker& m : markers) {
        const long long x = static_cast<long long>(m.trace) - m_nFirstTrace;
        // Markers closer than 6 pixels to either end of the radargram are skipped, so no triangle
        // sticks out of it.
        if (x - 6 < 0 || x + 6 > w) continue;
        // Types 1 to 9 take their configured colour; any other type is filled black.
        dc.setBrush(m.type >= 1 && m.type <= 9 ? brushes[m.type - 1] : brushes[9]);
        const int px = m_nLeftMargin + static_cast<int>(x);
        QPolygon tri;
        // The triangle's base lies at y = 60 with its apex 15 pixels higher, offset horizontally
        // by m_nLeftMargin.
        tri << QPoint(px - 6, 60) << QPoint(px + 6, 60) << QPoint(px, 45);
        dc.drawPolygon(tri);
    }
    dc.restore();
}

}  // namespace gpr

namespace gpr {

namespace {
// Maps slider actions to scroll codes. Any other action, such as no action, gives -1, which
// OnBarAction ignores.
int ScrollCodeOf(int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return SB_LINELEFT;
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINERIGHT;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGELEFT;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGERIGHT;
    case QAbstractSlider::SliderToMinimum: return SB_LEFT;
    case QAbstractSlider::SliderToMaximum: return SB_RIGHT;
    case QAbstractSlider::SliderMove: return SB_THUMBTRACK;
    default: return -1;
    }
}

NavKey NavKeyOf(int key) {
    switch (key) {
    case Qt::Key_Shift: return NavKey::Shift;
    case Qt::Key_Left: return NavKey::Left;
    case Qt::Key_Right: return NavKey::Right;
    case Qt::Key_Up: return NavKey::Up;
    case Qt::Key_Down: return NavKey::Down;
    default: return NavKey::Other;
    }
}

// Only what changed is set: each change repaints the bar, and the bar the view beneath it.
void SetBar(QScrollBar* bar, int total, int page, int first) {
    // A total of 1000 with a page of 800 gives the range 0 to 200. The page step is kept at least
    // 1, and the bar is enabled only when the total exceeds the page.
    const int maximum = std::max(0, total - std::max(page, 0));
    if (bar->minimum() != 0 || bar->maximum() != maximum) bar->setRange(0, maximum);
    if (bar->pageStep() != std::max(page, 1)) bar->setPageStep(std::max(page, 1));
    if (bar->singleStep() != 10) bar->setSingleStep(10);
    const int value = BarPosition(first, total, page);
    if (bar->value() != value) bar->setValue(value);
    if (bar->isEnabled() != (total > page)) bar->setEnabled(total > page);
}
}  // namespace

ViewNav CDK_RX5View::Nav() const {
    ViewNav v;
    v.firstTrace = m_nFirstTrace;
    v.firstSample = m_nFirstSample;
    v.cursorTrace = m_nCursorTrace;
    v.cursorSample = m_nCursorSample;
    v.rangeStart = m_nRangeStart;
    v.rangeEnd = m_nRangeEnd;
    v.shift = m_bShift;
    return v;
}

void CDK_RX5View::SetNav(const ViewNav& v) {
    m_nFirstTrace = v.firstTrace;
    m_nFirstSample = v.firstSample;
    m_nCursorTrace = v.cursorTrace;
    m_nCursorSample = v.cursorSample;
    // The range ends are stored as 16-bit unsigned values.
    m_nRangeStart = static_cast<uint16_t>(v.rangeStart);
    m_nRangeEnd = static_cast<uint16_t>(v.rangeEnd);
    m_bShift = v.shift;
}

ViewDims CDK_RX5View::Dims() const {
    ViewDims d;
    // Dims reads the trace count under the lock. Width and height are those of the current
    // radargram rectangle.
    d.n = LockedTraceCount();
    const IntRect rc = GetRadargramRect();
    d.w = rc.Width();
    d.h = rc.Height();
    d.s = m_pState->ParamSamples();
    d.sh = m_pState->StoredSamples();
    d.measuring = m_pState->Measuring();
    return d;
}

void CDK_RX5View::UpdateScrollBars() {
    const ViewDims d = Dims();
    // With no traces, both bars are left exactly as they were.
    if (d.n == 0) return;
    SetBar(m_wndHScroll, d.n, d.w, m_nFirstTrace);
    // The vertical bar spans the parameter sample count, not the stored one.
    SetBar(m_wndVScroll, d.s, d.h, m_nFirstSample);
}

void CDK_RX5View::OnInitialUpdate() {
    if (m_pState->Measuring()) {
        // While measuring, the MDI frame loses its minimise and maximise buttons and is held at
        // its current size.
        if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
            // New flags hide a shown window; it comes back at the size it had, which it then keeps.
            const bool shown = frame->isVisible();
            const QSize size = frame->size();
            frame->setWindowFlags(frame->windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
            frame->setFixedSize(size);
            if (shown) frame->show();
        }
    }
    // The range and amplitude defaults are set under the trace-data lock.
    ScopedLock lock(m_pState->TraceDataLock());
    m_nRangeStart = 30;
    m_nRangeEnd = 50;
    m_nTraceAmplitude = 32000;
}

void CDK_RX5View::OnSetTraceAmplitude(uint16_t amplitude) {
    m_nTraceAmplitude = amplitude;
    update();
}

void CDK_RX5View::OnBarAction(QScrollBar* bar, int action) {
    const int code = ScrollCodeOf(action);
    if (code < 0) return;
    if (bar == m_wndHScroll)
        OnHScroll(code, bar->sliderPosition());
    else
        OnVScroll(code, bar->sliderPosition());
}

void CDK_RX5View::OnHScroll(int code, int thumb) {
    const ViewDims d = Dims();
    ViewNav v = Nav();
    if (HScroll(v, d, code, thumb)) {
        SetNav(v);
        update();
    }
    // The handler decides where the bar goes; an ignored action leaves it where it was.
    m_wndHScroll->setSliderPosition(BarPosition(m_nFirstTrace, d.n, d.w));
}

void CDK_RX5View::OnVScroll(int code, int thumb) {
    const ViewDims d = Dims();
    ViewNav v = Nav();
    if (VScroll(v, d, code, thumb)) {
        SetNav(v);
        update();
    }
    // As with the horizontal bar, the thumb is reset to the first sample's position after every
    // action.
    m_wndVScroll->setSliderPosition(BarPosition(m_nFirstSample, d.s, d.h));
}

void CDK_RX5View::OnKeyDown(NavKey key) {
    ViewNav v = Nav();
    const bool moved = KeyDown(v, Dims(), key);
    SetNav(v);  // Shift alone changes the state too
    if (moved) {
        UpdateScrollBars();
        update();
    }
}

void CDK_RX5View::OnKeyUp(NavKey key) {
    ViewNav v = Nav();
    KeyUp(v, Dims(), key);
    SetNav(v);
}

void CDK_RX5View::OnLButtonUp(int x, int y, bool ctrl) {
    ViewNav v = Nav();
    if (LButtonUp(v, Dims(), GetRadargramRect(), GetTraceWindowRect(), x, y, ctrl)) {
        SetNav(v);
        update();
    }
}

void CDK_RX5View::OnMouseMove(int x, int y, bool leftButton, bool ctrl) {
    ViewNav v = Nav();
    if (MouseMove(v, Dims(), GetTraceWindowRect(), x, y, leftButton, ctrl)) {
        SetNav(v);
        update();
    }
}

void CDK_RX5View::OnRButtonUp(QPoint point) {
    // Without a parent: the menu's loop must never be inside the widget tree that a close could delete.
    QMenu menu;
    QAction* filters = menu.addAction(QStringLiteral("Edit Filter List"));
    menu.addAction(QStringLiteral("Change Palette"));
    // Without an isCommandEnabled callback, the filter entry stays enabled. Its state is captured
    // before the menu runs.
    filters->setEnabled(!isCommandEnabled || isCommandEnabled(ID_VIEW_FILTER_MANAGER));
    const bool filtersEnabled = filters->isEnabled();
    const QPointer<CDK_RX5View> self(this);
    const int chosen = runMenu ? runMenu(menu, mapToGlobal(point)) : -1;
    // If the view was deleted while the menu ran, or there is no dispatcher, nothing is
    // dispatched.
    if (!self || !dispatchCommand) return;
    if (chosen == 0 && filtersEnabled) dispatchCommand(ID_VIEW_FILTER_MANAGER);
    if (chosen == 1) dispatchCommand(ID_VIEW_PALETTE_MANAGER);
}

void CDK_RX5View::keyPressEvent(QKeyEvent* event) {
    const NavKey key = NavKeyOf(event->key());
    // Keys the view does not navigate with go to QWidget, so parents can still handle them.
    if (key == NavKey::Other) {
        QWidget::keyPressEvent(event);
        return;
    }
    OnKeyDown(key);
}

void CDK_RX5View::keyReleaseEvent(QKeyEvent* event) {
    // Auto-repeat releases are dropped, so holding a key such as Shift sends only one key-up when
    // it is really released.
    if (!event->isAutoRepeat()) OnKeyUp(NavKeyOf(event->key()));
    QWidget::keyReleaseEvent(event);
}

void CDK_RX5View::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(p.x(), p.y(), event->modifiers() & Qt::ControlModifier);
    else if (event->button() == Qt::RightButton) {
        const QPointer<CDK_RX5View> self(this);
        OnRButtonUp(p);
        // The menu's command may have deleted the view, and the base handler must then not run on
        // it.
        if (!self) return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CDK_RX5View::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // Every move is passed on with the left-button and Ctrl state; the view repaints only when
    // MouseMove reports a change.
    OnMouseMove(p.x(), p.y(), event->buttons() & Qt::LeftButton, event->modifiers() & Qt::ControlModifier);
    QWidget::mouseMoveEvent(event);
}

}  // namespace gpr
