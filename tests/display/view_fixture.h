#pragma once
// A radargram view on a fake program state, drawn offscreen and grabbed as an image.
#include <QImage>

#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "display/color_table.h"
#include "display/radargram_fill.h"
#include "display/rx5_view.h"
#include "model/trace.h"

namespace gpr::test {

// Holds the newest traces like the display store: traces outside its window read as zeros.
class FakeViewState : public CViewState {
public:
    static constexpr int kCapacity = 2000;

    CCriticalSection lock;
    int traceCount = 0;
    std::string radPath = "/data/line_0001.rad";
    int storedSamples = 512;
    int paramSamples = 512;
    int timeZero = 0;
    uint8_t trigType = 0x80;
    bool measuring = false;
    int position = 0;
    int wheelSign = 1;
    int traceWndWidth = 0;
    CDisplaySettings display;
    std::vector<ViewMarker> markers;
    bool hasMarkerSet = false;
    uint32_t markerColours[9] = {};
    std::string units = "M";
    bool timeScale = true;
    std::string unitName = "meters";
    int readsWithoutLock = -1;  // -1 until the first trace read: then 1 when it was made without the lock

    // Stores traces 0..count-1, keeping the newest kCapacity; fill(t, s) gives sample s of trace t.
    template <class Fill>
    void StoreTraces(int count, Fill fill) {
        m_traces.clear();
        traceCount = count;
        for (int t = std::max(0, count - kCapacity); t < count; ++t) {
            std::vector<int16_t> v(kMaxTraceSamples);
            for (int s = 0; s < kMaxTraceSamples; ++s) v[s] = static_cast<int16_t>(fill(t, s));
            m_traces.emplace(t, std::move(v));
        }
    }

    CCriticalSection* TraceDataLock() override { return &lock; }
    int TraceCount() override { return traceCount; }
    const int16_t* GetTrace(int n) override {
        if (readsWithoutLock < 0) {
            // Once per paint test: another thread must not get the lock while the view reads traces.
            std::thread probe([this] {
                if (lock.TryLock()) {
                    lock.Unlock();
                    readsWithoutLock = 1;
                } else {
                    readsWithoutLock = 0;
                }
            });
            probe.join();
        }
        auto it = m_traces.find(n);
        return it == m_traces.end() ? m_zero.data() : it->second.data();
    }
    std::string RadPath() override { return radPath; }
    int StoredSamples() override { return storedSamples; }
    int ParamSamples() override { return paramSamples; }
    int TimeZero() override { return timeZero; }
    uint8_t TrigType() override { return trigType; }
    bool Measuring() override { return measuring; }
    int Position() override { return position; }
    int WheelSign() override { return wheelSign; }
    int TraceWndWidth() override { return traceWndWidth; }
    const CDisplaySettings& Display() override { return display; }
    void GetMarkers(std::vector<ViewMarker>& out) override { out = markers; }
    bool MarkerColours(uint32_t colours[9]) override {
        if (!hasMarkerSet) return false;
        for (int i = 0; i < 9; ++i) colours[i] = markerColours[i];
        return true;
    }
    std::string Units() override { return units; }
    bool TimeScale() override { return timeScale; }
    std::string UnitName() override { return unitName; }

private:
    std::map<int, std::vector<int16_t>> m_traces;
    std::vector<int16_t> m_zero = std::vector<int16_t>(kMaxTraceSamples, 0);
};

class FakeViewDocument : public CViewDocument {
public:
    Vec2f scale{0.05f, 0.1f};
    Vec2f GetScaleFactors() const override { return scale; }
};

// 64 distinct colours, none of them pure red, green, black, white or the measuring background.
inline void SetDistinctPalette(CDisplaySettings& d) {
    for (int i = 0; i < 64; ++i)
        d.m_colors[i] = (static_cast<uint32_t>(10 + i * 3) << 16) | (static_cast<uint32_t>(200 - i * 2) << 8) |
                        static_cast<uint32_t>(40 + i);
}

inline uint32_t Px(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFFu; }

}  // namespace gpr::test
