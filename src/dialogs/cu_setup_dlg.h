/*
 * Declares the window that mirrors CuSetupModel. It owns one control per model field, and Push and
 * Pull copy values between them around the model's Open and OnOK.
 */
#pragma once
// "Hardware setup": the window of CuSetupModel.
#include <QDialog>

#include "dialogs/cu_setup_model.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace gpr {

class CCUSetup : public QDialog {
    Q_OBJECT
public:
    CCUSetup(QWidget* parent, CuSetupModel& model);
    int DoModal();

private:
    void Push();
    void Pull();
    void OnOK();

    CuSetupModel& m_model;
    QLabel* m_unitText;
    QCheckBox* m_checkAudio;
    QCheckBox* m_checkMissed;
    QCheckBox* m_checkKill;
    QCheckBox* m_checkBidirectional;
    QCheckBox* m_checkDcFilter;
    QComboBox* m_comboAdapter;
    QLineEdit* m_editEthCorr;
};

}  // namespace gpr
