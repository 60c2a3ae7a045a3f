#pragma once
// Time sources. The tick is a 32-bit millisecond counter that wraps after about 49.7 days, as the unit
// code expects; compare ticks only by unsigned difference (TickElapsed).
#include <cstdint>
#include <functional>

namespace gpr {

uint32_t GetTickCount();
inline uint32_t TickElapsed(uint32_t since, uint32_t now) { return now - since; }
void SleepMs(uint32_t ms);

// Shifts the tick for tests (for example to just before the wrap).
void SetTickOffsetForTest(uint32_t offset);

struct LocalTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};
LocalTime GetLocalTime();

// Injectable local-time source (loggers, file stamps).
using LocalTimeSource = std::function<LocalTime()>;

}  // namespace gpr
