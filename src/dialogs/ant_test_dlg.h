#pragma once
// The antenna test: a modal dialog over its model. Not offered to the operator; the settings dialog's hidden
// button opens it with no parent.
#include <QDialog>
#include <functional>
#include <string>

#include "dialogs/ant_test_model.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace gpr {

class CAppState;
class CMeasureApp;
class DialogRunner;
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

// Runs the dialog, with no parent, through dialogs; the return is the dialog's result.
int RunAntennaTest(CAppState& state, CMeasureApp& measure, DialogRunner& dialogs);

}  // namespace gpr
