/*
 * Sorts each captured frame from the unit. It drops frames not meant for this link, reads the
 * header and the trailer (the length shortened by ETH CORR), and follows packet and frame numbers
 * to find losses. Data payloads go into the data ring through a packet writer, answers go to the
 * answer ring, and error reports are logged. exp_pk_num, frame_cnt, first_pk and prev_last carry
 * over from frame to frame, and Reset clears them. The loss counters are atomics, so Losses can
 * read them from another thread.
 */
#include "acquisition/link/packet_assembler.h"

#include <cstring>

#include "acquisition/link/answer_ring.h"
#include "acquisition/link/command_frame.h"
#include "acquisition/link/data_ring.h"
#include "model/logger.h"

namespace gpr {

namespace {
constexpr const char* kTag = "eth_Collect()";

// Bit flags: one frame can raise several, ORed into Outcome.events, and LogEvents tests each one.
enum Event : unsigned {
    EV_LAST_LOST = 1,
    EV_FIRST_LOST = 2,
    EV_PACKET_LOST = 4,
    EV_SOME_LOST = 8,
    EV_REFUSE = 16,
    EV_RING_FULL = 32,
};

enum FrameType : uint8_t { TYPE_ANSWER = 1, TYPE_DATA = 2, TYPE_ERROR = 3 };

// Addresses and EtherType: all that is read before the length checks.
constexpr size_t kMinFrame = frame_at::kPacketNumber;
// DeliverAnswer refuses a payload shorter than the answer array it copies into the answer ring.
constexpr int kAnswerBytes = sizeof(crb_entry::answ);
constexpr int kErrorReportBytes = 4;
// An answer whose first payload word is this comes from the unit's discovery: it teaches the unit's MAC.
constexpr uint16_t kDiscoveryAnswer = 0xFFFF;
// The debug dump shows the start of a frame: the header and the first payload words.
constexpr size_t kPrintedBytes = 32;
}  // namespace

PacketAssembler::PacketAssembler(DataRing& ring, AnswerRing& answers, CommandFrame& frame, Logger& log)
    : m_ring(ring), m_answers(answers), m_frame(frame), m_log(log) {}

// Called when a receive thread starts. With first_pk set, the next first frame adopts its packet
// number instead of reporting a loss; with prev_last set, no unfinished packet is pending.
void PacketAssembler::Reset() {
    exp_pk_num = 0;
    frame_cnt = 0;
    first_pk = true;
    prev_last = true;
    m_ring.ResumeStoring();
}

// Two hex digits per byte for at most 32 bytes: 10 captured bytes give 20 digits and the
// terminator at index 20, within the 65-byte buffer.
void PacketAssembler::print_frame(const uint8_t* frame, size_t caplen) {
    static const char kHex[] = "0123456789ABCDEF";
    char text[2 * kPrintedBytes + 1];
    const size_t n = caplen < kPrintedBytes ? caplen : kPrintedBytes;
    for (size_t i = 0; i < n; ++i) {
        text[2 * i] = kHex[frame[i] >> 4];
        text[2 * i + 1] = kHex[frame[i] & 15];
    }
    text[2 * n] = 0;
    m_log.Write("print_frame()", LOG_DBG, "Frame %d bytes: %s", static_cast<int>(caplen), text);
}

// TrackSequence runs before StoreData, because it may commit or drop the previous packet and begin
// a new one before this frame's payload is appended. It runs for every accepted frame, answers and
// error reports included, since they share the packet numbering.
void PacketAssembler::OnFrame(const uint8_t* f, size_t caplen) {
    // Logging is off in the field; this path runs for every frame at full line rate.
    const bool logging = Logger::Enabled();
    if (logging) m_log.Write(kTag, LOG_INF, "Receiving: pres=%d", 1);

    Fields fields{};
    if (!Accept(f, caplen, logging) || !ParseFields(f, caplen, logging, fields)) return;
    Outcome outcome;
    {
        // Leaving this block ends the writer and releases the ring's lock.
        DataRing::PacketWriter ring(m_ring);
        TrackSequence(ring, fields, outcome);
        StoreData(ring, fields, outcome);
    }
    // After cs_buf is released: the woken consumer takes it at once.
    if (outcome.committed) m_ring.NotifyCommitted();
    LogEvents(outcome.events, fields, outcome.packetsSkipped, outcome.discarded);
    Dispatch(fields, logging);
}

// The runt check comes first, because Classify and the EtherType read the addresses and EtherType
// at the frame's start. A foreign source is rejected only after the EtherType matched, so the log
// tells the two cases apart.
bool PacketAssembler::Accept(const uint8_t* f, size_t caplen, bool logging) {
    if (caplen < kMinFrame) {
        if (logging) m_log.Write(kTag, LOG_DBG, "Runt frame of %d bytes ignored", static_cast<int>(caplen));
        return false;
    }
    const CommandFrame::Verdict verdict = m_frame.Classify(f);
    if (verdict == CommandFrame::Verdict::NotForUs) {
        if (logging) {
            m_log.Write(kTag, LOG_DBG, "This packet has not destined for us, we will block it.");
            print_frame(f, caplen);
        }
        return false;
    }
    if (logging) {
        m_log.Write(kTag, LOG_DBG, "This packet was destined for us.");
        print_frame(f, caplen);
    }
    if (GetBe16(f + frame_at::kEtherType) != kEtherType) {
        if (logging) m_log.Write(kTag, LOG_DBG, "This is not our protocol, we will block it.");
        return false;
    }
    if (verdict == CommandFrame::Verdict::ForeignSource) {
        if (logging) {
            const uint8_t* src = f + frame_at::kSource;
            m_log.Write(kTag, LOG_DBG, "Frame from %02X:%02X:%02X:%02X:%02X:%02X is not from the unit, dropped",
                        src[0], src[1], src[2], src[3], src[4], src[5]);
        }
        return false;
    }
    return true;
}

bool PacketAssembler::ParseFields(const uint8_t* f, size_t caplen, bool logging, Fields& out) {
    // L is the frame without its ETH CORR trailing bytes: caplen 100 and ETH CORR 4 give L 96. A
    // negative ETH CORR makes L exceed caplen, and a frame shorter than the header and trailer
    // makes L fall below kOverhead. Both are dropped.
    const int ethCorr = m_ethCorr.load(std::memory_order_relaxed);
    const long L = static_cast<long>(caplen) - ethCorr;
    if (L < kOverhead || L > static_cast<long>(caplen)) {
        m_log.Write(kTag, LOG_WRN, "Frame dropped: length %ld (captured %d, ETH CORR %d)", L,
                    static_cast<int>(caplen), ethCorr);
        return false;
    }
    const uint8_t* end = f + L;
    out.frame = f;
    out.length = static_cast<int>(L);
    out.data_len = out.length - kOverhead;
    out.cur_pk_num = GetBe16(f + frame_at::kPacketNumber);
    out.type = f[frame_at::kType];
    out.chn = f[frame_at::kChannel];
    out.ans_pk_num = GetBe16(f + frame_at::kAnswerPacket);
    // The trailer fields are counted back from L, not from caplen, so the ETH CORR bytes are
    // skipped.
    out.refuse = *(end - frame_at::kFromEndRefuse);
    out.last_frame = *(end - frame_at::kFromEndLastFrame) != 0;
    out.frame_num = GetBe16(end - frame_at::kFromEndFrameNumber);
    if (logging) {
        uint16_t raw;
        std::memcpy(&raw, f + frame_at::kPayload, sizeof raw);
        m_log.Write(kTag, LOG_DBG, "answ0 = %4X; type = %d; chn = %d\n", raw, out.type, out.chn);
        m_log.Write(kTag, LOG_DBG,
                    "Frame len=%d, data_len=%d, cur_pk_num=%d,ans_pk_num=%d, refuse=%d,last_frame=%d,frame_num=%d",
                    out.length, out.data_len, out.cur_pk_num, out.ans_pk_num, out.refuse, out.last_frame ? 1 : 0,
                    out.frame_num);
    }
    return true;
}

// On a first frame there are three cases. The very first frame adopts its packet number. If the
// previous packet never sent its last frame, that packet is discarded. Otherwise the previous
// packet is committed. After each case a new packet begins. A complete packet is only committed
// when the next packet's first frame arrives.
void PacketAssembler::TrackSequence(DataRing::PacketWriter& ring, const Fields& fr, Outcome& out) {
    if (fr.frame_num == 1) {
        if (first_pk) {
            exp_pk_num = fr.cur_pk_num;
            first_pk = false;
        } else if (!prev_last) {
            out.discarded = ring.Storing();
            out.events |= EV_LAST_LOST;
            ++exp_pk_num;
        } else {
            out.committed = ring.Commit();  // the previous packet, ended by its last frame
            ++exp_pk_num;
        }
        ring.BeginPacket();
        frame_cnt = 1;
    } else {
        if (prev_last) {
            // A packet started without its first frame. The packet before it was complete: commit it
            // rather than lose it with the headless one.
            out.committed = ring.Commit();
            out.discarded = true;
            out.events |= EV_FIRST_LOST;
            ring.DropPacket();
            // A new packet began: its number is the next one, so the lost first frame is not counted as a
            // missing packet besides the incomplete one.
            ++exp_pk_num;
        }
        ++frame_cnt;
    }
    // The count wraps at 16 bits: expecting 65535 and receiving 1 counts 2 missing packets.
    if (exp_pk_num != fr.cur_pk_num) {
        out.events |= EV_PACKET_LOST;
        out.packetsSkipped = static_cast<uint16_t>(fr.cur_pk_num - exp_pk_num);
        exp_pk_num = fr.cur_pk_num;
    }
    // With frames 1, 2 and 4 of a packet, frame_cnt is 3 when frame 4 arrives, so the packet is
    // dropped. discarded takes ring.Storing() before the drop.
    if (frame_cnt != fr.frame_num) {
        out.discarded = out.discarded || ring.Storing();
        ring.DropPacket();
        out.events |= EV_SOME_LOST;
    }
    // The next first frame uses this to tell a finished packet from one whose last frame was lost.
    prev_last = fr.last_frame;
}

void PacketAssembler::StoreData(DataRing::PacketWriter& ring, const Fields& fr, Outcome& out) {
    // Only data frames are stored, and only while the packet is still being kept. On the last
    // frame, refuse pad bytes are cut from the payload. Append takes 16-bit words: a payload of
    // 100 bytes with refuse 3 leaves 97 bytes, or 48 words, and the odd byte is left out.
    if (fr.type != TYPE_DATA || !ring.Storing()) return;
    int bytes = fr.data_len;
    if (fr.last_frame) {
        if (fr.refuse > fr.data_len) {
            ring.DropPacket();
            out.events |= EV_REFUSE;
            return;
        }
        bytes -= fr.refuse;
    }
    if (!ring.Append(fr.frame + frame_at::kPayload, bytes / 2)) out.events |= EV_RING_FULL;
}

void PacketAssembler::OnCaptureDrops(uint64_t n) {
    // fetch_add returns the total before the addition, so adding n gives the new running total.
    const uint64_t total = m_captureDrops.fetch_add(n, std::memory_order_relaxed) + n;
    m_log.Write(kTag, LOG_WRN, "Capture dropped %llu frames (%llu in all)", static_cast<unsigned long long>(n),
                static_cast<unsigned long long>(total));
}

LinkLosses PacketAssembler::Losses() const {
    return {m_captureDrops.load(std::memory_order_relaxed), m_packetsMissing.load(std::memory_order_relaxed),
            m_packetsIncomplete.load(std::memory_order_relaxed), m_packetsRingFull.load(std::memory_order_relaxed)};
}

void PacketAssembler::LogEvents(unsigned events, const Fields& fr, uint16_t packetsSkipped, bool discarded) {
    // Most frames raise no event, and this return keeps them from touching the counters.
    if (events == 0 && !discarded) return;
    // The missing-packet counter grows by the size of the gap, not by one.
    if (events & EV_PACKET_LOST) m_packetsMissing.fetch_add(packetsSkipped, std::memory_order_relaxed);
    if (discarded) m_packetsIncomplete.fetch_add(1, std::memory_order_relaxed);
    if (events & EV_RING_FULL) m_packetsRingFull.fetch_add(1, std::memory_order_relaxed);
    if (events & EV_LAST_LOST) m_log.Write(kTag, LOG_WRN, "Last frames in packet is lost");
    if (events & EV_FIRST_LOST) m_log.Write(kTag, LOG_WRN, "First frames in packet is lost");
    if (events & EV_PACKET_LOST) m_log.Write(kTag, LOG_WRN, "Ethernet packet is lost");
    if (events & EV_SOME_LOST) m_log.Write(kTag, LOG_WRN, "Some frames in packet is lost");
    if (events & EV_REFUSE)
        m_log.Write(kTag, LOG_WRN, "Pad count %d exceeds the payload of %d bytes, packet discarded", fr.refuse,
                    fr.data_len);
    if (events & EV_RING_FULL) m_log.Write(kTag, LOG_WRN, "Data ring full: packet %d dropped", fr.cur_pk_num);
}

void PacketAssembler::Dispatch(const Fields& fr, bool logging) {
    switch (fr.type) {
        case TYPE_ANSWER: DeliverAnswer(fr, logging); break;
        case TYPE_ERROR: LogErrorReport(fr); break;
        case TYPE_DATA:
            if (logging) m_log.Write(kTag, LOG_DBG, "measurement packets type=2");
            break;
        default: break;
    }
}

// The unit's MAC is learnt before push_answ, so a waiting exchange that takes the discovery answer
// already finds the MAC in the command frame.
void PacketAssembler::DeliverAnswer(const Fields& fr, bool logging) {
    if (fr.data_len < kAnswerBytes) {
        m_log.Write(kTag, LOG_WRN, "Answer of %d bytes is too short, ignored", fr.data_len);
        return;
    }
    const uint8_t* answ = fr.frame + frame_at::kPayload;
    if (logging) {
        uint16_t raw;
        std::memcpy(&raw, answ, sizeof raw);
        m_log.Write(kTag, LOG_DBG, "Receiving answer : type = % d; chn = % d; answ0 = %4X;\n", fr.type, fr.chn, raw);
    }
    // The unit's MAC is learnt before the answer is handed over, so the next command already goes there.
    if (GetBe16(answ) == kDiscoveryAnswer) m_frame.LearnUnitMac(fr.frame + frame_at::kSource);
    m_answers.push_answ(fr.chn, fr.ans_pk_num, answ);
}

// The report's first two payload words are read as signed big-endian values, and only for the log.
void PacketAssembler::LogErrorReport(const Fields& fr) {
    if (fr.data_len < kErrorReportBytes) {
        m_log.Write(kTag, LOG_WRN, "Error report of %d bytes is too short, ignored", fr.data_len);
        return;
    }
    const uint8_t* answ = fr.frame + frame_at::kPayload;
    m_log.Write(kTag, LOG_WRN, "error is added: chnum=%d answ[0]=%d answ[1]=%d", fr.chn,
                static_cast<int16_t>(GetBe16(answ)), static_cast<int16_t>(GetBe16(answ + 2)));
}

}  // namespace gpr
