#pragma once
// The simulated unit glued to the far end of an in-process pair, with a driver on the near end. The unit
// runs in stepping mode: it answers commands at once and streams only when a test steps its clock.
#include <memory>

#include "acquisition/link/driver.h"
#include "control_unit.h"
#include "frame_pair.h"
#include "link_fixture.h"

namespace gpr::test {

inline cusim::Config SimConfig() {
    cusim::Config cfg;
    cfg.mac = kUnitMac;
    return cfg;
}

// Wires a unit to the peer end of pair. Destroy it before the pair, after the link has stopped.
class SimPeer {
public:
    SimPeer(FramePair& pair, cusim::Config cfg = SimConfig()) : m_pair(pair) {
        unit = std::make_unique<cusim::ControlUnit>(std::move(cfg),
                                                    [this](const uint8_t* f, size_t n) { m_pair.PeerSend(f, n); });
        pair.SetPeerHandler([this](const uint8_t* f, size_t n) { unit->ReceiveFrame(f, n); });
    }
    ~SimPeer() {
        m_pair.SetPeerHandler(nullptr);
        unit.reset();
    }
    cusim::CommandRecord LastCommand() const {
        auto c = unit->Commands();
        return c.empty() ? cusim::CommandRecord{} : c.back();
    }
    std::unique_ptr<cusim::ControlUnit> unit;

private:
    FramePair& m_pair;
};

struct SimLink {
    explicit SimLink(cusim::Config cfg = SimConfig()) : drv(pair.LinkSide(), settings), sim(pair, std::move(cfg)) {
        pair.SetAdapters({{"sim0", "sim0", kPcMac}});
        drv.link().m_nOpenSettleMs = 0;
        drv.link().m_nAnswerPolls = kTestAnswerPolls;
        drv.SetCurSlotSource(&curSlot);
    }
    ~SimLink() { drv.link().eth_Stop(); }
    cusim::ControlUnit& unit() { return *sim.unit; }

    FramePair pair;
    BasicLinkSettings settings;
    std::atomic<int16_t> curSlot{0};
    CDriver drv;
    SimPeer sim;
};

}  // namespace gpr::test
