#pragma once
// The unit's insides, shared by its files: wire.cpp (frames in and out), commands.cpp (one table row per
// command), streaming.cpp (simulated time, triggers and records), faults.cpp (the fault hooks) and
// control_unit.cpp (the public face and the real-time thread). Everything here runs under `mutex`, except
// the real-time fields, which `wakeMutex` guards.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

#include "control_unit.h"

namespace cusim {

using AnswerBytes = std::array<uint8_t, 8>;

struct Scheduled {
    enum Kind { PauseStart, PauseEnd, KeyDown, KeyUp, FaultNow } kind;
    uint64_t dueMs;
    FaultRequest fault{Fault::NoAnswer};
};

struct DelayedAnswer {
    uint64_t dueMs;
    uint8_t chn;
    uint16_t pkNum;
    AnswerBytes answ;
};

struct StreamSlot {
    bool active = false;
    int64_t lastTrace = 0;      // trace number (before fault offsets) of the last trace taken
    int64_t nextTimeTick = 0;   // time mode: tick of the next trace
    bool firstPending = false;  // wheel mode: the trace at the start position is still due
    int64_t numberOffset = 0;   // trace-number faults
};

struct ControlUnit::Impl {
    Config cfg;
    FrameSink sink;
    mutable std::recursive_mutex mutex;

    // Time.
    uint64_t nowMs = 0;
    uint64_t motionMs = 0;      // ms in which the antenna moved
    uint64_t streamMs = 0;      // ms of the running stream outside pauses
    int pauseDepth = 0;
    bool keyDown = false;
    bool keyEdge = false;
    uint64_t goneUntilMs = 0;   // Disappear: silent while nowMs < this
    uint64_t nextStatusMs = 0;

    // Unit state.
    std::array<SlotState, 8> slots{};
    UnitState unit;
    uint16_t curPkNum;
    std::array<uint8_t, 6> pcMac{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint16_t lastCommandPk = 0;
    std::array<StreamSlot, 8> stream{};
    uint8_t startSlot = 0;
    std::array<uint64_t, 16> traceSerial{};     // traces rendered per slot and channel (noise key)
    std::array<int32_t, 16> requestNumber{};    // trace numbers of requested traces

    // Faults and scripts.
    std::vector<Scheduled> schedule;
    std::vector<FaultRequest> answerFaults;    // NoAnswer, LateAnswer, StaleAnswer, FfffAnswer
    std::vector<FaultRequest> packetFaults;    // frame losses, number jumps
    int64_t lyingExtra = 0;
    std::vector<DelayedAnswer> delayed;
    uint64_t garbageKey = 0;

    // Logs.
    std::vector<CommandRecord> commands;
    std::vector<SentTrace> sentTraces;
    size_t unsentFrom = 0;  // first entry of sentTraces that belongs to the packet being built
    Counters counters;

    // Real time.
    std::thread thread;
    std::mutex wakeMutex;
    std::condition_variable wake;
    bool stopRequested = false;
    bool realTime = false;

    Impl(Config c, FrameSink s);

    int Channels() const { return cfg.model == Model::T4R ? 1 : 2; }
    bool Gone() const { return nowMs < goneUntilMs; }
    bool ChannelExists(int slot, int ch) const {
        return slot >= 0 && slot < 8 && ch >= 0 && ch < Channels() && cfg.slots[slot].module != ModuleKind::None;
    }
    // The slot a command addresses, or null for the all-slots address and other values past H.
    SlotState* SlotOf(const CommandRecord& c) { return c.par0 < 8 ? &slots[c.par0] : nullptr; }

    // wire.cpp
    void Receive(const uint8_t* f, size_t len);
    void Emit(const std::vector<uint8_t>& frame);
    std::vector<uint8_t> FrameHeader(uint16_t pk, uint8_t type, uint8_t chn, uint16_t ansPk) const;
    uint16_t NextPacketNumber();
    bool SendPacket(uint8_t type, uint8_t chn, uint16_t ansPk, const std::vector<uint8_t>& payload);
    void SendAnswerNow(uint8_t chn, uint16_t pk, const AnswerBytes& answ);
    void SendDataWords(const std::vector<uint16_t>& words);

    // commands.cpp
    using Handler = void (*)(Impl& u, const CommandRecord& c, AnswerBytes& a);
    struct CommandRow {
        uint16_t cmd;
        const char* name;  // for the command log
        Handler handle;
    };
    static const CommandRow kCommandTable[];
    static const CommandRow* FindCommand(uint16_t cmd);
    AnswerBytes Handle(const CommandRecord& c);
    void SetUnitParam(const CommandRecord& c);
    void SetWheelCounter(const CommandRecord& c);
    void SwitchWheelInput(const CommandRecord& c);
    void SetSlotParam(const CommandRecord& c);
    void ReadSlotInfo(const CommandRecord& c, AnswerBytes& a) const;
    void ReadCalibration(const CommandRecord& c, AnswerBytes& a) const;
    void RequestTrace(const CommandRecord& c);

    // streaming.cpp
    static void Record(std::vector<uint16_t>& w, uint8_t type, int code, std::initializer_list<uint16_t> payload);
    double TravelMetres() const;
    bool TraceRecord(std::vector<uint16_t>& w, int slot, int ch, int32_t number, bool requested);
    void SensorRecord(std::vector<uint16_t>& w, int slot);
    void TriggerStep(std::vector<uint16_t>& w, int slot, int64_t number);
    void StatusRecords(std::vector<uint16_t>& w);
    void MoveCounters(int64_t ticks);
    void WheelTrigger(std::vector<uint16_t>& w);
    void TimeTrigger(std::vector<uint16_t>& w);
    void RunDueEvents();
    void SendDueAnswers();
    int64_t AntennaTicksThisMs();
    void ProcessMs();
    void StartStream(uint16_t slot);
    void StopStream();

    // faults.cpp
    void Answer(const CommandRecord& c, AnswerBytes answ);
    void ApplyFault(FaultRequest f);
    uint16_t TakePacketNumberJump();
    size_t TakeFrameLoss(size_t frames);  // index of the frame to drop, or SIZE_MAX
    void SendErrorReport(const FaultRequest& f);
    void SendGarbageFrame();
    void SendOverlongFrame(const FaultRequest& f);

    // control_unit.cpp
    void Run();
};

}  // namespace cusim
