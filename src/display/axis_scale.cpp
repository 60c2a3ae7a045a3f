#include "display/axis_scale.h"

#include <QFont>
#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>

#include "platform/text_file.h"

namespace gpr {

void DrawMarkerTriangle(QPainter& dc, bool pointsRight, int x, int y, uint32_t colour) {
    QPolygon tri;
    if (pointsRight)
        tri << QPoint(x, y + 6) << QPoint(x, y - 6) << QPoint(x + 10, y);
    else
        tri << QPoint(x + 10, y + 6) << QPoint(x + 10, y - 6) << QPoint(x, y);
    const QBrush old = dc.brush();
    dc.setBrush(QColor::fromRgb(colour | 0xFF000000u));
    dc.drawPolygon(tri);
    dc.setBrush(old);
}

void DrawColumnTick(QPainter& dc, int x, int y, bool outwardDown, bool minor, int factor) {
    const int len = (minor ? 4 : 8) * factor;
    if (len <= 0) return;
    if (outwardDown)
        dc.drawLine(x, y, x, y + len - 1);
    else
        dc.drawLine(x, y - len, x, y - 1);
}

void DrawRowTick(QPainter& dc, int x, int y, bool outwardRight, bool minor, int factor) {
    const int len = (minor ? 4 : 8) * factor;
    if (len <= 0) return;
    if (outwardRight)
        dc.drawLine(x, y, x + len - 1, y);
    else
        dc.drawLine(x - len, y, x - 1, y);
}

void CAxisScale::Set(const IntRect& pixel, const IntRect& value, Vec2f scale, int timeZero) {
    m_rcPixel = pixel;
    m_rcValue = value;
    m_scale = scale;
    m_nTimeZero = timeZero;
}

void CAxisScale::SetTitle(bool horizontal, const std::string& text) {
    (horizontal ? m_strTitleX : m_strTitleY) = text;
}

namespace {

// Tick spacing in output units for a value spacing (perIndex output units a trace or sample): start at one
// tick per value unit, then move by powers of 5 until the ticks lie 6 to 30 units apart. The pair is single
// precision like the scale it comes from. False when the spacing is unusable or no such tick spacing exists
// within a bounded search.
bool SearchTickStep(float spacing, double perIndex, double& stepOut, double& valueStepOut) {
    if (!std::isfinite(spacing) || !(spacing > 0.0f)) return false;
    float step = static_cast<float>(perIndex) / spacing;
    float valueStep = 1.0f;
    if (!std::isfinite(step) || !(step > 0.0f)) return false;
    // Enough for any finite float and its reciprocal.
    constexpr int kMaxSteps = 200;
    int n = 0;
    while (step > 30.0f && n++ < kMaxSteps) {
        step /= 5.0f;
        valueStep /= 5.0f;
    }
    while (step < 6.0f && n++ < kMaxSteps) {
        step *= 5.0f;
        valueStep *= 5.0f;
    }
    if (!(step >= 6.0f && step <= 30.0f) || !std::isfinite(valueStep) || !(valueStep > 0.0f)) return false;
    stepOut = step;
    valueStepOut = valueStep;
    return true;
}

const char* LabelFormat(double fiveValueSteps) {
    if (fiveValueSteps < 0.01) return "%6.3f";
    if (fiveValueSteps < 0.1) return "%5.2f";
    if (fiveValueSteps < 6.0) return "%4.1f";
    return "%3.0f";
}

int TruncToInt(double v) {
    if (!(v > -2147483648.0)) return INT32_MIN;
    if (!(v < 2147483647.0)) return INT32_MAX;
    return static_cast<int>(v);
}

}  // namespace

double CAxisScale::PerTrace() const {
    const long long values = static_cast<long long>(m_rcValue.right) - m_rcValue.left;
    return values > 0 ? (static_cast<double>(m_rcPixel.right) - m_rcPixel.left) / static_cast<double>(values) : 1.0;
}

double CAxisScale::PerSample() const {
    const long long values = static_cast<long long>(m_rcValue.bottom) - m_rcValue.top;
    return values > 0 ? (static_cast<double>(m_rcPixel.bottom) - m_rcPixel.top) / static_cast<double>(values) : 1.0;
}

bool CAxisScale::HasAxes() const {
    double a, b;
    return SearchTickStep(m_scale.x, PerTrace(), a, b) && SearchTickStep(m_scale.y, PerSample(), a, b) &&
           m_rcValue.right > m_rcValue.left && m_rcValue.bottom > m_rcValue.top;
}

void CAxisScale::ComputeTicks() {
    m_ticksX.clear();
    m_ticksY.clear();
    m_labelsX.clear();
    m_labelsY.clear();
    m_nFirstTickY = 0;
    double stepX, valueStepX, stepY, valueStepY;
    if (!SearchTickStep(m_scale.x, PerTrace(), stepX, valueStepX) ||
        !SearchTickStep(m_scale.y, PerSample(), stepY, valueStepY))
        return;
    m_strFormatX = LabelFormat(kMajorEvery * valueStepX);
    m_strFormatY = LabelFormat(kMajorEvery * valueStepY);

    const double sx = m_scale.x, sy = m_scale.y;
    const IntRect& px = m_rcPixel;
    const IntRect& v = m_rcValue;
    m_nRows = TruncToInt((static_cast<double>(v.bottom) - v.top) * sy / valueStepY + 2);
    m_nCols = TruncToInt((static_cast<double>(v.right) - v.left) * sx / valueStepX + 2);
    if (m_nRows < 0 || m_nCols < 0) return;

    // Vertical ticks count from time zero; only those on the radargram are kept. Every label is the value
    // at its own tick, so labels never drift away from their ticks.
    const double y0 = static_cast<double>(px.top) + m_nTimeZero * PerSample();
    long long k = 0;
    if (y0 < px.top) k = static_cast<long long>(std::ceil((px.top - y0) / stepY));
    m_nFirstTickY = static_cast<int>(k);
    const double labelStartY = static_cast<double>(v.top) * sy;
    for (double y = y0 + k * stepY; y < px.bottom; ++k, y = y0 + k * stepY) {
        m_ticksY.push_back(static_cast<int>(y));
        if (k % kMajorEvery == 0) m_labelsY.push_back(static_cast<float>(labelStartY + k * valueStepY));
    }
    const double labelStartX = static_cast<double>(v.left) * sx;
    k = 0;
    for (double x = px.left; x < px.right; ++k, x = px.left + k * stepX) {
        m_ticksX.push_back(static_cast<int>(x));
        if (k % kMajorEvery == 0) m_labelsX.push_back(static_cast<float>(labelStartX + k * valueStepX));
    }
}

IntRect CAxisScale::Frame() const {
    return IntRect{m_rcPixel.left - 5, m_rcPixel.top - 5, m_rcPixel.right + 5, m_rcPixel.bottom + 5};
}

std::string CAxisScale::FormatLabel(const std::string& format, float value) {
    return CFormat(format.c_str(), static_cast<double>(value));
}

IntRect AxisText::Box() const {
    if (turned) return IntRect{x, y - w / 2, x + h, y - w / 2 + w};
    int left = x;
    if (align == Align::Right) left = x - w;
    if (align == Align::Centre) left = x - w / 2;
    return IntRect{left, y, left + w, y + h};
}

namespace {

constexpr int kAxisFontPixels = 12;
// Room between the vertical labels and the vertical title.
constexpr int kTitleGap = 6;
// Horizontal labels, centred on their ticks, sit this far above and below the frame.
constexpr int kLabelAbove = 25;
constexpr int kLabelBelow = 10;
constexpr int kTitleAbove = 44;
constexpr int kLabelBeside = 10;

QFont AxisFont() {
    QFont font("Arial");
    font.setPixelSize(kAxisFontPixels);
    return font;
}

bool Overlap(const IntRect& a, const IntRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

void Grow(IntRect& box, const IntRect& r) {
    if (r.IsEmpty()) return;
    if (box.IsEmpty()) {
        box = r;
        return;
    }
    box = IntRect{std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
                  std::max(box.bottom, r.bottom)};
}

}  // namespace

AxisTextMeasure AxisTextMeasure::Font() {
    const QFontMetrics fm(AxisFont());
    return AxisTextMeasure{[fm](const std::string& s) {
                               return fm.horizontalAdvance(QString::fromUtf8(s.data(), static_cast<int>(s.size())));
                           },
                           fm.height()};
}

bool CAxisScale::PointerRow(int& row) const {
    const long long zeroRow = static_cast<long long>(m_nTimeZero) - m_rcValue.top;
    if (zeroRow <= 0) return false;  // time zero at or above the first row shown
    const double y = m_rcPixel.top + static_cast<double>(zeroRow) * PerSample();
    if (!(y < m_rcPixel.bottom)) return false;  // past the radargram's bottom: no place for it
    row = static_cast<int>(y);
    return true;
}

std::vector<AxisText> CAxisScale::Texts() { return Texts(AxisTextMeasure::Font()); }

std::vector<AxisText> CAxisScale::Texts(const AxisTextMeasure& measure) {
    std::vector<AxisText> texts;
    m_bLeftOut = false;
    if (!HasAxes()) return texts;
    ComputeTicks();
    const IntRect f = Frame();
    const bool bounded = !m_rcBounds.IsEmpty();
    const int h = measure.height;
    auto make = [&](const std::string& s, int x, int y, AxisText::Align align, bool turned) {
        return AxisText{s, x, y, align, turned, measure.width(s), h};
    };

    std::vector<std::pair<int, std::string>> labelsY;
    int widest = 0;
    size_t label = 0;
    for (size_t i = 0; i < m_ticksY.size(); ++i) {
        if ((m_nFirstTickY + static_cast<long long>(i)) % kMajorEvery != 0 || label >= m_labelsY.size()) continue;
        labelsY.emplace_back(m_ticksY[i], FormatLabel(m_strFormatY, m_labelsY[label++]));
        widest = std::max(widest, measure.width(labelsY.back().second));
    }

    // The vertical title left of the widest label; where the bounds leave no room for it there, at their
    // edge, and the left labels under it give way.
    int titleX = f.left - kLabelBeside - widest - kTitleGap - h;
    if (bounded) titleX = std::max(titleX, m_rcBounds.left);
    texts.push_back(make(m_strTitleY, titleX, (f.top + f.bottom) / 2, AxisText::Align::Centre, true));
    // The horizontal title centred over the frame, moved inside the bounds when it is wider than the frame.
    AxisText titleTop = make(m_strTitleX, (f.left + f.right) / 2, f.top - kTitleAbove, AxisText::Align::Centre, false);
    if (bounded && titleTop.w <= m_rcBounds.Width())
        titleTop.x = std::clamp(titleTop.x, m_rcBounds.left + titleTop.w / 2, m_rcBounds.right - (titleTop.w + 1) / 2);
    texts.push_back(titleTop);

    const IntRect titleBox = texts[0].Box();
    for (const auto& [row, s] : labelsY) {
        const AxisText left = make(s, f.left - kLabelBeside, row - 5, AxisText::Align::Right, false);
        if (Overlap(left.Box(), titleBox))
            m_bLeftOut = true;
        else
            texts.push_back(left);
        texts.push_back(make(s, f.right + kLabelBeside, row - 5, AxisText::Align::Left, false));
    }

    // Horizontal labels: one that would run into the last one kept is left out, above and below alike.
    label = 0;
    IntRect lastKept;
    for (size_t i = 0; i < m_ticksX.size(); ++i) {
        if (i % kMajorEvery != 0 || label >= m_labelsX.size()) continue;
        const std::string s = FormatLabel(m_strFormatX, m_labelsX[label++]);
        const AxisText top = make(s, m_ticksX[i], f.top - kLabelAbove, AxisText::Align::Centre, false);
        if (!lastKept.IsEmpty() && top.Box().left < lastKept.right) {
            m_bLeftOut = true;
            continue;
        }
        lastKept = top.Box();
        texts.push_back(top);
        texts.push_back(make(s, m_ticksX[i], f.bottom + kLabelBelow, AxisText::Align::Centre, false));
    }
    return texts;
}

IntRect CAxisScale::DrawnBox(const AxisTextMeasure& measure) {
    const std::vector<AxisText> texts = Texts(measure);
    if (texts.empty()) return IntRect{};
    const IntRect f = Frame();
    // The frame with its outward ticks (8 long) and the pointers beside it (10 wide).
    IntRect box{f.left - 10, f.top - 8, f.right + 10, f.bottom + 8};
    int row = 0;
    if (PointerRow(row)) Grow(box, IntRect{f.left - 10, row - 6, f.right + 11, row + 7});
    for (const AxisText& t : texts) Grow(box, t.Box());
    return box;
}

namespace {

void DrawAxisText(QPainter& dc, const AxisText& t) {
    // A wide box around the anchor; the alignment flags place the text in it as the anchor says.
    constexpr int kBox = 2000;
    int flags = Qt::AlignTop | Qt::TextDontClip;
    QRect box;
    switch (t.align) {
        case AxisText::Align::Left: flags |= Qt::AlignLeft; box = QRect(0, 0, kBox, kBox); break;
        case AxisText::Align::Right: flags |= Qt::AlignRight; box = QRect(-kBox, 0, kBox, kBox); break;
        case AxisText::Align::Centre: flags |= Qt::AlignHCenter; box = QRect(-kBox / 2, 0, kBox, kBox); break;
    }
    dc.save();
    dc.translate(t.x, t.y);
    if (t.turned) dc.rotate(-90.0);
    dc.drawText(box, flags, QString::fromUtf8(t.text.data(), static_cast<int>(t.text.size())));
    dc.restore();
}

// The painter's whole device in the painter's coordinates.
IntRect DeviceBounds(QPainter& dc) {
    const QPaintDevice* dev = dc.device();
    if (!dev) return IntRect{};
    const QRect r = dc.transform().inverted().mapRect(QRect(0, 0, dev->width(), dev->height()));
    return IntRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

}  // namespace

void CAxisScale::Draw(QPainter& dc) {
    if (!HasAxes()) return;
    dc.save();
    // Qt always finds some font, so the font-failure message IDS_FONT_ERROR can never arise here.
    dc.setFont(AxisFont());
    dc.setPen(QPen(Qt::black, 1));
    dc.setBrush(Qt::NoBrush);

    const IntRect f = Frame();
    dc.drawRect(f.left, f.top, f.Width() - 1, f.Height() - 1);

    const IntRect given = m_rcBounds;
    if (m_rcBounds.IsEmpty()) m_rcBounds = DeviceBounds(dc);
    const std::vector<AxisText> texts = Texts(AxisTextMeasure::Font());  // also computes the ticks
    m_rcBounds = given;

    // The time-zero pointers sit on the frame, between it and the labels, pointing at the row.
    int row = 0;
    if (PointerRow(row)) {
        DrawMarkerTriangle(dc, true, f.left - 10, row, 0xFF0000);
        DrawMarkerTriangle(dc, false, f.right, row, 0xFF0000);
    }
    for (size_t i = 0; i < m_ticksY.size(); ++i) {
        const bool minor = (m_nFirstTickY + static_cast<long long>(i)) % kMajorEvery != 0;
        DrawRowTick(dc, f.left, m_ticksY[i], false, minor, 1);
        DrawRowTick(dc, f.right, m_ticksY[i], true, minor, 1);
    }
    for (size_t i = 0; i < m_ticksX.size(); ++i) {
        const bool minor = i % kMajorEvery != 0;
        DrawColumnTick(dc, m_ticksX[i], f.top, false, minor, 1);
        DrawColumnTick(dc, m_ticksX[i], f.bottom, true, minor, 1);
    }
    for (const AxisText& t : texts) DrawAxisText(dc, t);
    dc.restore();
}

}  // namespace gpr
