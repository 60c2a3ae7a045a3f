#pragma once
// The measurement settings dialog without a window: its members, the picture of its controls, the rules that
// tie the values together, the live preview tick, the signal-position search, OK and the preset. CParamDlg
// (param_dlg.h) is the thin window around it; tests drive this directly.
//
// Slot-wide values: the start programs samples, frequency steps, stacks, ramp and interval per slot from
// channel 0's record, and the headers take them from there. So those values, with the time and distance
// interval and the sensor flag, are shown from channel 0's record and written to both records of the slot.
// Signal position, time zero, separation, name and the used flag stay per channel.
//
// Everything runs on the UI thread. Once a measurement runs, or either channel of the slot holds traces, the
// dialog writes nothing more: no value, no flag, no trace request; its next tick or OK ends it as Cancel.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/meas_param.h"
#include "model/trace.h"

namespace gpr {

class CAppState;
class CMeasureApp;
class Notifier;

// The limits of what the unit takes and a trace record holds.
inline constexpr int kParamMinSamples = 80;
inline constexpr int kParamMaxSamples = kMaxTraceSamples;
inline constexpr int kParamMaxStacks = 256;
inline constexpr int kParamMaxFreqSteps = 128;
inline constexpr int kParamMaxSignalPos = 65535;
// Product of steps and samples the slider rules keep to.
inline constexpr int kParamMaxStepSamples = 65536;

// Samples kept to 80..2048 and made even (upward, as the slider does).
int ClampParamSamples(long long samples);
// Stacks kept to 1..256 and taken down to a power of two.
int ClampParamStacks(long long stacks);
// The distance interval OK stores for wheel w: a whole number of ticks (at least 1) of the calibration the
// start programs (a missing wheel or an unusable calibration gives 442.7). A product that is not finite
// leaves the interval as given.
double RoundToWheelTicks(const CMeasParamSet& params, int wheel, double metres);

// Where a preview sample or the pointer is drawn, in an area of width W and height H.
int PreviewX(int16_t sample, int width);
int PreviewY(int index, int samples, int height);
// The pointer's row; none when there are no samples or the area has no height.
std::optional<int> PointerY(int timeZero, int samples, int height);
// Time zero for a mouse row y over an area from top to bottom; none when it cannot be computed.
std::optional<int16_t> DragTimeZero(int y, int top, int bottom, int samples);

// The texts, checks and positions of the dialog's controls, as the window shows them.
struct ParamControls {
    std::string presetName;    // 1012
    std::string caption;       // the window's title
    std::string slotInfo;      // 1145
    std::string samples;       // 1015
    std::string stacks;        // 1035
    std::string separation;    // 1148
    std::string signalPos;     // 1024
    std::string frequency;     // 1011
    std::string timeWindow;    // 1019
    std::string stackingTime;  // 1161
    std::string trigInterval;  // 1132: written at opening only, read at OK and by the preset
    std::string trigLabel;     // 1000
    std::string trigUnit;      // 1001
    std::string sepUnit;       // 1168
    bool beeper = false;       // 1135
    bool emSensor = false;     // 1134
    bool autostack = false;    // 1137
    bool emSensorVisible = true;
    bool stacksShown = true;   // slider 1032, edit 1035, 1161, 1162, 1163 (hidden with autostack)
    int ramp = 0;              // combo 1149
    int sliderFreqSteps = 1;   // 1010, 1..128
    int sliderSamples = kParamMinSamples;  // 1014, 80..2048
    int sliderSignalPos = 0;   // 1022, 0..65535
    int sliderStacks = 0;      // 1032, 0..8
};

enum class ParamField { None, Samples, Stacks, Separation };

class ParamDlgModel {
public:
    // Asks for a preset name (caption, prompt); none when the operator cancelled.
    using TextEntry = std::function<std::optional<std::string>(const std::string&, const std::string&)>;

    ParamDlgModel(CMeasureApp& measure, Notifier& notifier, TextEntry enterText);

    // ---- the operations of the window ----
    void Init();  // the opening
    // A user move of a slider to pos (its rule, then the preset-name rule).
    void OnFreqStepsSlider(int pos);
    void OnSamplesSlider(int pos);
    void OnSignalPosSlider(int pos);
    void OnStacksSlider(int pos);
    void OnOtherScroll() { ApplyPresetNameRule(); }
    void OnSelChangeRamp(int index);
    void OnAutostack();
    // A number field committed by the operator (Enter, or the focus leaving it): checked once, with the
    // usual message when it does not parse (the last good values back in the fields); a good value is
    // brought into range and the time window, the stacking time and the sliders follow at once. False when
    // a field failed or the dialog ended.
    bool OnFieldCommitted();

    enum class TickResult { Skipped, Ran, EndDialog };
    // The preview tick; EndDialog once a measurement runs (the window ends as Cancel).
    TickResult Tick();

    enum class OkResult { Stored, FieldFailed, Refused };
    // OK: every field checked first. FieldFailed: message shown, nothing stored, the preview goes on.
    // Refused: a measurement started or the slot holds traces; 57610 shown, nothing stored, the window ends
    // as Cancel.
    OkResult OnOK();
    // "&Save as new preset"; false when nothing was saved (57610 shown when the slot's settings may not change).
    bool OnSaveAsPreset();
    // "Search for signal pos."; false when nothing was found or the search could not run.
    bool OnSearchSignalPosition();

    // Pointer drag over the preview area (rows in the dialog's coordinates); false when time zero did not
    // change.
    bool OnPreviewPress(int y, int top, int bottom);
    bool OnPreviewMove(int y, int top, int bottom);
    void OnPreviewRelease() { m_bDragging = false; }
    // Pause flag: a button press anywhere in the dialog holds the preview; its release or the ramp list's
    // close lets it go on.
    void SetPaused(bool paused) { m_bPreviewPaused = paused; }

    // ---- what the window draws ----
    // Samples of the preview curve: the edited record's, at most 500.
    int PreviewSamples() const;
    // "No Trace" instead of the curve: before the first trace and while code 01 or 02 is set.
    bool ShowsNoTrace() const;
    // A measurement ran while the dialog was open, or the slot holds traces: it writes nothing more.
    bool Ended() const { return m_bEnded; }
    ParamField FailedField() const { return m_failedField; }

    ParamControls ctl;  // the controls; the window copies the operator's edits in and the result out
    // The single-trace service: CMeasureApp::AcquireSingleTrace of the application given, unless a test
    // scripts the traces.
    std::function<void(int16_t* dst, int capacity)> acquire;
    // Where the preview curve runs in an area of width W and height H: the start, then one point per sample.
    struct Point {
        int x, y;
    };
    std::vector<Point> PreviewPolyline(int width, int height) const;

    // ---- the members ----
    double m_dBaseInterval = 0.0;
    uint16_t m_nFreqSteps = 0;
    std::string m_strPresetName;
    int m_nSamples = 0;
    int m_nStacks = 0;
    float m_fAntSeparation = 0.0f;
    int m_nSignalPos = 0;
    float m_fFrequency = 0.0f;
    float m_fTimeWindow = 0.0f;
    bool m_bBeeper = false, m_bEmSensor = false, m_bAutostack = false;
    double m_dStackingTime = 0.0;
    bool m_bDragging = false;
    int16_t m_nTimeZero = 0;
    int m_nRampIndex = 0;
    double m_dTrigInterval = 0.0;
    int16_t m_nSlot = 0, m_nChannel = 0;
    bool m_bInitialized = false;
    std::array<int16_t, kMaxTraceSamples> m_previewTrace{};
    bool m_bPreviewPaused = false;

private:
    CAppState& State();
    CMeasParamSet& Params();
    CMeasParam& Record();
    CMeasParam& SlotRecord(int channel);
    // True once the slot's settings may no longer change (and from then on).
    bool CheckEnded();
    // UpdateData(TRUE): false (message shown, nothing changed) when a field does not parse.
    bool ReadMembers();
    // UpdateData(FALSE).
    void ShowMembers();
    void ApplyClamp();
    void ApplyPresetNameRule();
    void ApplySignalPosMinimum();
    void EndFoundPosHold();
    void ApplyStepSamplesLimit();
    void RecomputeFrequency();
    void RecomputeTimeWindow();
    void SetTrigTexts();
    double ReadTrigInterval() const;
    void WriteTickValues();
    void WriteSlotWide(const CMeasParam& values);
    void StoreInterval(CMeasParam& slotValues, double shown);
    CMeasParam PresetFromMembers(const std::string& name, double trig);
    // One pass of the search at the live record's position; the index of the find, or -1. Sets stop when
    // the pass failed (code 02, unit gone, measurement started).
    int SearchPass(CSTrace& trace, bool& stop);
    std::optional<int> SearchSignalPosition();

    CMeasureApp& m_measure;
    Notifier& m_notifier;
    TextEntry m_enterText;
    ParamField m_failedField = ParamField::None;
    bool m_bEnded = false;
    bool m_bHaveTrace = false;
    // The search's position is kept while the samples change: the unit takes any position with any window,
    // and raising it to steps x samples would move the direct wave far from the pointer and out of the
    // preview. Moving the position or the steps slider applies the minimum again. The parameter set keeps
    // the found position, so a later opening on the same record holds it too.
    bool m_bFoundPosHeld = false;
};

}  // namespace gpr
