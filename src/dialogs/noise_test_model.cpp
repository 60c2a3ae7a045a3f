/*
 * Measures noise on the current parameter record: for 3 ramps and the stack counts 1, 2, 4 … 512
 * it takes one trace each, removes its mean and keeps peak-to-peak and 95 % amplitude in m_nVpp
 * and m_nBr. Measure rewrites the record and turns autostack off for the 30 traces, then restores
 * both and shows one message if any trace failed. ReportText lays the tables out as tab-separated
 * text that SaveReport writes.
 */
#include "dialogs/noise_test_model.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/app_state.h"
#include "platform/notifier.h"
#include "platform/text_file.h"
#include "resources/string_ids.h"

namespace gpr {

double TraceMean(const int16_t* samples, int n, int start)
{
    // The last five samples are left out when enough lie after start: n = 512, start = 10 averages
    // samples 10..506; n = 12 averages 10..11; n = 10 gives an empty range and 0.
    const int end = start < n - 5 ? n - 5 : n;
    if (end <= start || start < 0)
        return 0.0;
    double sum = 0.0;
    for (int i = start; i < end; ++i)
        sum += samples[i];
    return sum / (end - start);
}

void RemoveMean(int16_t* samples, int n, int mean)
{
    for (int i = 0; i < n; ++i)
        samples[i] = static_cast<int16_t>(std::clamp(int32_t{samples[i]} - mean, -32768, 32767));
}

NoiseCell EvaluateCell(const int16_t* samples, int n)
{
    if (n <= 0)
        return {};
    int32_t hi = -32768, lo = 32767;
    // One bin per absolute value 0..32768: abs(-32768) is 32768, the last index, so every sample
    // fits.
    std::vector<int32_t> bins(32769, 0);
    for (int i = 0; i < n; ++i) {
        hi = std::max<int32_t>(hi, samples[i]);
        lo = std::min<int32_t>(lo, samples[i]);
        ++bins[static_cast<size_t>(std::abs(int32_t{samples[i]}))];
    }
    NoiseCell cell{.vpp = hi - lo, .br = 0};
    // t is 95 % of n rounded: n = 100 gives 95, n = 1 gives 1; bins are summed from amplitude 0
    // upward and br is the amplitude at which the count first reaches t.
    const int64_t t = static_cast<int64_t>(std::floor(n * 0.95 + 0.5));
    int64_t total = 0;
    for (int32_t a = 0; a <= 32768 && total < t; ++a) {
        total += bins[static_cast<size_t>(a)];
        cell.br = a;
    }
    return cell;
}

NoiseTestModel::NoiseTestModel(CAppState& state, Acquire acquire, Notifier* notifier, LocalTimeSource clock)
    : m_state(state), m_acquire(std::move(acquire)), m_notifier(notifier),
      m_clock(clock ? std::move(clock) : LocalTimeSource(&GetLocalTime))
{
}

void NoiseTestModel::Init()
{
    for (int r = 0; r < kRamps; ++r)
        for (int k = 0; k < kRows; ++k)
            m_nVpp[r][k] = m_nBr[r][k] = 0;
    const LocalTime now = m_clock();
    m_strDate = CFormat("%04d-%02d-%02d", now.year, now.month, now.day);
}

bool NoiseTestModel::MeasureCell(int ramp, int row, bool& sawCode01)
{
    // Flags left by an earlier measurement or the settings preview must not fail this trace.
    m_state.m_bMeasError[kMeasErrCode01] = false;
    m_state.m_bMeasError[kMeasErrCode02] = false;
    // With an empty trace nothing is acquired and EvaluateCell makes the cell 0 / 0.
    if (m_trace.m_nCount > 0)
        m_acquire(m_trace.m_pSamples, m_trace.m_nCount);
    if (m_state.m_bMeasError[kMeasErrCode01] || m_state.m_bMeasError[kMeasErrCode02]) {
        // Either code fails the cell; code 01 is remembered across cells because it decides the
        // final message.
        sawCode01 = sawCode01 || m_state.m_bMeasError[kMeasErrCode01];
        return false;
    }
    const int n = m_trace.m_nCount;
    RemoveMean(m_trace.m_pSamples, n, static_cast<int>(TraceMean(m_trace.m_pSamples, n, 10)));
    const NoiseCell cell = EvaluateCell(m_trace.m_pSamples, n);
    m_nVpp[ramp][row] = cell.vpp;
    m_nBr[ramp][row] = cell.br;
    return true;
}

void NoiseTestModel::Measure(const std::function<void()>& step)
{
    // A running measurement owns the unit: no trace would come, and none may be reported.
    if (m_state.m_bMeasuring)
        return;
    CMeasParamSet& set = m_state.m_measParams;
    CMeasParam* param = set.ParamAt(set.CurSlot(), set.CurChannel());
    if (!param)
        return;
    // Record and autostack flag are copied so both return to their values whatever each cell set.
    const CMeasParam saved = *param;
    const bool savedAutostack = set.m_bAutostack;
    set.m_bAutostack = false;
    const int n = std::min<int>(param->m_nSamples, kMaxTraceSamples);
    param->m_nSamples = static_cast<uint16_t>(n);  // a damaged record runs with what a trace can hold
    m_trace.Resize(n);
    bool failed = false, sawCode01 = false;
    for (int r = 0; r < kRamps; ++r) {
        param->m_nRampIndex = static_cast<uint16_t>(r);
        for (int k = 0; k < kRows; ++k) {
            if (step)
                step();
            param->m_nStacks = static_cast<int16_t>(1 << k);
            // MeasureCell comes first so every cell is measured even after a failure; a failed
            // cell keeps its previous values.
            failed = !MeasureCell(r, k, sawCode01) || failed;
        }
    }
    *param = saved;
    set.m_bAutostack = savedAutostack;
    if (failed && m_notifier)
        m_notifier->ShowId(sawCode01 ? IDS_MEAS_ERROR_01 : IDS_MEAS_ERROR_02);
}

std::string NoiseTestModel::ReportText(const std::string& path) const
{
    const CMeasParamSet& set = m_state.m_measParams;
    const CMeasParam* param = set.ParamAt(set.CurSlot(), set.CurChannel());
    std::string text = "File: " + path + "\n";
    text += "S/N: " + m_strSN + "\n";
    text += "Order: " + m_strOrder + "\n";
    text += "Date: " + m_strDate + "\n";
    text += "Antenna: " + (param ? param->m_strName : std::string()) + "\n";
    text += "Stacks\tShrtBr.\tShrtVpp\tMedBr.\tMedVpp\tLngBr.\tLngVpp\n\n";
    for (int k = 0; k < kRows; ++k)
        text += CFormat("%4d\t%d\t%d\t%d\t%d\t%d\t%d\n", 1 << k, m_nBr[0][k], m_nVpp[0][k], m_nBr[1][k],
                        m_nVpp[1][k], m_nBr[2][k], m_nVpp[2][k]);
    return text;
}

bool NoiseTestModel::SaveReport(const std::string& path)
{
    TextWriter writer;
    // Each step runs only after the previous one succeeded; any failure names the path in the
    // message.
    const bool ok = writer.Open(path) && writer.Write(ReportText(path)) && writer.Close();
    if (!ok && m_notifier)
        m_notifier->ShowText("Can't save data in " + path, "Error");
    return ok;
}

bool NoiseTestModel::ConfirmClose()
{
    // With no notifier the dialog closes unasked; otherwise only Yes closes, and the question
    // defaults to No.
    return !m_notifier ||
           m_notifier->AskId(IDS_END_TEST_QUESTION, Buttons::YesNo, Icon::Question, Answer::No) == Answer::Yes;
}

}  // namespace gpr
