#pragma once
// A small decoder of the unit's frames, written apart from the simulator so that the tests check its output
// against the frame and record tables rather than against its own encoder.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace cusimtest {

using Bytes = std::vector<uint8_t>;
using Mac = std::array<uint8_t, 6>;

inline uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t Be32(const uint8_t* p) { return static_cast<uint32_t>(Be16(p)) << 16 | Be16(p + 2); }

struct Frame {
    Mac dst{}, src{};
    uint16_t etherType = 0;
    uint16_t pk = 0;
    uint8_t type = 0, chn = 0;
    uint16_t ansPk = 0;
    Bytes payload;  // bytes 20 .. L-4
    uint8_t refuse = 0, lastFrame = 0;
    uint16_t frameNum = 0;
    size_t length = 0;
};

// False for frames shorter than header plus trailer.
inline bool DecodeFrame(const Bytes& b, Frame& f) {
    if (b.size() < 24) return false;
    std::memcpy(f.dst.data(), b.data(), 6);
    std::memcpy(f.src.data(), b.data() + 6, 6);
    f.etherType = Be16(&b[12]);
    f.pk = Be16(&b[14]);
    f.type = b[16];
    f.chn = b[17];
    f.ansPk = Be16(&b[18]);
    const size_t l = b.size();
    f.payload.assign(b.begin() + 20, b.begin() + static_cast<std::ptrdiff_t>(l - 4));
    f.refuse = b[l - 4];
    f.lastFrame = b[l - 3];
    f.frameNum = Be16(&b[l - 2]);
    f.length = l;
    return true;
}

struct Packet {
    uint16_t pk = 0;
    uint8_t type = 0, chn = 0;
    uint16_t ansPk = 0;
    Mac dst{};
    size_t frames = 0;
    Bytes bytes;                  // payloads in frame order, less the last frame's pad bytes
    std::vector<uint16_t> words;  // bytes as big-endian words
};

// Groups frames into packets; a frame sequence that breaks the numbering rules makes ok false.
inline std::vector<Packet> Assemble(const std::vector<Bytes>& raw, bool* ok = nullptr, std::string* why = nullptr) {
    std::vector<Packet> out;
    Packet cur;
    bool open = false;
    bool good = true;
    auto fail = [&](const std::string& w) {
        if (good && why) *why = w;
        good = false;
    };
    for (const Bytes& b : raw) {
        Frame f;
        if (!DecodeFrame(b, f) || f.etherType != 0x5555) {
            fail("undecodable frame");
            continue;
        }
        if (f.length < 60 || f.length > 1514) fail("frame size " + std::to_string(f.length));
        if (f.frameNum == 1) {
            if (open) fail("packet without last frame");
            cur = Packet{};
            cur.pk = f.pk;
            cur.type = f.type;
            cur.chn = f.chn;
            cur.ansPk = f.ansPk;
            cur.dst = f.dst;
            open = true;
        } else if (!open || f.frameNum != cur.frames + 1 || f.pk != cur.pk) {
            fail("frame out of order");
            continue;
        }
        ++cur.frames;
        size_t len = f.payload.size();
        if (f.lastFrame) {
            if (f.refuse > len) fail("refuse beyond payload");
            len -= std::min<size_t>(f.refuse, len);
        }
        cur.bytes.insert(cur.bytes.end(), f.payload.begin(), f.payload.begin() + static_cast<std::ptrdiff_t>(len));
        if (f.lastFrame) {
            for (size_t i = 0; i + 1 < cur.bytes.size(); i += 2) cur.words.push_back(Be16(&cur.bytes[i]));
            out.push_back(cur);
            open = false;
        }
    }
    if (open) fail("trailing partial packet");
    if (ok) *ok = good;
    return out;
}

struct Rec {
    char type;
    int slot, channel;
    std::vector<uint16_t> payload;  // words after word 1
};

// Parses the records of one data packet; ok is false when a length word runs past the packet.
inline std::vector<Rec> Records(const std::vector<uint16_t>& w, bool* ok = nullptr) {
    std::vector<Rec> out;
    size_t i = 0;
    bool good = true;
    while (i < w.size()) {
        const size_t n = w[i] / 2 + 1;
        if (n < 2 || i + n > w.size()) {
            good = false;
            break;
        }
        Rec r;
        r.type = static_cast<char>(w[i + 1] >> 8);
        const int code = w[i + 1] & 0xFF;
        r.slot = code / 10;
        r.channel = code % 10;
        r.payload.assign(w.begin() + static_cast<std::ptrdiff_t>(i + 2), w.begin() + static_cast<std::ptrdiff_t>(i + n));
        out.push_back(r);
        i += n;
    }
    if (ok) *ok = good;
    return out;
}

inline int32_t TraceNumber(const Rec& r) { return static_cast<int32_t>(static_cast<uint32_t>(r.payload[0]) << 16 | r.payload[1]); }
inline std::vector<int16_t> TraceSamples(const Rec& r) {
    std::vector<int16_t> s;
    for (size_t i = 2; i < r.payload.size(); ++i) s.push_back(static_cast<int16_t>(r.payload[i]));
    return s;
}

// A 104-byte command frame as the PC builds it.
inline Bytes Command(uint16_t pk, uint16_t cmd, uint16_t par0 = 0, uint32_t p1 = 0, uint32_t p2 = 0, uint32_t p3 = 0,
                     Mac dst = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, Mac src = {0x00, 0x1B, 0x21, 0x0A, 0x0B, 0x0C}) {
    Bytes f(104, 0);
    std::memcpy(f.data(), dst.data(), 6);
    std::memcpy(f.data() + 6, src.data(), 6);
    auto put16 = [&](size_t at, uint16_t v) { f[at] = static_cast<uint8_t>(v >> 8); f[at + 1] = static_cast<uint8_t>(v); };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, static_cast<uint16_t>(v >> 16)); put16(at + 2, static_cast<uint16_t>(v)); };
    put16(12, 0x5555);
    put16(14, pk);
    put16(16, cmd);
    put16(18, par0);
    put32(20, p1);
    put32(24, p2);
    put32(28, p3);
    f[101] = 1;
    put16(102, 1);
    return f;
}

}  // namespace cusimtest
