#pragma once
// "Set trace tag interval": the window of TagIntervalModel.
#include <QDialog>

#include "dialogs/tag_interval_model.h"

class QLineEdit;

namespace gpr {

class DorviDlg : public QDialog {
    Q_OBJECT
public:
    DorviDlg(QWidget* parent, TagIntervalModel& model);
    int DoModal() { return exec(); }

private:
    void OnOK();

    TagIntervalModel& m_model;
    QLineEdit* m_editInterval;
    QLineEdit* m_editMultiplier;
};

}  // namespace gpr
