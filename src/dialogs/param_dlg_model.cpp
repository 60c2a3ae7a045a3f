/*
 * Holds the values of the "Measurement Settings" dialog as members, with `ctl` as the model's
 * picture of the controls' texts, checks and slider positions. Init loads one slot and channel:
 * per-channel values come from that record, and slot-wide values come from channel 0. Slider
 * handlers and field commits run a fixed sequence: read the fields, clamp, apply the step-samples
 * limit, recompute frequency and time window, raise the signal position to its minimum, then
 * ShowMembers writes everything back to `ctl`. Tick writes the values into the slot's records and
 * acquires a preview trace. OnOK stores them and saves. CheckEnded guards the entry points, and
 * once it trips only Init clears it.
 */
#include "dialogs/param_dlg_model.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "acquisition/link/driver.h"
#include "acquisition/measure_app.h"
#include "acquisition/measure_ui.h"
#include "display/field_exchange.h"
#include "model/app_state.h"
#include "model/text_helpers.h"
#include "platform/notifier.h"
#include "platform/text_file.h"
#include "resources/string_ids.h"

namespace gpr {
namespace {

// The search starts at this signal position and steps down. A crossing counts when its pair
// average leaves the trace's mean by more than the threshold. The found wave is placed at sample
// 30, and each search pass uses 2 stacks.
constexpr int kSearchStart = 65000;
constexpr int kSearchThreshold = 2000;
constexpr int kSearchTargetSample = 30;
constexpr int kSearchStacks = 2;
constexpr int kPreviewMaxSamples = 500;
// Slider position p means 1 << p stacks, so the slider reaches at most 256 stacks.
constexpr int kStacksSliderMax = 8;
constexpr double kStackSecondsPerSample = 0.00001;
constexpr const char* kUserTag = "[User]";

// Gives the stacks slider position for a stack count, the exponent that OnStacksSlider turns back
// into 1 << p, capped at kStacksSliderMax.
int StacksSliderPos(int stacks) {
    return std::min(Log2(static_cast<uint16_t>(std::clamp(stacks, 0, 65535))), kStacksSliderMax);
}

// The search's pass: the first index whose pair average, less the trace's mean, passes the threshold.
int FirstCrossing(const CSTrace& trace) {
    // Averaging samples k-1 and k is why k starts at 1. A trace of zero or one sample gives -1.
    const int m = trace.Mean();
    for (int k = 1; k < trace.m_nCount; ++k) {
        const int v = (trace.m_pSamples[k - 1] + trace.m_pSamples[k]) / 2 - m;
        if (std::abs(v) > kSearchThreshold) return k;
    }
    return -1;
}

// Typed stacks and samples are not clamped until the next tick or OK: their product in double.
double StackingTime(int stacks, int samples) {
    // For example, 16 stacks of 512 samples gives 0.08192 s.
    return static_cast<double>(stacks) * samples * kStackSecondsPerSample;
}

}  // namespace

// The clamp is done in long long, so a huge typed value cannot overflow int. An odd count then
// goes up by one, for example 257 becomes 258.
int ClampParamSamples(long long samples) {
    const int n = static_cast<int>(std::clamp<long long>(samples, kParamMinSamples, kParamMaxSamples));
    return n + (n % 2);
}

// The count is clamped to 1..kParamMaxStacks and then stored as 1 << Log2(n), the same
// power-of-two form the stacks slider produces.
int ClampParamStacks(long long stacks) {
    const int n = static_cast<int>(std::clamp<long long>(stacks, 1, kParamMaxStacks));
    return 1 << Log2(static_cast<uint16_t>(n));
}

// When metres times the wheel calibration is not finite, the interval is kept as typed instead of
// rounded.
double RoundToWheelTicks(const CMeasParamSet& params, int wheel, double metres) {
    const double cal = params.WheelCalibration(wheel);
    if (!std::isfinite(metres * cal)) return metres;
    return DistanceIntervalAsProgrammed(metres, cal);
}

// Maps a signed 16-bit sample to a column: -32768 goes to 0 and 0 goes to width/2. With width 400,
// a sample of 16384 gives (0.5+1)*200 = 300.
int PreviewX(int16_t sample, int width) {
    return static_cast<int>((sample / 32768.0 + 1.0) * width * 0.5);
}

// The product is taken in long long so large heights cannot overflow. With height 300 and 500
// samples, index 250 gives 150.
int PreviewY(int index, int samples, int height) {
    if (samples <= 0) return 0;
    return static_cast<int>(static_cast<long long>(height) * index / samples);
}

// Returns no value when there is nothing to scale against. Time zero 30 with 500 samples and
// height 300 gives row 18.
std::optional<int> PointerY(int timeZero, int samples, int height) {
    if (samples <= 0 || height <= 0) return std::nullopt;
    return static_cast<int>(static_cast<long long>(timeZero) * height / samples);
}

// This is the inverse of PointerY, measured from top; a y above top gives a negative time zero.
// With top 10, bottom 310, y 28 and 500 samples, the result is 18*500/300 = 30.
std::optional<int16_t> DragTimeZero(int y, int top, int bottom, int samples) {
    if (samples <= 0 || bottom - top <= 0) return std::nullopt;
    const long long tz = (static_cast<long long>(y) - top) * samples / (bottom - top);
    return static_cast<int16_t>(std::clamp<long long>(tz, INT16_MIN, INT16_MAX));
}

// `acquire` is a replaceable callable that by default reads one trace through the measurement app.
// `enterText` may be empty, and then OnSaveAsPreset gives up.
ParamDlgModel::ParamDlgModel(CMeasureApp& measure, Notifier& notifier, TextEntry enterText)
    : acquire([&measure](int16_t* dst, int capacity) { measure.AcquireSingleTrace(dst, capacity); }),
      m_measure(measure),
      m_notifier(notifier),
      m_enterText(std::move(enterText)) {}

CAppState& ParamDlgModel::State() { return m_measure.State(); }
CMeasParamSet& ParamDlgModel::Params() { return State().m_measParams; }
// Signal position, separation, time zero and name live in this per-channel record. Slot-wide
// values are read from channel 0 and written to both channels through WriteSlotWide.
CMeasParam& ParamDlgModel::Record() { return Params().m_param[m_nSlot][m_nChannel]; }
CMeasParam& ParamDlgModel::SlotRecord(int channel) { return Params().m_param[m_nSlot][channel]; }

// The flag latches: once the slot's settings may no longer change, it stays set even if they later
// may, until Init runs again.
bool ParamDlgModel::CheckEnded() {
    if (!SlotSettingsMayChange(State(), m_nSlot)) m_bEnded = true;
    return m_bEnded;
}

void ParamDlgModel::Init() {
    // OnSelChangeRamp ignores calls until this flag is set.
    m_bInitialized = true;
    m_bEnded = false;
    m_bHaveTrace = false;
    m_bDragging = false;
    CMeasParamSet& ps = Params();
    m_nSlot = static_cast<int16_t>(ps.CurSlot());
    m_nChannel = static_cast<int16_t>(ps.CurChannel());
    const CMeasParam& rec = Record();
    const CMeasParam& ch0 = SlotRecord(0);
    const float factor = ps.UnitFactor();

    m_strPresetName = rec.m_strName;
    const char* channelText = m_nChannel == 0 ? "Internal Tx" : "External Tx ";
    const std::string letter = GetSlotLetter(m_nSlot);
    ctl.caption = CFormat("Settings for '%s' antenna preset - slot %s, channel: %s", m_strPresetName.c_str(),
                          letter.c_str(), channelText);
    std::string module;
    bool slotted = true;
    // The driver is queried under the driver lock. Without a driver the module name stays empty
    // and the unit counts as slotted.
    if (CDriver* drv = m_measure.Driver()) {
        ScopedLock lock(State().m_pLockDriver);
        module = drv->GetModuleName(m_nSlot);
        slotted = drv->IsSlottedUnit();
    }
    ctl.slotInfo = CFormat("Slot %s, channel: %s - %s", letter.c_str(), channelText, module.c_str());

    m_nRampIndex = ch0.m_nRampIndex;
    ctl.ramp = m_nRampIndex;
    // Frequency and time window both derive from this calibration interval for the slot and ramp.
    m_dBaseInterval = ps.SysCal(m_nSlot, m_nRampIndex);

    m_nSamples = ch0.m_nSamples;
    m_nStacks = ch0.m_nStacks;
    m_nSignalPos = rec.m_nSignalPos;
    m_nFreqSteps = ch0.m_nFreqSteps;
    // Separation is stored in the record multiplied by the unit factor. It is divided here for
    // display and multiplied back when written.
    m_fAntSeparation = static_cast<float>(rec.m_fAntSeparation / factor);
    m_bAutostack = ps.m_bAutostack;
    m_nTimeZero = rec.m_nTimeZero;
    // A position the search found holds in every opening until the operator moves it or the steps.
    const std::optional<uint16_t> found = ps.m_foundSignalPos[m_nSlot][m_nChannel];
    // The hold applies only while the stored found position still equals the record's position.
    // Any other value means the record changed since the search.
    m_bFoundPosHeld = found && *found == rec.m_nSignalPos;
    m_dStackingTime = StackingTime(m_nStacks, m_nSamples);

    // The trigger types are tested in this order. A key trigger shows the time interval in display
    // units, a time trigger shows it in raw seconds, and otherwise the distance interval is shown
    // in display units.
    if (IsKeyTrigger(ps.m_nTrigType))
        m_dTrigInterval = ch0.m_dTimeInterval / factor;
    else if (IsTimeOrKeyTrigger(ps.m_nTrigType))
        m_dTrigInterval = ch0.m_dTimeInterval;
    else
        m_dTrigInterval = ch0.m_dDistInterval / factor;
    ctl.trigInterval = CFormat("%f", m_dTrigInterval);

    ctl.sepUnit = ps.UnitName();
    RecomputeFrequency();
    RecomputeTimeWindow();

    // Only the slider positions are clamped here. The members keep their stored values until
    // ApplyClamp.
    ctl.sliderFreqSteps = std::clamp<int>(m_nFreqSteps, 1, kParamMaxFreqSteps);
    ctl.sliderSamples = std::clamp(m_nSamples, kParamMinSamples, kParamMaxSamples);
    ctl.sliderStacks = StacksSliderPos(m_nStacks);
    ctl.sliderSignalPos = std::clamp(m_nSignalPos, 0, kParamMaxSignalPos);

    // The EM sensor counts only on a slotted unit, and its checkbox is shown only there.
    m_bEmSensor = slotted && ch0.m_bEmSensor;
    ctl.emSensorVisible = slotted;
    m_bBeeper = ps.m_bBeeper;
    SetTrigTexts();

    // ShowMembers must run first because OnAutostack calls ReadMembers, which parses `ctl`.
    // Without it, ReadMembers would read texts from before this Init.
    ShowMembers();
    m_bPreviewPaused = false;
    OnAutostack();
}

// Uses the same three-way trigger split as Init and StoreInterval.
void ParamDlgModel::SetTrigTexts() {
    const CMeasParamSet& ps = Params();
    if (IsKeyTrigger(ps.m_nTrigType)) {
        ctl.trigLabel = "Keyboard trig interval";
        ctl.trigUnit = ps.UnitName();
    } else if (IsTimeOrKeyTrigger(ps.m_nTrigType)) {
        ctl.trigLabel = "Trig interval";
        ctl.trigUnit = "s";
    } else {
        ctl.trigLabel = "Trig interval";
        ctl.trigUnit = ps.UnitName();
    }
}

// This leaves slider positions, the ramp and the trig interval text alone; callers set those.
// Stacking time uses %.15g so small products such as 0.00512 show in full.
void ParamDlgModel::ShowMembers() {
    ctl.presetName = m_strPresetName;
    ctl.samples = std::to_string(m_nSamples);
    ctl.stacks = std::to_string(m_nStacks);
    ctl.separation = CFormat("%.6g", static_cast<double>(m_fAntSeparation));
    ctl.signalPos = std::to_string(m_nSignalPos);
    ctl.frequency = CFormat("%.6g", static_cast<double>(m_fFrequency));
    ctl.timeWindow = CFormat("%.6g", static_cast<double>(m_fTimeWindow));
    ctl.stackingTime = CFormat("%.15g", m_dStackingTime);
    ctl.beeper = m_bBeeper;
    ctl.emSensor = m_bEmSensor;
    ctl.autostack = m_bAutostack;
}

// Numbers are parsed over the full int range, and clamping is left to ApplyClamp. On failure no
// number member changes, and m_failedField names the first bad field in the order samples, stacks,
// separation. Separation must also fit in a float.
bool ParamDlgModel::ReadMembers() {
    m_bBeeper = ctl.beeper;
    m_bEmSensor = ctl.emSensorVisible && ctl.emSensor;
    m_bAutostack = ctl.autostack;
    m_failedField = ParamField::None;
    const auto samples = ParseIntegerField(ctl.samples, INT_MIN, INT_MAX);
    const auto stacks = ParseIntegerField(ctl.stacks, INT_MIN, INT_MAX);
    const auto separation = ParseNumberField(ctl.separation);
    if (!samples || !stacks) {
        m_failedField = !samples ? ParamField::Samples : ParamField::Stacks;
        m_notifier.ShowText(kEnterInteger);
        return false;
    }
    if (!separation || std::fabs(*separation) > FLT_MAX) {
        m_failedField = ParamField::Separation;
        m_notifier.ShowText(kEnterNumber);
        return false;
    }
    m_nSamples = static_cast<int>(*samples);
    m_nStacks = static_cast<int>(*stacks);
    m_fAntSeparation = static_cast<float>(*separation);
    return true;
}

void ParamDlgModel::ApplyClamp() {
    m_nSamples = ClampParamSamples(m_nSamples);
    m_nStacks = ClampParamStacks(m_nStacks);
}

void ParamDlgModel::ApplyPresetNameRule() {
    // The tag is added once, and a name already holding it anywhere is kept. For example, "GX450"
    // becomes "[User] GX450".
    if (m_strPresetName.find(kUserTag) == std::string::npos) m_strPresetName = std::string(kUserTag) + " " + m_strPresetName;
}

void ParamDlgModel::RecomputeFrequency() {
    const double product = m_nFreqSteps * m_dBaseInterval;
    // A zero or negative product keeps the previous frequency. For example, 4 steps with a base of
    // 0.00125 gives 1/0.005 = 200.
    if (product > 0.0) m_fFrequency = static_cast<float>(1.0 / product);
}

void ParamDlgModel::RecomputeTimeWindow() {
    const double product = m_nFreqSteps * m_dBaseInterval;
    // With the same product of 0.005 and 512 samples, the time window is 0.005*512*1000 = 2560.
    if (product > 0.0) m_fTimeWindow = static_cast<float>(product * m_nSamples * 1000.0);
}

void ParamDlgModel::ApplyStepSamplesLimit() {
    // When steps times samples exceeds the limit, steps drop to the limit divided by samples,
    // rounded down and at least 1.
    if (static_cast<long long>(m_nFreqSteps) * m_nSamples > kParamMaxStepSamples) {
        const uint16_t before = m_nFreqSteps;
        m_nFreqSteps = static_cast<uint16_t>(std::max(1, kParamMaxStepSamples / m_nSamples));
        ctl.sliderFreqSteps = m_nFreqSteps;
        // With the found position kept, the direct wave stays where it was in time; at fewer steps per
        // sample it lies at a later sample, and the pointer goes with it.
        if (m_bFoundPosHeld && before > 0)
            m_nTimeZero = static_cast<int16_t>(std::clamp<long>(static_cast<long>(m_nTimeZero) * before / m_nFreqSteps,
                                                                INT16_MIN, INT16_MAX));
    }
}

// Unless a found position is held, the signal position is at least steps times samples, capped at
// kParamMaxSignalPos.
void ParamDlgModel::ApplySignalPosMinimum() {
    if (m_bFoundPosHeld) return;
    const long long product = static_cast<long long>(m_nFreqSteps) * m_nSamples;
    if (m_nSignalPos < product) {
        m_nSignalPos = static_cast<int>(std::min<long long>(product, kParamMaxSignalPos));
        ctl.sliderSignalPos = m_nSignalPos;
    }
}

// Moving the steps ends any held search result. The steps then pass the limit before frequency and
// time window use them, and the minimum signal position uses the final product.
void ParamDlgModel::OnFreqStepsSlider(int pos) {
    EndFoundPosHold();
    m_nFreqSteps = static_cast<uint16_t>(std::clamp(pos, 1, kParamMaxFreqSteps));
    ctl.sliderFreqSteps = m_nFreqSteps;
    ApplyStepSamplesLimit();
    RecomputeFrequency();
    RecomputeTimeWindow();
    ApplySignalPosMinimum();
    ShowMembers();
    ApplyPresetNameRule();
}

void ParamDlgModel::EndFoundPosHold() {
    m_bFoundPosHeld = false;
    Params().m_foundSignalPos[m_nSlot][m_nChannel].reset();
}

// This slider leaves the found-position hold in place. Stacking time is recomputed because it
// depends on samples.
void ParamDlgModel::OnSamplesSlider(int pos) {
    pos = std::clamp(pos, kParamMinSamples, kParamMaxSamples);
    ctl.sliderSamples = pos;
    m_nSamples = pos + (pos % 2);
    ApplyStepSamplesLimit();
    RecomputeFrequency();
    RecomputeTimeWindow();
    ApplySignalPosMinimum();
    m_dStackingTime = StackingTime(m_nStacks, m_nSamples);
    ShowMembers();
    ApplyPresetNameRule();
}

void ParamDlgModel::OnSignalPosSlider(int pos) {
    // The hold is ended first so the minimum applies. A drag below steps times samples snaps back
    // up to that product.
    EndFoundPosHold();
    m_nSignalPos = std::clamp(pos, 0, kParamMaxSignalPos);
    ctl.sliderSignalPos = m_nSignalPos;
    ApplySignalPosMinimum();
    ShowMembers();
    ApplyPresetNameRule();
}

void ParamDlgModel::OnStacksSlider(int pos) {
    ctl.sliderStacks = std::clamp(pos, 0, kStacksSliderMax);
    // For example, position 5 gives 32 stacks.
    m_nStacks = 1 << ctl.sliderStacks;
    m_dStackingTime = StackingTime(m_nStacks, m_nSamples);
    ShowMembers();
    ApplyPresetNameRule();
}

// Returns false when the dialog has ended or a field fails; on failure `ctl` gets the last good
// values back. Unlike a slider, a commit leaves the preset name as it is.
bool ParamDlgModel::OnFieldCommitted() {
    if (CheckEnded()) return false;
    if (!ReadMembers()) {
        ShowMembers();
        return false;
    }
    ApplyClamp();
    ApplyStepSamplesLimit();
    RecomputeFrequency();
    RecomputeTimeWindow();
    ApplySignalPosMinimum();
    m_dStackingTime = static_cast<double>(m_nStacks) * m_nSamples * kStackSecondsPerSample;
    ctl.sliderSamples = m_nSamples;
    ctl.sliderStacks = StacksSliderPos(m_nStacks);
    ShowMembers();
    return true;
}

void ParamDlgModel::OnSelChangeRamp(int index) {
    if (!m_bInitialized) return;
    // Fields are read first so the frequency below is current. Their result is ignored, and a bad
    // field simply keeps the old members.
    ReadMembers();
    m_nRampIndex = index;
    ctl.ramp = index;
    m_dBaseInterval = Params().SysCal(m_nSlot, m_nRampIndex);
    // The steps that give the frequency nearest to the one shown; a zero or broken calibration keeps them.
    if (m_dBaseInterval > 0.0 && m_fFrequency > 0.0f) {
        // For example, a shown frequency of 200 with a new base of 0.0025 gives 1/0.5 = 2 steps.
        const double steps = std::floor(1.0 / (m_fFrequency * m_dBaseInterval) + 0.5);
        if (std::isfinite(steps)) m_nFreqSteps = static_cast<uint16_t>(std::clamp(steps, 1.0, 128.0));
    }
    RecomputeFrequency();
    ctl.sliderFreqSteps = std::clamp<int>(m_nFreqSteps, 1, kParamMaxFreqSteps);
    RecomputeTimeWindow();
    ShowMembers();
}

// The stacks controls are hidden while autostack is on.
void ParamDlgModel::OnAutostack() {
    ReadMembers();
    ctl.stacksShown = !m_bAutostack;
}

// Both channels of the slot receive the slot-wide values from the one record passed in.
void ParamDlgModel::WriteSlotWide(const CMeasParam& values) {
    CopySlotWideValues(values, SlotRecord(0));
    CopySlotWideValues(values, SlotRecord(1));
}

// The record is a copy of channel 0 with the tick's values laid over it. The shown trig interval
// goes in as the distance interval, while the time interval, time zero, name and EM sensor are
// left for OnOK.
void ParamDlgModel::WriteTickValues() {
    CMeasParamSet& ps = Params();
    const float factor = ps.UnitFactor();
    CMeasParam slot = SlotRecord(0);
    slot.m_nSamples = static_cast<uint16_t>(m_nSamples);
    slot.m_nStacks = static_cast<int16_t>(m_nStacks);
    slot.m_nFreqSteps = m_nFreqSteps;
    slot.m_dDistInterval = m_dTrigInterval * factor;
    slot.m_nRampIndex = static_cast<uint16_t>(m_nRampIndex);
    WriteSlotWide(slot);
    CMeasParam& rec = Record();
    rec.m_nSignalPos = static_cast<uint16_t>(std::clamp(m_nSignalPos, 0, kParamMaxSignalPos));
    rec.m_fAntSeparation = m_fAntSeparation * factor;
    ps.m_bAutostack = m_bAutostack;
    ps.m_bBeeper = m_bBeeper;
}

// EndDialog is returned once the dialog has ended. Skipped is returned while the unit is off or
// the preview is paused, for example during a search.
ParamDlgModel::TickResult ParamDlgModel::Tick() {
    if (CheckEnded()) return TickResult::EndDialog;
    CAppState& st = State();
    if (!st.pisOn || m_bPreviewPaused) return TickResult::Skipped;
    if (!ReadMembers()) ShowMembers();  // the last good values back into the fields
    ApplyClamp();
    ShowMembers();
    WriteTickValues();
    // The error flags are cleared before acquiring, so the flags read afterwards come from this
    // trace alone. Error 01 takes priority for the message.
    st.m_bMeasError[kMeasErrCode01] = false;
    st.m_bMeasError[kMeasErrCode02] = false;
    acquire(m_previewTrace.data(), kMaxTraceSamples);
    const bool failed01 = st.m_bMeasError[kMeasErrCode01], failed02 = st.m_bMeasError[kMeasErrCode02];
    m_bHaveTrace = !failed01 && !failed02;
    if (failed01)
        m_notifier.ShowId(IDS_MEAS_ERROR_01);
    else if (failed02)
        m_notifier.ShowId(IDS_MEAS_ERROR_02);
    ctl.sliderSamples = m_nSamples;
    ctl.sliderStacks = StacksSliderPos(m_nStacks);
    return TickResult::Ran;
}

double ParamDlgModel::ReadTrigInterval() const { return ParseDecimal(ctl.trigInterval); }

// The distance interval is always set first. A time trigger then rounds to whole ticks, and a
// wheel trigger rounds to wheel ticks, passing the trigger type as the wheel.
void ParamDlgModel::StoreInterval(CMeasParam& slotValues, double shown) {
    const CMeasParamSet& ps = Params();
    const double factor = ps.UnitFactor();
    slotValues.m_dDistInterval = shown * factor;
    if (IsKeyTrigger(ps.m_nTrigType))
        slotValues.m_dTimeInterval = shown * factor;
    else if (IsTimeOrKeyTrigger(ps.m_nTrigType))
        slotValues.m_dTimeInterval = TimeIntervalAsProgrammed(shown);  // whole ticks, as the unit runs it
    else
        slotValues.m_dDistInterval = RoundToWheelTicks(ps, ps.m_nTrigType, slotValues.m_dDistInterval);
}

// On FieldFailed, m_failedField names the field for the view to focus. The trig interval is read
// from its text here, and SaveLastUsedParams runs only after every record is written.
ParamDlgModel::OkResult ParamDlgModel::OnOK() {
    if (CheckEnded()) {
        m_notifier.ShowId(IDS_PROFILE_OPEN);
        return OkResult::Refused;
    }
    if (!ReadMembers()) return OkResult::FieldFailed;
    ApplyClamp();
    m_dTrigInterval = ReadTrigInterval();
    CMeasParamSet& ps = Params();
    CMeasParam& rec = Record();
    rec.m_nSignalPos = static_cast<uint16_t>(std::clamp(m_nSignalPos, 0, kParamMaxSignalPos));
    rec.m_fAntSeparation = m_fAntSeparation * ps.UnitFactor();
    rec.m_nTimeZero = m_nTimeZero;
    rec.m_strName = m_strPresetName;

    CMeasParam slot = SlotRecord(0);
    slot.m_nSamples = static_cast<uint16_t>(m_nSamples);
    slot.m_nStacks = static_cast<int16_t>(m_nStacks);
    slot.m_nFreqSteps = m_nFreqSteps;
    slot.m_nRampIndex = static_cast<uint16_t>(m_nRampIndex);
    slot.m_bEmSensor = m_bEmSensor;
    StoreInterval(slot, m_dTrigInterval);
    WriteSlotWide(slot);

    ps.m_bAutostack = m_bAutostack;
    ps.SetSysCal(m_nSlot, m_nRampIndex, m_dBaseInterval);
    ps.m_bBeeper = m_bBeeper;
    ps.SaveLastUsedParams();
    return OkResult::Stored;
}

CMeasParam ParamDlgModel::PresetFromMembers(const std::string& name, double trig) {
    const CMeasParamSet& ps = Params();
    const float factor = ps.UnitFactor();
    CMeasParam p;
    p.m_strName = name;
    p.m_bEnabled = true;
    p.m_bEmSensor = m_bEmSensor;
    p.m_fAntSeparation = m_fAntSeparation * factor;
    p.m_nFreqSteps = m_nFreqSteps;
    p.m_nRampIndex = static_cast<uint16_t>(m_nRampIndex);
    p.m_nSamples = static_cast<uint16_t>(m_nSamples);
    p.m_nSignalPos = static_cast<uint16_t>(std::clamp(m_nSignalPos, 0, kParamMaxSignalPos));
    p.m_nStacks = static_cast<int16_t>(m_nStacks);
    p.m_nTimeZero = m_nTimeZero;
    p.m_dDistInterval = trig * factor;
    // Only a key trigger scales the time interval by the unit factor; otherwise it is stored as
    // typed.
    p.m_dTimeInterval = IsKeyTrigger(ps.m_nTrigType) ? trig * factor : trig;
    return p;
}

// The trig interval is read before the name entry opens, so it reflects the text at the moment of
// the press.
bool ParamDlgModel::OnSaveAsPreset() {
    if (CheckEnded()) {
        m_notifier.ShowId(IDS_PROFILE_OPEN);
        return false;
    }
    if (!ReadMembers()) return false;
    ApplyClamp();
    const double trig = ReadTrigInterval();
    const std::optional<std::string> name = m_enterText ? m_enterText("Enter new preset name", "Preset name:")
                                                        : std::nullopt;
    // The entry's own event loop may have let a measurement start.
    if (!name) return false;
    if (CheckEnded()) {
        m_notifier.ShowId(IDS_PROFILE_OPEN);
        return false;
    }
    m_strPresetName = OneLineText(*name);
    m_dTrigInterval = trig;
    CMeasParamSet& ps = Params();
    ps.AddPreset(PresetFromMembers(m_strPresetName, trig));
    // The new preset is the last one, so the record copies it, and the slot's other channel then
    // receives its slot-wide values.
    Record().Copy(*ps.PresetAt(ps.PresetCount() - 1));
    CopySlotWideValues(Record(), SlotRecord(1 - m_nChannel));
    ShowMembers();
    return true;
}

// Sets `stop` when the unit is off, a measurement is running or starts, or error 02 is raised
// during acquisition. Otherwise it returns the crossing index or -1.
int ParamDlgModel::SearchPass(CSTrace& trace, bool& stop) {
    CAppState& st = State();
    if (!st.pisOn || st.m_bMeasuring) {
        stop = true;
        return -1;
    }
    st.m_bMeasError[kMeasErrCode02] = false;
    acquire(trace.m_pSamples, trace.m_nCount);
    if (st.m_bMeasError[kMeasErrCode02] || st.m_bMeasuring) {
        stop = true;
        return -1;
    }
    return FirstCrossing(trace);
}

// The record's signal position and stacks are overwritten for the sweep, and the whole record is
// restored afterwards. Window size comes from the record, which Tick has written, not from the
// members.
std::optional<int> ParamDlgModel::SearchSignalPosition() {
    CMeasParam& rec = Record();
    const CMeasParam saved = rec;
    const long long w = static_cast<long long>(rec.m_nSamples) * rec.m_nFreqSteps;
    if (w < 1) return std::nullopt;
    const int steps = rec.m_nFreqSteps;
    m_measure.Ui().BeginWaitCursor();
    rec.m_nSignalPos = kSearchStart;
    rec.m_nStacks = kSearchStacks;
    CSTrace trace(std::min<int>(rec.m_nSamples, kMaxTraceSamples));
    std::optional<int> result;
    bool stop = false;
    // Each pass looks one window earlier. With 512 samples and 4 steps, w is 2048, so the second
    // pass runs at 62952. If it finds k = 99, the result is 62952 - 70*4 = 62672, which puts the
    // crossing at sample 30.
    for (long long pos = kSearchStart; pos > 0 && !stop && !result; pos -= w) {
        rec.m_nSignalPos = static_cast<uint16_t>(pos);
        const int k = SearchPass(trace, stop);
        if (k >= 0)
            result = static_cast<int>(std::clamp<long long>(pos - (k + 1LL - kSearchTargetSample) * steps, 0,
                                                            kParamMaxSignalPos));
    }
    rec = saved;
    m_measure.Ui().EndWaitCursor();
    // Any stop shows error 02, whatever caused it.
    if (stop) m_notifier.ShowId(IDS_MEAS_ERROR_02);
    return result;
}

bool ParamDlgModel::OnSearchSignalPosition() {
    if (CheckEnded() || !ReadMembers()) return false;
    ApplyPresetNameRule();
    // Pausing makes Tick skip while the search acquires traces of its own.
    m_bPreviewPaused = true;
    const std::optional<int> found = SearchSignalPosition();
    if (found) {
        m_nSignalPos = *found;
        // Time zero goes to the sample where the search placed the crossing. The found position is
        // stored in the parameters, so the next Init keeps it held.
        m_nTimeZero = kSearchTargetSample;
        ctl.sliderSignalPos = *found;
        m_bFoundPosHeld = true;
        Params().m_foundSignalPos[m_nSlot][m_nChannel] = static_cast<uint16_t>(*found);
    }
    m_bPreviewPaused = false;
    ShowMembers();
    return found.has_value();
}

int ParamDlgModel::PreviewSamples() const {
    // Reads the record rather than the members, so the count matches the values Tick last wrote
    // and acquired with.
    const CMeasParam& rec = m_measure.State().m_measParams.m_param[m_nSlot][m_nChannel];
    return std::min<int>(rec.m_nSamples, kPreviewMaxSamples);
}

bool ParamDlgModel::ShowsNoTrace() const {
    const CAppState& st = m_measure.State();
    return !m_bHaveTrace || st.m_bMeasError[kMeasErrCode01] || st.m_bMeasError[kMeasErrCode02];
}

// Returns n+1 points: a start at the top centre, then one point per preview sample.
std::vector<ParamDlgModel::Point> ParamDlgModel::PreviewPolyline(int width, int height) const {
    const int n = PreviewSamples();
    std::vector<Point> pts;
    pts.reserve(static_cast<size_t>(n) + 1);
    pts.push_back({width / 2, 0});
    for (int i = 0; i < n; ++i) pts.push_back({PreviewX(m_previewTrace[i], width), PreviewY(i, n, height)});
    return pts;
}

// Only a press inside [top, bottom) starts a drag. The return value says whether time zero
// changed.
bool ParamDlgModel::OnPreviewPress(int y, int top, int bottom) {
    if (y < top || y >= bottom) return false;
    m_bDragging = true;
    return OnPreviewMove(y, top, bottom);
}

bool ParamDlgModel::OnPreviewMove(int y, int top, int bottom) {
    // Returns true only when time zero actually changed, so the caller redraws only then.
    if (!m_bDragging) return false;
    const std::optional<int16_t> tz = DragTimeZero(y, top, bottom, PreviewSamples());
    if (!tz || *tz == m_nTimeZero) return false;
    m_nTimeZero = *tz;
    return true;
}

}  // namespace gpr
