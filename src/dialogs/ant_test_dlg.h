#pragma once
// The antenna test and the noise test: modal dialogs over their models. Neither is offered to the operator;
// the settings dialog's hidden buttons and the noise-test command open them with no parent.
#include <QDialog>
#include <functional>
#include <string>

#include "dialogs/ant_test_model.h"
#include "dialogs/noise_test_model.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace gpr {

class CAppState;
class CMeasureApp;
class Notifier;

class CAntTest : public QDialog {
    Q_OBJECT
public:
    // notifier null: the program's (GetNotifier()).
    CAntTest(QWidget* parent, CAppState& state, CMeasureApp& measure, Notifier* notifier = nullptr);

    AntTestModel& Model() { return m_model; }
    void OnMeasure();
    void OnNext();
    void OnSave();

public slots:
    // Close, Esc and the close box: asks first.
    void reject() override;

private:
    void ReadFields();
    void ShowFields();

    AntTestModel m_model;
    QCheckBox* m_reference;
    QLineEdit *m_antenna, *m_tPlus, *m_tMinus, *m_r, *m_comment;
    QLineEdit *m_refFrequency, *m_refAmplitude, *m_refDifference, *m_frequency, *m_amplitude, *m_difference;
    QLabel* m_traceNo;
    QPushButton *m_next, *m_save;
};

class CNoiseDlg : public QDialog {
    Q_OBJECT
public:
    CNoiseDlg(QWidget* parent, CAppState& state, CMeasureApp& measure, Notifier* notifier = nullptr,
              LocalTimeSource clock = {});

    NoiseTestModel& Model() { return m_model; }
    void OnMeasure();
    void OnNext();
    void OnSave();

    // The report's save dialog: the chosen path, empty on Cancel. Tests replace it.
    std::function<std::string(QWidget* parent, const std::string& startName)> m_chooseReportFile;

public slots:
    void reject() override;

private:
    void ReadFields();
    void ShowFields();

    NoiseTestModel m_model;
    QLineEdit *m_sn, *m_order, *m_date;
    QProgressBar* m_progress;
};

// Each runs its dialog to the end; the return is the dialog's result.
int RunAntennaTest(CAppState& state, CMeasureApp& measure);
int RunNoiseTest(CAppState& state, CMeasureApp& measure);

}  // namespace gpr
