#pragma once
// "Measurement Settings": the settings of one slot and channel with a live preview of the unit's trace.
// The rules live in ParamDlgModel (param_dlg_model.h); this is the window around it.
//
// The preview tick is a single-shot timer of 200 ms, started again at the end of each tick, so a slow trace
// or a message box never lets ticks pile up. A button press anywhere in the dialog holds the preview until
// its release (so it stands still while a slider or the pointer is dragged); the ramp list's popup is a
// window of its own, so its closing lets the preview go on.
#include <QDialog>
#include <QImage>
#include <functional>
#include <memory>

#include "dialogs/dialog_runner.h"
#include "dialogs/param_dlg_model.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;

namespace gpr {

class CMeasureApp;

// Opens the dialog on the current slot and channel. False, after message 57610, when it refuses: while a
// measurement runs or when either channel of the slot holds traces; false too when a measurement started
// while it was open and so ended it. True when the operator closed it (OK or Cancel).
bool RunParamDlg(QWidget* parent, CMeasureApp& measure, DialogRunner& dialogs);

class CParamDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPreviewTimerId = 27;  // the name the tick had; the timer is a QTimer
    static constexpr int kPreviewTickMs = 200;

    // The dialogs it opens (the preset name, the two tests) run through dialogs; without one, through a
    // runner of its own.
    CParamDlg(QWidget* parent, CMeasureApp& measure, DialogRunner* dialogs = nullptr);
    ~CParamDlg() override;

    ParamDlgModel& model() { return *m_model; }
    // The tick, as the timer runs it: the model's tick, the controls, the drawing, the timer again.
    void OnTimer();
    QTimer* previewTimer() const { return m_timer; }
    // What the preview area shows now.
    const QImage& previewImage() const { return m_previewImage; }
    QWidget* previewArea() const { return m_preview; }

    // The noise test (1046) and the antenna test (1048) are hidden; their handlers plug in here.
    std::function<void()> m_onNoiseTest;
    std::function<void()> m_onAntennaTest;

    // Controls, for tests and the demo.
    QLineEdit* samplesEdit() const { return m_samples; }
    QLineEdit* stacksEdit() const { return m_stacks; }
    QLineEdit* separationEdit() const { return m_separation; }
    QLineEdit* trigIntervalEdit() const { return m_trigInterval; }
    QLineEdit* presetNameEdit() const { return m_presetName; }
    QSlider* freqStepsSlider() const { return m_sliderFreqSteps; }
    QSlider* samplesSlider() const { return m_sliderSamples; }
    QSlider* signalPosSlider() const { return m_sliderSignalPos; }
    QSlider* stacksSlider() const { return m_sliderStacks; }
    QComboBox* rampCombo() const { return m_ramp; }
    QCheckBox* emSensorCheck() const { return m_emSensor; }
    QPushButton* searchButton() const { return m_search; }
    QPushButton* saveAsPresetButton() const { return m_saveAsPreset; }
    QPushButton* noiseTestButton() const { return m_noiseTest; }
    QPushButton* antennaTestButton() const { return m_antennaTest; }

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    QWidget* BuildSignalGroup();
    QWidget* BuildAcquisitionGroup();
    void InstallPauseFilter();
    // Enter or the focus leaving a number field commits what was typed into it.
    void ConnectCommit(QLineEdit* field);
    // The operator's edits into the model's picture of the controls, and the model's picture back out.
    void Gather();
    void Apply();
    // Runs a model operation between Gather and Apply, then redraws.
    void Run(const std::function<void()>& op);
    void OnSliderAction(QSlider* slider);
    bool OnPreviewMouse(QEvent* event);
    // Enter in a number field: true when the field failed its check and the key was used up.
    bool OnFieldEnter(QObject* watched, QKeyEvent* key);
    void DrawPreview();
    void DrawNoTrace(QImage& image);
    void FocusFailedField();

    QtDialogRunner m_ownDialogs;
    DialogRunner& m_dialogs;
    std::unique_ptr<ParamDlgModel> m_model;
    QTimer* m_timer = nullptr;
    QImage m_previewImage;

    QLineEdit* m_presetName = nullptr;
    QLabel* m_slotInfo = nullptr;
    QLineEdit* m_separation = nullptr;
    QLabel* m_sepUnit = nullptr;
    QLabel* m_trigLabel = nullptr;
    QLineEdit* m_trigInterval = nullptr;
    QLabel* m_trigUnit = nullptr;
    QCheckBox* m_beeper = nullptr;
    QCheckBox* m_emSensor = nullptr;
    QCheckBox* m_autostack = nullptr;
    QPushButton* m_saveAsPreset = nullptr;
    QPushButton* m_noiseTest = nullptr;
    QPushButton* m_antennaTest = nullptr;
    QSlider* m_sliderSamples = nullptr;
    QLineEdit* m_timeWindow = nullptr;
    QLineEdit* m_samples = nullptr;
    QSlider* m_sliderFreqSteps = nullptr;
    QLineEdit* m_frequency = nullptr;
    QSlider* m_sliderSignalPos = nullptr;
    QLineEdit* m_signalPos = nullptr;
    QPushButton* m_search = nullptr;
    QSlider* m_sliderStacks = nullptr;
    QLineEdit* m_stacks = nullptr;
    QLabel* m_stackingLabel = nullptr;
    QLineEdit* m_stackingTime = nullptr;
    QLabel* m_stackingUnit = nullptr;
    QComboBox* m_ramp = nullptr;
    QWidget* m_preview = nullptr;
};

}  // namespace gpr
