#pragma once
// Measurement parameters: one record per slot and channel, the unit-wide options, the antenna presets and
// the distance-wheel presets. The set keeps itself in four settings files (settings_files.cpp): loaded when
// it is built (or by LoadFiles, for a set built deferred), saved by SaveFiles or at the latest when destroyed,
// unless an owner took the saving over (the program's set-up saver writes FileTexts as they change).
//
// Not thread-safe: the set is read and written by the UI thread and read by the start sequence; no lock
// guards it. Only the current slot and channel are shared with other threads (atomic).
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gpr {

constexpr int kSlotCount = 8;
constexpr int kChannelCount = 2;
constexpr int kRampCount = 4;  // columns of the calibration table

// Used where the trigger names a wheel that does not exist, or a wheel's own calibration is unusable.
constexpr double kDefaultWheelCalibration = 442.7;  // ticks per metre
constexpr int16_t kDefaultWheelDirection = 1;

// The parameters of one slot and channel; the same record serves as an antenna preset.
class CMeasParam {
public:
    CMeasParam() = default;
    CMeasParam(const CMeasParam&) = default;
    CMeasParam& operator=(const CMeasParam&) = default;
    virtual ~CMeasParam() = default;

    void Copy(const CMeasParam& source) { *this = source; }

    std::string m_strName = "New preset";
    bool m_bEnabled = false;        // the channel is used in measurements
    bool m_bEmSensor = false;       // 50/60 Hz sensor on (only channel 0's record counts for a slot)
    float m_fAntSeparation = 0.1f;  // metres
    uint16_t m_nFreqSteps = 2;
    uint16_t m_nRampIndex = 1;      // 0 short, 1 medium, 2 long: column of the calibration table
    uint16_t m_nSamples = 400;
    uint16_t m_nSignalPos = 2048;
    int16_t m_nStacks = 2;          // a power of two
    double m_dDistInterval = 0.2;   // metres
    double m_dTimeInterval = 1.0;   // seconds
    int16_t m_nTimeZero = 30;       // "First arrival", samples
};

// The values the unit takes per slot, which the start programs from channel 0's record and the headers
// record from there: samples, steps, stacks, ramp, both intervals and the sensor flag. Editing one channel
// of a slot copies them to the other, or the unit would not run what the operator chose.
void CopySlotWideValues(const CMeasParam& from, CMeasParam& to);

// One distance-wheel preset.
class CWheel {
public:
    CWheel() = default;
    CWheel(std::string name, double calibration, int16_t direction)
        : m_strName(std::move(name)), m_dCalibration(calibration), m_nDirection(direction) {}
    CWheel(const CWheel&) = default;
    CWheel& operator=(const CWheel&) = default;
    virtual ~CWheel() = default;

    // The calibration to divide by: a stored value <= 0 (hand-edited file) is kept but never used.
    double UsableCalibration() const { return m_dCalibration > 0.0 ? m_dCalibration : kDefaultWheelCalibration; }
    // +1 or -1.
    int DirectionSign() const { return m_nDirection < 0 ? -1 : 1; }

    std::string m_strName;
    double m_dCalibration = kDefaultWheelCalibration;  // wheel ticks per metre
    int16_t m_nDirection = kDefaultWheelDirection;     // +1 or -1
};

// One settings file's path and the whole content it would be written with now.
struct SettingsFileText {
    std::string path;
    std::string text;
};

class CMeasParamSet {
public:
    // Loads the four settings files from the program's application-data folder.
    CMeasParamSet();
    // Same, from the given folder (created when missing). An empty folder means no files, as NoFiles.
    explicit CMeasParamSet(const std::string& folder);
    // No files: constructor values and the default preset; nothing is loaded, nothing saved at destruction.
    struct NoFiles {};
    explicit CMeasParamSet(NoFiles);
    // The files of the given folder, loaded later by LoadFiles: the program loads them once its message
    // boxes can be shown. Until then the set has its constructor values and saves nothing.
    struct Deferred {};
    CMeasParamSet(const std::string& folder, Deferred);
    // Saves the four files unless SaveFiles already did (IDS_SAVE_..._FAIL on failure).
    virtual ~CMeasParamSet();
    CMeasParamSet(const CMeasParamSet&) = delete;
    CMeasParamSet& operator=(const CMeasParamSet&) = delete;

    // Presets and wheels: the set stores its own copies.
    void AddPreset(CMeasParam preset);
    void AddWheel(CWheel wheel);
    void DeletePreset(int i);  // any index outside the list changes nothing
    void DeleteWheel(int i);   // likewise; a wheel trigger behind i moves down with its wheel
    int PresetCount() const { return static_cast<int>(m_presets.size()); }
    int WheelCount() const { return static_cast<int>(m_wheels.size()); }
    CMeasParam* PresetAt(int i);
    const CMeasParam* PresetAt(int i) const;
    // Null past the end: the trigger type may name a wheel that does not exist (callers then use
    // kDefaultWheelCalibration and kDefaultWheelDirection).
    CWheel* WheelAt(int i);
    const CWheel* WheelAt(int i) const;
    // Ticks per metre of wheel preset i as the unit is programmed with it: its usable calibration, or
    // kDefaultWheelCalibration when there is no such preset.
    double WheelCalibration(int i) const;
    void AddDefaultPreset();

    // The record of a slot and channel; null outside 0..7 / 0..1.
    CMeasParam* ParamAt(int slot, int channel);
    const CMeasParam* ParamAt(int slot, int channel) const;

    // Calibration table, bounded: the ramp index comes from user-writable files (0..65535).
    double SysCal(int slot, int ramp) const;  // 0.0 outside the table
    void SetSysCal(int slot, int ramp, double value);  // ignored outside the table

    // The measurement direction as used: -1 for reverse, +1 otherwise (the stored 0 of a first start
    // included). The stored value is kept as it is.
    int MeasDirectionSign() const { return m_nMeasDirection < 0 ? -1 : 1; }

    // Metres per displayed distance unit and the unit's name ("F" feet, "I" inches, else metres).
    float UnitFactor() const;
    std::string UnitName() const;

    // The settings files (settings_files.cpp). Load*: false when the file cannot be opened (nothing
    // changed then). Save*: written to a temporary file and renamed over the old one; false on any
    // failure, the old file kept.
    bool LoadLastUsedParams();
    bool LoadGlobalSettings();
    bool LoadPresets();
    bool LoadWheels();
    bool SaveLastUsedParams();
    bool SavePresets();
    bool SaveGlobalSettings();
    bool SaveWheels();
    // The four loads with their IDS_LOAD_..._FAIL messages (the folder is created first; a failure shows as
    // the four messages). Once only; nothing on a set without files.
    void LoadFiles();
    // The four saves with their IDS_SAVE_..._FAIL messages, once, and only for a set whose files were loaded:
    // a set that never read its files must not overwrite them with constructor values.
    void SaveFiles();
    // The four files' paths and contents as they would be saved now; none for a set whose files were not
    // loaded (it must not overwrite them with constructor values).
    std::vector<SettingsFileText> FileTexts() const;
    // The owner saves the files from now on (from FileTexts): SaveFiles and the destructor write nothing.
    void TakeOverSaving() { m_bSaved = true; }

    // Unit-wide options ("KEY" of the global settings file).
    int16_t m_nCountry = 0;             // "COUNTRY": kill switch; its low byte goes to the unit
    bool m_bBeeper = false;             // "BEEPER"
    uint8_t m_nMissedTraceMode = 1;     // "MISSED TRACE MODE"
    bool m_bAutostack = false;          // "AUTOSTACK"
    bool m_bBidirectional = false;      // "BIDIRECTIONAL"
    bool m_bDcMeasFilt = true;          // "DCMEASFILT"
    int m_nEthCorr = 0;                 // "ETH CORR": bytes taken off every received frame
    uint8_t m_nWheelSource = 0;         // "WHEEL SOURCE": 16 master input, 0..7 the slot's input
    uint8_t m_nTrigType = 0;            // "TRIG TYPE": 0..127 wheel preset index, 128..254 time, 255 key

    CMeasParam m_param[kSlotCount][kChannelCount];  // [slot][channel]
    // The signal position the settings dialog's search found for a record, while that search's hold lasts:
    // a dialog opened again on the record keeps it through changes of the samples. Not saved.
    std::optional<uint16_t> m_foundSignalPos[kSlotCount][kChannelCount];
    std::vector<std::unique_ptr<CMeasParam>> m_presets;
    std::vector<std::unique_ptr<CWheel>> m_wheels;

    // The current slot and channel: the UI thread writes them while the acquisition worker and the driver
    // read them, hence atomic. Read them through CurSlot()/CurChannel(), which give 0 for a stored value
    // outside the unit.
    std::atomic<int16_t> m_nCurChannel{0};
    std::atomic<int16_t> m_nCurSlot{0};
    int CurSlot() const;
    int CurChannel() const;
    void SetCurrent(int slot, int channel);
    int16_t m_nMeasDirection = 0;       // "MEASUREMENT DIRECTION": read through MeasDirectionSign()
    double m_dSysCal[kSlotCount][kRampCount] = {};  // microseconds per frequency step; use SysCal()
    std::string m_strUnits;             // "MEASUREMENT UNITS"

    std::string m_strLastUsedPath, m_strPresetPath, m_strGlobalPath, m_strWheelPath;

private:
    std::string GlobalSettingsText() const;
    std::string PresetsText() const;
    std::string WheelsText() const;
    std::string LastUsedParamsText() const;
    void BuildPaths(const std::string& folder);
    std::string m_strFolder;
    bool m_bUseFiles = true;
    bool m_bLoaded = false;
    bool m_bSaved = false;
};

// The default antenna preset ("500 MHz shielded").
CMeasParam DefaultPreset();

}  // namespace gpr
