/*
 * Builds and addresses the single command frame under cs_frame. The constructor fills the fixed
 * EtherType and trailer, and Send writes each command's fields over them. Classify filters
 * incoming frames by their destination and by the learnt source. LearnUnitMac switches the
 * destination from broadcast to the unit.
 */
#include "acquisition/link/command_frame.h"

#include <cstring>
#include <iterator>

namespace gpr {

namespace {
constexpr uint8_t kBroadcast = 0xFF;
constexpr size_t kParBytes = 4;
}  // namespace

CommandFrame::CommandFrame() {
    // The frame starts addressed to broadcast, so commands sent before a unit is learnt reach any
    // unit.
    std::memset(m_frame.data() + frame_at::kDestination, kBroadcast, kMacBytes);
    PutBe16(&m_frame[frame_at::kEtherType], kEtherType);
    // Every command is a one-frame packet without padding.
    m_frame[kSize - frame_at::kFromEndRefuse] = 0;
    m_frame[kSize - frame_at::kFromEndLastFrame] = 1;
    PutBe16(&m_frame[kSize - frame_at::kFromEndFrameNumber], 1);
}

int CommandFrame::Send(FrameTransport& transport, uint16_t pk_num, uint16_t cmd, uint16_t par0, uint32_t par1,
                       uint32_t par2, uint32_t par3, uint32_t par4, uint32_t par5) {
    ScopedLock lk(cs_frame);
    if (cmd == CMD_DISCOVER) {
        // A discovery goes back to broadcast even after a unit was learnt, and m_learning lets
        // Classify accept the answer from whatever source sends it.
        std::memset(m_frame.data() + frame_at::kDestination, kBroadcast, kMacBytes);
        m_learning = true;
    }
    PutBe16(&m_frame[frame_at::kPacketNumber], pk_num);
    PutBe16(&m_frame[frame_at::kCommand], cmd);
    PutBe16(&m_frame[frame_at::kPar0], par0);
    const uint32_t pars[] = {par1, par2, par3, par4, par5};
    // par1..par5 fill the 20 bytes from kPayload, e.g. par2 at offset 24. Each Send writes all
    // five, so no parameter of an earlier command stays in the frame.
    for (size_t i = 0; i < std::size(pars); ++i) PutBe32(&m_frame[frame_at::kPayload + kParBytes * i], pars[i]);
    return transport.Send(m_frame.data(), m_frame.size());
}

CommandFrame::Verdict CommandFrame::Classify(const uint8_t* frame) {
    ScopedLock lk(cs_frame);
    // Our adapter's MAC is held as the source field of our own frame, and an incoming frame must
    // carry it as its destination.
    if (std::memcmp(frame + frame_at::kDestination, &m_frame[frame_at::kSource], kMacBytes) != 0)
        return Verdict::NotForUs;
    if (m_unitKnown && !m_learning && std::memcmp(frame + frame_at::kSource, m_unitMac.data(), kMacBytes) != 0)
        return Verdict::ForeignSource;
    return Verdict::ForUs;
}

void CommandFrame::LearnUnitMac(const uint8_t* src) {
    ScopedLock lk(cs_frame);
    std::memcpy(m_unitMac.data(), src, kMacBytes);
    // The unit's MAC also becomes the frame's destination, so every later Send except a discovery
    // goes to that unit alone. Clearing m_learning makes Classify reject other sources again.
    std::memcpy(m_frame.data() + frame_at::kDestination, src, kMacBytes);
    m_unitKnown = true;
    m_learning = false;
}

void CommandFrame::SetSourceMac(const MacAddress& mac) {
    ScopedLock lk(cs_frame);
    std::memcpy(&m_frame[frame_at::kSource], mac.data(), kMacBytes);
}

MacAddress CommandFrame::SourceMac() {
    ScopedLock lk(cs_frame);
    MacAddress m;
    std::memcpy(m.data(), &m_frame[frame_at::kSource], kMacBytes);
    return m;
}

MacAddress CommandFrame::DestinationMac() {
    ScopedLock lk(cs_frame);
    MacAddress m;
    std::memcpy(m.data(), &m_frame[frame_at::kDestination], kMacBytes);
    return m;
}

bool CommandFrame::UnitMacKnown() {
    ScopedLock lk(cs_frame);
    return m_unitKnown;
}

std::array<uint8_t, CommandFrame::kSize> CommandFrame::Bytes() {
    ScopedLock lk(cs_frame);
    return m_frame;
}

}  // namespace gpr
