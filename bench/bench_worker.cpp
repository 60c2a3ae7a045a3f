// The acquisition worker at full speed: a producer commits packets of 512-sample trace records on four
// channels, with status records mixed in, to the data ring; the real worker writes the ".rd3" files (on
// tmpfs when /dev/shm exists) with DC removal on, and a stand-in UI thread drains the posts.
//   BM_WorkerThroughput: only ring space throttles the producer (it waits while the ring is full); beside it
//   the sequential write speed of the same folder, measured in the same run.
//   BM_WorkerPaced100MBs: the producer offers 100 MB/s and drops a packet when it does not fit, as the
//   receive thread does, while one busy thread per core (normal priority) keeps the machine loaded, as on a
//   field laptop that paints the radargram and runs other programs; "dropped" and "lost" must stay 0.
// MB/s and traces/s count the traces received (zero traces filling dropped packets not included). Every
// ".rd3" is compared with the input afterwards: "lost" counts received traces missing or wrong. To compare
// with an earlier worker, build this file in that tree: producer, load and checks stay the same.
#include <benchmark/benchmark.h>

// Built once the radar data store is in the tree.
#if __has_include("model/radar_channel_file.h")

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/link/data_ring.h"
#include "acquisition/measure_app.h"
#include "acquisition/measure_ui.h"
#include "acquisition/measure_worker.h"
#include "data_ring_access.h"
#include "model/app_state.h"
#include "model/radar_data.h"
#include "platform/notifier.h"
#include "platform/paths.h"
#include "recording_notifier.h"
#include "recording_ui_post.h"

namespace gpr {
namespace {

constexpr int kSamples = 512;
constexpr int kChannels = 4;
constexpr int kTracesPerChannel = 20000;

class NullUi : public MeasureUi {
public:
    void SelectChannel(int) override {}
    void RefreshViews(int) override {}
    void Beep(int, int) override {}
    void FileNew() override {}
    void CloseDocument(CMeasureDoc*) override {}
    CMeasureDoc* ActiveDocument() override { return nullptr; }
};

struct Rig {
    Rig() : state(CAppState::Setup{"", Folder()}), app(state, ui, posts, notices) {
        state.m_strCurrentDir = Folder();
        state.m_strDefaultFileName = "bench";
        RadarDataContext ctx = state.m_radarData.Context();
        ctx.notifier = &notices;
        state.m_radarData.Attach(std::move(ctx));
        for (auto& slot : state.m_measParams.m_param)
            for (auto& p : slot) {
                p.m_bEnabled = false;
                p.m_nSamples = kSamples;
            }
        for (int s = 0; s < kChannels / 2; ++s) state.m_measParams.m_param[s][0].m_bEnabled = state.m_measParams.m_param[s][1].m_bEnabled = true;
        state.m_measParams.m_bDcMeasFilt = true;
        state.m_radarData.StartRecording();
        state.m_radarData.WriteRadHeaders();
        for (bool& b : state.m_bResyncTrace) b = true;
        for (auto& i : state.m_nTraceInterval) i = 1;
        state.m_nWheelSign = 1;
        state.m_bMeasuring = true;
        app.SetRingForTest(&ring);
        app.m_timings.emptyPolls = 1000000;
    }
    ~Rig() {
        for (int s = 0; s < CRadarData::kSlots; ++s)
            for (int c = 0; c < CRadarData::kChannels; ++c)
                if (!state.m_radarData.Channel(s, c).m_strRd3Path.empty()) {
                    std::remove(state.m_radarData.Channel(s, c).m_strRd3Path.c_str());
                    std::remove(state.m_radarData.Channel(s, c).m_strRadPath.c_str());
                    std::remove(state.m_radarData.m_markers[s][c].m_strPath.c_str());
                }
        state.m_radarData.CloseAll();
    }
    static std::string Folder() {
        static const std::string f = [] {
            std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
            std::string d = base + "/gpr-bench-worker";
            CreateFolders(d);
            return d + "/";
        }();
        return f;
    }
    // Commits one packet: one trace record per channel and a status record; false when it did not fit.
    // The packet is built in place and copied in at most two pieces so that the producer outruns the worker.
    bool Commit(int32_t T, bool dropWhenFull) {
        static thread_local std::vector<uint16_t> packet;
        constexpr int kRecordWords = 4 + kSamples;
        packet.resize(kChannels * kRecordWords + 3);
        for (int k = 0; k < kChannels; ++k) {
            uint16_t* r = packet.data() + k * kRecordWords;
            r[0] = uint16_t(6 + 2 * kSamples);
            r[1] = uint16_t(('f' << 8) | ((k / 2) * 10 + k % 2));
            r[2] = uint16_t(uint32_t(T) >> 16);
            r[3] = uint16_t(T);
            for (int j = 0; j < kSamples; ++j) r[4 + j] = uint16_t(j * 3 + T + 100);
        }
        uint16_t* status = packet.data() + kChannels * kRecordWords;
        status[0] = 4;
        status[1] = uint16_t(']' << 8);
        status[2] = 0;
        const int n = static_cast<int>(packet.size());
        for (;;) {
            DataRing::Indices ix = ring.Snapshot();
            const int used = ix.end >= ix.beg ? ix.end - ix.beg : ix.end + DataRing::kMinWords - ix.beg;
            if (DataRing::kMinWords - 1 - used > n) {
                uint16_t* w = test::DataRingAccess::Words(ring);
                const int first = std::min(n, DataRing::kMinWords - ix.end);
                std::memcpy(w + ix.end, packet.data(), sizeof(uint16_t) * first);
                std::memcpy(w, packet.data() + first, sizeof(uint16_t) * (n - first));
                const int e = ring.Wrap(ix.end + n);
                ScopedLock lk(ring.cs_buf);
                test::DataRingAccess::Set(ring, ring.Snapshot().beg, e, e);
                return true;
            }
            if (dropWhenFull) return false;
            // Spinning on the ring's lock would slow the worker that is to make room.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }

    NullUi ui;
    RecordingUiPost posts;
    RecordingNotifier notices;
    CAppState state;
    CMeasureApp app;
    DataRing ring;
};

// The sample j of trace T as the producer sends it.
int16_t Sample(int32_t T, int j) { return static_cast<int16_t>(uint16_t(j * 3 + T + 100)); }

// Compares a channel's ".rd3" with what was offered: every committed trace exactly, a zero trace for
// every dropped packet below the last committed one. Returns the committed traces missing or wrong.
int64_t CheckFile(const std::string& path, const std::vector<char>& committed) {
    int32_t last = -1;
    for (int32_t T = 0; T < static_cast<int32_t>(committed.size()); ++T)
        if (committed[T]) last = T;
    std::vector<int16_t> file;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        int16_t buf[kSamples];
        while (std::fread(buf, sizeof buf, 1, f) == 1) file.insert(file.end(), buf, buf + kSamples);
        std::fclose(f);
    }
    int64_t bad = 0;
    const int64_t traces = static_cast<int64_t>(file.size()) / kSamples;
    for (int32_t T = 0; T <= last; ++T) {
        if (T >= traces) {
            bad += committed[T];
            continue;
        }
        const int16_t* t = file.data() + static_cast<size_t>(T) * kSamples;
        bool ok = true;
        for (int j = 0; j < kSamples && ok; ++j) ok = t[j] == (committed[T] ? Sample(T, j) : 0);
        if (!ok) bad += committed[T] ? 1 : 0;
    }
    // Anything beyond the last committed trace is wrong too.
    if (traces > last + 1) bad += traces - (last + 1);
    return bad;
}

// One spinning thread per core for as long as it lives.
class BackgroundLoad {
public:
    BackgroundLoad() {
        const unsigned n = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i)
            m_threads.emplace_back([this] {
                uint64_t x = 1;
                while (m_run.load(std::memory_order_relaxed)) x = x * 6364136223846793005ull + 1;
                m_sink.fetch_add(x, std::memory_order_relaxed);
            });
    }
    ~BackgroundLoad() {
        m_run = false;
        for (auto& t : m_threads) t.join();
    }

private:
    std::atomic<bool> m_run{true};
    std::atomic<uint64_t> m_sink{0};
    std::vector<std::thread> m_threads;
};

void Run(benchmark::State& bs, bool paced) {
    const double bytesPerPacket = kChannels * kSamples * 2.0;
    for (auto _ : bs) {
        Rig rig;
        std::unique_ptr<BackgroundLoad> load;
        if (paced) load = std::make_unique<BackgroundLoad>();
        MeasureWorker worker(rig.app, rig.ring);
        std::atomic<bool> uiRun{true};
        std::thread uiThread([&] {
            while (uiRun) {
                rig.posts.Pump([&](const UiMessage& m) {
                    if (m.message == WM_NEWTRACE) rig.app.OnNewTraceHandled();
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        worker.Start();
        std::vector<char> committed(kTracesPerChannel, 0);
        int64_t dropped = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (int32_t T = 0; T < kTracesPerChannel; ++T) {
            if (paced) {
                const auto due = t0 + std::chrono::nanoseconds(static_cast<int64_t>(T * bytesPerPacket / 100e6 * 1e9));
                while (std::chrono::steady_clock::now() < due) {
                }
            }
            committed[T] = rig.Commit(T, paced);
            if (!committed[T]) ++dropped;
        }
        rig.state.m_bMeasuring = false;
        worker.Wake();
        worker.WaitDone(60000);
        worker.Join();
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        uiRun = false;
        uiThread.join();
        load.reset();
        int64_t stored = 0, lost = 0;
        for (int k = 0; k < kChannels; ++k) {
            const CRadarChannelFile& ch = rig.state.m_radarData.Channel(k / 2, k % 2);
            stored += ch.m_nLastTrace;
            lost += CheckFile(ch.m_strRd3Path, committed);
        }
        bs.SetIterationTime(secs);
        const int64_t received = (kTracesPerChannel - dropped) * kChannels;
        bs.counters["MB/s"] = received * kSamples * 2 / secs / 1e6;
        bs.counters["traces/s"] = received / secs;
        bs.counters["dropped"] = static_cast<double>(dropped);
        bs.counters["lost"] = static_cast<double>(lost);
        bs.counters["zero_traces"] = static_cast<double>(stored - received);
        bs.counters["cores"] = std::thread::hardware_concurrency();
    }
}

// Sequential writes of 1 MiB blocks into a file in the folder the worker writes to: what the disk itself
// takes, to set the worker's throughput beside.
double SequentialWriteMBs() {
    const std::string path = Rig::Folder() + "seq-write.bin";
    std::vector<char> block(1 << 20, 7);
    constexpr int kBlocks = 512;
    const auto t0 = std::chrono::steady_clock::now();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    for (int i = 0; i < kBlocks; ++i) std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::remove(path.c_str());
    return kBlocks * static_cast<double>(block.size()) / secs / 1e6;
}

void BM_WorkerThroughput(benchmark::State& s) {
    Run(s, false);
    s.counters["seq_write_MB/s"] = SequentialWriteMBs();
}
void BM_WorkerPaced100MBs(benchmark::State& s) { Run(s, true); }
BENCHMARK(BM_WorkerThroughput)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
// Each repetition is reported on its own line: the drops of every run show, not an average.
BENCHMARK(BM_WorkerPaced100MBs)->UseManualTime()->Iterations(1)->Repetitions(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gpr

#endif
