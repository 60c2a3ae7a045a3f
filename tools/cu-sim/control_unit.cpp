// The unit's public face: construction, the calls of the tests and the program, and the real-time thread.
#include <algorithm>
#include <chrono>

#include "unit_impl.h"

namespace cusim {

// The default fit is slot 0 coaxial with a sensor, slot 1 opto, slot 2 high-frequency, and the
// rest empty with no sensor.
std::array<SlotConfig, 8> Config::DefaultSlots() {
    std::array<SlotConfig, 8> s{};
    s[0].module = ModuleKind::Coaxial;
    s[0].sensorPresent = true;
    s[1].module = ModuleKind::Opto;
    s[2].module = ModuleKind::HighFrequency;
    return s;
}

ControlUnit::Impl::Impl(Config c, FrameSink s) : cfg(std::move(c)), sink(std::move(s)) {
    // This is one below the configured first number, and it wraps to 65535 when firstPacketNumber
    // is 0.
    curPkNum = static_cast<uint16_t>(cfg.firstPacketNumber - 1);
    garbageKey = cfg.seed;
    if (cfg.model == Model::T4R) {
        // The T4R keeps only slot 0's configuration; slots 1..7 are emptied even if the caller
        // filled them.
        for (size_t i = 1; i < cfg.slots.size(); ++i) cfg.slots[i] = SlotConfig{ModuleKind::None, false, {}};
    }
    // An id of 0 in the config picks the model's default.
    if (cfg.unitId == 0) cfg.unitId = cfg.model == Model::T4R ? 0x20000572u : 0x10000571u;
}

// Follows the wall clock: every millisecond or so, simulated time catches up with it.
void ControlUnit::Impl::Run() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    // Each round aims at base plus the wall-clock milliseconds since start, so time already
    // stepped before StartRealTime is kept.
    uint64_t base;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        base = nowMs;
    }
    // wakeMutex is held only while waiting and checking stopRequested. It is released during
    // processing, so Stop and Step never wait out a catch-up.
    std::unique_lock<std::mutex> wakeLock(wakeMutex);
    while (!stopRequested) {
        wake.wait_for(wakeLock, std::chrono::milliseconds(1));
        if (stopRequested) break;
        wakeLock.unlock();
        const uint64_t target =
            base + static_cast<uint64_t>(
                       std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        {
            std::lock_guard<std::recursive_mutex> lock(mutex);
            // Lag is recorded only while streaming. For example, a target of 1050 with nowMs at
            // 1000 records 50, if that exceeds the earlier maximum.
            if (unit.streaming && target > nowMs) counters.longestLagMs = std::max(counters.longestLagMs, target - nowMs);
        }
        for (;;) {
            // The lock is retaken for each millisecond, so commands from other threads interleave
            // with a long catch-up instead of waiting for all of it.
            std::lock_guard<std::recursive_mutex> lock(mutex);
            if (nowMs >= target) break;
            ProcessMs();
        }
        wakeLock.lock();
    }
}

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
        // This is set under wakeMutex, so Run sees it either before it waits or when it is woken.
        m->stopRequested = true;
    }
    m->wake.notify_all();
    // The join happens without wakeMutex held, since Run retakes it after each round and would
    // deadlock otherwise. realTime is cleared only afterwards, so Step stays refused until the
    // thread is gone.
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
    // All milliseconds run under one lock hold, so no frame from another thread is handled
    // mid-step. Step(0) changes nothing and returns true.
    for (uint32_t i = 0; i < ms; ++i) m->ProcessMs();
    return true;
}

uint64_t ControlUnit::NowMs() const {
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->nowMs;
}

void ControlUnit::SchedulePause(uint32_t afterMs, uint32_t durationMs) {
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    // Both events are absolute times from the current nowMs. For example, at 500 with afterMs 100
    // and durationMs 50, the pause runs from 600 to 650.
    m->schedule.push_back({Scheduled::PauseStart, m->nowMs + afterMs});
    m->schedule.push_back({Scheduled::PauseEnd, m->nowMs + afterMs + durationMs});
}

void ControlUnit::ScheduleKeyPress(uint32_t afterMs, uint32_t durationMs) {
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    m->schedule.push_back({Scheduled::KeyDown, m->nowMs + afterMs});
    // A duration of 0 is raised to 1 ms so the key-up always falls after the key-down.
    m->schedule.push_back({Scheduled::KeyUp, m->nowMs + afterMs + std::max<uint32_t>(durationMs, 1)});
}

void ControlUnit::InjectFault(const FaultRequest& fault, uint32_t afterMs) {
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    // An afterMs of 0 applies the fault at once under the lock; any other value queues it at nowMs
    // + afterMs.
    if (afterMs == 0) m->ApplyFault(fault);
    else m->schedule.push_back({Scheduled::FaultNow, m->nowMs + afterMs, fault});
}

void ControlUnit::RollWheel(int64_t ticks) {
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    m->MoveCounters(ticks);
}

uint32_t ControlUnit::UnitId() const { return m->cfg.unitId; }

std::vector<CommandRecord> ControlUnit::Commands() const {
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->commands;
}

SlotState ControlUnit::Slot(int slot) const {
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    // Out-of-range slots answer a default SlotState.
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

}  // namespace cusim
