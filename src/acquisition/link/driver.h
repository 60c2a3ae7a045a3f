#pragma once
// The unit-command layer: one operation per control-unit command, each one exchange through the link.
// Callers hold the application's driver lock around every call (or group of calls that reads an answer).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "acquisition/link/ethernet.h"
#include "model/meas_param.h"  // kSlotCount

namespace gpr {

enum UnitCommand : uint16_t {
    CMD_CONNECT = 0xFFFE,
    CMD_SET_SAMPLES = 1,
    CMD_SET_STACKS = 2,
    CMD_SET_SIGNAL_POSITION = 3,
    CMD_SET_FREQ_STEPS = 4,
    CMD_SET_UNIT_PARAM = 5,
    CMD_SET_TRACE_INTERVAL = 6,
    CMD_SET_TRACE_MODES = 7,
    CMD_SET_DIRECTION = 8,
    CMD_SET_WHEEL_COUNTER = 9,
    CMD_START_PREP = 10,
    CMD_START_MEASUREMENT = 12,
    CMD_STOP_MEASUREMENT = 13,
    CMD_REQUEST_TRACE = 14,
    CMD_SET_BEEPER = 20,
    CMD_WHEEL_INPUT = 22,
    CMD_SET_RAMP = 27,
    CMD_START_PREP_ALL = 36,
    CMD_SET_CHANNEL_MASK = 37,
    CMD_SET_AUTOSTACK = 40,
    CMD_READ_WHEEL_COUNT = 58,
    CMD_READ_UNIT_ID = 61,
    CMD_READ_SLOT_INFO = 65,
    CMD_READ_CALIBRATION = 71,
    CMD_SET_KILLSWITCH = 79,
    CMD_SET_SLOT_PARAM = 96,
};

// Module types in the high four bits of slot-info byte 3.
enum ModuleType : int { MODULE_NONE = 0, MODULE_OPTO = 4, MODULE_COAX = 8, MODULE_HF = 12 };

// Wheel source of the unit's master wheel input (0..7 are the slots' inputs).
constexpr int kMasterWheel = 16;
// The address of a command meant for every slot.
constexpr int kAllSlots = 0xFFFF;
// SetUnitParam items: the wheel source, and one the unit wants cleared when traces are timed or keyed.
constexpr int kUnitParamWheelSource = 87;
constexpr int kUnitParamTimedTraces = 84;
// Polls (of 5 ms) a trace request waits for its answer.
constexpr int kTraceRequestPolls = 300;

// Number of times v can be halved while above 1: the exponent of a power of two (0 for 0 and 1).
int Log2(uint16_t v);

class CDriver {
public:
    // The program's driver: libpcap on the adapter chosen in the settings.
    explicit CDriver(LinkSettings& settings);
    // Over a given transport (tests: an in-process pair). The transport outlives the driver.
    CDriver(FrameTransport& transport, LinkSettings& settings);
    virtual ~CDriver();
    CDriver(const CDriver&) = delete;
    CDriver& operator=(const CDriver&) = delete;

    // Points at the current slot of the parameter set; slot-addressed commands carry it.
    // Read without a lock while the UI thread may write it, hence atomic.
    void SetCurSlotSource(const std::atomic<int16_t>* pCurSlot) { m_pCurSlot = pCurSlot ? pCurSlot : &m_nNoSlot; }

    // True when the unit answered both the discovery and the connection command.
    bool Open();

    int SetSamples(int n);
    int SetStacks(int n);
    int SetSignalPosition(int p0, int p1);
    int SetFreqSteps(int n);
    int SetUnitParam(int a, int item, int value);
    int SetTraceInterval(int slot, int ticks);
    int SetTraceModes(int bidir, int missed);
    int SetDirection(int d);
    int SetWheelCounter(int src, int16_t enable, int start);
    int ResetWheelCounter(int src) { return SetWheelCounter(src, 0, 0); }
    int StartPrep(int a, int b);
    // True when the exchange failed. Empties the data ring and the answer ring first.
    bool StartMeasurement();
    int StopMeasurement();
    // Empties both rings, asks for one trace of slot and ch and waits up to polls x 5 ms; the trace record
    // is in the data ring when this returns 0.
    int RequestTrace(int polls, int slot, int ch);
    int SetBeeper(int v);
    int WheelInputOn(int src);
    int WheelInputOff(int src);
    int SetRamp(int r);
    int StartPrepAll();
    int SetChannelMask(int m);
    // Always true.
    bool SetAutostack(int v);
    int SetKillSwitch(int v);
    // Mode 2: whether the current slot has a 50/60 Hz sensor. Modes 0/1 switch it off/on: true on failure.
    bool EmSensor(int mode, int* pResult = nullptr);
    // True when the exchange failed.
    bool SetHfOption(int v);

    // Reading operations: each gives its exchange result through pResult; after a failed exchange they read
    // zeros (no module, no sensor, the eight-slot unit, calibration 0).
    uint32_t ReadWheelCount(int src, int* pResult = nullptr);
    uint32_t ReadUnitId(int a, int b, int* pResult = nullptr);
    uint8_t ReadSlotInfoByte(int slot, int i, int* pResult = nullptr);
    double ReadCalibration(int slot, int ramp, int* pResult = nullptr);

    // pResult (when given) gets the exchange's result: non-zero when the unit did not answer.
    int GetModuleType(int slot, int* pResult = nullptr);
    std::string GetModuleName(int slot);
    bool IsModulePresent(int slot);
    // False only for the single-slot unit (top four bits of the identifier 2).
    bool IsSlottedUnit();

    QN_Ethernet& link() { return m_eth; }

    // The string-table text for a module type.
    static std::string ModuleName(int type);

private:
    // Outside the unit's slots the stored value reads as slot 0, as everywhere else.
    int CurSlot() const {
        const int s = m_pCurSlot->load();
        return s >= 0 && s < kSlotCount ? s : 0;
    }
    int Exchange(uint16_t cmd, uint16_t par0, uint32_t par1 = 0, uint32_t par2 = 0, uint32_t par3 = 0);

    std::unique_ptr<FrameTransport> m_ownTransport;
    QN_Ethernet m_eth;
    const std::atomic<int16_t>* m_pCurSlot;
    std::atomic<int16_t> m_nNoSlot{0};
    Logger m_log;
};

}  // namespace gpr
