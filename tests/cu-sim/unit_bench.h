#pragma once
// A simulated unit wired to a frame recorder, with the PC's side of the command exchange.
#include <gtest/gtest.h>

#include <memory>

#include "control_unit.h"
#include "wire_decoder.h"

namespace cusimtest {

inline const Mac kPcMac = {0x00, 0x1B, 0x21, 0x0A, 0x0B, 0x0C};
inline const Mac kBroadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

struct UnitBench {
    std::vector<Bytes> frames;
    std::unique_ptr<cusim::ControlUnit> unit;
    Mac unitMac;
    uint16_t pk = 1;

    explicit UnitBench(cusim::Config cfg = {}) : unitMac(cfg.mac) {
        unit = std::make_unique<cusim::ControlUnit>(
            std::move(cfg), [this](const uint8_t* d, size_t n) { frames.emplace_back(d, d + n); });
    }

    // Everything emitted since the last call, as packets; the framing rules must hold.
    std::vector<Packet> Take() {
        bool ok = false;
        std::string why;
        std::vector<Packet> p = Assemble(frames, &ok, &why);
        EXPECT_TRUE(ok) << why;
        frames.clear();
        return p;
    }

    void SendRaw(const Bytes& f) { unit->ReceiveFrame(f.data(), f.size()); }

    // One command, broadcast for discovery and unicast otherwise; returns the packets it caused.
    std::vector<Packet> Send(uint16_t cmd, uint16_t par0 = 0, uint32_t p1 = 0, uint32_t p2 = 0, uint32_t p3 = 0) {
        ++pk;
        SendRaw(Command(pk, cmd, par0, p1, p2, p3, cmd == 0xFFFF ? kBroadcast : unitMac, kPcMac));
        return Take();
    }

    // A command that must be answered by exactly one answer packet; returns its eight bytes.
    std::array<uint8_t, 8> Ask(uint16_t cmd, uint16_t par0 = 0, uint32_t p1 = 0, uint32_t p2 = 0, uint32_t p3 = 0) {
        std::vector<Packet> p = Send(cmd, par0, p1, p2, p3);
        std::array<uint8_t, 8> a{};
        EXPECT_EQ(p.size(), 1u) << "command " << cmd;
        if (p.empty()) return a;
        EXPECT_EQ(p.back().type, 1);
        EXPECT_EQ(p.back().ansPk, pk);
        EXPECT_GE(p.back().bytes.size(), 8u);
        for (size_t i = 0; i < 8 && i < p.back().bytes.size(); ++i) a[i] = p.back().bytes[i];
        return a;
    }

    // Programs one slot the way the start sequence does.
    void ProgramSlot(uint16_t slot, uint32_t samples, uint32_t interval, uint32_t mask, uint16_t steps = 2,
                     uint16_t sigPos = 2048) {
        Ask(6, slot, interval);
        Ask(8, slot, 1);
        Ask(1, slot, samples);
        Ask(4, slot, steps);
        Ask(3, slot, sigPos, sigPos);
        Ask(27, slot, 1);
        Ask(2, slot, 1);
        Ask(37, slot, mask);
    }

    void TimeTrigger() {
        Ask(5, 0xFFFF, 87, 16);
        Ask(5, 0xFFFF, 84, 0);
    }
    void WheelTrigger(uint16_t source, int32_t start = 0) {
        Ask(5, 0xFFFF, 87, source);
        Ask(22, source, 1);
        Ask(9, source, 1, static_cast<uint32_t>(start));
    }

    // Data records of the given packets, in order.
    static std::vector<Rec> DataRecords(const std::vector<Packet>& packets) {
        std::vector<Rec> out;
        for (const Packet& p : packets) {
            if (p.type != 2) continue;
            bool ok = false;
            std::vector<Rec> r = Records(p.words, &ok);
            EXPECT_TRUE(ok) << "packet " << p.pk;
            out.insert(out.end(), r.begin(), r.end());
        }
        return out;
    }
};

}  // namespace cusimtest
