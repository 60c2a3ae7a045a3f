/*
 * Builds the trace-information dock: a body widget reports its size back to the bar, which lays
 * out a label and an amplitude field in the top 20 pixels and a three-column table below.
 * OnShowTraceInfo copies the view's trace into the bar's own array, recomputes the values with the
 * scale callback and refills the table only while the bar is visible. showEvent refills the table
 * when the bar appears. Every text change in the field is sent out through sendAmplitude.
 */
#include "display/trace_info_bar.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QTableWidget>

#include <algorithm>
#include <cstring>

namespace gpr {

namespace {
// Lays the pane's three controls out whenever its body is resized.
class TraceInfoBody : public QWidget {
public:
    TraceInfoBody(QWidget* parent, std::function<void(int, int)> onSize)
        : QWidget(parent), m_onSize(std::move(onSize)) {}

    // Wide enough for the names and values side by side when the dock first opens.
    QSize sizeHint() const override { return QSize(230, 400); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // The base handler runs first, then the layout callback with the new width and height.
        m_onSize(event->size().width(), event->size().height());
    }

private:
    std::function<void(int, int)> m_onSize;
};
}  // namespace

CTraceInfoBar::CTraceInfoBar(QWidget* parent) : QDockWidget(QStringLiteral("Trace info"), parent) {
    // The object name carries the bar id, giving the dock the fixed name bar59424.
    setObjectName(QStringLiteral("bar%1").arg(kBarId));
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    // DockWidgetClosable is left out, so the title bar offers no close button.
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    auto* body = new TraceInfoBody(this, [this](int w, int h) { OnSize(w, h); });
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    m_label = new QLabel(QStringLiteral("Max amplitude:"), body);
    m_label->setFont(font);
    // The field starts with the text of m_nAmplitude, 32000.
    m_editAmplitude = new QLineEdit(QString::number(m_nAmplitude), body);
    m_editAmplitude->setFont(font);
    // Only a click puts the caret here: digits typed in the field are no marker keys, so it must not take
    // the keyboard from the view on its own when the pane opens.
    m_editAmplitude->setFocusPolicy(Qt::ClickFocus);
    m_list = new QTableWidget(0, 3, body);
    m_list->setHorizontalHeaderLabels({QStringLiteral("Parameter"), QStringLiteral("Value"), QStringLiteral("Unit")});
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft);
    m_list->horizontalHeader()->setSectionsMovable(true);
    m_list->verticalHeader()->hide();
    m_list->setShowGrid(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The table takes neither focus nor edits, so it never draws keys away from where they go.
    m_list->setFocusPolicy(Qt::NoFocus);
    body->setMinimumSize(120, 120);
    setWidget(body);
    // The twelve rows are shown with zero values before any trace arrives.
    FillList();
    // Connected only after the field has its first text, so construction sends no amplitude.
    connect(m_editAmplitude, &QLineEdit::textChanged, this, [this] { OnEditChange(); });
}

void CTraceInfoBar::OnSize(int w, int h) {
    // The table fills everything below the 20-pixel strip. The label takes the left half and the
    // field the rest, so a width of 231 gives 115 and 116.
    m_list->setGeometry(0, 20, w, std::max(0, h - 20));
    m_label->setGeometry(0, 0, w / 2, 20);
    m_editAmplitude->setGeometry(w / 2, 0, w - w / 2, 20);
}

// Every close request is ignored, so the dock cannot be closed from its own window.
void CTraceInfoBar::closeEvent(QCloseEvent* event) { event->ignore(); }

void CTraceInfoBar::showEvent(QShowEvent* event) {
    QDockWidget::showEvent(event);
    // The table was not redrawn while hidden.
    FillList();
}

void CTraceInfoBar::OnEditChange() {
    if (sendAmplitude) sendAmplitude(AmplitudeFromText(m_editAmplitude->text().toStdString()));
}

void CTraceInfoBar::OnShowTraceInfo(const int16_t* trace, size_t length, const int16_t samples[2]) {
    if (trace) {
        // At most the array's 2048 samples are copied; a shorter trace leaves the tail of the
        // previous one in place.
        const size_t n = std::min(length, m_trace.size());
        std::memcpy(m_trace.data(), trace, n * sizeof(int16_t));
    }
    m_nSample1 = samples[0];
    m_nSample2 = samples[1];
    // Without a scale callback, the default frequency 0 keeps every time at 0 and the unit factor
    // is 1.
    const TraceInfoScale s = scale ? scale() : TraceInfoScale{};
    m_values = ComputeTraceInfo(m_trace.data(), m_nSample1, m_nSample2, s.frequency, s.velocity, s.unitFactor);
    // A hidden table is not refilled here; showEvent catches up when it is shown.
    if (isVisible()) FillList();
}

void CTraceInfoBar::FillList() {
    const auto rows = TraceInfoRows(m_values);
    m_list->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& [name, value] = rows[static_cast<size_t>(r)];
        // setItem replaces the cell's earlier item, and the table owns each new one.
        m_list->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(name)));
        m_list->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(value)));
        m_list->setItem(r, 2, new QTableWidgetItem(QString()));
    }
    // Only the name and value columns are sized to their contents; the unit column stays empty.
    m_list->resizeColumnToContents(0);
    m_list->resizeColumnToContents(1);
}

}  // namespace gpr
