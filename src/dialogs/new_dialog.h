#pragma once
// "Measurement Settings": the window of NewDialogModel.
#include <QDialog>

#include "dialogs/new_dialog_model.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace gpr {

class CNewDialog : public QDialog {
    Q_OBJECT
public:
    CNewDialog(QWidget* parent, NewDialogModel& model);

    // Opens the model, shows it and runs the dialog: QDialog::Accepted after OK.
    int DoModal();

private:
    // The controls into the model and back ("read the members" and "show the members").
    void Pull();
    void Push();
    // Runs a model step between the two.
    template <class F>
    void Step(F step) {
        Pull();
        step();
        Push();
    }
    void OnOK();

    NewDialogModel& m_model;
    QLineEdit* m_editBaseName;
    QLineEdit* m_editDirectory;
    QLabel* m_labelSlot;
    QComboBox* m_comboSlot;
    QLabel* m_labelChannel;
    QComboBox* m_comboChannel;
    QCheckBox* m_checkActive;
    QLineEdit* m_editPresetName;
    QComboBox* m_comboMode;
    QComboBox* m_comboWheel;
    QLabel* m_labelWheelSource;
    QComboBox* m_comboWheelSource;
    QCheckBox* m_checkReverse;
};

}  // namespace gpr
