#pragma once
// The controller wired to the simulated control unit over the in-process wire.
#include <memory>

#include "control_unit.h"
#include "measure_controller.h"

namespace gpr::test {

struct SimEnv {
    static constexpr int kConnectAttempts = 5;
    explicit SimEnv(cusim::Config cfg = {}) {
        unit = std::make_unique<cusim::ControlUnit>(
            std::move(cfg), [this](const uint8_t* f, size_t n) { ctl.wire.PeerSend(f, n); });
        ctl.wire.SetPeerHandler([this](const uint8_t* f, size_t n) { unit->ReceiveFrame(f, n); });
        // A discovery answered later than the wire's wait (a loaded machine) leaves the unit unconnected and
        // every later step of the test failing on something else: connect again, as the program's poll thread
        // would, a bounded number of times.
        for (int attempt = 0; attempt < kConnectAttempts && !connected; ++attempt) connected = ctl.Connect();
    }
    ~SimEnv() {
        ctl.doc.reset();
        unit->Stop();
        ctl.wire.SetPeerHandler(nullptr);
    }
    // Commands the unit received since the last ClearLogs, from the first of the given command on.
    std::vector<cusim::CommandRecord> CommandsFrom(uint16_t first) {
        auto all = unit->Commands();
        auto it = std::find_if(all.begin(), all.end(), [&](const auto& c) { return c.cmd == first; });
        return {it, all.end()};
    }
    int Count(uint16_t cmd) {
        int n = 0;
        for (const auto& c : unit->Commands()) n += c.cmd == cmd;
        return n;
    }

    MeasureController ctl;
    std::unique_ptr<cusim::ControlUnit> unit;
    bool connected = false;
};

}  // namespace gpr::test
