/*
 * Wraps the steady and system clocks: a 32-bit millisecond tick with a test offset, a sleep, and
 * local calendar time split into fields.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace gpr {

namespace {
std::atomic<uint32_t> g_tickOffset{0};
}

uint32_t GetTickCount() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // The count is cut to its low 32 bits and the offset added with unsigned wrap-around.
    return static_cast<uint32_t>(static_cast<uint64_t>(ms)) + g_tickOffset.load(std::memory_order_relaxed);
}

void SetTickOffsetForTest(uint32_t offset) {
    // Offset relative to the raw counter, so that GetTickCount() == offset right now.
    g_tickOffset.store(0, std::memory_order_relaxed);
    uint32_t raw = GetTickCount();
    g_tickOffset.store(offset - raw, std::memory_order_relaxed);
}

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

LocalTime GetLocalTime() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    // localtime_r fills this tm rather than a shared static one.
    localtime_r(&t, &tm);
    LocalTime lt;
    lt.year = tm.tm_year + 1900;
    lt.month = tm.tm_mon + 1;
    lt.day = tm.tm_mday;
    lt.hour = tm.tm_hour;
    lt.minute = tm.tm_min;
    lt.second = tm.tm_sec;
    lt.millisecond = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return lt;
}

}  // namespace gpr
