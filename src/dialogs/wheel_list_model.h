#pragma once
// The wheel list dialog without its window: one row per wheel preset (the row is the preset index), a new
// preset by a wheel calibration, a delete after the operator's yes. Both act on the presets at once.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/new_wheel_model.h"

namespace gpr {

class CMeasParamSet;
class Notifier;

// The state New and Delete depend on: a calibration drives the unit's wheel inputs and a stop rewrites the
// headers with the trigger's wheel, so neither may run under a measurement.
struct WheelListGate {
    bool connected = false;
    bool measuring = false;
    // A channel holds traces: their headers and a continued start take the trigger's wheel, which must stay
    // the one they were recorded with.
    bool triggerFixed = false;
    bool CanNew() const { return connected && !measuring; }
    bool CanDelete() const { return !measuring; }
    // Deleting the trigger's wheel, or one before it, moves the trigger to another wheel (or from the start's
    // fallback onto a wheel).
    bool MovesFixedTrigger(const CMeasParamSet& params, int wheel) const;
};

// "Name (+ 412.35)"; a preset without a name has an empty text.
std::string FormatWheelLabel(const CMeasParamSet& params, int i);
// The preset both callers of the calibration make: its name, its calibration's size and its direction.
void AddCalibratedWheel(CMeasParamSet& params, const WheelCalibration& result);

class WheelListModel {
public:
    using RunCalibration = std::function<std::optional<WheelCalibration>()>;

    WheelListModel(CMeasParamSet& params, Notifier* notifier, RunCalibration runCalibration,
                   std::function<WheelListGate()> gate);

    void OnInitDialog();
    void OnNew();
    void OnDelete();
    WheelListGate Gate() const { return m_gate ? m_gate() : WheelListGate{}; }

    std::vector<std::string> labels;
    int selection = -1;  // -1: none

private:
    // 57610 and true when Delete of the selected wheel would move the trigger of stored traces.
    bool RefusedForStoredTraces();

    CMeasParamSet& m_params;
    Notifier* m_notifier;
    RunCalibration m_runCalibration;
    std::function<WheelListGate()> m_gate;
};

}  // namespace gpr
