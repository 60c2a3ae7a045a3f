#pragma once
// The wheel calibration dialog without its window: the unit counts the chosen wheel input while the operator
// rolls a known distance; ticks / distance is the calibration in ticks per metre.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gpr {

class CAppState;
class Notifier;

// What OK hands to the callers.
struct WheelCalibration {
    std::string name;
    double calibration = 0.0;  // ticks per metre, above 0
    int16_t direction = 1;     // +1, or -1 when the wheel counted backwards
};

class NewWheelModel {
public:
    static constexpr int kTimerMs = 300;
    static constexpr int kMaxNameChars = 20;
    static constexpr int kMasterSource = 16;

    // timer(true) starts the 300 ms count timer, timer(false) stops it; notifier null: silent.
    NewWheelModel(CAppState& app, Notifier* notifier, std::function<void(bool run)> timer);

    // Source list, default name "Wheel #n", the unit's name for the distance label.
    void OnInitDialog();
    void OnStartCalibration();
    void OnStopCalibration();
    // One 300 ms tick: one read of the count under the driver lock, then the calibration.
    void OnTimer();
    // Every edit of the distance while the dialog is open: recomputed silently, a non-number keeps the last.
    void OnChangeDistance(std::string text);
    void OnChangeName(std::string text);
    // What OK says while the count or the distance is 0.
    static constexpr const char* kNoCalibration =
        "No calibration: roll the wheel over a known distance, stop, and enter the distance travelled.";

    // False (dialog stays open) after the number message or kNoCalibration; true: Result() is ready, with a
    // calibration above 0.
    bool OnOK();
    void OnCancel();

    WheelCalibration Result() const { return {m_strName, m_dCalibration, m_nDirection}; }
    std::string TicksText() const;        // "%d"
    std::string CalibrationText() const;  // "%.2f"
    bool Counting() const { return m_bCounting; }
    bool TimerRunning() const { return m_bTimer; }

    // The controls' contents.
    std::vector<std::string> sources;
    int sourceSelection = 0;
    std::string unitLabel;
    std::string distanceText;

    int16_t m_nDirection = 1;
    std::string m_strName;
    double m_dDistance = 0.0;
    double m_dCalibration = 0.0;
    int16_t m_nSource = kMasterSource;
    int32_t m_nTicks = 0;

private:
    int SelectedSource() const;
    // The calibration of ticks over distance in the current unit; non-finite when it cannot be one.
    double CalibrationFor(double distance) const;
    void UpdateCalibration();
    void WheelInputOff();
    void SetTimer(bool run);

    CAppState& m_app;
    Notifier* m_notifier;
    std::function<void(bool)> m_timer;
    bool m_bCounting = false;
    bool m_bTimer = false;
};

}  // namespace gpr
