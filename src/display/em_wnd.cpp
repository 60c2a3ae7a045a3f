/*
 * Places the sensor window on the primary screen from the profile's stored rectangle, writes the
 * rectangle back once when the window closes or is destroyed, and paints the current slot's two
 * smoothed sensor differences as red and green polylines over a black zero line. Placement and
 * curve building are free functions over 64-bit spans and plain points; the paint handler fetches
 * the view's first trace and the trace count, builds both curves under the sensor-data lock and
 * then draws them.
 */
#include "display/em_wnd.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "display/rx5_view.h"
#include "model/app_state.h"
#include "platform/profile_store.h"

namespace gpr {

namespace {
// One axis of a rectangle, from lo to hi, wide enough that differences of any two stored ints fit.
struct Span {
    int64_t lo, hi;
};

// One axis of the placement, in 64 bits: stored values may be anything.
Span PlaceSpan(Span win, Span screen, int icon) {
    // The window keeps its size along this axis, cut to the screen's.
    const int64_t size = std::min(win.hi - win.lo, screen.hi - screen.lo);
    // Wholly past the far edge: screen 0..1024, icon 32, window 1100..1300 gives size 200, hi 992,
    // so 792..992.
    if (win.lo >= screen.hi) {
        // Never past the screen's near edge, whatever the icon and the screen's size.
        const int64_t hi = std::max(screen.hi - icon, screen.lo + 1);
        return {hi - size, hi};
    }
    // Wholly before the near edge: window -500..-300 on screen 0..1024 moves to 0..200.
    if (win.hi <= screen.lo || win.lo + size <= screen.lo) return {screen.lo, screen.lo + size};
    // Otherwise the start stays and only the size is cut; a window partly past the far edge is
    // left overhanging.
    return {win.lo, win.lo + size};
}
}  // namespace

IntRect PlaceSensorWindow(const IntRect& stored, const IntRect& screen, int icon) {
    const IntRect r = stored.IsEmpty() ? kSensorWindowDefault : stored;
    const Span x = PlaceSpan({r.left, r.right}, {screen.left, screen.right}, icon);
    const Span y = PlaceSpan({r.top, r.bottom}, {screen.top, screen.bottom}, icon);
    return {static_cast<int>(x.lo), static_cast<int>(y.lo), static_cast<int>(x.hi), static_cast<int>(y.hi)};
}

// Example: height 400 and value 2.5 give 2.5 / 10 x 400 = 100, so the point lies 100 pixels below
// y0.
int SensorY(int y0, int height, float value) {
    // Rounded to single precision, then truncated toward zero.
    const float offset = value / 10.0f * static_cast<float>(height);
    // NaN or an infinite offset puts the point on the middle line.
    if (!std::isfinite(offset)) return y0;
    // The clamp keeps the float-to-int conversion defined for huge offsets.
    return y0 + static_cast<int>(std::clamp(offset, -1.0e9f, 1.0e9f));
}

std::vector<IntPoint> SensorPolyline(const IntRect& client, int first, int traceCount,
                                     const std::function<float(int)>& value) {
    std::vector<IntPoint> points;
    const int width = client.Width();
    if (width <= 0 || first < 0) return points;
    // Summed in 64 bits so a first trace near the int limit cannot overflow; end is the smaller of
    // first + width and the trace count.
    const int64_t wanted = int64_t{first} + width;
    const int end = wanted < traceCount ? static_cast<int>(wanted) : traceCount;
    if (end <= first) return points;
    const int y0 = (client.top + client.bottom) / 2;
    const int h = client.Height();
    points.reserve(static_cast<size_t>(end - first));
    // Example: first 10, width 300, count 100 gives end 100 and 90 points, at x = left, then 1 to
    // 89.
    points.push_back({client.left, SensorY(y0, h, value(first))});
    for (int t = first + 1; t < end; ++t) points.push_back({t - first, SensorY(y0, h, value(t))});
    return points;
}

// ---- CEM_Wnd ----

IntRect CEM_Wnd::StoredRect(const ProfileStore& profile) {
    const IntRect d = kSensorWindowDefault;
    return {profile.GetProfileInt(kSection, "EM_view_pos_left", d.left),
            profile.GetProfileInt(kSection, "EM_view_pos_top", d.top),
            profile.GetProfileInt(kSection, "EM_view_pos_right", d.right),
            profile.GetProfileInt(kSection, "EM_view_pos_bottom", d.bottom)};
}

CEM_Wnd::CEM_Wnd(QWidget* owner, Links links) : QWidget(owner, Qt::Window), m_links(std::move(links)) {
    // Deleted on close, so the destructor runs after closeEvent; the saved flag keeps the profile
    // from being written twice.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("50/60 Hz sensor data");
    // Used only when there is no primary screen.
    IntRect screen{0, 0, 1024, 768};
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect a = s->availableGeometry();
        // Right and bottom are taken as left + width and top + height, the form StoredRect reads.
        screen = {a.left(), a.top(), a.left() + a.width(), a.top() + a.height()};
    }
    const IntRect stored = m_links.profile ? StoredRect(*m_links.profile) : kSensorWindowDefault;
    const IntRect r = PlaceSensorWindow(stored, screen, kIconSize);
    setGeometry(r.left, r.top, r.Width(), r.Height());
}

CEM_Wnd::~CEM_Wnd() { SavePlace(); }

void CEM_Wnd::SavePlace() {
    // Without a profile nothing is written and the flag stays false.
    if (m_bPlaceSaved || !m_links.profile) return;
    m_bPlaceSaved = true;
    // The restored rectangle, also when the window is maximised.
    const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
    m_links.profile->WriteProfileInt(kSection, "EM_view_pos_top", r.top());
    m_links.profile->WriteProfileInt(kSection, "EM_view_pos_left", r.left());
    // Bottom and right are written as top + height and left + width, matching what StoredRect
    // reads back.
    m_links.profile->WriteProfileInt(kSection, "EM_view_pos_bottom", r.top() + r.height());
    m_links.profile->WriteProfileInt(kSection, "EM_view_pos_right", r.left() + r.width());
}

void CEM_Wnd::closeEvent(QCloseEvent* event) {
    SavePlace();
    if (m_links.onClosed) m_links.onClosed();
    QWidget::closeEvent(event);
}

void CEM_Wnd::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    const IntRect client{0, 0, width(), height()};
    dc.fillRect(rect(), Qt::white);
    // With no view or no application state the window stays white.
    const CDK_RX5View* view = m_links.activeView ? m_links.activeView() : nullptr;
    CAppState* app = m_links.app;
    if (!view || !app) return;
    const int slot = app->m_measParams.m_nCurSlot;
    const int channel = app->m_measParams.m_nCurChannel;
    // The slot is checked before it indexes m_emSensor.
    if (slot < 0 || slot >= CRadarData::kSlots) return;
    const int first = view->m_nFirstTrace;
    // The count under the trace-data lock, then the sets under the sensor lock: never both at once.
    const int count = app->m_radarData.TraceCount(slot, channel);
    std::vector<IntPoint> red, green;
    {
        const CEmSensorData& em = app->m_radarData.m_emSensor[slot];
        // Both curves are built under one lock, so red and green come from the same sensor state.
        ScopedLock lock(app->m_pLockEmData);
        red = SensorPolyline(client, first, count, [&em](int t) { return em.SmoothedDiff13(t); });
        green = SensorPolyline(client, first, count, [&em](int t) { return em.SmoothedDiff24(t); });
    }
    auto draw = [&dc](const std::vector<IntPoint>& points, const QColor& colour) {
        dc.setPen(QPen(colour, 1));
        // Consecutive points are joined; a one-point curve draws nothing.
        for (size_t i = 1; i < points.size(); ++i)
            dc.drawLine(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
    };
    draw(red, QColor(255, 0, 0));
    draw(green, QColor(0, 255, 0));
    const int y0 = (client.top + client.bottom) / 2;
    dc.setPen(QPen(Qt::black, 1));
    // The zero line runs across the whole client width at the same middle y the curves use.
    dc.drawLine(client.left, y0, client.right, y0);
}

}  // namespace gpr
