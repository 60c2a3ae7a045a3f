#pragma once
// "Wheel Calibration": counts the unit's wheel ticks while the operator rolls a known distance and shows
// ticks and calibration in large digits.
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include "dialogs/new_wheel_model.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace gpr {

// A number in large bold digits, white on black, right-aligned: readable at arm's length in the field.
class WheelDigits : public QWidget {
public:
    explicit WheelDigits(QWidget* parent = nullptr);
    void SetText(const QString& text);
    const QString& Text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

class CNewWheel : public QDialog {
    Q_OBJECT
public:
    CNewWheel(CAppState& app, Notifier* notifier, QWidget* parent = nullptr);

    void OnInitDialog();
    int DoModal();

    void OnStartCalibration();
    void OnStopCalibration();
    void OnTimer();  // the timer's tick; tests call it directly

    void accept() override;  // stays open when the distance is not a number
    void reject() override;  // stops a running count

    NewWheelModel& Model() { return m_model; }
    WheelCalibration Result() const { return m_model.Result(); }
    QTimer& Timer() { return m_timer; }
    QComboBox* SourceCombo() const { return m_source; }
    QLineEdit* DistanceEdit() const { return m_distance; }
    QLineEdit* NameEdit() const { return m_name; }
    QPushButton* StartButton() const { return m_start; }
    QLabel* UnitLabel() const { return m_unit; }
    WheelDigits* TickDisplay() const { return m_ticks; }
    WheelDigits* CalibrationDisplay() const { return m_calibration; }

private:
    void ShowState();

    NewWheelModel m_model;
    QTimer m_timer;
    QComboBox* m_source;
    QPushButton* m_start;
    QPushButton* m_stop;
    WheelDigits* m_ticks;
    WheelDigits* m_calibration;
    QLineEdit* m_distance;
    QLabel* m_unit;
    QLineEdit* m_name;
};

}  // namespace gpr
