/*
 * Collects the device-pixel box of every primitive a QPainter draws, so tests can check layout
 * without rasterising. The device hands out its own engine. The engine follows the painter's
 * transform through updateState and maps each item's rectangle with it in Add, keeping text
 * strings beside their boxes. Integer overloads convert and forward to their floating-point forms.
 */
#pragma once
// A paint device that draws nothing and keeps the device box of everything painted on it, texts with
// their strings, so a test can check where a drawing put its pieces (inside the page, no text over
// another) without reading pixels.
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextItem>

#include <string>
#include <vector>

namespace gpr::test {

struct DrawnItem {
    enum class Kind { Text, Image, Line, Shape };
    Kind kind;
    QRectF box;  // device pixels
    std::string text;
};

// Whether box lies inside outer, with slack device pixels for a pen's width; a line's box may be empty.
inline bool Within(const QRectF& outer, const QRectF& box, double slack = 1.0) {
    // A box passes when each edge is at most slack outside outer; with outer 0..100 wide, a box
    // reaching 100.5 passes at slack 1 and fails at slack 0.
    return box.left() >= outer.left() - slack && box.top() >= outer.top() - slack &&
           box.left() + box.width() <= outer.left() + outer.width() + slack &&
           box.top() + box.height() <= outer.top() + outer.height() + slack;
}

class RecordingPaintEngine : public QPaintEngine {
public:
    RecordingPaintEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    std::vector<DrawnItem> items;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState& s) override {
        // Only the transform is tracked; pens, brushes and clipping do not change the recorded
        // boxes.
        if (s.state() & QPaintEngine::DirtyTransform) m_transform = s.transform();
    }
    void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override { Add(DrawnItem::Kind::Image, r); }
    void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
        Add(DrawnItem::Kind::Image, r);
    }
    void drawTextItem(const QPointF& p, const QTextItem& t) override {
        // p is on the baseline, so the box runs from ascent above it to descent below it: at y 50
        // with ascent 10 and descent 3 it spans 40 to 53.
        const QRectF r(p.x(), p.y() - t.ascent(), t.width(), t.ascent() + t.descent());
        Add(DrawnItem::Kind::Text, r, t.text().toStdString());
    }
    void drawLines(const QLineF* lines, int n) override {
        // normalized() keeps a right-to-left or upward line's box at non-negative width and
        // height.
        for (int i = 0; i < n; ++i) Add(DrawnItem::Kind::Line, QRectF(lines[i].p1(), lines[i].p2()).normalized());
    }
    void drawLines(const QLine* lines, int n) override {
        for (int i = 0; i < n; ++i) {
            const QLineF l(lines[i]);
            drawLines(&l, 1);
        }
    }
    void drawRects(const QRectF* rects, int n) override {
        for (int i = 0; i < n; ++i) Add(DrawnItem::Kind::Shape, rects[i]);
    }
    void drawRects(const QRect* rects, int n) override {
        for (int i = 0; i < n; ++i) Add(DrawnItem::Kind::Shape, QRectF(rects[i]));
    }
    void drawPolygon(const QPointF* p, int n, PolygonDrawMode) override {
        // A polygon is kept only as its bounding rectangle.
        Add(DrawnItem::Kind::Shape, QPolygonF(QList<QPointF>(p, p + n)).boundingRect());
    }
    void drawPolygon(const QPoint* p, int n, PolygonDrawMode mode) override {
        QList<QPointF> f;
        for (int i = 0; i < n; ++i) f.append(QPointF(p[i]));
        drawPolygon(f.data(), n, mode);
    }
    void drawPath(const QPainterPath& path) override { Add(DrawnItem::Kind::Shape, path.boundingRect()); }
    void drawEllipse(const QRectF& r) override { Add(DrawnItem::Kind::Shape, r); }
    void drawPoints(const QPointF* p, int n) override {
        // A point becomes an empty box at its position, which Within accepts with its slack.
        for (int i = 0; i < n; ++i) Add(DrawnItem::Kind::Shape, QRectF(p[i], QSizeF(0, 0)));
    }

private:
    void Add(DrawnItem::Kind kind, const QRectF& r, std::string text = {}) {
        // Boxes are stored already mapped, so a test compares them directly against the device's
        // page size.
        items.push_back({kind, m_transform.mapRect(r), std::move(text)});
    }
    QTransform m_transform;
};

class RecordingPaintDevice : public QPaintDevice {
public:
    RecordingPaintDevice(int w, int h, int dpi) : m_w(w), m_h(h), m_dpi(dpi) {}
    ~RecordingPaintDevice() override = default;
    // One engine per device, declared mutable so this const method can return it, so items from
    // successive painters accumulate.
    QPaintEngine* paintEngine() const override { return &m_engine; }
    const std::vector<DrawnItem>& Items() const { return m_engine.items; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth: return m_w;
            case PdmHeight: return m_h;
            // Millimetres follow from pixels and dpi, truncated: 800 px at 96 dpi gives
            // 800*25.4/96 = 211.67, hence 211.
            case PdmWidthMM: return static_cast<int>(m_w * 25.4 / m_dpi);
            case PdmHeightMM: return static_cast<int>(m_h * 25.4 / m_dpi);
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY: return m_dpi;
            case PdmDepth: return 32;
            case PdmNumColors: return 0x7FFFFFFF;
            case PdmDevicePixelRatio: return 1;
            // A ratio of 1 scaled by Qt's fixed scale factor.
            case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
            default: return 0;
        }
    }

private:
    int m_w, m_h, m_dpi;
    mutable RecordingPaintEngine m_engine;
};

}  // namespace gpr::test
