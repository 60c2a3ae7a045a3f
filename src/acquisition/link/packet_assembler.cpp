#include "acquisition/link/packet_assembler.h"

#include <cstring>

#include "acquisition/link/answer_ring.h"
#include "acquisition/link/command_frame.h"
#include "acquisition/link/data_ring.h"
#include "model/logger.h"

namespace gpr {

namespace {
constexpr const char* kTag = "eth_Collect()";

enum Event : unsigned {
    EV_LAST_LOST = 1,
    EV_FIRST_LOST = 2,
    EV_PACKET_LOST = 4,
    EV_SOME_LOST = 8,
    EV_REFUSE = 16,
};

enum FrameType : uint8_t { TYPE_ANSWER = 1, TYPE_DATA = 2, TYPE_ERROR = 3 };

// Big-endian words of the wire into host-order words of the ring.
inline void SwapCopy(uint16_t* dst, const uint8_t* src, int words) {
    for (int i = 0; i < words; ++i) dst[i] = static_cast<uint16_t>((src[2 * i] << 8) | src[2 * i + 1]);
}
}  // namespace

PacketAssembler::PacketAssembler(DataRing& ring, AnswerRing& answers, CommandFrame& frame, Logger& log)
    : m_ring(ring), m_answers(answers), m_frame(frame), m_log(log) {}

void PacketAssembler::Reset() {
    exp_pk_num = 0;
    frame_cnt = 0;
    first_pk = true;
    prev_last = true;
    ScopedLock lk(m_ring.cs_buf);
    m_ring.pk_ok = true;
}

void PacketAssembler::print_frame(const uint8_t* frame, size_t caplen) {
    static const char kHex[] = "0123456789ABCDEF";
    char text[2 * 32 + 1];
    const size_t n = caplen < 32 ? caplen : 32;
    for (size_t i = 0; i < n; ++i) {
        text[2 * i] = kHex[frame[i] >> 4];
        text[2 * i + 1] = kHex[frame[i] & 15];
    }
    text[2 * n] = 0;
    m_log.Write("print_frame()", LOG_DBG, "Frame %d bytes: %s", static_cast<int>(caplen), text);
}

void PacketAssembler::OnFrame(const uint8_t* f, size_t caplen) {
    // Logging is off in the field; this path runs for every frame at full line rate.
    const bool logging = Logger::Enabled();
    if (logging) m_log.Write(kTag, LOG_INF, "Receiving: pres=%d", 1);

    // Nothing past the addresses and EtherType is read before the length checks below.
    if (caplen < 14) {
        if (logging) m_log.Write(kTag, LOG_DBG, "Runt frame of %d bytes ignored", static_cast<int>(caplen));
        return;
    }
    const CommandFrame::Verdict verdict = m_frame.Classify(f);
    if (verdict == CommandFrame::Verdict::NotForUs) {
        if (logging) {
            m_log.Write(kTag, LOG_DBG, "This packet has not destined for us, we will block it.");
            print_frame(f, caplen);
        }
        return;
    }
    if (logging) {
        m_log.Write(kTag, LOG_DBG, "This packet was destined for us.");
        print_frame(f, caplen);
    }
    if (GetBe16(f + 12) != kEtherType) {
        if (logging) m_log.Write(kTag, LOG_DBG, "This is not our protocol, we will block it.");
        return;
    }
    if (verdict == CommandFrame::Verdict::ForeignSource) {
        if (logging)
            m_log.Write(kTag, LOG_DBG, "Frame from %02X:%02X:%02X:%02X:%02X:%02X is not from the unit, dropped",
                        f[6], f[7], f[8], f[9], f[10], f[11]);
        return;
    }
    const int ethCorr = m_ethCorr.load(std::memory_order_relaxed);
    const long L = static_cast<long>(caplen) - ethCorr;
    if (L < kOverhead || L > static_cast<long>(caplen)) {
        m_log.Write(kTag, LOG_WRN, "Frame dropped: length %ld (captured %d, ETH CORR %d)", L,
                    static_cast<int>(caplen), ethCorr);
        return;
    }

    const int data_len = static_cast<int>(L) - kOverhead;
    const uint16_t cur_pk_num = GetBe16(f + 14);
    const uint8_t type = f[16];
    const uint8_t chn = f[17];
    const uint16_t ans_pk_num = GetBe16(f + 18);
    const uint8_t refuse = f[L - 4];
    const bool last_frame = f[L - 3] != 0;
    const uint16_t frame_num = GetBe16(f + L - 2);
    if (logging) {
        uint16_t raw;
        std::memcpy(&raw, f + 20, 2);
        m_log.Write(kTag, LOG_DBG, "answ0 = %4X; type = %d; chn = %d\n", raw, type, chn);
        m_log.Write(kTag, LOG_DBG,
                    "Frame len=%d, data_len=%d, cur_pk_num=%d,ans_pk_num=%d, refuse=%d,last_frame=%d,frame_num=%d",
                    static_cast<int>(L), data_len, cur_pk_num, ans_pk_num, refuse, last_frame ? 1 : 0, frame_num);
    }

    unsigned events = 0;
    bool committed = false;
    {
        ScopedLock lk(m_ring.cs_buf);
        DataRing& r = m_ring;
        if (frame_num == 1) {
            if (first_pk) {
                exp_pk_num = cur_pk_num;
                r.cur = r.end;
                first_pk = false;
            } else if (!prev_last) {
                r.cur = r.end;
                events |= EV_LAST_LOST;
                ++exp_pk_num;
            } else {
                committed = r.end != r.cur;
                r.end = r.cur;  // commits the previous packet
                ++exp_pk_num;
            }
            r.pk_ok = true;
            frame_cnt = 1;
        } else {
            if (prev_last) {
                // A packet started without its first frame. The packet before it was complete: commit it
                // rather than lose it with the headless one.
                committed = r.end != r.cur;
                r.end = r.cur;
                events |= EV_FIRST_LOST;
                r.pk_ok = false;
            }
            ++frame_cnt;
        }
        if (exp_pk_num != cur_pk_num) {
            events |= EV_PACKET_LOST;
            exp_pk_num = cur_pk_num;
        }
        if (frame_cnt != frame_num) {
            r.cur = r.end;
            events |= EV_SOME_LOST;
            r.pk_ok = false;
        }
        prev_last = last_frame;

        if (type == TYPE_DATA && r.pk_ok) {
            int bytes = data_len;
            if (last_frame) {
                if (refuse > data_len) {
                    r.cur = r.end;
                    r.pk_ok = false;
                    events |= EV_REFUSE;
                    bytes = 0;
                } else {
                    bytes -= refuse;
                }
            }
            const int words = bytes / 2;
            if (words > 0) {
                // Storing `room` words would make cur meet beg: the ring is full, the packet is dropped.
                int room = r.beg - r.cur;
                if (room <= 0) room += DataRing::kWords;
                if (words >= room) {
                    r.cur = r.end;
                    r.pk_ok = false;
                } else {
                    const int first = words < DataRing::kWords - r.cur ? words : DataRing::kWords - r.cur;
                    SwapCopy(r.m_words.get() + r.cur, f + 20, first);
                    SwapCopy(r.m_words.get(), f + 20 + 2 * first, words - first);
                    r.cur = DataRing::Wrap(r.cur + words);
                }
            }
        }
    }
    if (committed) m_ring.NotifyCommitted();
    if (events) {
        if (events & EV_LAST_LOST) m_log.Write(kTag, LOG_WRN, "Last frames in packet is lost");
        if (events & EV_FIRST_LOST) m_log.Write(kTag, LOG_WRN, "First frames in packet is lost");
        if (events & EV_PACKET_LOST) m_log.Write(kTag, LOG_WRN, "Ethernet packet is lost");
        if (events & EV_SOME_LOST) m_log.Write(kTag, LOG_WRN, "Some frames in packet is lost");
        if (events & EV_REFUSE)
            m_log.Write(kTag, LOG_WRN, "Pad count %d exceeds the payload of %d bytes, packet discarded", refuse,
                        data_len);
    }

    switch (type) {
        case TYPE_ANSWER: {
            if (data_len < 8) {
                m_log.Write(kTag, LOG_WRN, "Answer of %d bytes is too short, ignored", data_len);
                break;
            }
            if (logging) {
                uint16_t raw;
                std::memcpy(&raw, f + 20, 2);
                m_log.Write(kTag, LOG_DBG, "Receiving answer : type = % d; chn = % d; answ0 = %4X;\n", type, chn,
                            raw);
            }
            // The unit's MAC is learnt before the answer is handed over, so the next command already goes there.
            if (f[20] == 0xFF && f[21] == 0xFF) m_frame.LearnUnitMac(f + 6);
            m_answers.push_answ(chn, ans_pk_num, f + 20);
            break;
        }
        case TYPE_ERROR:
            if (data_len < 4) {
                m_log.Write(kTag, LOG_WRN, "Error report of %d bytes is too short, ignored", data_len);
                break;
            }
            m_log.Write(kTag, LOG_WRN, "error is added: chnum=%d answ[0]=%d answ[1]=%d", chn,
                        static_cast<int16_t>(GetBe16(f + 20)), static_cast<int16_t>(GetBe16(f + 22)));
            break;
        case TYPE_DATA:
            if (logging) m_log.Write(kTag, LOG_DBG, "measurement packets type=2");
            break;
        default:
            break;
    }
}

}  // namespace gpr
