#pragma once
// The noise test without its window: for 3 ramps x 10 stack rows one trace each, its mean removed, the
// peak-to-peak and the 95 % amplitude, and the text report.
#include <cstdint>
#include <functional>
#include <string>

#include "model/trace.h"
#include "platform/clock.h"

namespace gpr {

class CAppState;
class Notifier;

// Mean of samples start..e-1 (e = n - 5 when start < n - 5, else n); 0 when that range is empty.
double TraceMean(const int16_t* samples, int n, int start);
// Subtracts the mean in 32 bits, kept within the 16-bit range, so a near-full-scale trace does not wrap.
void RemoveMean(int16_t* samples, int n, int mean);

struct NoiseCell {
    int32_t vpp = 0;  // largest minus smallest sample
    int32_t br = 0;   // the smallest amplitude that at least 95 % of the samples do not exceed
};
NoiseCell EvaluateCell(const int16_t* samples, int n);

class NoiseTestModel {
public:
    static constexpr int kRamps = 3;
    static constexpr int kRows = 10;
    using Acquire = std::function<void(int16_t* dst, int capacity)>;

    NoiseTestModel(CAppState& state, Acquire acquire, Notifier* notifier, LocalTimeSource clock = {});

    // Opening: tables 0, today's date.
    void Init();
    // The 30 traces. step() is called before each (the progress bar).
    void Measure(const std::function<void()>& step = {});
    void Next() { m_strSN.clear(); }
    // The report's lines (without line ends) for the chosen path.
    std::string ReportText(const std::string& path) const;
    // Writes the report; false (and the message shown) when it cannot be written.
    bool SaveReport(const std::string& path);
    bool ConfirmClose();

    CSTrace m_trace{0};
    int32_t m_nVpp[kRamps][kRows] = {};
    int32_t m_nBr[kRamps][kRows] = {};
    std::string m_strSN, m_strOrder, m_strDate;

private:
    // One cell; false when the trace failed (the cell keeps its values), with which code.
    bool MeasureCell(int ramp, int row, bool& sawCode01);

    CAppState& m_state;
    Acquire m_acquire;
    Notifier* m_notifier;
    LocalTimeSource m_clock;
};

}  // namespace gpr
