#pragma once
// "Wheel Calibration List": the wheel presets, a new one by a calibration, a delete after a yes.
#include <QDialog>
#include <QTimer>

#include "dialogs/wheel_list_model.h"

class QListWidget;
class QPushButton;

namespace gpr {

class CWheelDlg : public QDialog {
    Q_OBJECT
public:
    CWheelDlg(CMeasParamSet& params, Notifier* notifier, WheelListModel::RunCalibration runCalibration,
              std::function<WheelListGate()> gate, QWidget* parent = nullptr);

    void OnInitDialog();
    int DoModal();
    void OnNew();
    void OnDelete();

    WheelListModel& Model() { return m_model; }
    QListWidget* List() const { return m_list; }
    QPushButton* NewButton() const { return m_new; }
    QPushButton* DeleteButton() const { return m_delete; }
    // Buttons follow the unit and measurement state, which may change while the list is open.
    void UpdateButtons();

private:
    void ShowList();

    WheelListModel m_model;
    QListWidget* m_list;
    QPushButton* m_new;
    QPushButton* m_delete;
    QTimer m_refresh;
};

}  // namespace gpr
