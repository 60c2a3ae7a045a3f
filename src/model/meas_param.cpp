/*
 * Handles the parameter set's bookkeeping apart from the file formats: the construction modes,
 * load-once and save-once with their messages, ownership of presets and wheels, and range-checked
 * accessors that turn an out-of-range index into null, 0 or a default. m_bUseFiles, m_bLoaded and
 * m_bSaved together decide whether SaveFiles writes: only a set that uses files, has loaded them,
 * and has not yet saved or been taken over. DefaultPreset is the fallback antenna record.
 */
#include "model/meas_param.h"

#include "platform/notifier.h"
#include "platform/paths.h"
#include "resources/string_table.h"

namespace gpr {

// Name, enable flag, antenna separation, signal position and time zero are not copied; they stay
// per channel.
void CopySlotWideValues(const CMeasParam& from, CMeasParam& to) {
    to.m_nSamples = from.m_nSamples;
    to.m_nFreqSteps = from.m_nFreqSteps;
    to.m_nStacks = from.m_nStacks;
    to.m_nRampIndex = from.m_nRampIndex;
    to.m_dTimeInterval = from.m_dTimeInterval;
    to.m_dDistInterval = from.m_dDistInterval;
    to.m_bEmSensor = from.m_bEmSensor;
}

namespace {
// Without an installed notifier, failures are not reported.
void Show(uint32_t id) {
    if (Notifier* n = GetNotifier()) n->ShowId(id);
}
}  // namespace

CMeasParam DefaultPreset() {
    CMeasParam p;
    p.m_strName = "500 MHz shielded";
    p.m_bEnabled = true;
    p.m_bEmSensor = false;
    p.m_fAntSeparation = 0.16f;
    p.m_nFreqSteps = 8;
    p.m_nRampIndex = 1;
    p.m_nSamples = 400;
    p.m_nSignalPos = 128;
    p.m_nStacks = 2;
    p.m_dDistInterval = 0.1;
    p.m_dTimeInterval = 0.1;
    p.m_nTimeZero = 30;
    return p;
}

CMeasParamSet::CMeasParamSet() : CMeasParamSet(AppDataFolder()) {}

CMeasParamSet::CMeasParamSet(const std::string& folder) {
    if (folder.empty()) {
        m_bUseFiles = false;
        AddDefaultPreset();
        return;
    }
    BuildPaths(folder);
    LoadFiles();
}

CMeasParamSet::CMeasParamSet(NoFiles) : m_bUseFiles(false) { AddDefaultPreset(); }

int CMeasParamSet::CurSlot() const {
    // A stored value outside the unit, such as -1 or 8, reads as slot 0.
    const int s = m_nCurSlot.load();
    return s >= 0 && s < kSlotCount ? s : 0;
}

int CMeasParamSet::CurChannel() const {
    const int c = m_nCurChannel.load();
    return c >= 0 && c < kChannelCount ? c : 0;
}

void CMeasParamSet::SetCurrent(int slot, int channel) {
    m_nCurSlot = static_cast<int16_t>(slot);
    m_nCurChannel = static_cast<int16_t>(channel);
}

CMeasParamSet::CMeasParamSet(const std::string& folder, Deferred) {
    if (folder.empty()) {
        m_bUseFiles = false;
        AddDefaultPreset();
        return;
    }
    // Only the paths are set; m_bLoaded stays false, so neither SaveFiles nor the destructor
    // writes until LoadFiles has run.
    BuildPaths(folder);
}

CMeasParamSet::~CMeasParamSet() { SaveFiles(); }

void CMeasParamSet::SaveFiles() {
    if (!m_bUseFiles || !m_bLoaded || m_bSaved) return;
    // The set is marked saved before writing, so failures are reported once and the destructor
    // does not try again.
    m_bSaved = true;
    // Each file is saved on its own; one failure does not stop the other saves.
    if (!SaveLastUsedParams()) Show(IDS_SAVE_MEAS_PARAMS_FAIL);
    if (!SavePresets()) Show(IDS_SAVE_PRESETS_FAIL);
    if (!SaveGlobalSettings()) Show(IDS_SAVE_GLOBALS_FAIL);
    if (!SaveWheels()) Show(IDS_SAVE_WHEELS_FAIL);
}

void CMeasParamSet::BuildPaths(const std::string& folder) {
    m_strFolder = folder;
    m_strLastUsedPath = JoinPath(folder, "last_used_param");
    m_strPresetPath = JoinPath(folder, "preset_param");
    m_strGlobalPath = JoinPath(folder, "global_settings");
    m_strWheelPath = JoinPath(folder, "wheel_presets");
}

void CMeasParamSet::LoadFiles() {
    if (!m_bUseFiles || m_bLoaded) return;
    // The set is marked loaded before loading, so a second call loads nothing, even after
    // failures.
    m_bLoaded = true;
    CreateFolders(m_strFolder);  // a failure shows as the four load messages
    if (!LoadLastUsedParams()) Show(IDS_LOAD_MEAS_PARAMS_FAIL);
    if (!LoadGlobalSettings()) Show(IDS_LOAD_GLOBALS_FAIL);
    // Only the presets get a fallback: after a failed load, the list holds the default preset
    // instead of staying empty.
    if (!LoadPresets()) {
        Show(IDS_LOAD_ANTENNAS_FAIL);
        AddDefaultPreset();
    }
    if (!LoadWheels()) Show(IDS_LOAD_WHEELS_FAIL);
}

void CMeasParamSet::AddPreset(CMeasParam preset) {
    auto p = std::make_unique<CMeasParam>();
    // The set keeps its own heap copy, so a pointer from PresetAt stays valid while other presets
    // are added.
    p->Copy(preset);
    m_presets.push_back(std::move(p));
}

void CMeasParamSet::AddWheel(CWheel wheel) { m_wheels.push_back(std::make_unique<CWheel>(std::move(wheel))); }

void CMeasParamSet::DeletePreset(int i) {
    if (i < 0 || i >= PresetCount()) return;
    m_presets.erase(m_presets.begin() + i);
}

void CMeasParamSet::DeleteWheel(int i) {
    if (i < 0 || i >= WheelCount()) return;
    m_wheels.erase(m_wheels.begin() + i);
    // A distance trigger behind the deleted wheel keeps naming the same wheel. One on the deleted wheel
    // stays: it names the next wheel, or past the end the start's fallback.
    if (m_nTrigType < 0x80 && m_nTrigType > i) --m_nTrigType;
}

CMeasParam* CMeasParamSet::PresetAt(int i) {
    return i >= 0 && i < PresetCount() ? m_presets[static_cast<size_t>(i)].get() : nullptr;
}
const CMeasParam* CMeasParamSet::PresetAt(int i) const {
    return i >= 0 && i < PresetCount() ? m_presets[static_cast<size_t>(i)].get() : nullptr;
}

CWheel* CMeasParamSet::WheelAt(int i) {
    return i >= 0 && i < WheelCount() ? m_wheels[static_cast<size_t>(i)].get() : nullptr;
}
const CWheel* CMeasParamSet::WheelAt(int i) const {
    return i >= 0 && i < WheelCount() ? m_wheels[static_cast<size_t>(i)].get() : nullptr;
}

double CMeasParamSet::WheelCalibration(int i) const {
    const CWheel* w = WheelAt(i);
    // Both a missing wheel and a stored calibration of 0 or less give kDefaultWheelCalibration.
    return w ? w->UsableCalibration() : kDefaultWheelCalibration;
}

void CMeasParamSet::AddDefaultPreset() {
    // Replaces the whole list; it does not append.
    m_presets.clear();
    m_presets.push_back(std::make_unique<CMeasParam>(DefaultPreset()));
}

CMeasParam* CMeasParamSet::ParamAt(int slot, int channel) {
    if (slot < 0 || slot >= kSlotCount || channel < 0 || channel >= kChannelCount) return nullptr;
    return &m_param[slot][channel];
}
const CMeasParam* CMeasParamSet::ParamAt(int slot, int channel) const {
    if (slot < 0 || slot >= kSlotCount || channel < 0 || channel >= kChannelCount) return nullptr;
    return &m_param[slot][channel];
}

double CMeasParamSet::SysCal(int slot, int ramp) const {
    // The ramp may be any uint16_t from a file; ramp 7, for example, returns 0.0 instead of
    // reading past the row.
    if (slot < 0 || slot >= kSlotCount || ramp < 0 || ramp >= kRampCount) return 0.0;
    return m_dSysCal[slot][ramp];
}

void CMeasParamSet::SetSysCal(int slot, int ramp, double value) {
    if (slot < 0 || slot >= kSlotCount || ramp < 0 || ramp >= kRampCount) return;
    m_dSysCal[slot][ramp] = value;
}

float CMeasParamSet::UnitFactor() const {
    // The match is exact and case-sensitive: "f" or "feet" count as metres.
    if (m_strUnits == "F") return 0.3048f;
    if (m_strUnits == "I") return 0.0254f;
    return 1.0f;
}

std::string CMeasParamSet::UnitName() const {
    if (m_strUnits == "F") return LoadStringText(IDS_UNITS_FEET);
    if (m_strUnits == "I") return LoadStringText(IDS_UNITS_INCHES);
    return LoadStringText(IDS_UNITS_METERS);
}

}  // namespace gpr
