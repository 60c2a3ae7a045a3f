/*
 * Turns each unit operation into one command exchange through the link's cmd_inject, with the
 * current slot, an explicit slot or all slots as par0. Answers are decoded from the 8 bytes the
 * link leaves in ccom.answ. Open runs the connection sequence: start the link, empty its buffers,
 * broadcast a discovery, then connect, logging each step's time. Setters return the exchange's
 * code. Readers hand that code back through an optional pointer and return the decoded answer
 * bytes whatever the code was.
 */
#include "acquisition/link/driver.h"

#include <bit>
#include <chrono>
#include <cstring>

#include "resources/string_table.h"

namespace gpr {

namespace {
// Items of the slot commands: the slot description bytes, the 50/60 Hz sensor, the high-frequency option.
constexpr uint32_t kSlotItemInfo = 4;
constexpr uint32_t kSlotItemEmSensor = 20;
constexpr uint32_t kSlotItemHfOption = 30;
// EmSensor's mode that asks instead of switching.
constexpr int kEmSensorQuery = 2;
// The slot description answer's byte with the module type in its high four bits.
constexpr int kModuleTypeByte = 3;
// The unit identifier's top four bits name the family; this one has a single slot.
constexpr int kUnitFamilyShift = 28;
constexpr uint32_t kSingleSlotFamily = 2;
}  // namespace

// Floor of log2, counted by halvings: 8 and 12 both give 3, and 0 or 1 give 0. SetStacks sends
// this exponent, so a stack count that is not a power of two is rounded down.
int Log2(uint16_t v) {
    int n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

// The driver owns this transport, which listens for the command EtherType, and builds the link on
// it.
CDriver::CDriver(LinkSettings& settings)
    : m_ownTransport(std::make_unique<PcapTransport>(kEtherType)),
      m_eth(*m_ownTransport, settings),
      m_pCurSlot(&m_nNoSlot),
      m_log("log_driver") {}

CDriver::CDriver(FrameTransport& transport, LinkSettings& settings)
    : m_eth(transport, settings), m_pCurSlot(&m_nNoSlot), m_log("log_driver") {}

CDriver::~CDriver() {
    m_log.Close();
    m_eth.eth_Stop();  // before the owned transport goes
}

int CDriver::Exchange(uint16_t cmd, uint16_t par0, uint32_t par1, uint32_t par2, uint32_t par3) {
    return m_eth.cmd_inject(cmd, par0, par1, par2, par3);
}

bool CDriver::Open() {
    static const char* kTag = "CDriver::Open";
    using clock = std::chrono::steady_clock;
    // Steps that do not run keep -1 in the log line, e.g. took[4] when the discovery fails.
    int took[6] = {-1, -1, -1, -1, -1, -1};
    auto step = [](clock::time_point t) {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - t).count());
    };
    auto t = clock::now();
    took[0] = step(t);  // the data ring belongs to the link: nothing to point
    t = clock::now();
    m_eth.eth_Init();  // without an adapter the discovery below fails with -103
    took[1] = step(t);
    t = clock::now();
    m_eth.init_buf();
    took[2] = step(t);
    t = clock::now();
    bool ok = false;
    // The discovery goes to the broadcast address (see CommandFrame::Send). Connect follows only
    // when the discovery returns 0, and Open is true only when both return 0.
    int rc = Exchange(CMD_DISCOVER, 0);
    took[3] = step(t);
    if (rc != 0) {
        m_log.Write(kTag, LOG_INF, "No CU found connected");
    } else {
        t = clock::now();
        rc = Exchange(CMD_CONNECT, 0);
        took[4] = step(t);
        if (rc != 0)
            m_log.Write(kTag, LOG_INF, "Failed connection with CU");
        else
            ok = true;
    }
    m_log.Write(kTag, LOG_INF, "tTook 1-6: %d %d %d %d %d %d", took[0], took[1], took[2], took[3], took[4], took[5]);
    return ok;
}

// Bit 0 is cleared, so an odd count goes one lower: 513 is sent as 512.
int CDriver::SetSamples(int n) { return Exchange(CMD_SET_SAMPLES, CurSlot(), static_cast<uint32_t>(n) & ~1u); }

int CDriver::SetStacks(int n) { return Exchange(CMD_SET_STACKS, CurSlot(), Log2(static_cast<uint16_t>(n))); }

int CDriver::SetSignalPosition(int p0, int p1) {
    return Exchange(CMD_SET_SIGNAL_POSITION, CurSlot(), static_cast<uint16_t>(p0), static_cast<uint16_t>(p1));
}

int CDriver::SetFreqSteps(int n) { return Exchange(CMD_SET_FREQ_STEPS, CurSlot(), static_cast<uint16_t>(n)); }

int CDriver::SetUnitParam(int a, int item, int value) {
    return Exchange(CMD_SET_UNIT_PARAM, static_cast<uint16_t>(a), static_cast<uint8_t>(item),
                    static_cast<uint32_t>(value));
}

int CDriver::SetTraceInterval(int slot, int ticks) {
    return Exchange(CMD_SET_TRACE_INTERVAL, static_cast<uint16_t>(slot), static_cast<uint32_t>(ticks));
}

int CDriver::SetTraceModes(int bidir, int missed) {
    // Addressed to kAllSlots rather than the current slot.
    return Exchange(CMD_SET_TRACE_MODES, kAllSlots, static_cast<uint32_t>(bidir), static_cast<uint32_t>(missed));
}

int CDriver::SetDirection(int d) { return Exchange(CMD_SET_DIRECTION, CurSlot(), static_cast<uint16_t>(d)); }

int CDriver::SetWheelCounter(int src, int16_t enable, int start) {
    // enable is sign-extended from 16 bits into the 32-bit field.
    return Exchange(CMD_SET_WHEEL_COUNTER, static_cast<uint16_t>(src), static_cast<uint32_t>(int32_t{enable}),
                    static_cast<uint32_t>(start));
}

int CDriver::StartPrep(int a, int b) {
    return Exchange(CMD_START_PREP, 0, static_cast<uint32_t>(a), static_cast<uint32_t>(b));
}

bool CDriver::StartMeasurement() {
    m_eth.init_all();
    // Here true means the start exchange returned a nonzero code, unlike Open, where true means
    // success.
    return Exchange(CMD_START_MEASUREMENT, CurSlot()) != 0;
}

int CDriver::StopMeasurement() { return Exchange(CMD_STOP_MEASUREMENT, CurSlot()); }

int CDriver::RequestTrace(int polls, int slot, int ch) {
    // The longer wait holds for this exchange only; the link's own wait comes back after it.
    const int ownPolls = m_eth.m_nAnswerPolls;
    m_eth.m_nAnswerPolls = polls;
    m_eth.init_all();
    // The channel is sent one-based: channel 0 goes as 1.
    int rc = Exchange(CMD_REQUEST_TRACE, static_cast<uint16_t>(slot), static_cast<uint32_t>(ch + 1));
    m_eth.m_nAnswerPolls = ownPolls;
    return rc;
}

int CDriver::SetBeeper(int v) { return Exchange(CMD_SET_BEEPER, CurSlot(), static_cast<uint16_t>(v)); }
int CDriver::WheelInputOn(int src) { return Exchange(CMD_WHEEL_INPUT, static_cast<uint16_t>(src), 1); }
int CDriver::WheelInputOff(int src) { return Exchange(CMD_WHEEL_INPUT, static_cast<uint16_t>(src), 0); }
int CDriver::SetRamp(int r) { return Exchange(CMD_SET_RAMP, CurSlot(), static_cast<uint32_t>(r)); }
int CDriver::StartPrepAll() { return Exchange(CMD_START_PREP_ALL, kAllSlots); }
int CDriver::SetChannelMask(int m) { return Exchange(CMD_SET_CHANNEL_MASK, CurSlot(), static_cast<uint32_t>(m)); }

bool CDriver::SetAutostack(int v) {
    // The exchange's code is discarded, and the result is always true.
    Exchange(CMD_SET_AUTOSTACK, CurSlot(), static_cast<uint8_t>(v));
    return true;
}

int CDriver::SetKillSwitch(int v) { return Exchange(CMD_SET_KILLSWITCH, CurSlot(), static_cast<uint8_t>(v)); }

bool CDriver::EmSensor(int mode, int* pResult) {
    // A query reads byte 0 of the answer and reports a nonzero byte as true, whatever the
    // exchange's code. Other modes send the mode as both par2 and par3 and return true when the
    // code is nonzero.
    if (mode == kEmSensorQuery) {
        int rc = Exchange(CMD_READ_SLOT_INFO, CurSlot(), kSlotItemEmSensor);
        if (pResult) *pResult = rc;
        return m_eth.ccom.answ[0] != 0;
    }
    const uint8_t v = static_cast<uint8_t>(mode);
    int rc = Exchange(CMD_SET_SLOT_PARAM, CurSlot(), kSlotItemEmSensor, v, v);
    if (pResult) *pResult = rc;
    return rc != 0;
}

bool CDriver::SetHfOption(int v) {
    return Exchange(CMD_SET_SLOT_PARAM, CurSlot(), kSlotItemHfOption, static_cast<uint8_t>(v), 0) != 0;
}

uint32_t CDriver::ReadWheelCount(int src, int* pResult) {
    int rc = Exchange(CMD_READ_WHEEL_COUNT, static_cast<uint16_t>(src));
    if (pResult) *pResult = rc;
    return GetBe32(m_eth.ccom.answ);
}

uint32_t CDriver::ReadUnitId(int a, int b, int* pResult) {
    int rc = Exchange(CMD_READ_UNIT_ID, static_cast<uint16_t>(a), static_cast<uint8_t>(b));
    if (pResult) *pResult = rc;
    return GetBe32(m_eth.ccom.answ);
}

uint8_t CDriver::ReadSlotInfoByte(int slot, int i, int* pResult) {
    int rc = Exchange(CMD_READ_SLOT_INFO, static_cast<uint16_t>(slot), kSlotItemInfo);
    if (pResult) *pResult = rc;
    // An index outside the 8 answer bytes gives 0 rather than a read past the answer.
    return (i >= 0 && i < static_cast<int>(sizeof m_eth.ccom.answ)) ? m_eth.ccom.answ[i] : 0;
}

double CDriver::ReadCalibration(int slot, int ramp, int* pResult) {
    int rc = Exchange(CMD_READ_CALIBRATION, static_cast<uint16_t>(slot), static_cast<uint32_t>(ramp));
    if (pResult) *pResult = rc;
    // The unit sends the double little-endian, not byte-swapped.
    uint64_t bits = 0;
    // The loop runs from byte 7 down so that byte 0 ends lowest. Answer bytes 00 00 00 00 00 00 F0
    // 3F give bits 0x3FF0000000000000, which is 1.0.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | m_eth.ccom.answ[i];
    return std::bit_cast<double>(bits);
}

// The high four bits of byte 3: 0x25 gives type 2.
int CDriver::GetModuleType(int slot, int* pResult) { return ReadSlotInfoByte(slot, kModuleTypeByte, pResult) >> 4; }

// Any type other than the four named gives the unknown-module text.
std::string CDriver::ModuleName(int type) {
    switch (type) {
        case MODULE_NONE: return LoadStringText(IDS_MODULE_NONE);
        case MODULE_OPTO: return LoadStringText(IDS_MODULE_OPTO);
        case MODULE_COAX: return LoadStringText(IDS_MODULE_COAX);
        case MODULE_HF: return LoadStringText(IDS_MODULE_HF);
        default: return LoadStringText(IDS_MODULE_UNKNOWN);
    }
}

std::string CDriver::GetModuleName(int slot) { return ModuleName(GetModuleType(slot)); }

// Only the three module types count as present; MODULE_NONE and unknown types do not.
bool CDriver::IsModulePresent(int slot) {
    const int t = GetModuleType(slot);
    return t == MODULE_OPTO || t == MODULE_COAX || t == MODULE_HF;
}

// The top four bits of the identifier read with parameters 0 and 1 name the family. Only family 2
// is single-slot, and every other value counts as slotted.
bool CDriver::IsSlottedUnit() { return (ReadUnitId(0, 1) >> kUnitFamilyShift) != kSingleSlotFamily; }

}  // namespace gpr
