/*
 * Keeps the antenna test's state and its tab-separated log. Init reads the log (skipping its two
 * header lines) into rows, restores the fields from the last row and the reference values from the
 * last reference row. Measure takes one trace through the acquire callback and derives amplitude,
 * a peak-distance frequency and a peak-index difference. It writes them into a row that replaces
 * the last one unless Next started a new row. Save rewrites the whole log from the header and the
 * rows with running totals, and never writes over a log that could not be read.
 */
#include "dialogs/ant_test_model.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "model/app_state.h"
#include "model/text_helpers.h"
#include "platform/notifier.h"
#include "platform/paths.h"
#include "platform/text_file.h"

namespace gpr {
namespace {

constexpr const char* kRef = "Ref";

std::string TrimLeft(const std::string& text)
{
    // Only spaces and tabs are trimmed; an all-blank text gives an empty string.
    const size_t first = text.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first);
}

// The first 13 columns split at tabs; the 14th is the rest of the line, tabs included.
std::vector<std::string> SplitLogColumns(std::string_view line)
{
    std::vector<std::string> columns;
    while (columns.size() < 13) {
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            break;
        columns.emplace_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
    }
    // A line with fewer tabs yields fewer columns. For example, "a\tb" gives "a" and "b". The
    // resize pads to exactly 14, so ParseLine can index col[13] on any line.
    columns.emplace_back(line);
    columns.resize(14);
    return columns;
}

std::string FileNamePart(const std::string& path)
{
    // Only '/' is taken as a separator; a path without one is returned whole.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string CAntStruct::FormatLine(long long total) const
{
    const std::string name = OneLineText(m_strName), tPlus = OneLineText(m_strTPlus),
                      tMinus = OneLineText(m_strTMinus), r = OneLineText(m_strR), freq = OneLineText(m_strFreq),
                      amp = OneLineText(m_strAmp), diff = OneLineText(m_strDiff), comment = OneLineText(m_strComment);
    // A reference row puts "Ref" in the T column and the name in the R column; any other row does
    // the reverse. ParseLine tells them apart by the same two columns (5 and 8, after LogText's
    // four prefix columns).
    if (m_bRef)
        return CFormat("%5lld\tRef\t%4s\t%4s\t%8s\t%4s\t%10s\t%5s\t%4s\t%s\n", total, tPlus.c_str(), tMinus.c_str(),
                       name.c_str(), r.c_str(), freq.c_str(), amp.c_str(), diff.c_str(), comment.c_str());
    return CFormat("%5lld\t%8s\t%4s\t%4s\tRef\t%4s\t%10s\t%5s\t%4s\t%s\n", total, name.c_str(), tPlus.c_str(),
                   tMinus.c_str(), r.c_str(), freq.c_str(), amp.c_str(), diff.c_str(), comment.c_str());
}

long long CAntStruct::ParseLine(std::string_view line, long long prevTotal)
{
    const std::vector<std::string> col = SplitLogColumns(line);
    // An edited log may hold any total: keep it where the difference of two fits a count.
    const long long total = std::clamp<long long>(CStrToInt64(col[4]), INT_MIN, INT_MAX);
    // Count is this total minus the previous, clamped to 0..kMaxCount. Totals 5 then 12 give
    // counts 5 and 7; a total below the previous one gives 0.
    m_nCount = static_cast<int>(std::clamp<long long>(total - prevTotal, 0, kMaxCount));
    const std::string& tText = col[5];
    const std::string& rText = col[8];
    m_strTPlus = col[6];
    m_strTMinus = col[7];
    m_strR = col[9];
    m_strFreq = col[10];
    m_strAmp = col[11];
    m_strDiff = col[12];
    m_strComment = col[13];
    // With neither column "Ref", the name and m_bRef keep their defaults. With both, the second
    // test wins: the name becomes "Ref" and m_bRef 0.
    if (tText == kRef) {
        m_strName = rText;
        m_bRef = 1;
    }
    if (rText == kRef) {
        m_strName = tText;
        m_bRef = 0;
    }
    return total;
}

std::string IncrementName(std::string_view name)
{
    // Carries through trailing digits: "B12" gives "B13", "A9" gives "A10", "99" gives "100", "X"
    // gives "X1" and an empty name gives "1".
    std::string out(name);
    size_t i = out.size();
    while (i > 0 && out[i - 1] >= '0' && out[i - 1] <= '9') {
        if (out[i - 1] != '9') {
            ++out[i - 1];
            return out;
        }
        out[--i] = '0';
    }
    // Every trailing digit carried (or there were none): one more digit in front of them.
    out.insert(i, 1, '1');
    return out;
}

TracePeaks FindPeaks(const int16_t* samples, int n)
{
    if (n <= 0)
        return {};
    TracePeaks p{.max = -32768, .iMax = 0, .min = 32767, .iMin = 0};
    // Strict comparisons keep the first index of a repeated maximum or minimum. n <= 0 returns a
    // default TracePeaks.
    for (int i = 0; i < n; ++i) {
        if (samples[i] > p.max) {
            p.max = samples[i];
            p.iMax = i;
        }
        if (samples[i] < p.min) {
            p.min = samples[i];
            p.iMin = i;
        }
    }
    return p;
}

std::string PeakFrequencyText(const TracePeaks& peaks, double stepsTimesCalibration)
{
    const double dt = std::abs(peaks.iMax - peaks.iMin) * 1000.0 * stepsTimesCalibration;  // ns
    // dt is the peak distance times 1000 times the product; the text is 1000/dt, rounded. A
    // distance of 10 with product 0.05 gives dt 500 and "2". A zero distance, a non-positive
    // product, NaN or infinity give "-".
    if (!(dt > 0.0) || !std::isfinite(dt))
        return "-";
    return CFormat("%.0f", 1000.0 / dt);
}

AntTestModel::AntTestModel(CAppState& state, Acquire acquire, Notifier* notifier)
    : m_state(state), m_acquire(std::move(acquire)), m_notifier(notifier)
{
    m_strLogBase = JoinPath(m_state.m_strCurrentDir, m_state.m_strDefaultFileName);
}

std::optional<std::vector<CAntStruct>> AntTestModel::LoadLog(const std::string& path)
{
    std::vector<CAntStruct> rows;
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    // A missing log is an empty log, not an error.
    if (status.type() == std::filesystem::file_type::not_found)
        return rows;
    // Only a regular file is a log; anything else at its name is not ours to read or overwrite.
    if (!std::filesystem::is_regular_file(status))
        return std::nullopt;
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        return std::nullopt;
    char* buffer = nullptr;
    size_t capacity = 0;
    long long total = 0;
    for (long lineNo = 0;; ++lineNo) {
        // getline grows buffer as needed and returns a negative count at the end or on a read
        // error; ferror below tells the two apart.
        ssize_t n = getline(&buffer, &capacity, file.get());
        if (n < 0)
            break;
        std::string_view line(buffer, static_cast<size_t>(n));
        if (line.ends_with('\n'))
            line.remove_suffix(1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // The first two lines are LogText's header and blank line. Totals carry from row to row so
        // each count is a difference.
        if (lineNo < 2)
            continue;
        CAntStruct row;
        total = row.ParseLine(line, total);
        rows.push_back(std::move(row));
    }
    std::free(buffer);
    if (std::ferror(file.get()))
        return std::nullopt;
    return rows;
}

void AntTestModel::Init()
{
    m_bSaveEnabled = false;
    std::optional<std::vector<CAntStruct>> rows = LoadLog(LogPath());
    // An unreadable log is remembered so that Save refuses to overwrite it.
    m_bLogUnreadable = !rows;
    m_rows = rows ? std::move(*rows) : std::vector<CAntStruct>();
    m_bNextEnabled = !m_rows.empty();
    if (m_rows.empty())
        return;
    const CAntStruct& last = m_rows.back();
    m_nTraceNo = last.m_nCount;
    m_strAntenna = TrimLeft(last.m_strName);
    m_bReference = last.m_bRef != 0;
    m_strCurTPlus = last.m_strTPlus;
    m_strCurTMinus = last.m_strTMinus;
    m_strCurR = last.m_strR;
    m_strComment = last.m_strComment;
    // Every reference row is visited, so the last one in the log sets the reference values.
    for (const CAntStruct& row : m_rows) {
        if (!row.m_bRef)
            continue;
        m_strRefAmplitude = TrimLeft(row.m_strAmp);
        m_strRefFrequency = TrimLeft(row.m_strFreq);
        m_strRefDifference = row.m_strDiff;
        // A peak index lies within a trace, whatever an edited log says.
        m_nRefMaxIndex = static_cast<int>(std::clamp<long long>(CStrToInt64(row.m_strDiff), 0, kMaxTraceSamples - 1));
    }
}

void AntTestModel::TakeTrace()
{
    const CMeasParam* param =
        m_state.m_measParams.ParamAt(m_state.m_measParams.CurSlot(), m_state.m_measParams.CurChannel());
    // The sample count comes from the current channel's parameters, capped at kMaxTraceSamples.
    // Without parameters it is 0: the trace is emptied and acquire is not called.
    const int n = std::min<int>(param ? param->m_nSamples : 0, kMaxTraceSamples);
    m_trace.Resize(n);
    if (n > 0)
        m_acquire(m_trace.m_pSamples, n);
}

void AntTestModel::ShowResults(const TracePeaks& peaks, const std::string& frequency)
{
    // Amplitude is peak to peak: a maximum of 1200 and a minimum of -800 give "2000".
    const std::string amplitude = CFormat("%d", peaks.max - peaks.min);
    // A reference measurement sets the reference peak index; any other reports its own peak index
    // minus it. For example, 135 against 120 gives "15".
    if (m_bReference) {
        m_strRefAmplitude = amplitude;
        m_strRefFrequency = frequency;
        m_strRefDifference = CFormat("%d", peaks.iMax);
        m_nRefMaxIndex = peaks.iMax;
    } else {
        m_strFrequency = frequency;
        m_strAmplitude = amplitude;
        m_strDifference = CFormat("%d", peaks.iMax - m_nRefMaxIndex);
    }
}

void AntTestModel::Measure()
{
    // A running measurement owns the unit: the service would hand back no trace to analyse.
    if (m_state.m_bMeasuring)
        return;
    TakeTrace();
    // The trace number stops at kMaxCount.
    m_nTraceNo = std::min(m_nTraceNo + 1, CAntStruct::kMaxCount);
    const TracePeaks peaks = FindPeaks(m_trace.m_pSamples, m_trace.m_nCount);
    const CMeasParamSet& set = m_state.m_measParams;
    const int slot = set.CurSlot();
    const CMeasParam* param = set.ParamAt(slot, set.CurChannel());
    const CMeasParam* channel0 = set.ParamAt(slot, 0);
    // Frequency steps come from channel 0 of the slot; the calibration is chosen by the current
    // channel's ramp.
    const double stepsTimesCal =
        (channel0 ? channel0->m_nFreqSteps : 0) * set.SysCal(slot, param ? param->m_nRampIndex : 0);
    ShowResults(peaks, PeakFrequencyText(peaks, stepsTimesCal));

    CAntStruct row;
    row.m_strName = m_strAntenna;
    row.m_bRef = m_bReference ? 1 : 0;
    row.m_strTPlus = m_strCurTPlus;
    row.m_strTMinus = m_strCurTMinus;
    row.m_strR = m_strCurR;
    row.m_strComment = m_strComment;
    row.m_strFreq = m_bReference ? m_strRefFrequency : m_strFrequency;
    row.m_strAmp = m_bReference ? m_strRefAmplitude : m_strAmplitude;
    row.m_strDiff = m_bReference ? m_strRefDifference : m_strDifference;
    row.m_nCount = m_nTraceNo;
    // Without a Next since the last Measure, the new row replaces the last one; after a Next it is
    // appended.
    if (!m_bNewRow && !m_rows.empty())
        m_rows.pop_back();
    m_rows.push_back(std::move(row));
    m_bNextEnabled = true;
    m_bSaveEnabled = true;
    m_bNewRow = 0;
}

void AntTestModel::Next()
{
    m_strComment.clear();
    m_nTraceNo = 0;
    m_bReference = false;
    m_strAntenna = IncrementName(m_strAntenna);
    m_strDifference.clear();
    m_strAmplitude.clear();
    m_strFrequency.clear();
    // Next stays disabled until the next Measure appends the new antenna's row.
    m_bNextEnabled = false;
    m_bNewRow = 1;
}

std::string AntTestModel::LogText() const
{
    // The header and the blank line are the two lines LoadLog skips.
    std::string text = std::string(kLogHeader) + "\n\n";
    // One line each, as the row's own columns: a tab or line break in a base name would split every row.
    const std::string prefix =
        CFormat("%8s\t%4s\t%10s\t%8s\t", OneLineText(FileNamePart(m_strLogBase)).c_str(),
                OneLineText(m_strOrder).c_str(), OneLineText(m_strDate).c_str(), OneLineText(m_strAntFreq).c_str());
    long long total = 0;
    for (const CAntStruct& row : m_rows) {
        // Row counts 5 and 7 are written as totals 5 and 12, which ParseLine turns back into
        // counts.
        total += row.m_nCount;
        text += prefix + row.FormatLine(total);
    }
    return text;
}

bool AntTestModel::Save()
{
    TextWriter writer;
    // The short-circuit stops at the first failure; an unreadable log fails before the file is
    // opened.
    const bool ok = !m_bLogUnreadable && writer.Open(LogPath()) && writer.Write(LogText()) && writer.Close();
    if (!ok && m_notifier)
        m_notifier->ShowText("Can't save data in " + LogPath(), "Error");
    return ok;
}

bool AntTestModel::ConfirmClose()
{
    // Without a notifier, closing is allowed without asking; with one, No is the default answer.
    return !m_notifier ||
           m_notifier->Ask("Do you want to end the test?", Buttons::YesNo, Icon::Question, Answer::No) == Answer::Yes;
}

}  // namespace gpr
