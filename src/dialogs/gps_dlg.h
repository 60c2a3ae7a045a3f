#pragma once
// "GPS Settings": the receiver's port, protocol, serial settings and the format of the coordinate files.
#include <QDialog>

#include "dialogs/gps_settings_model.h"

class QComboBox;

namespace gpr {

class CGPSDlg : public QDialog {
    Q_OBJECT
public:
    CGPSDlg(CGPSPort& port, GpsSettingsModel::ListPorts listPorts, QWidget* parent = nullptr);

    // Switches the port off and fills the lists; the caller then runs the dialog (DoModal does both).
    void OnInitDialog();
    int DoModal();

    // OK stores the choices and switches GPS recording on; Cancel and the close box put it back as it was.
    void accept() override;
    void reject() override;

    GpsSettingsModel& Model() { return m_model; }
    QComboBox* PortCombo() const { return m_port; }
    // The six setting lists: protocol, baud rate, data bits, parity, stop bits, file format.
    QComboBox* SettingCombo(int i) const { return m_settings[static_cast<size_t>(i)]; }

private:
    void TakeControls();

    GpsSettingsModel m_model;
    QComboBox* m_port;
    std::array<QComboBox*, 6> m_settings{};
    bool m_bInitialised = false;
};

}  // namespace gpr
