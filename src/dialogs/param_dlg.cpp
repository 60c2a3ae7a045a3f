/*
 * Shows the measurement settings over a ParamDlgModel and keeps both in step with one cycle:
 * Gather copies the widgets into the model's ParamControls, the model acts, Apply writes
 * ParamControls back and DrawPreview repaints the preview. A single-shot timer runs the model's
 * Tick and rearms after each one; Run stops it around operations that may open a message box or
 * text entry. An event filter pauses the model while the left button is held, commits number
 * fields on Enter and forwards preview drags.
 */
#include "dialogs/param_dlg.h"
#include "dialogs/ant_test_dlg.h"
#include "dialogs/noise_test_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QVBoxLayout>

#include "acquisition/measure_app.h"
#include "dialogs/dialog_requests.h"
#include "model/app_state.h"
#include "model/radar_data.h"
#include "platform/notifier.h"
#include "resources/string_ids.h"

namespace gpr {
namespace {

// 90 x 247 dialog units of the 8-point dialog font.
constexpr int kPreviewWidth = 135;
constexpr int kPreviewHeight = 401;
// Fill of the preview while the model has no trace to show.
const QColor kNoTraceGrey(20, 20, 20);

// The preview area shows the image the dialog drew last.
class PreviewArea : public QWidget {
public:
    // The image is held by reference: the dialog's m_previewImage, replaced by DrawPreview, must
    // outlive the area. The fixed size matches the image DrawPreview makes from size(), and
    // WA_OpaquePaintEvent skips clearing a background the image fully covers.
    PreviewArea(QWidget* parent, const QImage& image) : QWidget(parent), m_image(image) {
        setFixedSize(kPreviewWidth, kPreviewHeight);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, 0, m_image);
    }

private:
    const QImage& m_image;
};

// The ramp list: its popup is a window of its own whose button release the dialog never sees.
class RampCombo : public QComboBox {
public:
    RampCombo(QWidget* parent, std::function<void()> onClose) : QComboBox(parent), m_onClose(std::move(onClose)) {}

    // Closing the popup, by a choice or not, runs onClose; the dialog uses it to lift the pause
    // the opening press set, since the matching release goes to the popup.
    void hidePopup() override {
        QComboBox::hidePopup();
        if (m_onClose) m_onClose();
    }

private:
    std::function<void()> m_onClose;
};

QSlider* MakeSlider(QWidget* parent, int lo, int hi) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setRange(lo, hi);
    s->setTickPosition(QSlider::NoTicks);
    return s;
}

QLineEdit* MakeEdit(QWidget* parent, bool readOnly, bool rightAligned = false) {
    auto* e = new QLineEdit(parent);
    e->setReadOnly(readOnly);
    if (rightAligned) e->setAlignment(Qt::AlignRight);
    return e;
}

QCheckBox* MakeCheck(QWidget* parent, const char* text) {
    auto* c = new QCheckBox(QString::fromUtf8(text), parent);
    c->setLayoutDirection(Qt::RightToLeft);  // text left of the box
    return c;
}

void SetText(QLineEdit* e, const std::string& text) {
    const QString t = QString::fromStdString(text);
    // Text the operator is typing stays until it is committed.
    if (e->text() == t || e->isModified()) return;
    // The equality check leaves an unchanged field's cursor and selection alone; the blocker keeps
    // textChanged quiet.
    QSignalBlocker block(e);
    e->setText(t);
}

void SetText(QLabel* l, const std::string& text) {
    // A module or preset name is shown as it is, never as markup.
    l->setTextFormat(Qt::PlainText);
    l->setText(QString::fromStdString(text));
}

void SetChecked(QCheckBox* c, bool on) {
    // These setters emit no change signals, so Apply never feeds back into the handlers.
    QSignalBlocker block(c);
    c->setChecked(on);
}

void SetPosition(QSlider* s, int pos) {
    QSignalBlocker block(s);
    s->setValue(pos);
}

}  // namespace

// False when the dialog may not open and when the model ended it (Ended()); true otherwise.
bool RunParamDlg(QWidget* parent, CMeasureApp& measure, DialogRunner& dialogs) {
    CAppState& st = measure.State();
    // The preview reprograms the unit and its slot-wide values reach both headers of the slot: never while
    // recording, and never for a slot whose stored traces were taken with other values.
    if (!SlotSettingsMayChange(st, st.m_measParams.CurSlot())) {
        measure.Notifier().ShowId(IDS_PROFILE_OPEN);
        return false;
    }
    bool ended = false;
    // The dialog is built inside the runner's callback with the parent it passes, and ended is
    // read before the dialog is destroyed.
    dialogs.Run({DialogId::MeasurementSettings, parent, &measure, [&measure, &ended, &dialogs](QWidget* p) {
                     CParamDlg dlg(p, measure, &dialogs);
                     const int result = dlg.exec();
                     ended = dlg.model().Ended();
                     return DialogResult{result, {}};
                 }});
    return !ended;
}

CParamDlg::CParamDlg(QWidget* parent, CMeasureApp& measure, DialogRunner* dialogs)
    : QDialog(parent), m_dialogs(dialogs ? *dialogs : m_ownDialogs) {
    m_model = std::make_unique<ParamDlgModel>(
        measure, measure.Notifier(), [this](const std::string& caption, const std::string& prompt) {
            StringEntryPrompt entry{caption, prompt};
            DialogRequest request = StringEntryRequest(this, entry);
            request.id = DialogId::PresetName;
            const DialogResult r = m_dialogs.Run(std::move(request));
            return r.Accepted() ? std::optional<std::string>(r.text) : std::nullopt;
        });
    // The hidden test buttons open the tests with no parent.
    m_onNoiseTest = [this, &measure] { RunNoiseTest(measure.State(), measure, m_dialogs); };
    m_onAntennaTest = [this, &measure] { RunAntennaTest(measure.State(), measure, m_dialogs); };
    setObjectName("MeasurementSettings");
    // Order matters: the widgets must exist before Init and Apply fill them, and
    // InstallPauseFilter reaches only children present when it runs.
    BuildControls();
    m_model->Init();
    Apply();
    InstallPauseFilter();
    DrawPreview();
    m_timer = new QTimer(this);
    m_timer->setObjectName(QString("PreviewTimer%1").arg(kPreviewTimerId));
    // Single-shot and rearmed at the end of OnTimer, so ticks never overlap and each interval
    // counts from the end of the previous tick.
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5 % early
    m_timer->setInterval(kPreviewTickMs);
    connect(m_timer, &QTimer::timeout, this, &CParamDlg::OnTimer);
    m_timer->start();
}

CParamDlg::~CParamDlg() {
    // QDialog's own destructor hides the children, which closes the ramp list: that must happen while the
    // model it reports to still exists.
    m_timer->stop();
    hide();
}

void CParamDlg::BuildControls() {
    setWindowTitle("Measurement Settings");
    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    top->addLayout(left);

    auto* presetRow = new QHBoxLayout;
    presetRow->addWidget(new QLabel("Antenna preset:", this));
    m_presetName = MakeEdit(this, true);
    presetRow->addWidget(m_presetName);
    left->addLayout(presetRow);
    m_slotInfo = new QLabel(this);
    left->addWidget(m_slotInfo);
    left->addWidget(BuildAcquisitionGroup());
    left->addWidget(BuildSignalGroup());

    // OK and Cancel reach this class's accept and reject, so OK first commits and checks the
    // fields.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CParamDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CParamDlg::reject);
    left->addWidget(buttons);

    m_preview = new PreviewArea(this, m_previewImage);
    top->addWidget(m_preview, 0, Qt::AlignTop);
}

QWidget* CParamDlg::BuildAcquisitionGroup() {
    auto* box = new QGroupBox("Acquisition parameters", this);
    auto* g = new QGridLayout(box);
    auto* sepLabel = new QLabel("&Antenna Separation", box);
    g->addWidget(sepLabel, 0, 0);
    m_separation = MakeEdit(box, false, true);
    sepLabel->setBuddy(m_separation);
    g->addWidget(m_separation, 0, 1);
    m_sepUnit = new QLabel(box);
    g->addWidget(m_sepUnit, 0, 2);
    // Apply replaces this text with the model's trigLabel.
    m_trigLabel = new QLabel("TrigSrc", box);
    g->addWidget(m_trigLabel, 1, 0);
    m_trigInterval = MakeEdit(box, false, true);
    g->addWidget(m_trigInterval, 1, 1);
    m_trigUnit = new QLabel(box);
    g->addWidget(m_trigUnit, 1, 2);
    m_beeper = MakeCheck(box, "Beeper active");
    m_emSensor = MakeCheck(box, "50/60 Hz sensor active");
    g->addWidget(m_beeper, 2, 0);
    g->addWidget(m_emSensor, 2, 1, 1, 2);
    m_saveAsPreset = new QPushButton("&Save as new preset", box);
    m_noiseTest = new QPushButton("&Noise test", box);
    m_antennaTest = new QPushButton("&Antenna test", box);
    g->addWidget(m_saveAsPreset, 3, 0);
    g->addWidget(m_noiseTest, 3, 1);
    g->addWidget(m_antennaTest, 3, 2);
    // Both tests stay hidden; their handlers plug into m_onNoiseTest and m_onAntennaTest.
    m_noiseTest->hide();
    m_antennaTest->hide();
    connect(m_noiseTest, &QPushButton::clicked, this, [this] {
        if (m_onNoiseTest) m_onNoiseTest();
    });
    connect(m_antennaTest, &QPushButton::clicked, this, [this] {
        if (m_onAntennaTest) m_onAntennaTest();
    });
    ConnectCommit(m_separation);
    connect(m_saveAsPreset, &QPushButton::clicked, this, [this] {
        // Saving a preset may open the name prompt, so it runs through Run with the timer stopped;
        // a failed field then takes the focus.
        Run([this] { m_model->OnSaveAsPreset(); });
        FocusFailedField();
    });
    return box;
}

QWidget* CParamDlg::BuildSignalGroup() {
    auto* box = new QGroupBox("Signal parameters", this);
    auto* g = new QGridLayout(box);
    int row = 0;
    auto addRow = [&](const char* label, QSlider* slider, QWidget* edit, const char* unit) {
        auto* text = new QLabel(label, box);
        text->setBuddy(slider);  // the mnemonic moves the focus to the slider
        g->addWidget(text, row, 0);
        g->addWidget(slider, row, 1);
        g->addWidget(edit, row, 2);
        if (unit) g->addWidget(new QLabel(unit, box), row, 3);
        ++row;
    };
    m_sliderSamples = MakeSlider(box, kParamMinSamples, kParamMaxSamples);
    m_timeWindow = MakeEdit(box, true);
    addRow("Time &Window", m_sliderSamples, m_timeWindow, "ns");
    g->addWidget(new QLabel("Samples", box), row, 0);
    m_samples = MakeEdit(box, false);
    g->addWidget(m_samples, row++, 2);
    m_sliderFreqSteps = MakeSlider(box, 1, kParamMaxFreqSteps);
    m_frequency = MakeEdit(box, true);
    addRow("Sampling &Frequency", m_sliderFreqSteps, m_frequency, "MHz");
    m_sliderSignalPos = MakeSlider(box, 0, kParamMaxSignalPos);
    m_signalPos = MakeEdit(box, true);
    addRow("Signal &Position", m_sliderSignalPos, m_signalPos, nullptr);
    m_search = new QPushButton("Search for signal pos.", box);
    g->addWidget(m_search, row++, 2);
    m_sliderStacks = MakeSlider(box, 0, 8);
    m_stacks = MakeEdit(box, false);
    addRow("Number of Sta&cks", m_sliderStacks, m_stacks, nullptr);
    m_autostack = MakeCheck(box, "Autostack");
    g->addWidget(m_autostack, row++, 2);
    m_stackingLabel = new QLabel("Stacking time", box);
    m_stackingTime = MakeEdit(box, true);
    m_stackingUnit = new QLabel("s.", box);
    g->addWidget(m_stackingLabel, row, 0);
    g->addWidget(m_stackingTime, row, 2);
    g->addWidget(m_stackingUnit, row++, 3);
    g->addWidget(new QLabel("Max time window", box), row, 0);
    // The list's closing lifts the pause that a left press on it set; without a model it does
    // nothing.
    m_ramp = new RampCombo(box, [this] {
        if (m_model) m_model->SetPaused(false);
    });
    m_ramp->addItems({"Short", "Medium", "Long"});
    g->addWidget(m_ramp, row++, 1);

    ConnectCommit(m_samples);
    ConnectCommit(m_stacks);
    for (QSlider* s : {m_sliderSamples, m_sliderFreqSteps, m_sliderSignalPos, m_sliderStacks})
        connect(s, &QSlider::actionTriggered, this, [this, s] { OnSliderAction(s); });
    connect(m_search, &QPushButton::clicked, this, [this] { Run([this] { m_model->OnSearchSignalPosition(); }); });
    connect(m_autostack, &QCheckBox::clicked, this, [this] { Run([this] { m_model->OnAutostack(); }); });
    // activated comes only from the operator's choice, never from Apply's setCurrentIndex.
    connect(m_ramp, &QComboBox::activated, this,
            [this](int index) { Run([this, index] { m_model->OnSelChangeRamp(index); }); });
    return box;
}

void CParamDlg::ConnectCommit(QLineEdit* field) {
    // editingFinished comes on Return and on losing focus; only an edited field commits, and its
    // flag is cleared first so a second editingFinished for the same text does nothing.
    connect(field, &QLineEdit::editingFinished, this, [this, field] {
        if (!field->isModified()) return;
        field->setModified(false);
        Run([this] {
            if (!m_model->OnFieldCommitted()) FocusFailedField();
        });
    });
}

bool CParamDlg::OnFieldEnter(QObject* watched, QKeyEvent* key) {
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    auto* field = qobject_cast<QLineEdit*>(watched);
    // Only the three number fields with typed text are handled; other keys and fields go on as
    // usual.
    if (!field || (field != m_samples && field != m_stacks && field != m_separation) || !field->isModified())
        return false;
    // Enter commits the field before the dialog sees it as OK: a field that fails its check keeps the dialog
    // open with the focus on it, and the key goes no further.
    field->setModified(false);
    bool committed = false;
    Run([this, &committed] { committed = m_model->OnFieldCommitted(); });
    // A model that ended also lets the key go on.
    if (committed || m_model->Ended()) return false;
    FocusFailedField();
    return true;
}

void CParamDlg::InstallPauseFilter() {
    installEventFilter(this);
    // Covers the dialog and each child existing now; widgets created later are not watched.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

bool CParamDlg::eventFilter(QObject* watched, QEvent* event) {
    // While m_model is null, events pass straight through.
    if (!m_model) return QDialog::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress && OnFieldEnter(watched, static_cast<QKeyEvent*>(event))) return true;
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) {
        // A left press anywhere in the dialog pauses the model until the matching release.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            m_model->SetPaused(type == QEvent::MouseButtonPress);
    }
    if (watched == m_preview && OnPreviewMouse(event)) return true;
    return QDialog::eventFilter(watched, event);
}

bool CParamDlg::OnPreviewMouse(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto* me = static_cast<QMouseEvent*>(event);
    // Pointer, top and bottom are all in dialog coordinates: with the preview 40 pixels down,
    // height 401, top is 40, bottom 441, and a click 100 pixels into it gives y = 140.
    const int top = m_preview->mapTo(this, QPoint(0, 0)).y();
    const int bottom = top + m_preview->height();
    const int y = m_preview->mapTo(this, me->position().toPoint()).y();
    bool changed = false;
    // Moves go on with or without a button; the model says whether anything changed, and only a
    // change redraws.
    if (type == QEvent::MouseButtonPress && me->button() == Qt::LeftButton)
        changed = m_model->OnPreviewPress(y, top, bottom);
    else if (type == QEvent::MouseMove)
        changed = m_model->OnPreviewMove(y, top, bottom);
    else if (type == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton)
        m_model->OnPreviewRelease();
    if (changed) DrawPreview();
    // Press, move and release over the preview are consumed, whatever the button.
    return true;
}

void CParamDlg::OnSliderAction(QSlider* slider) {
    const int pos = slider->sliderPosition();
    // Gather first so the model sees the other fields as they stand; Apply then shows what the
    // move led to.
    Gather();
    if (slider == m_sliderFreqSteps)
        m_model->OnFreqStepsSlider(pos);
    else if (slider == m_sliderSamples)
        m_model->OnSamplesSlider(pos);
    else if (slider == m_sliderSignalPos)
        m_model->OnSignalPosSlider(pos);
    else
        m_model->OnStacksSlider(pos);
    Apply();
}

void CParamDlg::Run(const std::function<void()>& op) {
    // A message box or the text entry runs an event loop of its own: no tick may run inside it.
    const bool ticking = m_timer && m_timer->isActive();
    if (m_timer) m_timer->stop();
    Gather();
    op();
    Apply();
    DrawPreview();
    if (ticking) m_timer->start();
}

void CParamDlg::OnTimer() {
    m_timer->stop();
    Gather();
    const ParamDlgModel::TickResult result = m_model->Tick();
    Apply();
    // After EndDialog the dialog rejects and the timer stays stopped.
    if (result == ParamDlgModel::TickResult::EndDialog) {
        reject();
        return;
    }
    // Only a tick that ran redraws; otherwise the old preview stays.
    if (result == ParamDlgModel::TickResult::Ran) DrawPreview();
    m_timer->start();
}

void CParamDlg::accept() {
    // OK takes what the fields show, typed or committed.
    for (QLineEdit* field : {m_samples, m_stacks, m_separation}) field->setModified(false);
    // Gather skips modified fields, so clearing their flags makes it read the typed text too;
    // result stays FieldFailed unless OnOK runs.
    ParamDlgModel::OkResult result = ParamDlgModel::OkResult::FieldFailed;
    Run([this, &result] { result = m_model->OnOK(); });
    // A failing field keeps the dialog open and focused, with the timer rearmed by Run.
    if (result == ParamDlgModel::OkResult::FieldFailed) {
        FocusFailedField();
        return;
    }
    m_timer->stop();
    // Stored closes as Accepted; any other result closes as rejected.
    if (result == ParamDlgModel::OkResult::Stored)
        QDialog::accept();
    else
        QDialog::reject();
}

void CParamDlg::FocusFailedField() {
    // selectAll lets the operator type over the rejected value.
    switch (m_model->FailedField()) {
    case ParamField::Samples: m_samples->setFocus(); m_samples->selectAll(); break;
    case ParamField::Stacks: m_stacks->setFocus(); m_stacks->selectAll(); break;
    case ParamField::Separation: m_separation->setFocus(); m_separation->selectAll(); break;
    case ParamField::None: break;
    }
}

void CParamDlg::Gather() {
    ParamControls& c = m_model->ctl;
    // A number field being typed in keeps its last committed value in the model: the tick never reads,
    // clamps or complains about half-typed text.
    auto committed = [](QLineEdit* e, std::string& to) {
        if (!e->isModified()) to = e->text().toStdString();
    };
    committed(m_samples, c.samples);
    committed(m_stacks, c.stacks);
    committed(m_separation, c.separation);
    // The trigger interval and the check boxes are read at every Gather, edited or not.
    c.trigInterval = m_trigInterval->text().toStdString();
    c.beeper = m_beeper->isChecked();
    c.emSensor = m_emSensor->isChecked();
    c.autostack = m_autostack->isChecked();
}

void CParamDlg::Apply() {
    const ParamControls& c = m_model->ctl;
    // The model's caption replaces the title set in BuildControls.
    setWindowTitle(QString::fromStdString(c.caption));
    SetText(m_slotInfo, c.slotInfo);
    SetText(m_presetName, c.presetName);
    SetText(m_samples, c.samples);
    SetText(m_stacks, c.stacks);
    SetText(m_separation, c.separation);
    SetText(m_signalPos, c.signalPos);
    SetText(m_frequency, c.frequency);
    SetText(m_timeWindow, c.timeWindow);
    SetText(m_stackingTime, c.stackingTime);
    SetText(m_trigInterval, c.trigInterval);
    SetText(m_trigLabel, c.trigLabel);
    SetText(m_trigUnit, c.trigUnit);
    SetText(m_sepUnit, c.sepUnit);
    SetChecked(m_beeper, c.beeper);
    SetChecked(m_emSensor, c.emSensor);
    SetChecked(m_autostack, c.autostack);
    m_emSensor->setVisible(c.emSensorVisible);
    // One flag shows or hides the whole stacks group: slider, field, stacking time, its label and
    // unit.
    m_sliderStacks->setEnabled(c.stacksShown);
    for (QWidget* w : std::initializer_list<QWidget*>{m_sliderStacks, m_stacks, m_stackingTime, m_stackingLabel,
                                                      m_stackingUnit})
        w->setVisible(c.stacksShown);
    SetPosition(m_sliderFreqSteps, c.sliderFreqSteps);
    SetPosition(m_sliderSamples, c.sliderSamples);
    SetPosition(m_sliderSignalPos, c.sliderSignalPos);
    SetPosition(m_sliderStacks, c.sliderStacks);
    QSignalBlocker block(m_ramp);
    // An index outside the three entries shows no selection (-1).
    m_ramp->setCurrentIndex(c.ramp >= 0 && c.ramp < m_ramp->count() ? c.ramp : -1);
}

void CParamDlg::DrawPreview() {
    // The image matches the preview's fixed size, so PreviewArea paints it without scaling.
    QImage image(m_preview->size(), QImage::Format_RGB32);
    if (m_model->ShowsNoTrace()) {
        DrawNoTrace(image);
    } else {
        const int W = image.width(), H = image.height();
        image.fill(Qt::white);
        QPainter p(&image);
        QStyleOptionFrame frame;
        frame.rect = image.rect();
        frame.state = QStyle::State_Sunken;
        frame.lineWidth = 2;
        frame.frameShape = QFrame::Panel;
        // A sunken 2-pixel panel frame drawn by the style around the white area.
        style()->drawPrimitive(QStyle::PE_Frame, &frame, &p, m_preview);
        const auto pts = m_model->PreviewPolyline(W, H);
        p.setPen(Qt::black);
        for (size_t i = 1; i < pts.size(); ++i) p.drawLine(pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y);
        // The time-zero marker appears only when PointerY gives a row: a red line across and a red
        // triangle at the left edge pointing inward.
        if (const std::optional<int> y0 = PointerY(m_model->m_nTimeZero, m_model->PreviewSamples(), H)) {
            p.setPen(QPen(QColor(255, 0, 0), 1));
            p.drawLine(1, *y0, W - 1, *y0);
            p.setBrush(QColor(255, 0, 0));
            const QPoint tri[3] = {{1, *y0 - 5}, {1, *y0 + 5}, {10, *y0}};
            p.drawPolygon(tri, 3);
        }
    }
    // PreviewArea paints m_previewImage by reference, so assigning it and calling update is all
    // the repaint needs.
    m_previewImage = image;
    m_preview->update();
}

void CParamDlg::DrawNoTrace(QImage& image) {
    image.fill(kNoTraceGrey);
    QPainter p(&image);
    QFont font;
    font.setStyleHint(QFont::TypeWriter);
    font.setFamily(font.defaultFamily());
    font.setPixelSize(18);
    font.setWeight(QFont::Bold);
    p.setFont(font);
    p.setPen(Qt::white);
    p.setClipRect(image.rect());
    // Bold 18-pixel fixed-pitch text, right-aligned within the first 110 pixels and starting 20
    // pixels down, clipped to the image.
    p.drawText(QRect(0, 20, 110, image.height() - 20), Qt::AlignRight | Qt::AlignTop, "No Trace");
}

}  // namespace gpr
