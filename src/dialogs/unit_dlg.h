#pragma once
// "Options" (Scales settings): the distance unit, time or depth on the vertical axis, the current channel's
// time zero and the ground velocity. UnitDlgModel holds the rules over the state record without a window;
// CUnitDlg shows them.
#include <QDialog>

#include <string>

class QButtonGroup;
class QLabel;
class QLineEdit;

namespace gpr {

class CAppState;

class UnitDlgModel {
public:
    explicit UnitDlgModel(CAppState& app) : m_app(app) {}

    // The members from the state: unit from the first letter of the stored unit (any other letter keeps
    // m_nUnit), time zero of the current channel, time or depth, the velocity in the stored unit.
    void Init();
    // A unit radio: stored at once (Cancel keeps it), then Init again, so the velocity follows the unit and
    // typed values give way to the stored ones.
    void ClickUnit(int unit);
    // OK, once every field has been read: the time zero's low 16 bits, the scale, the velocity in metres per
    // microsecond and the unit.
    void Store(int unit, int firstArrival, int verticalScale, float groundVelocity);
    // "<unit name>/µs".
    std::string VelocityLabel() const;

    int m_nUnit = -1;            // 0 metres, 1 feet, 2 inches
    int m_nFirstArrival = 0;     // samples
    int m_nVerticalScale = -1;   // 0 time, 1 depth
    float m_fGroundVelocity = 0; // display units per microsecond

private:
    CAppState& m_app;
};

class CUnitDlg : public QDialog {
public:
    explicit CUnitDlg(CAppState& app, QWidget* parent = nullptr);

    // Runs the dialog; QDialog::Accepted after an OK whose fields all parsed.
    int DoModal() { return exec(); }

    // The handlers, also for tests.
    void OnUnitClicked(int unit);
    // Reads every field first; a field that does not parse shows its message, keeps the dialog open and
    // stores nothing.
    bool OnOK();

    UnitDlgModel& Model() { return m_model; }
    QLineEdit* FirstArrivalEdit() const { return m_firstArrival; }
    QLineEdit* VelocityEdit() const { return m_velocity; }
    QButtonGroup* UnitGroup() const { return m_units; }
    QButtonGroup* ScaleGroup() const { return m_scale; }
    QLabel* VelocityUnit() const { return m_velocityUnit; }

private:
    // The members into the controls.
    void ShowMembers();

    UnitDlgModel m_model;
    QButtonGroup* m_units;
    QButtonGroup* m_scale;
    QLineEdit* m_firstArrival;
    QLineEdit* m_velocity;
    QLabel* m_velocityUnit;
};

}  // namespace gpr
