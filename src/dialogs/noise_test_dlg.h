#pragma once
// The noise test: a modal dialog over its model. Not offered to the operator; the settings dialog's hidden
// button and the noise-test command open it with no parent.
#include <QDialog>
#include <functional>
#include <string>

#include "dialogs/noise_test_model.h"

class QLineEdit;
class QProgressBar;

namespace gpr {

class CAppState;
class CMeasureApp;
class DialogRunner;
class Notifier;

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
    // The chooser above through the program's runner.
    void RouteChoosers(DialogRunner& dialogs);

public slots:
    void reject() override;

private:
    void ReadFields();
    void ShowFields();

    NoiseTestModel m_model;
    QLineEdit *m_sn, *m_order, *m_date;
    QProgressBar* m_progress;
};

// Runs the dialog, with no parent, through dialogs, its report chooser too; the return is the dialog's result.
int RunNoiseTest(CAppState& state, CMeasureApp& measure, DialogRunner& dialogs);

}  // namespace gpr
