// Simulated time and what falls due in each millisecond: scripted events, late answers, the antenna's
// travel, the triggers of a running stream, and the records they send.
#include <algorithm>
#include <cmath>

#include "unit_impl.h"
#include "wire.h"

namespace cusim {

namespace {
// Status records go out at most this often, or sooner on a key edge.
constexpr uint64_t kStatusIntervalMs = 100;
// Time mode counts 1024 ticks per second, so 500 ms is 512 ticks.
constexpr uint32_t kTimeTicksPerSecond = 1024;
}  // namespace

// ---- records ----

void ControlUnit::Impl::Record(std::vector<uint16_t>& w, uint8_t type, int code,
                               std::initializer_list<uint16_t> payload) {
    // The length word counts bytes from the type word onward, 2 plus 2 for each payload word. One
    // payload word gives a length of 4 and a record of three words.
    w.push_back(static_cast<uint16_t>(2 + 2 * payload.size()));
    w.push_back(static_cast<uint16_t>(type << 8 | (code & 0xFF)));
    w.insert(w.end(), payload);
}

double ControlUnit::Impl::TravelMetres() const {
    // Returns 0 when the ticks per metre is not positive, so there is no division by zero.
    return cfg.wheelTicksPerMetre > 0 ? static_cast<double>(unit.wheelTravelTicks) / cfg.wheelTicksPerMetre : 0.0;
}

// Appends one trace record; returns false when the record must end its packet (lying length).
bool ControlUnit::Impl::TraceRecord(std::vector<uint16_t>& w, int slot, int ch, int32_t number, bool requested) {
    const SlotState& s = slots[slot];
    // Samples are capped at kMaxSamples, and a ramp above 3 uses the calibration for ramp 3.
    TraceSetup setup{std::min(s.samples, kMaxSamples), s.freqSteps, s.signalPosition[ch],
                     cfg.slots[slot].calibration[std::min<uint16_t>(s.ramp, 3)], s.stacksExponent,
                     cfg.slots[slot].module};
    std::vector<int16_t> samples;
    const double x = TravelMetres();
    // Each slot and channel pair has its own serial, which increases by one for every trace
    // rendered.
    RenderTrace(cfg.scene, cfg.seed, slot, ch, traceSerial[slot * 2 + ch]++, x, setup, samples);
    // The true length is 6 bytes (the type word and the two number words) plus 2 bytes per sample.
    uint32_t bytes = 6 + 2 * static_cast<uint32_t>(samples.size());
    bool endPacket = false;
    // A lying length is inflated once, capped at 0xFFFE. The record then ends its packet, so the
    // false length runs past the end of the packet's words.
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
void ControlUnit::Impl::SensorRecord(std::vector<uint16_t>& w, int slot) {
    const double x = TravelMetres();
    uint16_t v[4];
    for (int k = 0; k < 4; ++k) {
        // Each of the four readings is a sine of travel with a period of 7 m, with a phase offset
        // per reading, plus fixed offsets of -1200, -400, 400 and 1200.
        const double value = 2500.0 * std::sin(2.0 * 3.14159265358979 * x / 7.0 + k) + 800.0 * (k - 1.5);
        // Clamped to the 14-bit signed range. For example, -5000 masks to 0x2C78, which becomes
        // 0x6C78 with the valid bits set.
        const int iv = std::clamp(static_cast<int>(std::lround(value)), -8192, 8191);
        v[k] = static_cast<uint16_t>((static_cast<unsigned>(iv) & 0x3FFF) | 0x4000);
    }
    Record(w, REC_EM_SENSOR, slot * 10, {v[0], v[1], v[2], v[3]});
}

// The traces of one trigger step of a slot: each enabled channel, then the sensor when it is on.
void ControlUnit::Impl::TriggerStep(std::vector<uint16_t>& w, int slot, int64_t number) {
    // The number sent is the trigger step plus the slot's offset, which holds the first trace
    // number in time mode and any gap or jump faults.
    const int32_t sent = static_cast<int32_t>(number + stream[slot].numberOffset);
    for (int ch = 0; ch < Channels(); ++ch) {
        if (!(slots[slot].channelMask & (1 << ch)) || !ChannelExists(slot, ch)) continue;
        // After a lying record, the words gathered so far go out as one packet and the step
        // carries on in a fresh one.
        if (!TraceRecord(w, slot, ch, sent, false)) {
            SendDataWords(w);
            w.clear();
        }
    }
    // A sensor record is sent only when the sensor is switched on and the slot's configuration
    // fits one.
    if (slots[slot].sensorOn && cfg.slots[slot].sensorPresent) SensorRecord(w, slot);
}

void ControlUnit::Impl::StatusRecords(std::vector<uint16_t>& w) {
    const int code = startSlot * 10;
    // Uses the selected wheel source's counter, or 0 when that source is not a wheel source.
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
        // For each active slot, the workload is workloadFill times the trace interval, rounded and
        // clamped to 16 bits.
        Record(w, REC_WORKLOAD, s * 10, {static_cast<uint16_t>(std::clamp(std::lround(fill), 0L, 65535L))});
    }
    Record(w, REC_BATTERY, 0, {cfg.battery});
    Record(w, REC_UNIT_STATUS, 0, {static_cast<uint16_t>(keyDown ? 8 : 0)});
}

// ---- wheel and time ----

void ControlUnit::Impl::MoveCounters(int64_t ticks) {
    // Each valid source up to the master wheel whose input and counter are both on moves by the
    // ticks, with the wheel direction applied.
    for (int src = 0; src <= kMasterWheel; ++src) {
        if (!IsWheelSource(static_cast<uint32_t>(src))) continue;
        if (unit.wheelInputOn[src] && unit.wheelCounterEnabled[src])
            unit.wheelCounter[src] = static_cast<int32_t>(unit.wheelCounter[src] + cfg.wheelDirection * ticks);
    }
}

void ControlUnit::Impl::WheelTrigger(std::vector<uint16_t>& w) {
    const int32_t counter = unit.wheelCounter[unit.wheelSource];
    for (int s = 0; s < 8; ++s) {
        StreamSlot& st = stream[s];
        if (!st.active) continue;
        const int64_t interval = std::max<uint32_t>(slots[s].traceInterval, 1);
        const int64_t t = static_cast<int64_t>(counter) * slots[s].direction;
        // The first trace is taken wherever the counter stands. After that, each call takes at
        // most one step of one interval per slot, and backward steps happen only when
        // bidirectional. Example: with lastTrace 100 and interval 10, t=110 takes trace 110, and
        // t=90 takes trace 90 only when bidirectional. ProcessMs calls this once per tick, so no
        // step is skipped.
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

// Time mode: every slot takes the traces whose tick has come.
void ControlUnit::Impl::TimeTrigger(std::vector<uint16_t>& w) {
    const int64_t ticks = static_cast<int64_t>(streamMs * kTimeTicksPerSecond / 1000);
    for (int s = 0; s < 8; ++s) {
        StreamSlot& st = stream[s];
        if (!st.active) continue;
        const int64_t interval = std::max<uint32_t>(slots[s].traceInterval, 1);
        // Catches up on every tick that has come due. After a start, nextTimeTick is 0, so the
        // first trace is at tick 0. With an interval of 64, a trace comes every 62.5 ms.
        while (ticks >= st.nextTimeTick) {
            st.lastTrace = st.nextTimeTick;
            st.nextTimeTick += interval;
            TriggerStep(w, s, st.lastTrace);
        }
    }
}

// Scheduled events, in time order.
void ControlUnit::Impl::RunDueEvents() {
    // The stable sort keeps events with equal due times in the order they were scheduled.
    std::stable_sort(schedule.begin(), schedule.end(),
                     [](const Scheduled& a, const Scheduled& b) { return a.dueMs < b.dueMs; });
    while (!schedule.empty() && schedule.front().dueMs <= nowMs) {
        Scheduled ev = schedule.front();
        // Each event is removed before it runs, so it runs only once.
        schedule.erase(schedule.begin());
        switch (ev.kind) {
        case Scheduled::PauseStart: ++pauseDepth; break;
        // Pauses can nest, and the depth never drops below 0.
        case Scheduled::PauseEnd: pauseDepth = std::max(0, pauseDepth - 1); break;
        // A key edge forces status records in this millisecond's output.
        case Scheduled::KeyDown: keyDown = true; keyEdge = true; break;
        case Scheduled::KeyUp: keyDown = false; keyEdge = true; break;
        case Scheduled::FaultNow: ApplyFault(ev.fault); break;
        }
    }
}

void ControlUnit::Impl::SendDueAnswers() {
    for (auto it = delayed.begin(); it != delayed.end();) {
        if (it->dueMs <= nowMs) {
            SendAnswerNow(it->chn, it->pkNum, it->answ);
            it = delayed.erase(it);
        } else {
            ++it;
        }
    }
}

// The wheel ticks the moving antenna covers in this millisecond.
int64_t ControlUnit::Impl::AntennaTicksThisMs() {
    // Travel is worked out from the total moving milliseconds, not added step by step, so
    // fractions of a tick are not lost. At 0.5 m/s and 1000 ticks per metre, the rate is 500
    // ticks/s, and successive milliseconds give 0, 1, 0, 1 ticks. motionMs counts only unpaused
    // milliseconds.
    ++motionMs;
    const double rate = std::max(0.0, cfg.wheelSpeed * cfg.wheelTicksPerMetre);  // ticks per second
    const uint64_t travel = static_cast<uint64_t>(std::floor(static_cast<double>(motionMs) * rate / 1000.0));
    return static_cast<int64_t>(travel - unit.wheelTravelTicks);
}

void ControlUnit::Impl::ProcessMs() {
    ++nowMs;
    // Due events and answers come first, so a fault armed in this millisecond already affects its
    // output.
    RunDueEvents();
    SendDueAnswers();
    const bool paused = pauseDepth > 0;
    const int64_t delta = paused ? 0 : AntennaTicksThisMs();
    // When not streaming, the antenna still moves and the counters advance in one jump.
    if (!unit.streaming) {
        unit.wheelTravelTicks += static_cast<uint64_t>(delta);
        MoveCounters(delta);
        return;
    }

    std::vector<uint16_t> w;
    if (unit.wheelMode) {
        WheelTrigger(w);  // the trace at the start position
        // In wheel mode, the counters move one tick at a time so that every interval crossing
        // triggers a trace.
        for (int64_t i = 0; i < delta; ++i) {
            ++unit.wheelTravelTicks;
            MoveCounters(1);
            WheelTrigger(w);
        }
    } else {
        unit.wheelTravelTicks += static_cast<uint64_t>(delta);
        MoveCounters(delta);
        // streamMs stops during a pause, so time-mode traces pause as well.
        if (!paused) ++streamMs;
        TimeTrigger(w);
    }
    // Status records join the same words as the traces, and all of it is sent as this
    // millisecond's data.
    if (nowMs >= nextStatusMs || keyEdge) {
        StatusRecords(w);
        nextStatusMs = nowMs + kStatusIntervalMs;
        keyEdge = false;
    }
    SendDataWords(w);
}

// ---- start and stop ----

void ControlUnit::Impl::StartStream(uint16_t slot) {
    unit.streaming = true;
    // A slot number of 8 or more falls back to slot 0.
    startSlot = slot < 8 ? static_cast<uint8_t>(slot) : 0;
    // Wheel mode is used only when time triggering is off and the selected source is a valid wheel
    // source whose input is on; otherwise the stream runs in time mode.
    unit.wheelMode = !unit.timeTrigger && IsWheelSource(unit.wheelSource) && unit.wheelInputOn[unit.wheelSource];
    streamMs = 0;
    // The first status records go out in the next millisecond.
    nextStatusMs = nowMs + 1;
    for (int s = 0; s < 8; ++s) {
        StreamSlot& st = stream[s];
        // Each slot's stream state is reset. A slot is active only if it has an enabled channel
        // that exists.
        st = StreamSlot{};
        bool any = false;
        for (int ch = 0; ch < Channels(); ++ch) any |= (slots[s].channelMask & (1 << ch)) && ChannelExists(s, ch);
        st.active = any;
        st.firstPending = unit.wheelMode;
        // Time mode numbers traces from firstTraceNumber, while wheel mode numbers them by the
        // counter.
        if (!unit.wheelMode) st.numberOffset = cfg.firstTraceNumber;
    }
}

void ControlUnit::Impl::StopStream() {
    // After a stop, ProcessMs only moves the antenna and the counters.
    unit.streaming = false;
    for (StreamSlot& st : stream) st.active = false;
}

}  // namespace cusim
