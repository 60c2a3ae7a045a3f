// The fault hooks: arming them, and the places where an armed fault bends an answer or a packet.
#include <algorithm>

#include "unit_impl.h"
#include "wire.h"

namespace cusim {

// Answers a command, applying the armed answer faults that match it.
void ControlUnit::Impl::Answer(const CommandRecord& c, AnswerBytes answ) {
    // The answer goes out on the channel given by par0 when it is a slot index 0..7, and on
    // channel 0 otherwise.
    const uint8_t chn = c.par0 < 8 ? static_cast<uint8_t>(c.par0) : 0;
    // While the unit has disappeared, every command is counted as unanswered and nothing is sent;
    // armed faults stay armed.
    if (Gone()) {
        ++counters.unanswered;
        return;
    }
    uint64_t delay = 0;
    bool stale = false;
    // Goes through the armed answer faults. A command value below 0 matches any command. A fault
    // that applies is used up, except NoAnswer, which counts down. Kinds that do not apply here
    // stay armed.
    for (auto it = answerFaults.begin(); it != answerFaults.end();) {
        if (it->command >= 0 && it->command != c.cmd) {
            ++it;
            continue;
        }
        bool consumed = true;
        switch (it->kind) {
        case Fault::NoAnswer:
            ++counters.unanswered;
            // NoAnswer with value N swallows the next N matching answers; the default is 1. It
            // returns before any later fault in the list is looked at.
            if (--it->value <= 0) answerFaults.erase(it);
            return;
        // When several LateAnswer faults match, the last one's delay wins, and all of them are
        // used up.
        case Fault::LateAnswer: delay = static_cast<uint64_t>(it->value); break;
        case Fault::StaleAnswer: stale = true; break;
        case Fault::FfffAnswer:
            // A discover command is exempt from FfffAnswer, which stays armed for the next other
            // command.
            if (c.cmd == CMD_DISCOVER) consumed = false;
            else answ[0] = answ[1] = 0xFF;
            break;
        default: consumed = false; break;
        }
        it = consumed ? answerFaults.erase(it) : it + 1;
    }
    // A stale answer is an empty answer carrying the previous command's packet number, sent before
    // the real answer.
    if (stale) SendAnswerNow(chn, static_cast<uint16_t>(lastCommandPk), AnswerBytes{});
    // A delayed answer keeps its own packet number; SendDueAnswers sends it once nowMs reaches the
    // due time.
    if (delay > 0) delayed.push_back({nowMs + delay, chn, c.pkNum, answ});
    else SendAnswerNow(chn, c.pkNum, answ);
}

// The extra numbers an armed packet-number jump skips (0 without one); the jump is used up.
uint16_t ControlUnit::Impl::TakePacketNumberJump() {
    const auto it = std::find_if(packetFaults.begin(), packetFaults.end(),
                                 [](const FaultRequest& f) { return f.kind == Fault::PacketNumberJump; });
    if (it == packetFaults.end()) return 0;
    // A value of 0 skips one number.
    const uint16_t skip = static_cast<uint16_t>(it->value ? it->value : 1);
    packetFaults.erase(it);
    return skip;
}

// The first armed frame loss that a data packet of `frames` frames can show is used up on it.
size_t ControlUnit::Impl::TakeFrameLoss(size_t frames) {
    // Uses the first armed loss that a packet with this many frames can show. A loss it cannot
    // show, such as LoseMiddle on a 2-frame packet, stays armed for a larger packet. Returns the
    // index of the frame to drop, so 5 frames with LoseLast give 4, or SIZE_MAX when no frame is
    // dropped.
    for (auto it = packetFaults.begin(); it != packetFaults.end(); ++it) {
        size_t lose = SIZE_MAX;
        if (it->kind == Fault::LoseFirstFrame && frames >= 2) lose = 0;
        else if (it->kind == Fault::LoseMiddleFrame && frames >= 3) lose = 1;
        else if (it->kind == Fault::LoseLastFrame && frames >= 2) lose = frames - 1;
        else continue;
        packetFaults.erase(it);
        return lose;
    }
    return SIZE_MAX;
}

// The payload is value then value2, each cut to 16 bits. While the unit has disappeared, nothing
// is sent, but the fault is still used up.
void ControlUnit::Impl::SendErrorReport(const FaultRequest& f) {
    std::vector<uint8_t> p(4);
    Put16(p.data(), static_cast<uint16_t>(f.value));
    Put16(p.data() + 2, static_cast<uint16_t>(f.value2));
    if (!Gone()) SendPacket(kError, f.channel, 0, p);
}

void ControlUnit::Impl::SendGarbageFrame() {
    // The header shows the next packet number without taking it. Every byte after the first 14
    // comes from the top byte of a linear congruential step. garbageKey carries over between
    // calls, so each garbage frame differs from the last.
    std::vector<uint8_t> fr = FrameHeader(static_cast<uint16_t>(curPkNum + 1), 0, 0, 0);
    fr.resize(kMinFrame);
    for (size_t i = 14; i < fr.size(); ++i) {
        garbageKey = garbageKey * 6364136223846793005ull + 1442695040888963407ull;
        fr[i] = static_cast<uint8_t>(garbageKey >> 56);
    }
    Emit(fr);
}

// One frame of `value` bytes (default 2000), past the largest the wire allows, full of workload records.
void ControlUnit::Impl::SendOverlongFrame(const FaultRequest& f) {
    const size_t total = f.value > 0 ? static_cast<size_t>(f.value) : 2000;
    // The payload is the frame size less the header and trailer, rounded down to an even count
    // because it is made of 16-bit words.
    const size_t payload = total > kHeader + kTrailer ? (total - kHeader - kTrailer) & ~size_t{1} : 0;
    std::vector<uint16_t> w;
    while ((w.size() + 3) * 2 <= payload) Record(w, REC_WORKLOAD, startSlot * 10, {0});
    std::vector<uint8_t> fr = FrameHeader(NextPacketNumber(), kData, 0, 0);
    for (uint16_t v : w) {
        fr.push_back(static_cast<uint8_t>(v >> 8));
        fr.push_back(static_cast<uint8_t>(v));
    }
    while (fr.size() + kTrailer < std::max(total, kMinFrame)) fr.push_back(0);
    // The pad count is the bytes after the records, capped at 255 so it fits one byte.
    const uint8_t pad = static_cast<uint8_t>(std::min<size_t>(fr.size() - kHeader - w.size() * 2, 255));
    fr.insert(fr.end(), {pad, 1, 0, 1});
    if (!Gone()) Emit(fr);
}

void ControlUnit::Impl::ApplyFault(FaultRequest f) {
    // A value of 0 or less means the kind's default is used.
    const auto orDefault = [&f](int64_t fallback) { return f.value > 0 ? f.value : fallback; };
    switch (f.kind) {
    case Fault::NoAnswer:
        f.value = orDefault(1);
        answerFaults.push_back(f);
        break;
    case Fault::LateAnswer:
        f.value = orDefault(200);
        answerFaults.push_back(f);
        break;
    case Fault::StaleAnswer:
    case Fault::FfffAnswer: answerFaults.push_back(f); break;
    case Fault::LoseFirstFrame:
    case Fault::LoseMiddleFrame:
    case Fault::LoseLastFrame:
    case Fault::PacketNumberJump: packetFaults.push_back(f); break;
    // ErrorReport, ShortFrame, GarbageFrame and OverlongFrame send their frame at once and are not
    // kept.
    case Fault::ErrorReport: SendErrorReport(f); break;
    case Fault::ShortFrame:
        Emit(FrameHeader(static_cast<uint16_t>(curPkNum + 1), kData, 0, 0));  // 20 bytes: no payload, no trailer
        break;
    case Fault::GarbageFrame: SendGarbageFrame(); break;
    case Fault::OverlongFrame: SendOverlongFrame(f); break;
    // Inflates the length of the next trace record by this amount; see TraceRecord.
    case Fault::LyingRecordLength: lyingExtra = orDefault(100); break;
    case Fault::TraceGap:
        // Shifts the trace numbers of all eight slots by value trace intervals, so the default of
        // 2 with an interval of 5 adds 10.
        for (int s = 0; s < 8; ++s) stream[s].numberOffset += orDefault(2) * static_cast<int64_t>(slots[s].traceInterval);
        break;
    case Fault::TraceHugeJump:
        for (StreamSlot& st : stream) st.numberOffset += orDefault(1000000000);
        break;
    // The unit stays gone until this many milliseconds from now; the default is 2000.
    case Fault::Disappear: goneUntilMs = nowMs + static_cast<uint64_t>(orDefault(2000)); break;
    }
}

}  // namespace cusim
