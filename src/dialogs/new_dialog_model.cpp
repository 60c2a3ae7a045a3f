/*
 * Implements NewDialogModel, the state of the new-measurement dialog's controls and what each
 * action does with the application state in m_app, plus two free helpers for the data folder and
 * the file name's length. Open asks the unit under the driver lock, fills the lists and selects
 * what m_measParams holds. Each handler reads the control fields the window has just pulled and
 * leaves its result in them for the window to push. StoreChoices writes the trigger, wheel source
 * and direction into the state, and ShowStoredTrigger brings them back into the controls while the
 * trigger may not change. OnOK checks the name length and the folder before it lets the dialog
 * close.
 */
#include "dialogs/new_dialog_model.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <system_error>

#include "acquisition/connect.h"
#include "model/app_state.h"
#include "model/text_helpers.h"
#include "platform/notifier.h"
#include "platform/paths.h"
#include "platform/text_file.h"
#include "resources/string_ids.h"

namespace gpr {

namespace {

// Trigger bytes: 0xFF is keyboard, any other value from 0x80 up is time, and lower values index a
// wheel preset.
constexpr uint8_t kTimeTrigger = 0x80;
constexpr uint8_t kKeyTrigger = 0xFF;
// Wheel presets a trigger byte can name (bit 7 set means no wheel).
constexpr int kMaxWheelTrigger = 127;

// The process's working directory follows the data folder, as the program always did; nothing relies on it.
void ChangeWorkingDirectory(const std::string& folder) {
    std::error_code ec;
    // An empty folder leaves the working directory as it is; a failure lands in ec and is not
    // reported.
    if (!folder.empty()) std::filesystem::current_path(folder, ec);
}

}  // namespace

std::string ResolveDataFolder(const std::string& text, const std::string& base) {
    namespace fs = std::filesystem;
    // Example: text "lines" with base "/data/site" gives "/data/site/lines/"; an absolute
    // "/data/x//" gives "/data/x/".
    fs::path p(text);
    if (p.is_relative()) {
        std::error_code ec;
        fs::path root = base.empty() ? fs::current_path(ec) : fs::path(base);
        // A relative base is made absolute against the process's working directory.
        if (root.is_relative()) root = fs::absolute(root, ec);
        p = root / p;
    }
    std::string s = p.lexically_normal().string();
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s + "/";
}

bool DataFileNameFits(const std::string& folder, const std::string& base) {
    // The store numbers with at least four digits; the eight-slot names add the slot and channel.
    const size_t name = base.size() + std::string("_0000_A1.rd3").size();
    return name <= NAME_MAX && folder.size() + name < PATH_MAX;
}

NewDialogModel::NewDialogModel(CAppState& app, Seams seams)
    : m_strDirectory(app.m_strCurrentDir), m_app(app), m_seams(std::move(seams)),
      m_strOpenedFolder(app.m_strCurrentDir) {}

void NewDialogModel::Open() {
    CMeasParamSet& p = m_app.m_measParams;
    ChangeWorkingDirectory(m_app.m_strCurrentDir);
    {
        // The lock lives only in this block: FillLists takes the same lock again. Without a unit
        // the model treats it as slotted.
        ScopedLock driver(m_app.m_pLockDriver);
        m_bSlotted = m_app.gpr ? m_app.gpr->IsSlottedUnit() : true;
        if (m_app.gpr) CheckUnit(m_app);
    }
    // Order matters: FillLists needs m_bSlotted, and UseOneSlotUnit must make slot 0 channel 0
    // current before the current channel is read below.
    m_modeEntries = {"Wheel", "Time", "Keyboard"};
    m_strDirectory = m_app.m_strCurrentDir;
    m_strOpenedFolder = m_app.m_strCurrentDir;
    m_strBaseName = m_app.m_strDefaultFileName;
    FillLists();
    ShowCurrentPresetName();
    if (!m_bSlotted) UseOneSlotUnit();
    // Set before ShowStoredTrigger, which uses it to enable the wheel and source lists.
    m_bTriggerEnabled = TriggerMayChange(m_app);
    ShowStoredTrigger();
    m_bActive = p.m_param[p.CurSlot()][p.CurChannel()].m_bEnabled;
    SelectSlotEntry(p.CurSlot());
    m_channelSel = p.CurChannel();
}

void NewDialogModel::ShowStoredTrigger() {
    const CMeasParamSet& p = m_app.m_measParams;
    const uint8_t trig = p.m_nTrigType;
    // A wheel trigger must index an existing wheel preset and have bit 7 clear.
    const bool wheel = trig < p.WheelCount() && trig <= kMaxWheelTrigger;
    m_wheelSourceEnabled = wheel && m_bTriggerEnabled;
    if (wheel) {
        const int src = p.m_nWheelSource;
        // Source 16 maps to entry 0, slot s to entry s + 1, anything else to no selection: source
        // 2 selects entry 3, "Slot C wheel" if letters run from A.
        m_wheelSourceSel = src == kMasterWheelSource ? kMasterWheelEntry : (src < kSlotCount ? src + 1 : -1);
    }
    SelectModeFor(trig);
    m_wheelEnabled = m_modeSel == kModeWheel && m_bTriggerEnabled;
    // A trigger that names no wheel preset leaves the wheel list without a selection.
    m_wheelSel = m_modeSel == kModeWheel && trig < p.WheelCount() ? trig : -1;
    m_bReverse = p.m_nMeasDirection == -1;
}

void NewDialogModel::FillLists() {
    const CMeasParamSet& p = m_app.m_measParams;
    const float unit = p.UnitFactor();
    m_wheelEntries.clear();
    // Each entry shows the name, the calibration scaled by the unit factor and the sign of the
    // direction.
    for (const auto& w : p.m_wheels)
        m_wheelEntries.push_back(CFormat("%s ( %5.2f %c)", w->m_strName.c_str(), w->m_dCalibration * unit,
                                         w->m_nDirection == 1 ? '+' : '-'));
    m_wheelSourceEntries = {"Master wheel"};
    for (int s = 0; s < kSlotCount; ++s) m_wheelSourceEntries.push_back(CFormat("Slot %s wheel", GetSlotLetter(s).c_str()));
    m_slotEntries.clear();
    // The slot list stays empty for a one-slot unit or without a unit; the wheel-source list is
    // filled either way.
    if (!m_bSlotted || !m_app.gpr) return;
    ScopedLock driver(m_app.m_pLockDriver);
    // Only slots whose first info byte is non-zero are listed, so list index and slot number can
    // differ: slots 0 and 3 give entries 0 and 1.
    for (int s = 0; s < kSlotCount; ++s)
        if (m_app.gpr->ReadSlotInfoByte(s, 0) != 0) m_slotEntries.emplace_back(GetSlotLetter(s), s);
}

void NewDialogModel::UseOneSlotUnit() {
    CMeasParamSet& p = m_app.m_measParams;
    m_bSlotControlsHidden = true;
    m_strSlotLabel = "T4R";
    p.SetCurrent(0, 0);
    m_channelSel = 0;
    for (auto& slot : p.m_param)
        for (auto& c : slot) c.m_bEnabled = false;
    p.m_param[0][0].m_bEnabled = true;
}

void NewDialogModel::SelectSlotEntry(int slot) {
    // -1 when the slot is not in the list.
    m_slotSel = -1;
    for (size_t i = 0; i < m_slotEntries.size(); ++i)
        if (m_slotEntries[i].second == slot) m_slotSel = static_cast<int>(i);
}

void NewDialogModel::SelectModeFor(uint8_t trigger) {
    m_modeSel = trigger == kKeyTrigger ? kModeKeyboard : (trigger >= kTimeTrigger ? kModeTime : kModeWheel);
}

void NewDialogModel::ShowCurrentPresetName() {
    const CMeasParamSet& p = m_app.m_measParams;
    m_strPresetName = p.m_param[p.CurSlot()][p.CurChannel()].m_strName;
}

uint8_t NewDialogModel::TriggerFromControls() const {
    switch (m_modeSel) {
    case kModeWheel:
        // No wheel selected (no wheel presets): the key trigger, as a byte of -1 reads.
        return m_wheelSel >= 0 && m_wheelSel <= kMaxWheelTrigger ? static_cast<uint8_t>(m_wheelSel) : kKeyTrigger;
    case kModeTime:
        return kTimeTrigger;
    case kModeKeyboard:
        return kKeyTrigger;
    default:
        // No mode selected keeps the stored trigger.
        return m_app.m_measParams.m_nTrigType;
    }
}

uint8_t NewDialogModel::WheelSourceFromControls() const {
    if (m_wheelSourceSel == kMasterWheelEntry) return kMasterWheelSource;
    // Entries 1..kSlotCount map back to slots 0..kSlotCount-1: entry 3 gives source 2.
    if (m_wheelSourceSel > 0 && m_wheelSourceSel <= kSlotCount) return static_cast<uint8_t>(m_wheelSourceSel - 1);
    // Nothing selected: the stored source while it names an input, else the master wheel.
    const uint8_t stored = m_app.m_measParams.m_nWheelSource;
    return stored == kMasterWheelSource || stored < kSlotCount ? stored : kMasterWheelSource;
}

void NewDialogModel::StoreChoices() {
    CMeasParamSet& p = m_app.m_measParams;
    // The tick goes to the channel that is current before the switch below, not to the newly
    // selected one.
    p.m_param[p.CurSlot()][p.CurChannel()].m_bEnabled = m_bActive;
    // Asked again on each call, since a channel may have been filled with traces since the dialog
    // opened.
    m_bTriggerEnabled = TriggerMayChange(m_app);
    if (m_bTriggerEnabled) {
        p.m_nTrigType = TriggerFromControls();
        p.m_nWheelSource = WheelSourceFromControls();
        p.m_nMeasDirection = m_bReverse ? -1 : 1;
    } else {
        ShowStoredTrigger();
    }
    if (m_bSlotted) {
        // An out-of-range slot selection keeps the current slot; a channel other than 0 or 1 keeps
        // the current channel.
        const int slot = m_slotSel >= 0 && m_slotSel < static_cast<int>(m_slotEntries.size())
                             ? m_slotEntries[static_cast<size_t>(m_slotSel)].second
                             : p.CurSlot();
        const int channel = m_channelSel == 0 || m_channelSel == 1 ? m_channelSel : p.CurChannel();
        p.SetCurrent(slot, channel);
    } else {
        p.SetCurrent(0, 0);
    }
    // The wheel selection is reset from the state only when the trigger names a wheel; otherwise
    // it keeps the operator's choice.
    if (p.m_nTrigType < p.WheelCount() && p.m_nTrigType <= kMaxWheelTrigger) m_wheelSel = p.m_nTrigType;
    SelectModeFor(p.m_nTrigType);
    // The tick now shows the newly current channel's flag.
    m_bActive = p.m_param[p.CurSlot()][p.CurChannel()].m_bEnabled;
}

bool NewDialogModel::RefuseLockedSlot(int slot) {
    if (SlotSettingsMayChange(m_app, slot)) return false;
    // Without a notifier the refusal is silent, but it is still a refusal.
    if (m_seams.notifier) m_seams.notifier->ShowId(IDS_PROFILE_OPEN);
    return true;
}

// A slot change is handled exactly like a channel change, since both select a new current channel.
void NewDialogModel::OnSelChangeSlot() { OnSelChangeChannel(); }

void NewDialogModel::OnSelChangeChannel() {
    // A slot whose channels hold traces keeps its settings: the lists go back to the current channel.
    const int slot = m_bSlotted && m_slotSel >= 0 && m_slotSel < static_cast<int>(m_slotEntries.size())
                         ? m_slotEntries[static_cast<size_t>(m_slotSel)].second
                         : m_app.m_measParams.CurSlot();
    // Refused: the lists go back to the current slot and channel and nothing is stored.
    if (RefuseLockedSlot(slot)) {
        SelectSlotEntry(m_app.m_measParams.CurSlot());
        m_channelSel = m_app.m_measParams.CurChannel();
        return;
    }
    StoreChoices();
    ShowCurrentPresetName();
}

void NewDialogModel::OnSelChangeMode() {
    // While the trigger is locked any mode choice is undone.
    if (!m_bTriggerEnabled) {
        ShowStoredTrigger();
        return;
    }
    if (m_modeSel != kModeWheel) {
        m_wheelEnabled = false;
        m_wheelSourceEnabled = false;
        return;
    }
    m_wheelEnabled = true;
    // Choosing wheel mode preselects the first preset and the master wheel; with no presets the
    // wheel list has no selection.
    m_wheelSel = m_wheelEntries.empty() ? -1 : 0;
    m_wheelSourceEnabled = true;
    m_wheelSourceSel = kMasterWheelEntry;
}

void NewDialogModel::OnBrowse() {
    const std::string start = DocumentsFolder();
    CreateFolders(start);
    if (!m_seams.chooseFolder) return;
    const std::optional<std::string> chosen = m_seams.chooseFolder(m_pWnd, start);
    if (!chosen) return;
    // Resolved against the folder at opening and taken over at once, before OK and even if the
    // dialog is later cancelled.
    m_strDirectory = ResolveDataFolder(*chosen, m_strOpenedFolder);
    m_app.m_strCurrentDir = m_strDirectory;
}

void NewDialogModel::OnLoadPreset() {
    CMeasParamSet& p = m_app.m_measParams;
    // A locked current slot is refused before the preset count is looked at.
    if (RefuseLockedSlot(p.CurSlot())) return;
    if (p.PresetCount() == 0) {
        if (m_seams.notifier) m_seams.notifier->ShowId(IDS_NO_ANTENNA_PRESETS);
        return;
    }
    const std::optional<int> chosen = m_seams.choosePreset ? m_seams.choosePreset(m_pWnd) : std::nullopt;
    // The chooser may have removed presets: only an index of the list as it is now is read.
    if (chosen) {
        if (const CMeasParam* preset = p.PresetAt(*chosen)) {
            const int slot = p.CurSlot(), channel = p.CurChannel();
            // The preset goes to the current channel; its slot-wide values also go to the other
            // channel of the slot (1 - channel maps 0 to 1 and 1 to 0).
            p.m_param[slot][channel].Copy(*preset);
            CopySlotWideValues(*preset, p.m_param[slot][1 - channel]);
        }
    }
    ShowCurrentPresetName();
}

void NewDialogModel::OnAntennaSettings() {
    // Storing first makes the channel the lists show current, so the settings dialog edits that
    // channel.
    StoreChoices();
    if (m_seams.antennaSettings) m_seams.antennaSettings(m_pWnd);
    ShowCurrentPresetName();
}

void NewDialogModel::OnAdditionalInfo() {
    if (m_seams.additionalInfo) m_seams.additionalInfo(m_pWnd);
}

void NewDialogModel::PickFirstUsedChannel() {
    const CMeasParamSet& p = m_app.m_measParams;
    // Slots in order, channels 0 then 1; the first used one wins. With none used the selections
    // stay as they are.
    for (int s = 0; s < kSlotCount; ++s) {
        // On the eight-slot unit only a slot the list shows can be selected.
        const bool listed = !m_bSlotted || std::any_of(m_slotEntries.begin(), m_slotEntries.end(),
                                                       [s](const auto& e) { return e.second == s; });
        if (!listed) continue;
        for (int c = 0; c < kChannelCount; ++c) {
            if (!p.m_param[s][c].m_bEnabled) continue;
            SelectSlotEntry(s);
            m_channelSel = c;
            return;
        }
    }
}

std::string NewDialogModel::TypedFolder() const { return ResolveDataFolder(m_strDirectory, m_strOpenedFolder); }

std::string NewDialogModel::FolderToTakeOver() const {
    const std::string typed = TypedFolder();
    std::error_code ec;
    // An existing typed folder wins; a missing one falls back to the data folder as it stands.
    return std::filesystem::is_directory(typed, ec) ? typed : m_app.m_strCurrentDir;
}

bool NewDialogModel::DataFolderReady() {
    namespace fs = std::filesystem;
    const std::string folder = TypedFolder();
    std::error_code ec;
    // An existing folder needs no question.
    if (fs::is_directory(folder, ec)) return true;
    Notifier* n = m_seams.notifier;
    // Without a notifier nothing can be asked, so a missing folder keeps the dialog open.
    if (!n || n->Ask(CFormat("The folder %s does not exist.\nDo you want to create it?", folder.c_str()), Buttons::YesNo,
                     Icon::Question, Answer::Yes) != Answer::Yes)
        return false;
    // Success is judged by whether the folder exists afterwards, not by ec; ec only supplies the
    // reason shown.
    fs::create_directories(folder, ec);
    std::error_code check;
    if (fs::is_directory(folder, check)) return true;
    const std::string reason = ec ? ec.message() : std::string("it is not a folder");
    n->ShowText(CFormat("The folder %s cannot be created: %s.", folder.c_str(), reason.c_str()), {}, Buttons::Ok,
                Icon::Warning);
    return false;
}

bool NewDialogModel::OnOK() {
    CMeasParamSet& p = m_app.m_measParams;
    // The shown channel's tick counts before the first used channel is looked for.
    p.m_param[p.CurSlot()][p.CurChannel()].m_bEnabled = m_bActive;
    PickFirstUsedChannel();
    // The lists now show the first used channel: it becomes current at once, so the "Active" tick and the
    // preset name belong to it also when the dialog stays open below.
    StoreChoices();
    ShowCurrentPresetName();
    // The base name is kept even when OK is refused below.
    m_app.m_strDefaultFileName = m_strBaseName;
    // Checked against the typed folder, which need not exist yet.
    if (!DataFileNameFits(TypedFolder(), m_strBaseName)) {
        if (m_seams.notifier) m_seams.notifier->ShowId(IDS_PATH_TOO_LONG);
        return false;
    }
    if (!DataFolderReady()) return false;
    // -1 leaves no channel selected in the rebuilt navigator.
    if (m_seams.rebuildNavigator) m_seams.rebuildNavigator(-1);
    ChangeWorkingDirectory(m_app.m_strCurrentDir);
    return true;
}

}  // namespace gpr
