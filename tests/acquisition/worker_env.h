#pragma once
// The worker against a data ring filled by hand (no receive thread) and a data store in a temporary
// folder: records are appended and committed as the receive thread would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "acquisition/link/data_ring.h"
#include "acquisition/measure_worker.h"
#include "data_ring_access.h"
#include "link_fixture.h"
#include "measure_controller.h"
#include "platform/sample_file.h"

namespace gpr::test {

// Sample j of trace number T: tells traces apart and is never 0 for j < 30000.
inline int16_t SampleFor(int32_t T, int j) { return static_cast<int16_t>(((int64_t{T} * 7 + j) % 30000 + 30000) % 30000 + 1); }

inline std::vector<uint16_t> NumberedTrace(int slot, int channel, int32_t T, int samples) {
    std::vector<uint16_t> p = {uint16_t(uint32_t(T) >> 16), uint16_t(T)};
    for (int j = 0; j < samples; ++j) p.push_back(uint16_t(SampleFor(T, j)));
    return Record('f', uint8_t(slot * 10 + channel), p);
}

struct WorkerEnv {
    WorkerEnv() : ctl(MeasureController::Options{false}), worker(ctl.app, ring) {
        ctl.app.SetRingForTest(&ring);
        ctl.app.m_timings = MeasureTimings{1, 20, 2000};
    }
    ~WorkerEnv() { SampleFile::SetWriteFunctionForTest(nullptr); }

    // Opens the files of a new measurement for the channels with the given sample count, as the start
    // does, and marks the measurement running with every channel resynchronised.
    void Open(std::initializer_list<std::pair<int, int>> channels, int samples = 16, int interval = 1) {
        ctl.UseChannels(channels);
        for (auto& slot : ctl.state.m_measParams.m_param)
            for (auto& p : slot) p.m_nSamples = static_cast<uint16_t>(samples);
        ASSERT_EQ(ctl.state.m_radarData.StartRecording(), 0);
        ASSERT_EQ(ctl.state.m_radarData.WriteRadHeaders(), 0);
        for (int s = 0; s < kSlotCount; ++s) ctl.state.m_nTraceInterval[s] = interval;
        for (bool& b : ctl.state.m_bResyncTrace) b = true;
        ctl.state.m_nWheelSign = 1;
        ctl.state.m_bMeasuring = true;
    }
    // Appends words after the committed ones and commits them.
    void Put(const std::vector<uint16_t>& words) {
        // Held across the snapshot and the commit: a record the worker pops meanwhile must stay popped.
        ScopedLock lock(ring.cs_buf);
        DataRing::Indices ix = ring.Snapshot();
        uint16_t* w = DataRingAccess::Words(ring);
        int e = ix.end;
        for (uint16_t v : words) {
            w[e] = v;
            e = ring.Wrap(e + 1);
        }
        // beg as the worker left it: a worker running meanwhile may have consumed records.
        DataRingAccess::Set(ring, ring.Snapshot().beg, e, e);
    }
    void PutTrace(int slot, int channel, int32_t T, int samples = 16) { Put(NumberedTrace(slot, channel, T, samples)); }
    int Run() { return worker.ProcessRingRecords(false); }

    // The samples of a channel's ".rd3", trace by trace.
    std::vector<std::vector<int16_t>> Traces(int slot, int channel) {
        const CRadarChannelFile& ch = ctl.Channel(slot, channel);
        std::string bytes = ReadFileBytes(ch.m_strRd3Path);
        const size_t stride = static_cast<size_t>(ch.m_nSamples) * 2;
        std::vector<std::vector<int16_t>> out;
        for (size_t off = 0; stride && off + stride <= bytes.size(); off += stride) {
            std::vector<int16_t> t(ch.m_nSamples);
            std::memcpy(t.data(), bytes.data() + off, stride);
            out.push_back(std::move(t));
        }
        EXPECT_EQ(stride ? bytes.size() % stride : 0u, 0u) << "partial trace in the file";
        return out;
    }
    static bool IsZero(const std::vector<int16_t>& t) {
        return std::all_of(t.begin(), t.end(), [](int16_t v) { return v == 0; });
    }
    static bool IsTrace(const std::vector<int16_t>& t, int32_t T, int n) {
        for (int j = 0; j < static_cast<int>(t.size()); ++j)
            if (t[j] != (j < n ? SampleFor(T, j) : 0)) return false;
        return true;
    }
    int Posted(uint32_t msg) {
        int n = 0;
        for (const UiMessage& m : ctl.posts.TakeAll()) n += m.message == msg;
        return n;
    }

    MeasureController ctl;
    DataRing ring;
    MeasureWorker worker;
};

}  // namespace gpr::test
