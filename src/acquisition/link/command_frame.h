#pragma once
// The 104-byte frame that carries every unit command, and the addressing both directions share: our
// adapter's MAC (the destination every incoming frame must carry) and the unit's MAC (learnt from the
// unit's discovery answer). Guarded by cs_frame.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/critical_section.h"
#include "platform/frame_transport.h"

namespace gpr {

constexpr uint16_t kEtherType = 0x5555;
constexpr uint16_t CMD_DISCOVER = 0xFFFF;
constexpr size_t kMacBytes = 6;

// Where the fields sit in a frame, both directions. The trailer is counted back from the frame's end (the
// captured length less the adapter's trailing bytes).
namespace frame_at {
constexpr size_t kDestination = 0;
constexpr size_t kSource = 6;
constexpr size_t kEtherType = 12;
constexpr size_t kPacketNumber = 14;
constexpr size_t kCommand = 16;       // to the unit
constexpr size_t kType = 16;          // from the unit
constexpr size_t kChannel = 17;       // from the unit
constexpr size_t kPar0 = 18;          // to the unit
constexpr size_t kAnswerPacket = 18;  // from the unit: the packet number of the command answered
constexpr size_t kPayload = 20;       // from the unit; to it, par1..par5, 4 bytes each
constexpr size_t kFromEndRefuse = 4;  // pad bytes at the end of the packet's last payload
constexpr size_t kFromEndLastFrame = 3;
constexpr size_t kFromEndFrameNumber = 2;
}  // namespace frame_at

class CommandFrame {
public:
    static constexpr size_t kSize = 104;

    CommandFrame();

    // Writes the command fields and sends the frame; 0 sent, -1 refused. A discovery goes to the broadcast
    // address and opens the learning window.
    int Send(FrameTransport& transport, uint16_t pk_num, uint16_t cmd, uint16_t par0, uint32_t par1,
             uint32_t par2, uint32_t par3, uint32_t par4, uint32_t par5);

    enum class Verdict { ForUs, NotForUs, ForeignSource };
    // Sorts an incoming frame (at least 12 bytes) by its addresses. Until the unit's MAC is known, and from
    // a discovery until an answer teaches it, any source is taken; otherwise only the learnt unit.
    Verdict Classify(const uint8_t* frame);
    // The unit's discovery answer: later commands go to its source address.
    void LearnUnitMac(const uint8_t* src);

    void SetSourceMac(const MacAddress& mac);
    MacAddress SourceMac();
    MacAddress DestinationMac();
    bool UnitMacKnown();
    std::array<uint8_t, kSize> Bytes();

    CCriticalSection cs_frame;

private:
    std::array<uint8_t, kSize> m_frame{};
    MacAddress m_unitMac{};
    bool m_unitKnown = false;
    bool m_learning = false;
};

inline uint16_t GetBe16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t GetBe32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void PutBe16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void PutBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

}  // namespace gpr
