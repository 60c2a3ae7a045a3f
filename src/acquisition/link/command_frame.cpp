#include "acquisition/link/command_frame.h"

#include <cstring>

namespace gpr {

CommandFrame::CommandFrame() {
    std::memset(m_frame.data(), 0xFF, 6);
    PutBe16(&m_frame[12], kEtherType);
    m_frame[100] = 0;  // refuse
    m_frame[101] = 1;  // last_frame
    PutBe16(&m_frame[102], 1);  // frame_num: every command is a one-frame packet
}

int CommandFrame::Send(FrameTransport& transport, uint16_t pk_num, uint16_t cmd, uint16_t par0, uint32_t par1,
                       uint32_t par2, uint32_t par3, uint32_t par4, uint32_t par5) {
    ScopedLock lk(cs_frame);
    if (cmd == CMD_DISCOVER) {
        std::memset(m_frame.data(), 0xFF, 6);
        m_learning = true;
    }
    PutBe16(&m_frame[14], pk_num);
    PutBe16(&m_frame[16], cmd);
    PutBe16(&m_frame[18], par0);
    PutBe32(&m_frame[20], par1);
    PutBe32(&m_frame[24], par2);
    PutBe32(&m_frame[28], par3);
    PutBe32(&m_frame[32], par4);
    PutBe32(&m_frame[36], par5);
    return transport.Send(m_frame.data(), m_frame.size());
}

CommandFrame::Verdict CommandFrame::Classify(const uint8_t* frame) {
    ScopedLock lk(cs_frame);
    if (std::memcmp(frame, &m_frame[6], 6) != 0) return Verdict::NotForUs;
    if (m_unitKnown && !m_learning && std::memcmp(frame + 6, m_unitMac.data(), 6) != 0)
        return Verdict::ForeignSource;
    return Verdict::ForUs;
}

void CommandFrame::LearnUnitMac(const uint8_t* src) {
    ScopedLock lk(cs_frame);
    std::memcpy(m_unitMac.data(), src, 6);
    std::memcpy(m_frame.data(), src, 6);
    m_unitKnown = true;
    m_learning = false;
}

void CommandFrame::SetSourceMac(const MacAddress& mac) {
    ScopedLock lk(cs_frame);
    std::memcpy(&m_frame[6], mac.data(), 6);
}

MacAddress CommandFrame::SourceMac() {
    ScopedLock lk(cs_frame);
    MacAddress m;
    std::memcpy(m.data(), &m_frame[6], 6);
    return m;
}

MacAddress CommandFrame::DestinationMac() {
    ScopedLock lk(cs_frame);
    MacAddress m;
    std::memcpy(m.data(), &m_frame[0], 6);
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
