#pragma once
// A radar data store wired to fakes: a temporary data folder, flags and names the test sets, real locks,
// a unit whose slot count the test chooses, GPS files that only remember their names, recorded messages.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "model/meas_param.h"
#include "model/radar_data.h"
#include "platform/notifier.h"
#include "platform/sample_file.h"
#include "platform/text_file.h"
#include "recording_notifier.h"
#include "temp_dir.h"

namespace gpr::test {

class FakeUnit : public IUnitInfo {
public:
    bool IsSlottedUnit() override { return slotted; }
    bool slotted = true;
};

class FakeGpsFile : public IGpsFile {
public:
    void SetFileName(const std::string& rd3Path) override {
        m_path = rd3Path.substr(0, rd3Path.rfind('.')) + ".cor";
    }
    int Open(int) override {
        if (m_open) return 0;  // a writer still open refuses, as the real one does
        std::ofstream f(m_path, std::ios::app);
        m_open = static_cast<bool>(f);
        return m_open ? 1 : 0;
    }
    int Close() override {
        m_open = false;
        return 1;
    }
    std::string Path() const override { return m_path; }
    bool m_open = false;
    std::string m_path;
};

// The value every sample of a test file holds: it names the trace (never 0, so zeros are told apart).
inline int16_t SampleOf(int32_t trace, int j) {
    return j == 1 ? static_cast<int16_t>(trace / 30000) : static_cast<int16_t>(trace % 30000 + 1);
}
inline std::vector<int16_t> TraceSamples(int32_t trace, int samples) {
    std::vector<int16_t> v(samples);
    for (int j = 0; j < samples; ++j) v[j] = SampleOf(trace, j);
    return v;
}
// True when the first `samples` values are those of file trace k.
inline bool IsTrace(const int16_t* p, int32_t k, int samples) {
    for (int j = 0; j < samples; ++j)
        if (p[j] != SampleOf(k, j)) return false;
    return true;
}
inline bool IsZero(const int16_t* p, int samples) {
    for (int j = 0; j < samples; ++j)
        if (p[j] != 0) return false;
    return true;
}
// Writes a ".rd3" of `count` traces whose samples name their trace.
inline void WriteRd3(const std::string& path, int32_t count, int samples) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    for (int32_t k = 0; k < count; ++k) {
        auto v = TraceSamples(k, samples);
        f.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * 2));
    }
}
inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}
inline bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}
inline std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}
inline int OpenDescriptors() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    return n;
}

// Restores the real write functions when a test ends.
struct WriteFnGuard {
    ~WriteFnGuard() {
        SampleFile::SetWriteFunctionForTest(nullptr);
        TextWriter::SetWriteFunctionForTest(nullptr);
    }
};

struct StoreEnv {
    explicit StoreEnv(int capacity = 50) : params(CMeasParamSet::NoFiles{}) {
        // The header writer's reserve descriptor lives as long as the process: counts of open descriptors
        // start with it held.
        KeepDescriptorInReserve();
        folder = dir.Path() + "/";
        base = "Profile";
        store = std::make_unique<CRadarData>(MakeContext(), capacity);
    }
    RadarDataContext MakeContext() {
        RadarDataContext ctx;
        ctx.isMeasuring = [this] { return measuring.load(); };
        ctx.isViewOnly = [this] { return viewOnly.load(); };
        ctx.isGpsPortOpen = [this] { return gpsOpen.load(); };
        ctx.dataFolder = [this] { return folder; };
        ctx.baseName = [this] { return base; };
        ctx.params = &params;
        ctx.lockTraceData = &lockTraceData;
        ctx.lockDataFile = &lockDataFile;
        ctx.lockEmData = &lockEmData;
        ctx.lockDriver = &lockDriver;
        ctx.unit = &unit;
        ctx.notifier = &notices;
        ctx.makeGpsFile = [] { return std::make_unique<FakeGpsFile>(); };
        return ctx;
    }
    CRadarData& data() { return *store; }
    CMeasParam& param(int slot, int channel) { return params.m_param[slot][channel]; }
    FakeGpsFile& gps(int slot, int channel) { return static_cast<FakeGpsFile&>(*store->m_gps[slot][channel]); }
    std::string File(const std::string& name) const { return dir.File(name); }

    TempDir dir;
    std::atomic<bool> measuring{false}, viewOnly{false}, gpsOpen{false};
    std::string folder, base;
    CMeasParamSet params;
    CCriticalSection lockTraceData, lockDataFile, lockEmData, lockDriver;
    FakeUnit unit;
    RecordingNotifier notices;
    std::unique_ptr<CRadarData> store;
};

}  // namespace gpr::test
