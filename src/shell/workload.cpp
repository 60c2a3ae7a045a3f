/*
 * Builds the workload bar as a row of labels, each with an empty fixed-size placeholder;
 * paintEvent draws the position, workload segments, battery and GPS texts straight into the
 * placeholders' rectangles from a model that Update refreshes from the application state. The gain
 * slider writes the gain into the display settings and then asks the views to redraw.
 */
#include "shell/workload.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolBar>

#include "model/app_state.h"

namespace gpr {

namespace {
constexpr int kBoxHeight = 22;
struct BoxPlace {
    const char* label;
    int width;
};
// BoxRect indexes the placeholders by the Box value, so the position of each entry here must equal
// its box constant.
constexpr BoxPlace kPlaces[CWorkload::kBoxCount] = {
    {"Pos", 110}, {"Workload", 122}, {"Batt.", 50}, {"Lat.", 124}, {"Lon.", 124}};

QColor ToQColor(Rgb c) { return QColor(c.r, c.g, c.b); }

QFont BoxFont(int boxHeight) {
    QFont f;
    f.setStyleHint(QFont::TypeWriter);
    f.setFamily(QStringLiteral("monospace"));
    f.setFixedPitch(true);
    f.setBold(true);
    // Example: a 22-pixel place is 20 pixels high after BoxRect's inset, which gives an 18-pixel
    // font; the floor of 1 keeps the size valid for very small boxes.
    f.setPixelSize(std::max(1, boxHeight - 2));
    return f;
}

// White on black, right-aligned 2 pixels from the right edge and 1 below the top, clipped to the box.
void PaintText(QPainter& p, const QRect& box, const std::string& text, const QFont& font) {
    p.save();
    p.setClipRect(box);
    p.fillRect(box, Qt::black);
    p.setFont(font);
    p.setPen(ToQColor(kWorkloadWhite));
    p.drawText(box.adjusted(0, 1, -2, 0), Qt::AlignRight | Qt::AlignTop, QString::fromStdString(text));
    p.restore();
}
}  // namespace

CWorkload::CWorkload(CAppState& app, std::function<void()> refreshViews, QWidget* parent)
    : QWidget(parent), m_app(app), m_refreshViews(std::move(refreshViews)) {
    setObjectName(QStringLiteral("workload"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(4);
    for (int i = 0; i < kBoxCount; ++i) {
        row->addWidget(new QLabel(QString::fromUtf8(kPlaces[i].label), this));
        // A place holder, as a static control is: the bar paints into its rectangle.
        auto* place = new QWidget(this);
        place->setFixedSize(kPlaces[i].width, kBoxHeight);
        row->addWidget(place);
        // Only the placeholders are kept; paintEvent reads their position and size on every paint.
        m_boxes[static_cast<size_t>(i)] = place;
    }
    m_pGainSlider = new QSlider(Qt::Horizontal, this);
    m_pGainSlider->setObjectName(QString::number(kGainSliderId));
    m_pGainSlider->setRange(CDisplaySettings::kMinGain, CDisplaySettings::kMaxGain);
    // A page step moves the gain by 2 within the display settings' range.
    m_pGainSlider->setPageStep(2);
    m_pGainSlider->setTickPosition(QSlider::NoTicks);
    m_pGainSlider->setFixedWidth(100);
    // Set from the gain once; later changes of the gain elsewhere do not move it.
    m_pGainSlider->setValue(app.m_display.m_nGain);
    row->addWidget(m_pGainSlider);
    // Every value change, whether from drag, keys or a page step, sets the gain and redraws the
    // views at once.
    connect(m_pGainSlider, &QSlider::valueChanged, this, [this](int v) { OnGainChanged(v); });
}

QToolBar* CWorkload::MakeToolBar(CWorkload* bar, QWidget* parent) {
    auto* tb = new QToolBar(QStringLiteral("Workload"), parent);
    tb->setObjectName(QStringLiteral("workloadBar"));
    tb->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    tb->setFloatable(false);
    // The frame's right-click menu lists every toolbar's toggle; a hidden action is left out of it.
    tb->toggleViewAction()->setVisible(false);
    tb->addWidget(bar);
    return tb;
}

void CWorkload::OnGainChanged(int gain) {
    m_app.m_display.SetGain(gain);
    if (m_refreshViews) m_refreshViews();
}

// Refreshes the model first and only then schedules a repaint, so the next paint reads the new
// values.
void CWorkload::Update() {
    m_model.Update(m_app);
    update();
}

QRect CWorkload::BoxRect(Box box) const {
    const QWidget* place = m_boxes[static_cast<size_t>(box)];
    // Each side is inset by one pixel: a 110x22 place gives a 108x20 box.
    return QRect(place->pos(), place->size()).adjusted(1, 1, -1, -1);
}

void CWorkload::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFont font = BoxFont(BoxRect(kPosition).height());
    PaintText(p, BoxRect(kPosition), m_model.PositionText(), font);

    const QRect w = BoxRect(kWorkload);
    p.setPen(Qt::black);
    for (int i = 0; i < WorkloadModel::kSegments; ++i) {
        const auto [left, right] = WorkloadModel::SegmentEdges(w.left(), w.width(), i);
        p.setBrush(ToQColor(m_model.SegmentColour(i)));
        // The rectangle's corners are inclusive, so right - 1 keeps each segment out of its
        // neighbour's first column.
        p.drawRect(QRect(QPoint(left, w.top()), QPoint(right - 1, w.bottom())));
    }

    const QRect b = BoxRect(kBattery);
    p.setBrush(Qt::black);
    // A rectangle drawn with a pen is one pixel larger than its size, so the box shrinks by one to
    // stay inside.
    p.drawRect(b.adjusted(0, 0, -1, -1));
    // Nothing is filled when the model gives a width of zero or less.
    if (const int fill = m_model.BatteryFillWidth(b.width()); fill > 0)
        p.fillRect(QRect(b.left(), b.top(), fill, b.height()), ToQColor(m_model.BatteryColour()));

    const QFont gpsFont = BoxFont(BoxRect(kLatitude).height());
    PaintText(p, BoxRect(kLatitude), m_model.LatitudeText(), gpsFont);
    PaintText(p, BoxRect(kLongitude), m_model.LongitudeText(), gpsFont);
}

}  // namespace gpr
