// Frames in and out: the command frame's checks and fields, packets split into frames.
#include <algorithm>
#include <cstring>

#include "unit_impl.h"
#include "wire.h"

namespace cusim {

namespace {

// Why a frame from the PC is not a command, or nullptr when it is one.
uint64_t Counters::*RefusalOf(const uint8_t* f, size_t len, const std::array<uint8_t, 6>& ownMac) {
    static const uint8_t kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    if (!f || len < 14) return &Counters::ignoredShort;
    if (Get16(f + 12) != kEtherType ||
        (std::memcmp(f, kBroadcast, 6) != 0 && std::memcmp(f, ownMac.data(), 6) != 0))
        return &Counters::ignoredForeign;
    if (len < kCommandFrameSize) return &Counters::ignoredShort;
    if (f[101] != 1 || Get16(f + 102) != 1) return &Counters::ignoredMalformed;
    return nullptr;
}

}  // namespace

void ControlUnit::Impl::Receive(const uint8_t* f, size_t len) {
    ++counters.framesReceived;
    if (uint64_t Counters::*refusal = RefusalOf(f, len, cfg.mac)) {
        ++(counters.*refusal);
        return;
    }
    CommandRecord c{nowMs, Get16(f + 14), Get16(f + 16), Get16(f + 18),
                    Get32(f + 20), Get32(f + 24), Get32(f + 28), Get32(f + 32), Get32(f + 36)};
    ++counters.commands;
    commands.push_back(c);
    if (cfg.onCommand) cfg.onCommand(c);
    if (Gone()) {
        // A unit that is away neither hears nor answers.
        ++counters.unanswered;
        lastCommandPk = c.pkNum;
        return;
    }
    std::memcpy(pcMac.data(), f + 6, 6);
    const AnswerBytes answ = Handle(c);
    Answer(c, answ);
    lastCommandPk = c.pkNum;
}

void ControlUnit::Impl::Emit(const std::vector<uint8_t>& frame) {
    ++counters.framesSent;
    if (sink) sink(frame.data(), frame.size());
}

std::vector<uint8_t> ControlUnit::Impl::FrameHeader(uint16_t pk, uint8_t type, uint8_t chn, uint16_t ansPk) const {
    std::vector<uint8_t> f(kHeader);
    std::memcpy(f.data(), pcMac.data(), 6);
    std::memcpy(f.data() + 6, cfg.mac.data(), 6);
    Put16(f.data() + 12, kEtherType);
    Put16(f.data() + 14, pk);
    f[16] = type;
    f[17] = chn;
    Put16(f.data() + 18, ansPk);
    return f;
}

uint16_t ControlUnit::Impl::NextPacketNumber() {
    curPkNum = static_cast<uint16_t>(curPkNum + TakePacketNumberJump());
    ++counters.packetsSent;
    return ++curPkNum;
}

// Sends one packet, split into frames of at most 1514 bytes; frames are padded to 60 bytes and the last
// frame's refuse byte counts the pad bytes.
// Returns false when a fault hook dropped one of its frames.
bool ControlUnit::Impl::SendPacket(uint8_t type, uint8_t chn, uint16_t ansPk, const std::vector<uint8_t>& payload) {
    const uint16_t pk = NextPacketNumber();
    const size_t frames = payload.empty() ? 1 : (payload.size() + kMaxPayload - 1) / kMaxPayload;
    const size_t lose = type == kData ? TakeFrameLoss(frames) : SIZE_MAX;
    for (size_t i = 0; i < frames; ++i) {
        const size_t begin = i * kMaxPayload;
        const size_t len = std::min(kMaxPayload, payload.size() - std::min(begin, payload.size()));
        const bool last = i + 1 == frames;
        std::vector<uint8_t> f = FrameHeader(pk, type, chn, ansPk);
        f.insert(f.end(), payload.begin() + static_cast<std::ptrdiff_t>(begin),
                 payload.begin() + static_cast<std::ptrdiff_t>(begin + len));
        const size_t pad = f.size() + kTrailer < kMinFrame ? kMinFrame - kTrailer - f.size() : 0;
        f.resize(f.size() + pad, 0);
        f.push_back(static_cast<uint8_t>(last ? pad : 0));
        f.push_back(last ? 1 : 0);
        f.push_back(0);
        f.push_back(0);
        Put16(f.data() + f.size() - 2, static_cast<uint16_t>(i + 1));
        if (i != lose) Emit(f);
    }
    return lose == SIZE_MAX;
}

void ControlUnit::Impl::SendAnswerNow(uint8_t chn, uint16_t pk, const AnswerBytes& answ) {
    if (Gone()) return;
    SendPacket(kAnswer, chn, pk, std::vector<uint8_t>(answ.begin(), answ.end()));
}

void ControlUnit::Impl::SendDataWords(const std::vector<uint16_t>& words) {
    if (words.empty() || Gone()) return;
    std::vector<uint8_t> bytes(words.size() * 2);
    for (size_t i = 0; i < words.size(); ++i) Put16(bytes.data() + 2 * i, words[i]);
    if (!SendPacket(kData, 0, 0, bytes)) {
        for (size_t i = unsentFrom; i < sentTraces.size(); ++i) sentTraces[i].lost = true;
    }
    unsentFrom = sentTraces.size();
}

}  // namespace cusim
