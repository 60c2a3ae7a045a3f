#pragma once
// 50/60 Hz sensor record of one slot: four value sequences, one set per trace, and the slot's ".em" file
// with one line "trace<TAB>s1<TAB>s2<TAB>s3<TAB>s4" per set, each written and flushed as it comes.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text_file.h"

namespace gpr {

struct RadarDataContext;

class CEmSensorData {
public:
    CEmSensorData() = default;
    ~CEmSensorData() { Clear(); }
    CEmSensorData(const CEmSensorData&) = delete;
    CEmSensorData& operator=(const CEmSensorData&) = delete;

    void Attach(const RadarDataContext* ctx) { m_pCtx = ctx; }

    // Empties the sequences and closes the file.
    void Clear();
    // Clear, then a new file at m_strPath: 0, or 5.
    int Create();
    // Under the sensor lock: the line (when a file is open) and the four values. 0 when the line reached
    // the file, else 6; the values are kept either way.
    int Append(int32_t trace, int16_t s1, int16_t s2, int16_t s3, int16_t s4);
    // Clear, then every group of five words of m_strPath (the trace number is skipped): 0, or 5.
    int Load();
    // Signed common logarithm of the mean of the last three differences up to set i; 0 outside the sets.
    float SmoothedDiff13(int i) const;
    float SmoothedDiff24(int i) const;

    size_t Size() const { return m_values1.size(); }
    bool IsOpen() const { return m_file.IsOpen(); }

    TextWriter m_file;
    std::string m_strPath;
    std::vector<int16_t> m_values1, m_values2, m_values3, m_values4;

private:
    float Smoothed(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int i) const;
    const RadarDataContext* m_pCtx = nullptr;
};

}  // namespace gpr
