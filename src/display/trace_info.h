#pragma once
// The trace-information pane's twelve values of the cursor trace between Sample#1 and Sample#2, their
// row texts and the reading of the "Max amplitude:" field. No Qt.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gpr {

constexpr int kTraceInfoSamples = 2048;

struct TraceInfoValues {
    float t1 = 0.0f;         // ns
    float t2 = 0.0f;         // ns
    float deltaT = 0.0f;     // ns
    float invDeltaT = 0.0f;  // MHz; 0 shows as "NaN"
    int32_t vppMax = 0;
    int16_t v1 = 0;
    int16_t v2 = 0;
    float dcLevel = 0.0f;
    uint16_t avWc95 = 0;
    double rawDistance = 0.0;  // display units
    int16_t sample1 = 0;       // as used: within the trace
    int16_t sample2 = 0;
};

// trace: kTraceInfoSamples samples. s1 and s2 are clamped to the trace first; f is the sampling frequency
// in MHz (times are 0 unless it is finite and positive), velocity in metres per microsecond, unitFactor
// metres per display unit.
TraceInfoValues ComputeTraceInfo(const int16_t* trace, int s1, int s2, float f, float velocity, float unitFactor);

// The twelve rows: parameter name and formatted value, in the C locale.
std::vector<std::pair<std::string, std::string>> TraceInfoRows(const TraceInfoValues& v);

// The amplitude sent for the field's text: its integer (leading spaces, a sign, digits; 0 without), clamped
// to int, as a magnitude in 64 bits, low 16 bits.
uint16_t AmplitudeFromText(const std::string& text);

}  // namespace gpr
