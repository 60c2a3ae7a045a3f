#pragma once
// The wire format's numbers and the big-endian field access, shared by the unit's files.
#include <cstddef>
#include <cstdint>

namespace cusim {

constexpr uint16_t kEtherType = 0x5555;
constexpr size_t kCommandFrameSize = 104;
constexpr size_t kMinFrame = 60;
constexpr size_t kMaxFrame = 1514;
constexpr size_t kHeader = 20;   // up to and including ans_pk_num
constexpr size_t kTrailer = 4;   // refuse, last_frame, frame_num
constexpr size_t kMaxPayload = kMaxFrame - kHeader - kTrailer;  // 1490, even
constexpr uint32_t kMaxSamples = 32764;  // the record length word must stay within 16 bits
constexpr int kMasterWheel = 16;
constexpr uint16_t kAllSlots = 0xFFFF;   // par0 of a command meant for every slot or wheel input
constexpr uint8_t kUnitParamWheelSource = 87;  // command 5 items
constexpr uint8_t kUnitParamTrigger = 84;
constexpr uint8_t kSlotParamSensor = 20;       // command 96 items
constexpr uint8_t kSlotParamHfOption = 30;
constexpr uint32_t kSlotInfoModule = 4;        // command 65 items
constexpr uint32_t kSlotInfoSensor = 20;

enum PacketType : uint8_t { kAnswer = 1, kData = 2, kError = 3 };

enum Cmd : uint16_t {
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
    CMD_CONNECT = 0xFFFE,
    CMD_DISCOVER = 0xFFFF,
};

enum RecordType : uint8_t {
    REC_TRACE = 'f',
    REC_POSITION = ':',
    REC_PREV_TIME = ';',
    REC_WORKLOAD = '@',
    REC_BATTERY = 'M',
    REC_EM_SENSOR = '\\',
    REC_UNIT_STATUS = ']',
};

inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
inline void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void Put32(uint8_t* p, uint32_t v) {
    Put16(p, static_cast<uint16_t>(v >> 16));
    Put16(p + 2, static_cast<uint16_t>(v));
}

// Wheel inputs 0..7 sit on the slots; 16 is the master wheel.
inline bool IsWheelSource(uint32_t src) { return src < 8 || src == kMasterWheel; }

}  // namespace cusim
