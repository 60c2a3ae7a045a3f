#pragma once
// Frames built by hand for the link tests, and a scripted unit on the far end of an in-process pair.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "acquisition/link/command_frame.h"
#include "frame_pair.h"
#include "platform/frame_transport.h"

namespace gpr::test {

inline const MacAddress kPcMac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
inline const MacAddress kUnitMac = {0x02, 0x55, 0x55, 0x00, 0x00, 0x07};
inline const MacAddress kOtherMac = {0x02, 0x66, 0x66, 0x00, 0x00, 0x09};

struct FrameSpec {
    MacAddress dst = kPcMac;
    MacAddress src = kUnitMac;
    uint16_t etherType = 0x5555;
    uint16_t pk = 0;
    uint8_t type = 2;
    uint8_t chn = 0;
    uint16_t ansPk = 0;
    std::vector<uint8_t> payload;
    uint8_t refuse = 0;
    uint8_t last = 1;
    uint16_t frameNum = 1;
};

inline std::vector<uint8_t> BuildFrame(const FrameSpec& s) {
    const size_t n = s.payload.size();
    std::vector<uint8_t> f(20 + n + 4);
    std::copy(s.dst.begin(), s.dst.end(), f.begin());
    std::copy(s.src.begin(), s.src.end(), f.begin() + 6);
    PutBe16(&f[12], s.etherType);
    PutBe16(&f[14], s.pk);
    f[16] = s.type;
    f[17] = s.chn;
    PutBe16(&f[18], s.ansPk);
    for (size_t i = 0; i < n; ++i) f[20 + i] = s.payload[i];
    f[20 + n] = s.refuse;
    f[21 + n] = s.last;
    PutBe16(&f[22 + n], s.frameNum);
    return f;
}

// Big-endian payload of host words.
inline std::vector<uint8_t> WordsBe(const std::vector<uint16_t>& words) {
    std::vector<uint8_t> b;
    for (uint16_t w : words) {
        b.push_back(uint8_t(w >> 8));
        b.push_back(uint8_t(w));
    }
    return b;
}

// A record: word 0 (bytes after it), type/code, payload words.
inline std::vector<uint16_t> Record(uint8_t type, uint8_t code, const std::vector<uint16_t>& payload) {
    std::vector<uint16_t> r;
    r.push_back(uint16_t(2 + 2 * payload.size()));
    r.push_back(uint16_t((type << 8) | code));
    r.insert(r.end(), payload.begin(), payload.end());
    return r;
}

inline std::vector<uint16_t> TraceRecord(uint8_t code, uint32_t number, int samples, int16_t first = 0) {
    std::vector<uint16_t> p = {uint16_t(number >> 16), uint16_t(number)};
    for (int i = 0; i < samples; ++i) p.push_back(uint16_t(first + i));
    return Record('f', code, p);
}

struct Command {
    uint16_t pk, cmd, par0;
    uint32_t par1, par2, par3;
    MacAddress dst;
};

inline Command ParseCommand(const uint8_t* f) {
    Command c{};
    std::copy(f, f + 6, c.dst.begin());
    c.pk = GetBe16(f + 14);
    c.cmd = GetBe16(f + 16);
    c.par0 = GetBe16(f + 18);
    c.par1 = GetBe32(f + 20);
    c.par2 = GetBe32(f + 24);
    c.par3 = GetBe32(f + 28);
    return c;
}

// Answers every command on the pair after a script: by default one answer frame with the command's packet
// number and the bytes of answerFor (discovery answers FF FF...). Hooks let a test send stale answers first,
// stay silent, or send data before the answer.
class ScriptedUnit {
public:
    explicit ScriptedUnit(FramePair& pair) : m_pair(pair) {
        pair.SetPeerHandler([this](const uint8_t* f, size_t n) { OnCommand(f, n); });
    }
    ~ScriptedUnit() { m_pair.SetPeerHandler(nullptr); }

    std::function<std::array<uint8_t, 8>(const Command&)> answerFor;
    // Frames to send before the answer of a command (data packets, stale answers); built per command.
    std::function<std::vector<std::vector<uint8_t>>(const Command&, ScriptedUnit&)> before;
    std::atomic<bool> silent{false};
    MacAddress mac = kUnitMac;

    uint16_t NextPk() { return m_pk++; }
    std::vector<uint8_t> Answer(uint16_t ansPk, const std::array<uint8_t, 8>& answ, uint8_t chn = 0) {
        FrameSpec s;
        s.src = mac;
        s.pk = NextPk();
        s.type = 1;
        s.chn = chn;
        s.ansPk = ansPk;
        s.payload.assign(answ.begin(), answ.end());
        s.payload.resize(36, 0);  // padded to a 60-byte frame
        return BuildFrame(s);
    }
    std::vector<Command> Commands() {
        std::lock_guard<std::mutex> lk(m_mutex);
        return m_commands;
    }
    void ClearCommands() {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_commands.clear();
    }

private:
    void OnCommand(const uint8_t* f, size_t n) {
        if (n < 104) return;
        Command c = ParseCommand(f);
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            m_commands.push_back(c);
        }
        if (before)
            for (auto& fr : before(c, *this)) m_pair.PeerSend(fr);
        if (silent) return;
        std::array<uint8_t, 8> answ{};
        if (c.cmd == CMD_DISCOVER) answ[0] = answ[1] = 0xFF;
        if (answerFor) answ = answerFor(c);
        m_pair.PeerSend(Answer(c.pk, answ));
    }

    FramePair& m_pair;
    std::mutex m_mutex;
    std::vector<Command> m_commands;
    uint16_t m_pk = 100;
};

inline std::vector<AdapterInfo> ThreeAdapters() {
    return {{"tap0", "tap0 (first)", kPcMac},
            {"tap1", "tap1", {0x02, 0, 0, 0, 0, 0x11}},
            {"tap2", "tap2", {0x02, 0, 0, 0, 0, 0x21}}};
}

}  // namespace gpr::test
