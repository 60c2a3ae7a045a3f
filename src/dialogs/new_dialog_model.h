#pragma once
// The new measurement dialog without its window: the state of its controls and what each control does to
// the application state. CNewDialog shows it; tests drive it directly. The nested dialogs, the folder
// chooser and the navigator's rebuild are seams that the owner binds.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace gpr {

class CAppState;
class Notifier;

// What the operator's folder text becomes as the data folder: absolute (a relative or empty text resolves
// against base) with exactly one trailing "/".
std::string ResolveDataFolder(const std::string& text, const std::string& base);
// Whether the longest file name a start makes from base ("<base>_NNNN_A1.rd3") fits a file name and, in
// folder, a path.
bool DataFileNameFits(const std::string& folder, const std::string& base);

class NewDialogModel {
public:
    enum Mode { kModeWheel = 0, kModeTime = 1, kModeKeyboard = 2 };
    static constexpr int kMasterWheelEntry = 0;
    static constexpr int kMasterWheelSource = 16;

    struct Seams {
        // The folder browser from a start folder; nullopt when cancelled.
        std::function<std::optional<std::string>(QWidget* parent, const std::string& start)> chooseFolder;
        // The antenna preset list as a chooser: the selected index after OK (-1: none), nullopt after Cancel.
        std::function<std::optional<int>(QWidget* parent)> choosePreset;
        // The measurement settings of the current slot and channel.
        std::function<bool(QWidget* parent)> antennaSettings;
        // The measurement information of the current slot and channel.
        std::function<void(QWidget* parent)> additionalInfo;
        // The channel navigator's rebuild (-1: select nothing).
        std::function<void(int)> rebuildNavigator;
        Notifier* notifier = nullptr;
    };

    NewDialogModel(CAppState& app, Seams seams);

    // Opening: asks the unit, fills the lists, selects what the state holds.
    void Open();
    // Takes the controls into the state: used flag, trigger, wheel source, direction, current slot and channel.
    // While a channel holds traces the trigger, wheel source and direction stay as they are (the controls
    // show them again).
    void StoreChoices();
    // A slot or channel chosen in the lists; a slot that holds traces is refused (57610) and the lists go
    // back to the current channel.
    void OnSelChangeSlot();
    void OnSelChangeChannel();
    void OnSelChangeMode();
    void OnBrowse();
    void OnLoadPreset();
    void OnAntennaSettings();
    void OnAdditionalInfo();
    // True when the dialog may close with OK. A typed data folder that does not exist is offered for
    // creation: a surveyor who types a new folder for the day's lines means it to be made. Refused or not
    // creatable (the system's reason shown), the dialog stays open.
    bool OnOK();

    // The folder the command takes over after the dialog, whichever button closed it: the typed folder when
    // it exists, else the data folder as it stands (a missing folder is never taken over).
    std::string FolderToTakeOver() const;

    // ---- the controls ----
    std::vector<std::pair<std::string, int>> m_slotEntries;  // letter, slot number
    int m_slotSel = -1;
    int m_channelSel = -1;  // 0 "Internal", 1 "External"
    std::vector<std::string> m_modeEntries;
    int m_modeSel = -1;
    std::vector<std::string> m_wheelEntries;
    int m_wheelSel = -1;
    bool m_wheelEnabled = true;
    std::vector<std::string> m_wheelSourceEntries;
    int m_wheelSourceSel = -1;
    bool m_wheelSourceEnabled = true;
    std::string m_strPresetName;  // edit 1204
    std::string m_strBaseName;    // edit 1006
    std::string m_strDirectory;   // edit 1002
    bool m_bActive = false;
    bool m_bReverse = false;
    // The mode list, the reverse tick and the wheel lists: off while a channel of the measurement holds
    // traces, whose headers state the trigger they were taken with.
    bool m_bTriggerEnabled = true;
    bool m_bSlotted = true;
    bool m_bSlotControlsHidden = false;
    std::string m_strSlotLabel = "Slot";
    QWidget* m_pWnd = nullptr;  // parent of the nested dialogs (the dialog's window, when shown)

private:
    // The wheel, wheel-source and slot lists (the slots as the unit reports them).
    void FillLists();
    // The one-slot unit: its controls hidden, slot 0 channel 0 the only used and current channel.
    void UseOneSlotUnit();
    void SelectSlotEntry(int slot);
    void SelectModeFor(uint8_t trigger);
    // The mode, wheel, wheel-source and reverse controls as the state holds them.
    void ShowStoredTrigger();
    void ShowCurrentPresetName();
    uint8_t TriggerFromControls() const;
    uint8_t WheelSourceFromControls() const;
    void PickFirstUsedChannel();
    // Message 57610 and true when the slot's settings may not change (a measurement runs or it holds traces).
    bool RefuseLockedSlot(int slot);
    std::string TypedFolder() const;  // the folder field resolved as the data folder
    bool DataFolderReady();

    CAppState& m_app;
    Seams m_seams;
    std::string m_strOpenedFolder;  // the data folder when the dialog opened
};

}  // namespace gpr
