/*
 * Shows the wheel calibration dialog over a NewWheelModel, which holds the counting state and the
 * texts shown. The window forwards button, timer and field events to the model and then redraws
 * through ShowState. The model starts and stops the window's timer through the callback given at
 * construction, and each tick runs the model's OnTimer before the digit panels are refreshed.
 * WheelDigits is a black panel drawing white right-aligned text and repainting only when that text
 * changes. OK closes only when the model accepts; otherwise focus returns to the distance field
 * with its text selected.
 */
#include "dialogs/new_wheel.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace gpr {

WheelDigits::WheelDigits(QWidget* parent) : QWidget(parent) { setMinimumSize(160, 36); }

void WheelDigits::SetText(const QString& text)
{
    // ShowState sets both panels on every tick; an unchanged text causes no repaint.
    if (text == m_text) return;
    m_text = text;
    update();
}

void WheelDigits::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A one-pixel border around the black panel is left unpainted.
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    p.fillRect(inner, Qt::black);
    QFont font;
    font.setStyleHint(QFont::TypeWriter);
    font.setWeight(QFont::Bold);
    // The font follows the panel's height: at the minimum 36 pixels the inner rectangle is 34 high
    // and the font 32 pixels; never below 1.
    font.setPixelSize(std::max(1, inner.height() - 2));
    p.setFont(font);
    p.setPen(Qt::white);
    // The clip keeps text wider than the panel from drawing outside it.
    p.setClipRect(inner);
    p.drawText(inner.adjusted(0, 1, -2, 0), Qt::AlignRight | Qt::AlignTop, m_text);
}

CNewWheel::CNewWheel(CAppState& app, Notifier* notifier, QWidget* parent)
    : QDialog(parent),
      m_model(app, notifier, [this](bool run) { run ? m_timer.start() : m_timer.stop(); }),
      m_source(new QComboBox(this)),
      m_start(new QPushButton("&Start calibration", this)),
      m_stop(new QPushButton("St&op calibration", this)),
      m_ticks(new WheelDigits(this)),
      m_calibration(new WheelDigits(this)),
      m_distance(new QLineEdit(this)),
      m_unit(new QLabel("(meters)", this)),
      m_name(new QLineEdit(this))
{
    setWindowTitle("Wheel Calibration");
    m_timer.setInterval(NewWheelModel::kTimerMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
    m_name->setMaxLength(NewWheelModel::kMaxNameChars);
    m_source->setObjectName("combo1141");
    m_distance->setObjectName("edit1017");
    m_name->setObjectName("edit1021");
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Wheel source", this), 0, 0);
    grid->addWidget(m_source, 0, 1);
    grid->addWidget(m_start, 1, 0);
    grid->addWidget(m_stop, 1, 1);
    grid->addWidget(new QLabel("Wheel value (ticks)", this), 2, 0);
    grid->addWidget(m_ticks, 2, 1);
    grid->addWidget(new QLabel("Calibration", this), 3, 0);
    grid->addWidget(m_calibration, 3, 1);
    grid->addWidget(new QLabel("Distance travelled", this), 4, 0);
    grid->addWidget(m_distance, 4, 1);
    grid->addWidget(m_unit, 4, 2);
    grid->addWidget(new QLabel("Name of new calibration", this), 5, 0);
    grid->addWidget(m_name, 5, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    connect(m_start, &QPushButton::clicked, this, [this] { OnStartCalibration(); });
    connect(m_stop, &QPushButton::clicked, this, [this] { OnStopCalibration(); });
    connect(m_source, &QComboBox::currentIndexChanged, this, [this](int i) { m_model.sourceSelection = i; });
    // Unlike the name, a distance edit redraws at once through ShowState.
    connect(m_distance, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_model.OnChangeDistance(t.toStdString());
        ShowState();
    });
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& t) { m_model.OnChangeName(t.toStdString()); });
}

void CNewWheel::OnInitDialog()
{
    m_model.OnInitDialog();
    m_source->clear();
    for (const std::string& s : m_model.sources) m_source->addItem(QString::fromStdString(s));
    m_source->setCurrentIndex(m_model.sourceSelection);
    m_name->setText(QString::fromStdString(m_model.m_strName));
    m_distance->setText(QString::fromStdString(m_model.distanceText));
    m_unit->setText(QString::fromStdString(m_model.unitLabel));
    ShowState();
}

int CNewWheel::DoModal()
{
    // The model is initialised and the controls filled before the dialog runs.
    OnInitDialog();
    return exec();
}

void CNewWheel::ShowState()
{
    // While counting, source, distance, name and Start are disabled; Stop and the dialog buttons
    // stay enabled.
    const bool idle = !m_model.Counting();
    for (QWidget* w : {static_cast<QWidget*>(m_source), static_cast<QWidget*>(m_distance),
                       static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_start)})
        w->setEnabled(idle);
    m_ticks->SetText(QString::fromStdString(m_model.TicksText()));
    m_calibration->SetText(QString::fromStdString(m_model.CalibrationText()));
}

void CNewWheel::OnStartCalibration()
{
    m_model.OnStartCalibration();
    ShowState();
}

void CNewWheel::OnStopCalibration()
{
    m_model.OnStopCalibration();
    ShowState();
}

void CNewWheel::OnTimer()
{
    m_model.OnTimer();
    ShowState();
}

void CNewWheel::accept()
{
    // The model decides whether the values are accepted; the display is refreshed either way.
    const bool ok = m_model.OnOK();
    ShowState();
    if (!ok) {
        // Refused: the distance is focused and selected for retyping, and the dialog stays open.
        m_distance->setFocus();
        m_distance->selectAll();
        return;
    }
    QDialog::accept();
}

void CNewWheel::reject()
{
    // The model is told of the cancel before the dialog closes.
    m_model.OnCancel();
    ShowState();
    QDialog::reject();
}

}  // namespace gpr
