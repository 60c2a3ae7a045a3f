// Replays a recorded measurement session (data/measurement_session.pcap) the way the receive thread sees
// the adapter: every captured frame, in order, through the packet assembler, and every record through the
// validated reader, and compares what became readable after each frame with the golden dump beside it.
// GPR_REWRITE_GOLDENS=1 records the session anew with the simulated unit, checks that the replay gives back
// exactly the traces the unit sent, and rewrites the capture and the dump.
#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "acquisition/link/answer_ring.h"
#include "acquisition/link/command_frame.h"
#include "acquisition/link/data_ring.h"
#include "acquisition/link/packet_assembler.h"
#include "acquisition/link/ring_record.h"
#include "golden.h"
#include "link_fixture.h"
#include "model/logger.h"
#include "platform/text_file.h"
#include "temp_dir.h"

#ifdef GPR_HAVE_CUSIM
#include <memory>
#include <mutex>

#include "acquisition/link/driver.h"
#include "control_unit.h"
#include "frame_pair.h"
#endif

namespace gpr::test {
namespace {

const std::string kCapture = std::string(GPR_LINK_DATA_DIR) + "/measurement_session.pcap";
const std::string kGolden = kCapture + ".golden";

// A trace as the replay read it back.
struct ReplayedTrace {
    int slot, channel;
    uint32_t number;
    std::vector<int16_t> samples;
};

struct LinkReplay {
    std::string dump;
    std::vector<ReplayedTrace> traces;
    int frames = 0;
};

uint32_t Fnv1a(const std::vector<int16_t>& samples) {
    uint32_t h = 2166136261u;
    for (int16_t v : samples) {
        for (int shift : {0, 8}) {
            h ^= static_cast<uint8_t>(static_cast<uint16_t>(v) >> shift);
            h *= 16777619u;
        }
    }
    return h;
}

// One record as a dump line; trace records are also collected for the check against the unit's log.
std::string DescribeRecord(const RingRecord& rec, LinkReplay& out) {
    const std::string where = CFormat("%c%d", 'A' + rec.slot, rec.channel + 1);
    switch (rec.type) {
        case REC_TRACE: {
            ReplayedTrace t{rec.slot, rec.channel, rec.TraceNumber(), std::vector<int16_t>(rec.SampleCount())};
            const int copied = rec.CopySamples(t.samples.data(), rec.SampleCount());
            t.samples.resize(static_cast<size_t>(copied));
            std::string line = CFormat("trace %s number %u, %d samples", where.c_str(), t.number, copied);
            if (copied >= 3) line += CFormat(" %d %d %d ...", t.samples[0], t.samples[1], t.samples[2]);
            line += CFormat(", hash %08X", Fnv1a(t.samples));
            out.traces.push_back(std::move(t));
            return line;
        }
        case REC_POSITION: return CFormat("position %s %u", where.c_str(), rec.U32(2));
        case REC_PREV_TIME: return CFormat("time %s %u", where.c_str(), rec.U32(2));
        case REC_WORKLOAD: return CFormat("workload %s %u", where.c_str(), rec.Word(2));
        case REC_BATTERY: return CFormat("battery %u", rec.Word(2));
        case REC_UNIT_STATUS: return CFormat("status %04X", rec.Word(2));
        case REC_EM_SENSOR:
            return CFormat("sensor %s %d %d %d %d", where.c_str(), rec.SensorValue(0), rec.SensorValue(1),
                           rec.SensorValue(2), rec.SensorValue(3));
        default: return CFormat("type %02X code %u, %u bytes", rec.type, rec.code, rec.length);
    }
}

// The warning and error lines the log got since `offset`, without their time stamps.
std::string NewWarnings(const std::string& logPath, size_t& offset, int frameIndex) {
    std::ifstream in(logPath, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    offset += text.size();
    std::string out;
    for (size_t at = 0; at < text.size();) {
        size_t lf = text.find('\n', at);
        if (lf == std::string::npos) lf = text.size();
        const std::string line = text.substr(at, lf - at);
        at = lf + 1;
        const size_t level = line.find(' ');  // after "yyyy/mm/dd"
        const size_t body = level == std::string::npos ? level : line.find(' ', level + 1);
        if (body == std::string::npos) continue;
        const std::string entry = line.substr(body + 1);
        if (entry.rfind("WRN ", 0) == 0 || entry.rfind("ERR ", 0) == 0)
            out += CFormat("frame %d: log %s\n", frameIndex, entry.c_str());
    }
    return out;
}

// What the receive thread would have made of the capture, frame by frame: the answers handed to the command
// exchange and the records that became readable (a data packet turns readable when the next one starts).
LinkReplay ReplayCapture(const std::string& path) {
    LinkReplay out;
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* capture = pcap_open_offline(path.c_str(), error);
    if (!capture) {
        ADD_FAILURE() << "cannot open " << path << ": " << error;
        return out;
    }
    DataRing ring;
    AnswerRing answers;
    CommandFrame frame;
    frame.SetSourceMac(kPcMac);  // the adapter the session was recorded on
    // The assembler reports lost frames and the unit's error reports only in its log: keep its warnings.
    TempDir dir;
    Logger log("link_replay", dir.Path(), [] { return LocalTime{2024, 3, 14, 10, 0, 0, 0}; });
    const std::string logPath = dir.File("assembler.txt");
    log.Open(logPath, false);
    const bool wasLogging = g_bDebugLog.exchange(true);
    PacketAssembler assembler(ring, answers, frame, log);
    assembler.Reset();

    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    size_t logRead = 0;
    while (pcap_next_ex(capture, &header, &data) == 1) {
        ++out.frames;
        assembler.OnFrame(data, header->caplen);
        out.dump += NewWarnings(logPath, logRead, out.frames);
        crb_entry answer;
        while (answers.read_answ(answer) == 0) {
            out.dump += CFormat("frame %d: answer to %u, chn %u:", out.frames, answer.pk_num, answer.chn);
            for (uint8_t b : answer.answ) out.dump += CFormat(" %02X", b);
            out.dump += "\n";
        }
        for (;;) {
            RingRecord rec;
            const RecordRead read = ReadRecord(ring, rec);
            if (read == RecordRead::Empty) break;
            if (read == RecordRead::Inconsistent) {
                out.dump += CFormat("frame %d: the ring is inconsistent\n", out.frames);
                break;
            }
            out.dump += CFormat("frame %d: %s\n", out.frames,
                                read == RecordRead::Invalid ? "invalid record" : DescribeRecord(rec, out).c_str());
            ring.pop_element();
        }
    }
    pcap_close(capture);
    g_bDebugLog.store(wasLogging);
    const MacAddress unit = frame.DestinationMac();
    out.dump = CFormat("# %d frames; the unit's address learnt: %02X:%02X:%02X:%02X:%02X:%02X\n", out.frames,
                       unit[0], unit[1], unit[2], unit[3], unit[4], unit[5]) +
               out.dump;
    return out;
}

#ifdef GPR_HAVE_CUSIM

// Every frame on the in-process wire, both ways, into a capture file stamped with the unit's simulated time.
class SessionRecorder {
public:
    explicit SessionRecorder(const std::string& path) {
        m_dead = pcap_open_dead(DLT_EN10MB, 65536);
        m_dumper = pcap_dump_open(m_dead, path.c_str());
    }
    ~SessionRecorder() {
        if (m_dumper) pcap_dump_close(m_dumper);
        pcap_close(m_dead);
    }
    bool Ok() const { return m_dumper != nullptr; }
    void Advance(uint32_t ms) {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_nowMs += ms;
    }
    void Write(const uint8_t* frame, size_t length) {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (!m_dumper) return;
        constexpr int64_t kStart = 1710410400;  // 2024-03-14 10:00:00 UTC: a fixed stamp keeps the file stable
        pcap_pkthdr h{};
        h.ts.tv_sec = static_cast<time_t>(kStart + static_cast<int64_t>(m_nowMs / 1000));
        h.ts.tv_usec = static_cast<suseconds_t>(m_nowMs % 1000 * 1000);
        h.caplen = h.len = static_cast<uint32_t>(length);
        pcap_dump(reinterpret_cast<u_char*>(m_dumper), &h, frame);
    }

private:
    std::mutex m_mutex;
    pcap_t* m_dead = nullptr;
    pcap_dumper_t* m_dumper = nullptr;
    uint64_t m_nowMs = 0;
};

// A short session as the program runs it: connect, read the unit, set up slot A (both channels, 1024
// samples, sensor on) and slot B (one channel, 256 samples), measure 1.5 s in time mode with a key press,
// a lost frame, a skipped packet number and an error report, stop, then one requested trace of slot B.
// Returns the traces the unit sent whole, in order.
std::vector<cusim::SentTrace> RecordSession(const std::string& path) {
    SessionRecorder recorder(path);
    EXPECT_TRUE(recorder.Ok()) << path;
    FramePair pair;
    pair.SetAdapters({{"sim0", "sim0", kPcMac}});
    cusim::Config cfg;
    cfg.mac = kUnitMac;
    cusim::ControlUnit unit(cfg, [&](const uint8_t* f, size_t n) {
        recorder.Write(f, n);
        pair.PeerSend(f, n);
    });
    pair.SetPeerHandler([&](const uint8_t* f, size_t n) {
        recorder.Write(f, n);
        unit.ReceiveFrame(f, n);
    });
    BasicLinkSettings settings;
    std::atomic<int16_t> curSlot{0};
    {
        CDriver drv(pair.LinkSide(), settings);
        drv.link().m_nOpenSettleMs = 0;
        drv.SetCurSlotSource(&curSlot);
        EXPECT_TRUE(drv.Open());
        drv.ReadUnitId(0, 0);
        for (int slot = 0; slot < 8; ++slot) drv.ReadSlotInfoByte(slot, 3);
        for (int ramp = 0; ramp < 4; ++ramp) drv.ReadCalibration(0, ramp);

        struct SlotSetup {
            int16_t slot;
            int samples, channelMask;
            bool sensor;
        };
        for (const SlotSetup& s : {SlotSetup{0, 1024, 3, true}, SlotSetup{1, 256, 1, false}}) {
            curSlot = s.slot;
            drv.SetSamples(s.samples);
            drv.SetStacks(4);
            drv.SetFreqSteps(2);
            drv.SetSignalPosition(2048, 2048);
            drv.SetRamp(1);
            drv.SetTraceInterval(s.slot, 128);
            drv.SetChannelMask(s.channelMask);
            drv.EmSensor(s.sensor ? 1 : 0);
        }
        curSlot = 0;
        drv.SetUnitParam(0xFFFF, 84, 0);  // time trigger
        drv.StartPrepAll();
        EXPECT_FALSE(drv.StartMeasurement());

        unit.ScheduleKeyPress(400, 150);
        unit.InjectFault({cusim::Fault::LoseMiddleFrame}, 600);
        unit.InjectFault({cusim::Fault::PacketNumberJump, 2}, 900);
        unit.InjectFault({cusim::Fault::ErrorReport, 5, -3, 10}, 1100);
        for (int ms = 0; ms < 1500; ms += 10) {
            unit.Step(10);
            recorder.Advance(10);
        }
        EXPECT_EQ(drv.StopMeasurement(), 0);
        unit.Step(50);
        recorder.Advance(50);
        EXPECT_EQ(drv.RequestTrace(kTraceRequestPolls, 1, 0), 0);
        drv.link().eth_Stop();
    }
    pair.SetPeerHandler(nullptr);
    std::vector<cusim::SentTrace> sent = unit.SentTraces();
    sent.erase(std::remove_if(sent.begin(), sent.end(), [](const cusim::SentTrace& t) { return t.lost; }),
               sent.end());
    return sent;
}

#endif  // GPR_HAVE_CUSIM

TEST(LinkReplay, RecordedSessionGivesItsGoldenRecords) {
    if (RewritingGoldens()) {
#ifdef GPR_HAVE_CUSIM
        const std::vector<cusim::SentTrace> sent = RecordSession(kCapture);
        const LinkReplay replay = ReplayCapture(kCapture);
        // The new golden is only as good as the replay: it must give back every trace the unit sent whole.
        ASSERT_EQ(replay.traces.size(), sent.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(replay.traces[i].slot, sent[i].slot);
            EXPECT_EQ(replay.traces[i].channel, sent[i].channel);
            EXPECT_EQ(replay.traces[i].number, static_cast<uint32_t>(sent[i].traceNumber));
            EXPECT_EQ(replay.traces[i].samples, sent[i].samples);
        }
#else
        GTEST_SKIP() << "recording the session needs the simulated unit (tools/cu-sim) in the build";
#endif
    }
    const LinkReplay replay = ReplayCapture(kCapture);
    ASSERT_GT(replay.frames, 0);
    const std::string why = CompareWithGolden(kGolden, replay.dump);
    EXPECT_TRUE(why.empty()) << why;
}

}  // namespace
}  // namespace gpr::test
