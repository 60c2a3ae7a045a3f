#pragma once
// Simulated radar control unit behind a frame port.
//
// The unit takes whole Ethernet frames from the PC (ReceiveFrame) and hands every frame it emits to the sink
// given at construction. It answers commands, keeps the settings the commands set, sends traces on request
// and, once started, streams traces, positions, workload, battery, sensor and key records like the real unit.
//
// Wire format in brief (all multi-byte fields big-endian):
//   PC -> unit, 104 bytes: dst MAC, src MAC, EtherType 0x5555, pk_num, cmd, par0 (16 bit), par1..par5 (32 bit),
//     60 reserved bytes, refuse, last_frame (1), frame_num (1).
//   unit -> PC, 60..1514 bytes: dst MAC, src MAC, 0x5555, cur_pk_num, type (1 answer, 2 data, 3 error), chn,
//     ans_pk_num, payload, and the trailer refuse, last_frame, frame_num as the last four bytes.
//   An answer carries 8 bytes; a data packet is a run of 16-bit words split over as many frames as needed,
//   holding whole records: word 0 = bytes after word 0, word 1 = type character << 8 | slot * 10 + channel.
//   'f' trace: u32 trace number (high word first), then the samples; ':' wheel counter and ';' time ticks (u32);
//   '@' workload, 'M' battery, ']' status (bit 3 = the unit's key), one word each; '\' four 50/60 Hz readings,
//   signed 14-bit in the low bits with 01 in the top two bits.
//
// Trace numbers are trigger ticks: in time mode 1024 per second from the start command, in wheel mode the wheel
// counter times the slot's programmed direction. The first trace of a stream is taken at the start position,
// the next ones every trace interval. While streaming, a status packet goes out every 100 ms.
//
// Time: the unit runs on simulated milliseconds. Either StartRealTime() runs a thread of its own that follows
// the wall clock, or a test calls Step(ms) to advance time and collect what falls due. Commands are handled at
// once on the caller's thread in both modes.
//
// Threads: every public call may come from any thread. The sink is called with the unit's internal lock held,
// from the thread that called ReceiveFrame/Step/InjectFault or from the real-time thread; it must not wait for
// a thread that is itself calling into the unit. Frames of one packet are handed over in order, one call each.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace cusim {

enum class Model { Zarvo, T4R };  // eight slots with two channels each / one slot with one channel

// Module type as the unit reports it (high four bits of slot-info byte 3).
enum class ModuleKind : uint8_t { None = 0, Opto = 4, Coaxial = 8, HighFrequency = 12 };

struct SlotConfig {
    ModuleKind module = ModuleKind::None;
    bool sensorPresent = false;  // a 50/60 Hz sensor is fitted
    // Time step per frequency step in microseconds, by ramp index 0..3 (answered as a little-endian double).
    std::array<double, 4> calibration{0.5e-4, 1.0e-4, 2.0e-4, 4.0e-4};
};

// The ground the simulated antenna rolls over. Distances in metres, times in nanoseconds.
struct Layer {
    double depth;            // mean depth
    double reflectivity;     // signed reflection strength, -1..1
    double undulation;       // depth swing of the interface
    double undulationLength; // along-track period of the swing
};
struct PointReflector {
    double x;  // along-track position within the scene period
    double depth;
    double reflectivity;
};
struct Scene {
    double velocity = 0.1;             // wave speed in the ground, m/ns
    int32_t directWaveStep = 63547;    // delay of the direct wave in frequency steps (65535 - signal position + i * steps)
    double directAmplitude = 20000.0;  // peak of the direct wave, channel 0
    double reflectionAmplitude = 16000.0;
    double attenuationPerNs = 0.015;   // amplitude factor exp(-a * two-way time)
    double noiseAmplitude = 30.0;      // at one stack; falls with the square root of the stacks
    int dcOffset = 120;                // constant added to every sample
    double period = 40.0;              // the scene repeats every period metres along the track
    double channel1DelayNs = 1.0;      // channel 1 ("External Tx") sees everything this much later
    double channel1Gain = 0.6;         // and this much weaker
    std::vector<Layer> layers;
    std::vector<PointReflector> points;

    static Scene Survey();  // a few layers and buried objects: the default ground
};

// Centre frequency of the simulated wavelet for a module kind, in GHz.
double CentreFrequencyGHz(ModuleKind kind);

struct CommandRecord {
    uint64_t timeMs;  // simulated time of arrival
    uint16_t pkNum;
    uint16_t cmd;
    uint16_t par0;
    uint32_t par1, par2, par3, par4, par5;
};

// Per-slot settings the commands leave behind.
struct SlotState {
    uint32_t samples = 0;          // command 1, bit 0 cleared
    uint32_t stacksExponent = 0;   // command 2
    std::array<uint16_t, 2> signalPosition{0, 0};  // command 3, per channel
    uint16_t freqSteps = 0;        // command 4
    uint32_t traceInterval = 1;    // command 6, ticks per trace
    int direction = 1;             // command 8: +1, or -1 for 65535
    uint16_t ramp = 0;             // command 27
    uint8_t channelMask = 0;       // command 37
    uint32_t beeper = 0;           // command 20
    uint8_t autostack = 0;         // command 40
    uint8_t killSwitch = 0;        // command 79
    bool sensorOn = false;         // command 96 item 20
    uint8_t hfOption = 0;          // command 96 item 30
    std::map<uint8_t, uint8_t> otherSlotParams;  // command 96, other items
};

// Unit-wide settings and counters.
struct UnitState {
    uint32_t wheelSource = 16;      // command 5 item 87
    bool timeTrigger = true;        // command 5 item 84 = 0 selects time; switching a wheel input on selects wheel
    std::map<uint8_t, uint32_t> unitParams;  // command 5, every item as last set
    bool bidirectional = false;     // command 7
    uint32_t missedTraceMode = 0;   // command 7
    std::array<int32_t, 17> wheelCounter{};   // command 9/58, index 0..7 slot inputs, 16 master
    std::array<bool, 17> wheelCounterEnabled{};
    std::array<bool, 17> wheelInputOn{};       // command 22
    uint32_t startPrepCount = 0;    // command 10
    uint32_t startPrepAllCount = 0; // command 36
    bool streaming = false;         // between commands 12 and 13
    bool wheelMode = false;         // trigger of the running stream
    uint64_t wheelTravelTicks = 0;  // distance rolled since construction, in wheel ticks
};

struct SentTrace {
    int slot;
    int channel;
    int32_t traceNumber;  // as sent
    double x;             // along-track position used by the model, metres
    bool requested;       // answer to a trace request (command 14) rather than streamed
    bool lost;            // its packet lost a frame through a fault hook, so the PC drops it
    std::vector<int16_t> samples;
};

struct Counters {
    uint64_t framesReceived = 0;
    uint64_t ignoredShort = 0;      // fewer than 104 bytes
    uint64_t ignoredForeign = 0;    // other EtherType, or addressed to another station
    uint64_t ignoredMalformed = 0;  // not a one-frame packet
    uint64_t commands = 0;
    uint64_t unanswered = 0;        // commands left without answer (fault hooks, unit gone)
    uint64_t packetsSent = 0;
    uint64_t framesSent = 0;
    // Real time, while streaming: the furthest simulated time fell behind the wall clock. What it missed went
    // out in a burst when it caught up, late by as much.
    uint64_t longestLagMs = 0;
};

enum class Fault {
    NoAnswer,          // the next `value` (default 1) matching commands get no answer
    LateAnswer,        // the next matching answer goes out `value` ms (default 200) late
    StaleAnswer,       // the next matching answer is preceded by one carrying the previous command's pk_num
    FfffAnswer,        // the next matching answer that is not to discovery starts with FF FF
    LoseFirstFrame,    // the next data packet of two or more frames loses its first frame
    LoseMiddleFrame,   // ... of three or more frames loses its second frame
    LoseLastFrame,     // ... of two or more frames loses its last frame
    PacketNumberJump,  // the next packet's cur_pk_num skips `value` (default 1) numbers
    ErrorReport,       // an error report (type 3) with answ[0] = `value`, answ[1] = `value2`, chn = `channel`
    ShortFrame,        // a 20-byte frame of our EtherType
    GarbageFrame,      // a 60-byte frame of our EtherType with random type and payload
    OverlongFrame,     // a one-frame data packet of `value` bytes (default 2000) full of workload records
    LyingRecordLength, // the next trace record's length word claims `value` (default 100) bytes more; it ends its packet
    TraceGap,          // trace numbers of every streaming slot jump by `value` (default 2) extra intervals
    TraceHugeJump,     // ... by `value` ticks (default 1,000,000,000)
    Disappear,         // no answers and no data for `value` ms (default 2000), then back
};

struct FaultRequest {
    Fault kind;
    int64_t value = 0;   // 0 takes the default named above
    int32_t value2 = 0;
    uint8_t channel = 0;
    int32_t command = -1;  // answer faults: only this command number matches; -1 any
};

struct Config {
    Model model = Model::Zarvo;
    uint32_t unitId = 0;  // 0: 0x10000571 for the Zarvo, 0x20000572 for the T4R (top four bits 2 = T4R)
    // Default fit: A coaxial with a sensor, B opto, C high-frequency, D..H empty. The T4R uses slot A only.
    std::array<SlotConfig, 8> slots = DefaultSlots();
    std::array<uint8_t, 6> mac{0x02, 0x00, 0x5E, 0x47, 0x50, 0x52};
    double wheelTicksPerMetre = 1000.0;
    double wheelSpeed = 1.0;    // metres per second; the antenna moves in time mode as well
    int wheelDirection = 1;     // +1: the counter counts up while moving, -1: down
    uint32_t seed = 1;
    uint16_t battery = 440;
    double workloadFill = 0.1;  // reported buffer fill, as a fraction of the trace interval
    uint16_t firstPacketNumber = 1;
    // Time mode: the number of the first trace after a start; the later ones follow by the trace interval.
    int32_t firstTraceNumber = 0;
    bool keepTraceLog = true;   // keep SentTraces(); switch off for long runs
    Scene scene = Scene::Survey();
    // Called for every accepted command, under the unit's lock, before it is handled.
    std::function<void(const CommandRecord&)> onCommand;

    static std::array<SlotConfig, 8> DefaultSlots();
};

class ControlUnit {
public:
    using FrameSink = std::function<void(const uint8_t* frame, size_t length)>;

    ControlUnit(Config config, FrameSink sink);
    ~ControlUnit();  // stops the real-time thread
    ControlUnit(const ControlUnit&) = delete;
    ControlUnit& operator=(const ControlUnit&) = delete;

    // One frame from the PC. Short, foreign and malformed frames are counted and ignored.
    void ReceiveFrame(const uint8_t* frame, size_t length);

    // Real-time mode: a thread of the unit's own advances simulated time with the wall clock.
    // False when it already runs. Stop() joins it; stepping works again afterwards.
    bool StartRealTime();
    void Stop();

    // Stepping mode: advance simulated time by ms and emit what falls due. False while real time runs.
    bool Step(uint32_t ms);
    uint64_t NowMs() const;

    // Scripted events, relative to the current simulated time.
    void SchedulePause(uint32_t afterMs, uint32_t durationMs);     // antenna stands: no traces, counters hold
    void ScheduleKeyPress(uint32_t afterMs, uint32_t durationMs);  // the key on the unit is held down
    void InjectFault(const FaultRequest& fault, uint32_t afterMs = 0);
    // Rolls the wheel by `ticks` at once (negative: backwards), as the configured direction counts them:
    // every counter whose input is on and enabled moves. Counters only; no trace is triggered.
    void RollWheel(int64_t ticks);

    // What the tests look at.
    uint32_t UnitId() const;
    std::vector<CommandRecord> Commands() const;
    SlotState Slot(int slot) const;
    UnitState Unit() const;
    std::vector<SentTrace> SentTraces() const;  // traces that went out, in order (not while the unit is away)
    Counters Stats() const;
    void ClearLogs();  // commands and sent traces

    static const char* CommandName(uint16_t cmd);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Renders one trace with the scene's model; the unit uses it for every trace it sends.
struct TraceSetup {
    uint32_t samples;
    uint16_t freqSteps;
    uint16_t signalPosition;
    double calibration;       // microseconds per frequency step
    uint32_t stacksExponent;  // noise falls with sqrt(2^n)
    ModuleKind module;
};
void RenderTrace(const Scene& scene, uint32_t seed, int slot, int channel, uint64_t serial, double x,
                 const TraceSetup& setup, std::vector<int16_t>& out);

}  // namespace cusim
