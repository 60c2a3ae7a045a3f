/*
 * Declares the window class over InfoModel: it keeps the model by reference, so the model must
 * outlive the dialog.
 */
#pragma once
// "Measurement information": the window of InfoModel.
#include <QDialog>

#include "dialogs/info_model.h"

class QLineEdit;
class QLabel;

namespace gpr {

class CInfoDlg : public QDialog {
    Q_OBJECT
public:
    CInfoDlg(QWidget* parent, InfoModel& model);
    int DoModal();

    // Null for any field without an editable line edit, including kNone.
    QLineEdit* Edit(InfoModel::Field f) const;

private:
    void Push();
    void Pull();
    void OnOK();

    InfoModel& m_model;
    QLineEdit* m_editAntennas;
    QLineEdit* m_editFrequency;
    QLineEdit* m_editTimeWindow;
    QLineEdit* m_editSamples;
    QLineEdit* m_editInterval;
    QLineEdit* m_editStacks;
    QLineEdit* m_editSeparation;
    QLabel* m_unitInterval;
    QLabel* m_unitSeparation;
    QLineEdit* m_editOperator;
    QLineEdit* m_editCustomer;
    QLineEdit* m_editSite;
    QLineEdit* m_editComment;
};

}  // namespace gpr
