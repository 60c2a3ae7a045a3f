// The link's hot paths: packet assembly into the data ring at line rate, and one command round trip.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "acquisition/link/answer_ring.h"
#include "acquisition/link/command_frame.h"
#include "acquisition/link/data_ring.h"
#include "acquisition/link/driver.h"
#include "acquisition/link/packet_assembler.h"
#include "acquisition/link/ring_record.h"
#include "model/logger.h"
#include "platform/frame_transport.h"
#if __has_include("control_unit.h")
#define GPR_HAVE_CUSIM 1
#include "control_unit.h"
#include "frame_pair.h"
#endif

namespace {

using namespace gpr;

const MacAddress kPc = {0x02, 0, 0, 0, 0, 1};
const MacAddress kUnit = {0x02, 0x55, 0x55, 0, 0, 7};

// Full-size frames (1514 bytes) of one data packet of trace records, as the unit sends them.
std::vector<std::vector<uint8_t>> MakePacket(uint16_t pk, int frames, int samples) {
    std::vector<uint16_t> words;
    const int payloadWords = (1514 - 24) / 2;
    for (uint32_t n = 0; static_cast<int>(words.size()) + samples + 4 <= frames * payloadWords; ++n) {
        words.push_back(static_cast<uint16_t>(6 + 2 * samples));
        words.push_back(static_cast<uint16_t>(('f' << 8) | 10));
        words.push_back(static_cast<uint16_t>(n >> 16));
        words.push_back(static_cast<uint16_t>(n));
        for (int i = 0; i < samples; ++i) words.push_back(static_cast<uint16_t>(i * 7));
    }
    std::vector<std::vector<uint8_t>> out;
    size_t at = 0;
    for (int f = 0; f < frames && at < words.size(); ++f) {
        const size_t n = std::min<size_t>(payloadWords, words.size() - at);
        std::vector<uint8_t> fr(20 + 2 * n + 4);
        std::memcpy(fr.data(), kPc.data(), 6);
        std::memcpy(fr.data() + 6, kUnit.data(), 6);
        PutBe16(&fr[12], kEtherType);
        PutBe16(&fr[14], pk);
        fr[16] = 2;
        for (size_t i = 0; i < n; ++i) PutBe16(&fr[20 + 2 * i], words[at + i]);
        at += n;
        const bool last = at == words.size() || f == frames - 1;
        fr[20 + 2 * n + 1] = last ? 1 : 0;
        PutBe16(&fr[20 + 2 * n + 2], static_cast<uint16_t>(f + 1));
        out.push_back(std::move(fr));
        if (last) break;
    }
    return out;
}

// Frames through the same assembler and ring code as the receive thread, logging off, with the consumer
// draining every record through the validated reader.
void BM_PacketAssembly(benchmark::State& state) {
    g_bDebugLog = false;
    Logger log("log_bench");
    DataRing ring(&log);
    AnswerRing answers;
    CommandFrame frame;
    frame.SetSourceMac(kPc);
    PacketAssembler assembler(ring, answers, frame, log);
    constexpr int kPackets = 64;
    std::vector<std::vector<std::vector<uint8_t>>> packets;
    for (int p = 0; p < kPackets; ++p) packets.push_back(MakePacket(0, 8, 1024));
    int64_t payload = 0;
    uint16_t pk = 0;
    int16_t samples[kMaxTraceSamples];
    int64_t sink = 0;
    for (auto _ : state) {
        for (auto& packet : packets) {
            for (auto& f : packet) {
                PutBe16(&f[14], pk);
                assembler.OnFrame(f.data(), f.size());
                payload += static_cast<int64_t>(f.size()) - PacketAssembler::kOverhead;
            }
            ++pk;
        }
        RingRecord rec;
        while (ReadRecord(ring, rec) == RecordRead::Record) {
            sink += rec.CopySamples(samples, kMaxTraceSamples);
            ring.pop_element();
        }
    }
    benchmark::DoNotOptimize(sink);
    state.SetBytesProcessed(payload);
}
BENCHMARK(BM_PacketAssembly);

#if GPR_HAVE_CUSIM
// One command exchange through the driver, the link and its receive thread, and the in-process pair with the
// simulated unit answering.
void BM_CommandRoundTrip(benchmark::State& state) {
    g_bDebugLog = false;
    FramePair pair;
    pair.SetAdapters({{"sim0", "sim0", kPc}});
    cusim::Config cfg;
    cfg.mac = kUnit;
    cfg.keepTraceLog = false;
    cusim::ControlUnit unit(cfg, [&](const uint8_t* f, size_t n) { pair.PeerSend(f, n); });
    pair.SetPeerHandler([&](const uint8_t* f, size_t n) { unit.ReceiveFrame(f, n); });
    BasicLinkSettings settings;
    {
        CDriver drv(pair.LinkSide(), settings);
        drv.link().m_nOpenSettleMs = 0;
        if (!drv.Open()) {
            state.SkipWithError("the simulated unit did not answer");
            return;
        }
        // Each exchange is timed on its own: the target is the median round trip, not the mean.
        std::vector<double> us;
        int failures = 0;
        for (auto _ : state) {
            const auto t0 = std::chrono::steady_clock::now();
            int rc = 0;
            drv.ReadWheelCount(16, &rc);
            us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
            failures += rc != 0;
        }
        drv.link().eth_Stop();
        std::sort(us.begin(), us.end());
        if (!us.empty()) {
            state.counters["median_us"] = us[us.size() / 2];
            state.counters["p99_us"] = us[us.size() * 99 / 100];
        }
        state.counters["failures"] = failures;
    }
    pair.SetPeerHandler(nullptr);
}
BENCHMARK(BM_CommandRoundTrip)->UseRealTime();
#endif

}  // namespace
