#pragma once
// The run-time state of the program in one record: parameters, radar data, display settings, the log, the
// ten locks and the flags and counters the threads share. The application object (shell) builds one on
// the heap after the Qt application object and registers it with SetTheApp; everything else reaches it
// through theApp(). Tests build their own.
//
// Thread-ownership rule: every thread that touches the record (device poll, link receive, acquisition
// worker, GPS reader) is joined by the shut-down before the record is destroyed. The locks are members, so
// they exist for exactly as long as the record and no thread can take a lock that is gone.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "model/display_settings.h"
#include "model/logger.h"
#include "model/meas_param.h"
#include "model/radar_data.h"
#include "platform/critical_section.h"

namespace gpr {

// Built and owned by the shell; the record only points at them.
class CDriver;
class CGPSPort;
class CMarkerSet;

constexpr int kChannelRecords = kSlotCount * kChannelCount;  // 16

// Index of the per-channel arrays (16 entries): slot * 2 + channel.
constexpr int ChannelIndex(int slot, int channel) { return slot * kChannelCount + channel; }

// The acquisition error flags, index into m_bMeasError.
enum MeasError : int {
    kMeasErrCode01 = 0,   // no data for about 0.7 s, or a failed key-mode trace request
    kMeasErrCode02 = 1,   // a failed single-trace request
    kMeasErrCode03 = 2,   // inconsistent data ring
    kMeasErrConsume = 3,  // record-consume error of the key-triggered mode
    kMeasErrDiskFull = 4, // short ".rd3" write
    kMeasErrPause = 5,    // too big pause
    kMeasErrNoFile = 6,   // a trace for a used channel that cannot record (no ".rd3", unusable sample count)
    kMeasErrCount = 7
};

class CAppState {
public:
    struct Setup {
        std::string appDataFolder;  // the settings files live here; empty: no settings files at all
        std::string logBaseFolder;  // the folder that holds "log/"; empty: Logger::DefaultBaseFolder()
        // The settings files are loaded by m_measParams.LoadFiles() instead of at construction.
        bool deferSettingsFiles = false;
    };
    // The program's folders: AppDataFolder() and Logger::DefaultBaseFolder().
    CAppState();
    explicit CAppState(const Setup& setup);
    CAppState(const CAppState&) = delete;
    CAppState& operator=(const CAppState&) = delete;
    ~CAppState();

    // The start-up clear step: the six error flags, the measuring, continue-file and view-only flags and
    // the time-position offset are cleared; the battery value becomes 600.
    void ClearForStartUp();

    // m_adapterNames under the driver lock (the device-poll thread rebuilds the list while the hardware
    // set-up dialog reads it).
    std::vector<std::string> GetAdapterNames() const;
    void SetAdapterNames(std::vector<std::string> names);

    // ---- The ten locks ----
    // Members, created in this order and destroyed after every other member (they are declared first, so
    // a member that takes a lock in its destructor still finds it). Nesting, where two are held at once:
    //   m_pLockStart -> m_pLockDriver -> the link's command lock -> the link's send and ring locks.
    // Code takes them through the m_pLock... pointers, which point at these members and never change.
    // They are never deleted while the record lives: the shut-down joins every thread that may take one
    // before it destroys the record.
private:
    mutable CCriticalSection m_csPosition;     // m_nPosition, m_nTimePosition
    mutable CCriticalSection m_csKeyLatch;     // m_bUnitKeyLatch
    mutable CCriticalSection m_csStart;        // connect and start sequences; pisOn is written under it
    mutable CCriticalSection m_csEmData;       // sensor records of the radar data store
    mutable CCriticalSection m_csGpsSentence;  // the GPS port's sentence texts
    mutable CCriticalSection m_csGpsFix;       // the current GPS fix, m_dLatitude to m_strNS
    mutable CCriticalSection m_csTraceData;    // trace counts and display stores of the radar data store
    mutable CCriticalSection m_csDataFile;     // appending traces to the ".rd3" files
    mutable CCriticalSection m_csDriver;       // every call of the driver gpr; m_adapterNames
    mutable CCriticalSection m_csCounters;     // m_nWorkload, m_nBattery

public:
    CCriticalSection* const m_pLockPosition = &m_csPosition;
    CCriticalSection* const m_pLockKeyLatch = &m_csKeyLatch;
    CCriticalSection* const m_pLockStart = &m_csStart;
    CCriticalSection* const m_pLockEmData = &m_csEmData;
    CCriticalSection* const m_pLockGpsSentence = &m_csGpsSentence;
    CCriticalSection* const m_pLockGpsFix = &m_csGpsFix;
    CCriticalSection* const m_pLockTraceData = &m_csTraceData;
    CCriticalSection* const m_pLockDataFile = &m_csDataFile;
    CCriticalSection* const m_pLockDriver = &m_csDriver;
    CCriticalSection* const m_pLockCounters = &m_csCounters;

    // ---- Display and folders ----
    int m_nScale = 1;                  // vertical axis: non-zero time, 0 depth
    CDisplaySettings m_display;
    std::string m_strCurrentDir;       // data folder of new measurements
    std::string m_strDefaultFileName;  // base name of the data files
    std::string m_strAppDataDir;       // the program's application-data folder
    Logger m_log;                      // "log_cdk"

    // ---- View velocity and refresh pacing ----
    float m_fVelocity = 100.0f;        // metres per microsecond (100 is 0.1 m/ns)
    uint32_t m_dwLastRedraw = 0;       // tick of the last refresh caused by new traces

    // ---- Adapters, unit check, markers ----
    std::vector<std::string> m_adapterNames;  // guarded by m_pLockDriver (see GetAdapterNames)
    std::atomic<bool> m_bEnableCuCheck{false};
    CMarkerSet* m_pMarkerSet = nullptr;       // owned by the shell

    // ---- The large members ----
    CGPSPort* m_gpsPort = nullptr;     // owned by the shell; its sentence texts under m_pLockGpsSentence
    CRadarData m_radarData;
    CMeasParamSet m_measParams;        // settings files: loaded when built or told, saved when destroyed
    CDriver* gpr = nullptr;            // owned by the shell; every call under m_pLockDriver

    // ---- Acquisition state ----
    std::atomic<bool> m_bMeasError[kMeasErrCount]{};  // index: MeasError
    int m_nWorkload[kSlotCount] = {};                  // under m_pLockCounters
    int m_nBattery = 0;                                // under m_pLockCounters
    std::atomic<int> m_nPosition{0};                   // also under m_pLockPosition where a pair is read
    std::atomic<int> m_nTimePosition{0};
    int m_nLastTraceNo[kChannelRecords] = {};          // index ChannelIndex(slot, channel)
    int m_nLastEmTraceNo[kChannelRecords] = {};        // index ChannelIndex(slot, channel)
    bool m_bResyncTrace[kChannelRecords] = {};         // index ChannelIndex(slot, channel)
    int m_nTimePosOffset = 0;
    int m_nWheelStartCount = 0;
    std::atomic<int> m_nWheelSign{0};                  // +1 / -1 in distance mode, 1 otherwise
    int16_t m_nIfaceIndex = 0;
    std::atomic<int> m_nTraceInterval[kSlotCount]{};   // unit ticks, at least 1 once a start set it
    std::atomic<bool> m_bMeasuring{false};
    bool m_bContinueFile[kChannelRecords] = {};        // index ChannelIndex(slot, channel)
    std::atomic<bool> pisOn{false};                    // the unit answered; written under m_pLockStart
    std::atomic<bool> m_bViewOnly{false};
    bool m_bContrastVisible = false;
    bool m_bNavigatorVisible = false;
    bool m_bTraceInfoVisible = false;
    int m_nTagInterval = 0;
    int m_nTagMultiplier = 0;
    int m_nTraceWndWidth = 0;                          // 0 hidden, 150 shown
    std::atomic<bool> m_bUnitKeyLatch{false};          // also under m_pLockKeyLatch

    // ---- The current GPS fix: read and written only under m_pLockGpsFix ----
    double m_dLatitude = 0.0;   // degrees without sign; hemisphere in m_strNS
    double m_dLongitude = 0.0;  // degrees without sign; hemisphere in m_strEW
    double m_dAltitude = 0.0;
    float m_fHdop = 0.0f;
    double m_dFixTime = 0.0;    // OLE date
    std::string m_strEW;        // "E" or "W"
    std::string m_strNS;        // "N" or "S"
};

// Whether the settings of a slot may change: no measurement runs and neither of its channels holds traces.
// The values a start programs are slot-wide, so the headers of both channels, and a recording continued
// into their files, describe them: a slot that holds traces keeps them until its files are closed.
bool SlotSettingsMayChange(const CAppState& app, int slot);
// Whether the trigger (acquisition mode and wheel), the wheel source and the direction may change: no
// measurement runs and no channel holds traces. They are unit-wide: every header of the measurement states
// the trigger, and a continued recording is programmed with all three.
bool TriggerMayChange(const CAppState& app);

// The program's record; theApp() must not be called before SetTheApp.
CAppState& theApp();
CAppState* TheAppOrNull();
void SetTheApp(CAppState* app);

}  // namespace gpr
