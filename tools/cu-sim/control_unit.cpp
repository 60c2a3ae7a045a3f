#include "control_unit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace cusim {

namespace {

constexpr uint16_t kEtherType = 0x5555;
constexpr size_t kCommandFrameSize = 104;
constexpr size_t kMinFrame = 60;
constexpr size_t kMaxFrame = 1514;
constexpr size_t kHeader = 20;   // up to and including ans_pk_num
constexpr size_t kTrailer = 4;   // refuse, last_frame, frame_num
constexpr size_t kMaxPayload = kMaxFrame - kHeader - kTrailer;  // 1490, even
constexpr uint32_t kMaxSamples = 32764;  // the record length word must stay within 16 bits
constexpr int kMasterWheel = 16;
constexpr uint64_t kStatusIntervalMs = 100;
constexpr uint32_t kTimeTicksPerSecond = 1024;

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

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, static_cast<uint16_t>(v >> 16));
    Put16(p + 2, static_cast<uint16_t>(v));
}

bool IsWheelSource(uint32_t src) { return src < 8 || src == kMasterWheel; }

struct Scheduled {
    enum Kind { PauseStart, PauseEnd, KeyDown, KeyUp, FaultNow } kind;
    uint64_t dueMs;
    FaultRequest fault{Fault::NoAnswer};
};

struct DelayedAnswer {
    uint64_t dueMs;
    uint8_t chn;
    uint16_t pkNum;
    std::array<uint8_t, 8> answ;
};

struct StreamSlot {
    bool active = false;
    int64_t lastTrace = 0;      // trace number (before fault offsets) of the last trace taken
    int64_t nextTimeTick = 0;   // time mode: tick of the next trace
    bool firstPending = false;  // wheel mode: the trace at the start position is still due
    int64_t numberOffset = 0;   // trace-number faults
};

}  // namespace

std::array<SlotConfig, 8> Config::DefaultSlots() {
    std::array<SlotConfig, 8> s{};
    s[0].module = ModuleKind::Coaxial;
    s[0].sensorPresent = true;
    s[1].module = ModuleKind::Opto;
    s[2].module = ModuleKind::HighFrequency;
    return s;
}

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

    Impl(Config c, FrameSink s) : cfg(std::move(c)), sink(std::move(s)) {
        curPkNum = static_cast<uint16_t>(cfg.firstPacketNumber - 1);
        garbageKey = cfg.seed;
        if (cfg.model == Model::T4R) {
            for (size_t i = 1; i < cfg.slots.size(); ++i) cfg.slots[i] = SlotConfig{ModuleKind::None, false, {}};
        }
        if (cfg.unitId == 0) cfg.unitId = cfg.model == Model::T4R ? 0x20000572u : 0x10000571u;
    }

    int Channels() const { return cfg.model == Model::T4R ? 1 : 2; }
    bool Gone() const { return nowMs < goneUntilMs; }

    // ---- output ----

    void Emit(const std::vector<uint8_t>& frame) {
        ++counters.framesSent;
        if (sink) sink(frame.data(), frame.size());
    }

    std::vector<uint8_t> FrameHeader(uint16_t pk, uint8_t type, uint8_t chn, uint16_t ansPk) const {
        std::vector<uint8_t> f(kHeader);
        std::memcpy(f.data(), pcMac.data(), 6);
        std::memcpy(f.data() + 6, cfg.mac.data(), 6);
        Put16(f.data() + 12, kEtherType);
        Put16(f.data() + 14, pk);
        f[16] = type;
        f[17] = chn;
        Put16(f.data() + 18, ansPk);
        return f;
    }

    uint16_t NextPacketNumber() {
        for (auto it = packetFaults.begin(); it != packetFaults.end(); ++it) {
            if (it->kind == Fault::PacketNumberJump) {
                curPkNum = static_cast<uint16_t>(curPkNum + (it->value ? it->value : 1));
                packetFaults.erase(it);
                break;
            }
        }
        ++counters.packetsSent;
        return ++curPkNum;
    }

    // Sends one packet, split into frames of at most 1514 bytes; frames are padded to 60 bytes and the last
    // frame's refuse byte counts the pad bytes.
    // Returns false when a fault hook dropped one of its frames.
    bool SendPacket(uint8_t type, uint8_t chn, uint16_t ansPk, const std::vector<uint8_t>& payload) {
        const uint16_t pk = NextPacketNumber();
        const size_t frames = payload.empty() ? 1 : (payload.size() + kMaxPayload - 1) / kMaxPayload;
        size_t lose = SIZE_MAX;
        if (type == kData) {
            for (auto it = packetFaults.begin(); it != packetFaults.end(); ++it) {
                if (it->kind == Fault::LoseFirstFrame && frames >= 2) lose = 0;
                else if (it->kind == Fault::LoseMiddleFrame && frames >= 3) lose = 1;
                else if (it->kind == Fault::LoseLastFrame && frames >= 2) lose = frames - 1;
                else continue;
                packetFaults.erase(it);
                break;
            }
        }
        for (size_t i = 0; i < frames; ++i) {
            const size_t begin = i * kMaxPayload;
            const size_t len = std::min(kMaxPayload, payload.size() - std::min(begin, payload.size()));
            const bool last = i + 1 == frames;
            std::vector<uint8_t> f = FrameHeader(pk, type, chn, ansPk);
            f.insert(f.end(), payload.begin() + static_cast<std::ptrdiff_t>(begin),
                     payload.begin() + static_cast<std::ptrdiff_t>(begin + len));
            size_t pad = 0;
            if (f.size() + kTrailer < kMinFrame) pad = kMinFrame - kTrailer - f.size();
            f.resize(f.size() + pad, 0);
            f.push_back(static_cast<uint8_t>(last ? pad : 0));
            f.push_back(last ? 1 : 0);
            f.push_back(0);
            f.push_back(0);
            Put16(f.data() + f.size() - 2, static_cast<uint16_t>(i + 1));
            if (i == lose) continue;
            Emit(f);
        }
        return lose == SIZE_MAX;
    }

    void SendAnswerNow(uint8_t chn, uint16_t pk, const std::array<uint8_t, 8>& answ) {
        if (Gone()) return;
        SendPacket(kAnswer, chn, pk, std::vector<uint8_t>(answ.begin(), answ.end()));
    }

    void SendDataWords(const std::vector<uint16_t>& words) {
        if (words.empty() || Gone()) return;
        std::vector<uint8_t> bytes(words.size() * 2);
        for (size_t i = 0; i < words.size(); ++i) Put16(bytes.data() + 2 * i, words[i]);
        if (!SendPacket(kData, 0, 0, bytes)) {
            for (size_t i = unsentFrom; i < sentTraces.size(); ++i) sentTraces[i].lost = true;
        }
        unsentFrom = sentTraces.size();
    }

    // Answers a command, applying the armed answer faults that match it.
    void Answer(const CommandRecord& c, std::array<uint8_t, 8> answ) {
        const uint8_t chn = c.par0 < 8 ? static_cast<uint8_t>(c.par0) : 0;
        if (Gone()) {
            ++counters.unanswered;
            return;
        }
        uint64_t delay = 0;
        bool stale = false;
        for (auto it = answerFaults.begin(); it != answerFaults.end();) {
            if (it->command >= 0 && it->command != c.cmd) {
                ++it;
                continue;
            }
            bool consumed = true;
            switch (it->kind) {
            case Fault::NoAnswer:
                ++counters.unanswered;
                if (--it->value > 0) return;
                answerFaults.erase(it);
                return;
            case Fault::LateAnswer: delay = static_cast<uint64_t>(it->value); break;
            case Fault::StaleAnswer: stale = true; break;
            case Fault::FfffAnswer:
                if (c.cmd == CMD_DISCOVER) consumed = false;
                else answ[0] = answ[1] = 0xFF;
                break;
            default: consumed = false; break;
            }
            if (consumed) it = answerFaults.erase(it);
            else ++it;
        }
        if (stale) SendAnswerNow(chn, static_cast<uint16_t>(lastCommandPk), std::array<uint8_t, 8>{});
        if (delay > 0) delayed.push_back({nowMs + delay, chn, c.pkNum, answ});
        else SendAnswerNow(chn, c.pkNum, answ);
    }

    // ---- records ----

    static void Record(std::vector<uint16_t>& w, uint8_t type, int code, std::initializer_list<uint16_t> payload) {
        w.push_back(static_cast<uint16_t>(2 + 2 * payload.size()));
        w.push_back(static_cast<uint16_t>(type << 8 | (code & 0xFF)));
        w.insert(w.end(), payload);
    }

    double TravelMetres() const {
        return cfg.wheelTicksPerMetre > 0 ? static_cast<double>(unit.wheelTravelTicks) / cfg.wheelTicksPerMetre : 0.0;
    }

    bool ChannelExists(int slot, int ch) const {
        return slot >= 0 && slot < 8 && ch >= 0 && ch < Channels() && cfg.slots[slot].module != ModuleKind::None;
    }

    // Appends one trace record; returns false when the record must end its packet (lying length).
    bool TraceRecord(std::vector<uint16_t>& w, int slot, int ch, int32_t number, bool requested) {
        const SlotState& s = slots[slot];
        TraceSetup setup{std::min(s.samples, kMaxSamples), s.freqSteps, s.signalPosition[ch],
                         cfg.slots[slot].calibration[std::min<uint16_t>(s.ramp, 3)], s.stacksExponent,
                         cfg.slots[slot].module};
        std::vector<int16_t> samples;
        const double x = TravelMetres();
        RenderTrace(cfg.scene, cfg.seed, slot, ch, traceSerial[slot * 2 + ch]++, x, setup, samples);
        uint32_t bytes = 6 + 2 * static_cast<uint32_t>(samples.size());
        bool endPacket = false;
        if (lyingExtra != 0) {
            bytes = static_cast<uint32_t>(std::min<int64_t>(bytes + lyingExtra, 0xFFFE));
            lyingExtra = 0;
            endPacket = true;
        }
        w.push_back(static_cast<uint16_t>(bytes));
        w.push_back(static_cast<uint16_t>(REC_TRACE << 8 | (slot * 10 + ch)));
        w.push_back(static_cast<uint16_t>(static_cast<uint32_t>(number) >> 16));
        w.push_back(static_cast<uint16_t>(number));
        for (int16_t v : samples) w.push_back(static_cast<uint16_t>(v));
        if (cfg.keepTraceLog && !Gone()) sentTraces.push_back({slot, ch, number, x, requested, false, std::move(samples)});
        return !endPacket;
    }

    // Four 50/60 Hz readings, signed 14-bit; the top two bits carry 01 (reading valid), which readers mask off.
    void SensorRecord(std::vector<uint16_t>& w, int slot) {
        const double x = TravelMetres();
        uint16_t v[4];
        for (int k = 0; k < 4; ++k) {
            const double value = 2500.0 * std::sin(2.0 * 3.14159265358979 * x / 7.0 + k) + 800.0 * (k - 1.5);
            const int iv = std::clamp(static_cast<int>(std::lround(value)), -8192, 8191);
            v[k] = static_cast<uint16_t>((static_cast<unsigned>(iv) & 0x3FFF) | 0x4000);
        }
        Record(w, REC_EM_SENSOR, slot * 10, {v[0], v[1], v[2], v[3]});
    }

    // The traces of one trigger step of a slot: each enabled channel, then the sensor when it is on.
    void TriggerStep(std::vector<uint16_t>& w, int slot, int64_t number) {
        const int32_t sent = static_cast<int32_t>(number + stream[slot].numberOffset);
        for (int ch = 0; ch < Channels(); ++ch) {
            if (!(slots[slot].channelMask & (1 << ch)) || !ChannelExists(slot, ch)) continue;
            if (!TraceRecord(w, slot, ch, sent, false)) {
                SendDataWords(w);
                w.clear();
            }
        }
        if (slots[slot].sensorOn && cfg.slots[slot].sensorPresent) SensorRecord(w, slot);
    }

    void StatusRecords(std::vector<uint16_t>& w) {
        const int code = startSlot * 10;
        const int32_t counter = IsWheelSource(unit.wheelSource) ? unit.wheelCounter[unit.wheelSource] : 0;
        if (unit.wheelMode) {
            Record(w, REC_POSITION, code,
                   {static_cast<uint16_t>(static_cast<uint32_t>(counter) >> 16), static_cast<uint16_t>(counter)});
        } else {
            const uint32_t ticks = static_cast<uint32_t>(streamMs * kTimeTicksPerSecond / 1000);
            Record(w, REC_PREV_TIME, code, {static_cast<uint16_t>(ticks >> 16), static_cast<uint16_t>(ticks)});
        }
        for (int s = 0; s < 8; ++s) {
            if (!stream[s].active) continue;
            const double fill = cfg.workloadFill * static_cast<double>(slots[s].traceInterval);
            Record(w, REC_WORKLOAD, s * 10, {static_cast<uint16_t>(std::clamp(std::lround(fill), 0L, 65535L))});
        }
        Record(w, REC_BATTERY, 0, {cfg.battery});
        Record(w, REC_UNIT_STATUS, 0, {static_cast<uint16_t>(keyDown ? 8 : 0)});
    }

    // ---- wheel and time ----

    void MoveCounters(int64_t ticks) {
        for (int src = 0; src <= kMasterWheel; ++src) {
            if (!IsWheelSource(static_cast<uint32_t>(src))) continue;
            if (unit.wheelInputOn[src] && unit.wheelCounterEnabled[src])
                unit.wheelCounter[src] = static_cast<int32_t>(unit.wheelCounter[src] + cfg.wheelDirection * ticks);
        }
    }

    void WheelTrigger(std::vector<uint16_t>& w) {
        const int32_t counter = unit.wheelCounter[unit.wheelSource];
        for (int s = 0; s < 8; ++s) {
            StreamSlot& st = stream[s];
            if (!st.active) continue;
            const int64_t interval = std::max<uint32_t>(slots[s].traceInterval, 1);
            const int64_t t = static_cast<int64_t>(counter) * slots[s].direction;
            if (st.firstPending) {
                st.firstPending = false;
                st.lastTrace = t;
                TriggerStep(w, s, t);
            } else if (t >= st.lastTrace + interval) {
                st.lastTrace += interval;
                TriggerStep(w, s, st.lastTrace);
            } else if (unit.bidirectional && t <= st.lastTrace - interval) {
                st.lastTrace -= interval;
                TriggerStep(w, s, st.lastTrace);
            }
        }
    }

    void ProcessMs() {
        ++nowMs;
        // Scheduled events, in time order.
        std::stable_sort(schedule.begin(), schedule.end(),
                         [](const Scheduled& a, const Scheduled& b) { return a.dueMs < b.dueMs; });
        while (!schedule.empty() && schedule.front().dueMs <= nowMs) {
            Scheduled ev = schedule.front();
            schedule.erase(schedule.begin());
            switch (ev.kind) {
            case Scheduled::PauseStart: ++pauseDepth; break;
            case Scheduled::PauseEnd: pauseDepth = std::max(0, pauseDepth - 1); break;
            case Scheduled::KeyDown: keyDown = true; keyEdge = true; break;
            case Scheduled::KeyUp: keyDown = false; keyEdge = true; break;
            case Scheduled::FaultNow: ApplyFault(ev.fault); break;
            }
        }
        for (auto it = delayed.begin(); it != delayed.end();) {
            if (it->dueMs <= nowMs) {
                SendAnswerNow(it->chn, it->pkNum, it->answ);
                it = delayed.erase(it);
            } else {
                ++it;
            }
        }

        const bool paused = pauseDepth > 0;
        int64_t delta = 0;
        if (!paused) {
            ++motionMs;
            const double rate = std::max(0.0, cfg.wheelSpeed * cfg.wheelTicksPerMetre);  // ticks per second
            const uint64_t travel = static_cast<uint64_t>(std::floor(static_cast<double>(motionMs) * rate / 1000.0));
            delta = static_cast<int64_t>(travel - unit.wheelTravelTicks);
        }

        if (!unit.streaming) {
            unit.wheelTravelTicks += static_cast<uint64_t>(delta);
            MoveCounters(delta);
            return;
        }

        std::vector<uint16_t> w;
        if (unit.wheelMode) {
            WheelTrigger(w);  // the trace at the start position
            for (int64_t i = 0; i < delta; ++i) {
                ++unit.wheelTravelTicks;
                MoveCounters(1);
                WheelTrigger(w);
            }
        } else {
            unit.wheelTravelTicks += static_cast<uint64_t>(delta);
            MoveCounters(delta);
            if (!paused) ++streamMs;
            const int64_t ticks = static_cast<int64_t>(streamMs * kTimeTicksPerSecond / 1000);
            for (int s = 0; s < 8; ++s) {
                StreamSlot& st = stream[s];
                if (!st.active) continue;
                const int64_t interval = std::max<uint32_t>(slots[s].traceInterval, 1);
                while (ticks >= st.nextTimeTick) {
                    st.lastTrace = st.nextTimeTick;
                    st.nextTimeTick += interval;
                    TriggerStep(w, s, st.lastTrace);
                }
            }
        }
        if (nowMs >= nextStatusMs || keyEdge) {
            StatusRecords(w);
            nextStatusMs = nowMs + kStatusIntervalMs;
            keyEdge = false;
        }
        SendDataWords(w);
    }

    // ---- commands ----

    void StartStream(uint16_t slot) {
        unit.streaming = true;
        startSlot = slot < 8 ? static_cast<uint8_t>(slot) : 0;
        unit.wheelMode = !unit.timeTrigger && IsWheelSource(unit.wheelSource) && unit.wheelInputOn[unit.wheelSource];
        streamMs = 0;
        nextStatusMs = nowMs + 1;
        for (int s = 0; s < 8; ++s) {
            StreamSlot& st = stream[s];
            st = StreamSlot{};
            bool any = false;
            for (int ch = 0; ch < Channels(); ++ch) any |= (slots[s].channelMask & (1 << ch)) && ChannelExists(s, ch);
            st.active = any;
            st.firstPending = unit.wheelMode;
        }
    }

    void RequestTrace(const CommandRecord& c) {
        const int slot = c.par0;
        const int ch = static_cast<int>(c.par1) - 1;
        if (!ChannelExists(slot, ch) || Gone()) return;
        std::vector<uint16_t> w;
        TraceRecord(w, slot, ch, requestNumber[slot * 2 + ch]++, true);
        if (slots[slot].sensorOn && cfg.slots[slot].sensorPresent) SensorRecord(w, slot);
        SendDataWords(w);
    }

    std::array<uint8_t, 8> Handle(const CommandRecord& c) {
        std::array<uint8_t, 8> a{};
        SlotState* s = c.par0 < 8 ? &slots[c.par0] : nullptr;
        switch (c.cmd) {
        case CMD_DISCOVER: a[0] = a[1] = 0xFF; break;
        case CMD_CONNECT: break;
        case CMD_SET_SAMPLES: if (s) s->samples = c.par1 & ~1u; break;
        case CMD_SET_STACKS: if (s) s->stacksExponent = c.par1; break;
        case CMD_SET_SIGNAL_POSITION:
            if (s) s->signalPosition = {static_cast<uint16_t>(c.par1), static_cast<uint16_t>(c.par2)};
            break;
        case CMD_SET_FREQ_STEPS: if (s) s->freqSteps = static_cast<uint16_t>(c.par1); break;
        case CMD_SET_UNIT_PARAM: {
            const uint8_t item = static_cast<uint8_t>(c.par1);
            unit.unitParams[item] = c.par2;
            if (item == 87) unit.wheelSource = c.par2;
            if (item == 84 && c.par2 == 0) unit.timeTrigger = true;
            break;
        }
        case CMD_SET_TRACE_INTERVAL: if (s) s->traceInterval = std::max<uint32_t>(c.par1, 1); break;
        case CMD_SET_TRACE_MODES:
            unit.bidirectional = c.par1 != 0;
            unit.missedTraceMode = c.par2;
            break;
        case CMD_SET_DIRECTION: if (s) s->direction = static_cast<int16_t>(c.par1) < 0 ? -1 : 1; break;
        case CMD_SET_WHEEL_COUNTER:
            for (uint32_t src = 0; src <= kMasterWheel; ++src) {
                if (!IsWheelSource(src) || (c.par0 != 0xFFFF && c.par0 != src)) continue;
                unit.wheelCounterEnabled[src] = c.par1 != 0;
                unit.wheelCounter[src] = static_cast<int32_t>(c.par2);
            }
            break;
        case CMD_START_PREP: ++unit.startPrepCount; break;
        case CMD_START_MEASUREMENT: StartStream(c.par0); break;
        case CMD_STOP_MEASUREMENT:
            unit.streaming = false;
            for (StreamSlot& st : stream) st.active = false;
            break;
        case CMD_REQUEST_TRACE: RequestTrace(c); break;
        case CMD_SET_BEEPER: if (s) s->beeper = c.par1; break;
        case CMD_WHEEL_INPUT:
            if (IsWheelSource(c.par0)) {
                unit.wheelInputOn[c.par0] = c.par1 != 0;
                if (c.par1 != 0) unit.timeTrigger = false;
            }
            break;
        case CMD_SET_RAMP: if (s) s->ramp = static_cast<uint16_t>(c.par1); break;
        case CMD_START_PREP_ALL: ++unit.startPrepAllCount; break;
        case CMD_SET_CHANNEL_MASK: if (s) s->channelMask = static_cast<uint8_t>(c.par1 & 3); break;
        case CMD_SET_AUTOSTACK: if (s) s->autostack = static_cast<uint8_t>(c.par1); break;
        case CMD_READ_WHEEL_COUNT:
            if (IsWheelSource(c.par0)) Put32(a.data(), static_cast<uint32_t>(unit.wheelCounter[c.par0]));
            break;
        case CMD_READ_UNIT_ID: Put32(a.data(), cfg.unitId); break;
        case CMD_READ_SLOT_INFO:
            if (c.par0 < 8) {
                const SlotConfig& sc = cfg.slots[c.par0];
                if (c.par1 == 4 && sc.module != ModuleKind::None) {
                    a[0] = 1;
                    a[3] = static_cast<uint8_t>(static_cast<uint8_t>(sc.module) << 4);
                } else if (c.par1 == 20) {
                    a[0] = sc.sensorPresent ? 1 : 0;
                }
            }
            break;
        case CMD_READ_CALIBRATION:
            if (c.par0 < 8 && c.par1 < 4) {
                const double v = cfg.slots[c.par0].calibration[c.par1];
                uint64_t bits;
                std::memcpy(&bits, &v, 8);
                for (int i = 0; i < 8; ++i) a[i] = static_cast<uint8_t>(bits >> (8 * i));
            }
            break;
        case CMD_SET_KILLSWITCH: if (s) s->killSwitch = static_cast<uint8_t>(c.par1); break;
        case CMD_SET_SLOT_PARAM:
            if (s) {
                const uint8_t item = static_cast<uint8_t>(c.par1);
                if (item == 20) s->sensorOn = static_cast<uint8_t>(c.par2) != 0;
                else if (item == 30) s->hfOption = static_cast<uint8_t>(c.par2);
                else s->otherSlotParams[item] = static_cast<uint8_t>(c.par2);
            }
            break;
        default: break;
        }
        return a;
    }

    void Receive(const uint8_t* f, size_t len) {
        ++counters.framesReceived;
        if (!f || len < 14) {
            ++counters.ignoredShort;
            return;
        }
        static const uint8_t kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        if (Get16(f + 12) != kEtherType ||
            (std::memcmp(f, kBroadcast, 6) != 0 && std::memcmp(f, cfg.mac.data(), 6) != 0)) {
            ++counters.ignoredForeign;
            return;
        }
        if (len < kCommandFrameSize) {
            ++counters.ignoredShort;
            return;
        }
        if (f[101] != 1 || Get16(f + 102) != 1) {
            ++counters.ignoredMalformed;
            return;
        }
        CommandRecord c{nowMs, Get16(f + 14), Get16(f + 16), Get16(f + 18),
                        Get32(f + 20), Get32(f + 24), Get32(f + 28), Get32(f + 32), Get32(f + 36)};
        ++counters.commands;
        commands.push_back(c);
        if (cfg.onCommand) cfg.onCommand(c);
        if (Gone()) {
            // A unit that is away neither hears nor answers.
            ++counters.unanswered;
            lastCommandPk = c.pkNum;
            return;
        }
        std::memcpy(pcMac.data(), f + 6, 6);
        const std::array<uint8_t, 8> answ = Handle(c);
        Answer(c, answ);
        lastCommandPk = c.pkNum;
    }

    // ---- faults ----

    void ApplyFault(FaultRequest f) {
        switch (f.kind) {
        case Fault::NoAnswer:
            if (f.value <= 0) f.value = 1;
            answerFaults.push_back(f);
            break;
        case Fault::LateAnswer:
            if (f.value <= 0) f.value = 200;
            answerFaults.push_back(f);
            break;
        case Fault::StaleAnswer:
        case Fault::FfffAnswer: answerFaults.push_back(f); break;
        case Fault::LoseFirstFrame:
        case Fault::LoseMiddleFrame:
        case Fault::LoseLastFrame:
        case Fault::PacketNumberJump: packetFaults.push_back(f); break;
        case Fault::ErrorReport: {
            std::vector<uint8_t> p(4);
            Put16(p.data(), static_cast<uint16_t>(f.value));
            Put16(p.data() + 2, static_cast<uint16_t>(f.value2));
            if (!Gone()) SendPacket(kError, f.channel, 0, p);
            break;
        }
        case Fault::ShortFrame: {
            std::vector<uint8_t> fr = FrameHeader(static_cast<uint16_t>(curPkNum + 1), kData, 0, 0);
            Emit(fr);  // 20 bytes: cut off before any payload or trailer
            break;
        }
        case Fault::GarbageFrame: {
            std::vector<uint8_t> fr = FrameHeader(static_cast<uint16_t>(curPkNum + 1), 0, 0, 0);
            fr.resize(kMinFrame);
            for (size_t i = 14; i < fr.size(); ++i) {
                garbageKey = garbageKey * 6364136223846793005ull + 1442695040888963407ull;
                fr[i] = static_cast<uint8_t>(garbageKey >> 56);
            }
            Emit(fr);
            break;
        }
        case Fault::OverlongFrame: {
            const size_t total = f.value > 0 ? static_cast<size_t>(f.value) : 2000;
            const size_t payload = total > kHeader + kTrailer ? (total - kHeader - kTrailer) & ~size_t{1} : 0;
            std::vector<uint16_t> w;
            while ((w.size() + 3) * 2 <= payload) Record(w, REC_WORKLOAD, startSlot * 10, {0});
            std::vector<uint8_t> fr = FrameHeader(NextPacketNumber(), kData, 0, 0);
            for (uint16_t v : w) {
                fr.push_back(static_cast<uint8_t>(v >> 8));
                fr.push_back(static_cast<uint8_t>(v));
            }
            while (fr.size() + kTrailer < std::max(total, kMinFrame)) fr.push_back(0);
            const uint8_t pad = static_cast<uint8_t>(std::min<size_t>(fr.size() - kHeader - w.size() * 2, 255));
            fr.insert(fr.end(), {pad, 1, 0, 1});
            if (!Gone()) Emit(fr);
            break;
        }
        case Fault::LyingRecordLength: lyingExtra = f.value > 0 ? f.value : 100; break;
        case Fault::TraceGap:
            for (int s = 0; s < 8; ++s)
                stream[s].numberOffset += (f.value > 0 ? f.value : 2) * static_cast<int64_t>(slots[s].traceInterval);
            break;
        case Fault::TraceHugeJump:
            for (StreamSlot& st : stream) st.numberOffset += f.value > 0 ? f.value : 1000000000;
            break;
        case Fault::Disappear: goneUntilMs = nowMs + static_cast<uint64_t>(f.value > 0 ? f.value : 2000); break;
        }
    }

    // ---- real time ----

    void Run() {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        uint64_t base;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex);
            base = nowMs;
        }
        std::unique_lock<std::mutex> wakeLock(wakeMutex);
        while (!stopRequested) {
            wake.wait_for(wakeLock, std::chrono::milliseconds(1));
            if (stopRequested) break;
            wakeLock.unlock();
            const uint64_t target =
                base + static_cast<uint64_t>(
                           std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
            for (;;) {
                std::lock_guard<std::recursive_mutex> lock(mutex);
                if (nowMs >= target) break;
                ProcessMs();
            }
            wakeLock.lock();
        }
    }
};

ControlUnit::ControlUnit(Config config, FrameSink sink) : m(std::make_unique<Impl>(std::move(config), std::move(sink))) {}

ControlUnit::~ControlUnit() { Stop(); }

void ControlUnit::ReceiveFrame(const uint8_t* frame, size_t length) {
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    m->Receive(frame, length);
}

bool ControlUnit::StartRealTime() {
    std::lock_guard<std::mutex> wakeLock(m->wakeMutex);
    if (m->realTime) return false;
    m->stopRequested = false;
    m->realTime = true;
    m->thread = std::thread([this] { m->Run(); });
    return true;
}

void ControlUnit::Stop() {
    {
        std::lock_guard<std::mutex> wakeLock(m->wakeMutex);
        if (!m->realTime) return;
        m->stopRequested = true;
    }
    m->wake.notify_all();
    if (m->thread.joinable()) m->thread.join();
    std::lock_guard<std::mutex> wakeLock(m->wakeMutex);
    m->realTime = false;
}

bool ControlUnit::Step(uint32_t ms) {
    {
        std::lock_guard<std::mutex> wakeLock(m->wakeMutex);
        if (m->realTime) return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    for (uint32_t i = 0; i < ms; ++i) m->ProcessMs();
    return true;
}

uint64_t ControlUnit::NowMs() const {
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->nowMs;
}

void ControlUnit::SchedulePause(uint32_t afterMs, uint32_t durationMs) {
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    m->schedule.push_back({Scheduled::PauseStart, m->nowMs + afterMs});
    m->schedule.push_back({Scheduled::PauseEnd, m->nowMs + afterMs + durationMs});
}

void ControlUnit::ScheduleKeyPress(uint32_t afterMs, uint32_t durationMs) {
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    m->schedule.push_back({Scheduled::KeyDown, m->nowMs + afterMs});
    m->schedule.push_back({Scheduled::KeyUp, m->nowMs + afterMs + std::max<uint32_t>(durationMs, 1)});
}

void ControlUnit::InjectFault(const FaultRequest& fault, uint32_t afterMs) {
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    if (afterMs == 0) m->ApplyFault(fault);
    else m->schedule.push_back({Scheduled::FaultNow, m->nowMs + afterMs, fault});
}

uint32_t ControlUnit::UnitId() const { return m->cfg.unitId; }

std::vector<CommandRecord> ControlUnit::Commands() const {
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->commands;
}

SlotState ControlUnit::Slot(int slot) const {
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return slot >= 0 && slot < 8 ? m->slots[slot] : SlotState{};
}

UnitState ControlUnit::Unit() const {
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->unit;
}

std::vector<SentTrace> ControlUnit::SentTraces() const {
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->sentTraces;
}

Counters ControlUnit::Stats() const {
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->counters;
}

void ControlUnit::ClearLogs() {
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    m->commands.clear();
    m->sentTraces.clear();
    m->unsentFrom = 0;
}

const char* ControlUnit::CommandName(uint16_t cmd) {
    switch (cmd) {
    case CMD_SET_SAMPLES: return "CMD_SET_SAMPLES";
    case CMD_SET_STACKS: return "CMD_SET_STACKS";
    case CMD_SET_SIGNAL_POSITION: return "CMD_SET_SIGNAL_POSITION";
    case CMD_SET_FREQ_STEPS: return "CMD_SET_FREQ_STEPS";
    case CMD_SET_UNIT_PARAM: return "CMD_SET_UNIT_PARAM";
    case CMD_SET_TRACE_INTERVAL: return "CMD_SET_TRACE_INTERVAL";
    case CMD_SET_TRACE_MODES: return "CMD_SET_TRACE_MODES";
    case CMD_SET_DIRECTION: return "CMD_SET_DIRECTION";
    case CMD_SET_WHEEL_COUNTER: return "CMD_SET_WHEEL_COUNTER";
    case CMD_START_PREP: return "CMD_START_PREP";
    case CMD_START_MEASUREMENT: return "CMD_START_MEASUREMENT";
    case CMD_STOP_MEASUREMENT: return "CMD_STOP_MEASUREMENT";
    case CMD_REQUEST_TRACE: return "CMD_REQUEST_TRACE";
    case CMD_SET_BEEPER: return "CMD_SET_BEEPER";
    case CMD_WHEEL_INPUT: return "CMD_WHEEL_INPUT";
    case CMD_SET_RAMP: return "CMD_SET_RAMP";
    case CMD_START_PREP_ALL: return "CMD_START_PREP_ALL";
    case CMD_SET_CHANNEL_MASK: return "CMD_SET_CHANNEL_MASK";
    case CMD_SET_AUTOSTACK: return "CMD_SET_AUTOSTACK";
    case CMD_READ_WHEEL_COUNT: return "CMD_READ_WHEEL_COUNT";
    case CMD_READ_UNIT_ID: return "CMD_READ_UNIT_ID";
    case CMD_READ_SLOT_INFO: return "CMD_READ_SLOT_INFO";
    case CMD_READ_CALIBRATION: return "CMD_READ_CALIBRATION";
    case CMD_SET_KILLSWITCH: return "CMD_SET_KILLSWITCH";
    case CMD_SET_SLOT_PARAM: return "CMD_SET_SLOT_PARAM";
    case CMD_CONNECT: return "CMD_CONNECT";
    case CMD_DISCOVER: return "CMD_DISCOVER";
    default: return "unknown";
    }
}

}  // namespace cusim
