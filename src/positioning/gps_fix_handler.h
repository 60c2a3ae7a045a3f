#pragma once
// What the user-interface thread does when the reader has stored a new fix: refresh the workload bar and,
// while measuring, write one coordinate line for every used channel whose trace count moved on.
#include <functional>

namespace gpr {

class IGpsFile;

struct GpsFixTargets {
    std::function<void()> refreshWorkload;           // the shell's workload bar; empty: none
    std::function<bool()> measuring;
    std::function<bool(int slot, int channel)> used;
    std::function<int(int slot, int channel)> traceCount;  // read under the trace-data lock
    std::function<IGpsFile*(int slot, int channel)> writer;
};

void HandleGpsFix(const GpsFixTargets& targets);

}  // namespace gpr
