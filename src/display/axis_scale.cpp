#include "display/axis_scale.h"

#include <QFont>
#include <QPainter>
#include <QPolygon>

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

// Tick spacing in output units for a value spacing: start at one tick per value unit, then move by powers
// of 5 until the ticks lie 6 to 30 units apart. The pair is single precision like the scale it comes from.
// False when the spacing is unusable or no such tick spacing exists within a bounded search.
bool SearchTickStep(float spacing, double& stepOut, double& valueStepOut) {
    if (!std::isfinite(spacing) || !(spacing > 0.0f)) return false;
    float step = 1.0f / spacing;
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

bool CAxisScale::HasAxes() const {
    double a, b;
    return SearchTickStep(m_scale.x, a, b) && SearchTickStep(m_scale.y, a, b) &&
           m_rcValue.right > m_rcValue.left && m_rcValue.bottom > m_rcValue.top;
}

void CAxisScale::ComputeTicks() {
    m_ticksX.clear();
    m_ticksY.clear();
    m_labelsX.clear();
    m_labelsY.clear();
    m_nFirstTickY = 0;
    double stepX, valueStepX, stepY, valueStepY;
    if (!SearchTickStep(m_scale.x, stepX, valueStepX) || !SearchTickStep(m_scale.y, stepY, valueStepY)) return;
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
    const double y0 = static_cast<double>(px.top) + m_nTimeZero;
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

std::vector<AxisText> CAxisScale::Texts() {
    std::vector<AxisText> texts;
    if (!HasAxes()) return texts;
    ComputeTicks();
    const IntRect f = Frame();
    texts.push_back({m_strTitleY, f.left - 44, (f.top + f.bottom) / 2, AxisText::Align::Centre, true});
    texts.push_back({m_strTitleX, (f.left + f.right) / 2, f.top - 44, AxisText::Align::Centre, false});
    size_t label = 0;
    for (size_t i = 0; i < m_ticksY.size(); ++i) {
        if ((m_nFirstTickY + static_cast<long long>(i)) % kMajorEvery != 0 || label >= m_labelsY.size()) continue;
        const std::string s = FormatLabel(m_strFormatY, m_labelsY[label++]);
        texts.push_back({s, f.left - 10, m_ticksY[i] - 5, AxisText::Align::Right, false});
        texts.push_back({s, f.right + 10, m_ticksY[i] - 5, AxisText::Align::Left, false});
    }
    label = 0;
    for (size_t i = 0; i < m_ticksX.size(); ++i) {
        if (i % kMajorEvery != 0 || label >= m_labelsX.size()) continue;
        const std::string s = FormatLabel(m_strFormatX, m_labelsX[label++]);
        texts.push_back({s, m_ticksX[i], f.top - 25, AxisText::Align::Centre, false});
        texts.push_back({s, m_ticksX[i], f.bottom + 10, AxisText::Align::Centre, false});
    }
    return texts;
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

}  // namespace

void CAxisScale::Draw(QPainter& dc) {
    if (!HasAxes()) return;
    dc.save();
    // Qt always finds some font, so the font-failure message IDS_FONT_ERROR can never arise here.
    QFont font("Arial");
    font.setPixelSize(12);
    dc.setFont(font);
    dc.setPen(QPen(Qt::black, 1));
    dc.setBrush(Qt::NoBrush);

    const IntRect f = Frame();
    dc.drawRect(f.left, f.top, f.Width() - 1, f.Height() - 1);

    // Titles, the time-zero pointers, then the ticks of each axis with their labels.
    const std::vector<AxisText> texts = Texts();  // also computes the ticks
    size_t t = 0;
    for (; t < texts.size() && t < 2; ++t) DrawAxisText(dc, texts[t]);

    const IntRect& px = m_rcPixel;
    const long long zeroRow = static_cast<long long>(m_nTimeZero) - m_rcValue.top;
    // Time zero below the first row shown, and on the radargram: a time zero past its bottom has no place.
    if (zeroRow > 0 && zeroRow < px.Height()) {
        const int y = static_cast<int>(px.top + zeroRow);
        DrawMarkerTriangle(dc, true, f.left - 30, y, 0xFF0000);
        DrawMarkerTriangle(dc, false, f.right + 30, y, 0xFF0000);
    }
    for (size_t i = 0; i < m_ticksY.size(); ++i) {
        const bool minor = (m_nFirstTickY + static_cast<long long>(i)) % kMajorEvery != 0;
        DrawRowTick(dc, f.left, m_ticksY[i], false, minor, 1);
        DrawRowTick(dc, f.right, m_ticksY[i], true, minor, 1);
    }
    const size_t labelsY = 2 * m_labelsY.size();
    for (; t < texts.size() && t < 2 + labelsY; ++t) DrawAxisText(dc, texts[t]);
    for (size_t i = 0; i < m_ticksX.size(); ++i) {
        const bool minor = i % kMajorEvery != 0;
        DrawColumnTick(dc, m_ticksX[i], f.top, false, minor, 1);
        DrawColumnTick(dc, m_ticksX[i], f.bottom, true, minor, 1);
    }
    for (; t < texts.size(); ++t) DrawAxisText(dc, texts[t]);
    dc.restore();
}

}  // namespace gpr
