#pragma once
// The antenna test without its window: one trace per Measure, its peak and trough, the rows of the series
// and their tab-separated log beside the data files, which later openings continue.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/trace.h"

namespace gpr {

class CAppState;
class Notifier;

// One row of the log.
struct CAntStruct {
    std::string m_strName;
    int m_bRef = 0;
    std::string m_strTPlus, m_strTMinus, m_strR;
    std::string m_strComment;
    std::string m_strFreq, m_strAmp, m_strDiff;
    int m_nCount = 0;

    // Presses one row stands for: a count read from an edited log, or counted up, stays in 0..kMaxCount.
    static constexpr int kMaxCount = 1000000;

    // The row's part of a log line (after the four file columns), with the running total; ends in "\n".
    // Every text column is one line without tabs (OneLineText), so a row always reads back as one row.
    std::string FormatLine(long long total) const;
    // Reads a log line; the count is this line's total minus prevTotal, kept to 0..kMaxCount. Returns this
    // line's total.
    long long ParseLine(std::string_view line, long long prevTotal);
};

// The name with its trailing decimal number counted up as a digit string: ANT09 -> ANT10, ANT99 -> ANT100,
// ANT -> ANT1.
std::string IncrementName(std::string_view name);

struct TracePeaks {
    int max = 0, iMax = 0;  // largest sample and its first index
    int min = 0, iMin = 0;  // smallest sample and its first index
};
// Over n samples; an empty trace gives all zeros.
TracePeaks FindPeaks(const int16_t* samples, int n);
// The peak-to-trough frequency in MHz as shown ("%.0f"), or "-" when peak and trough coincide or the time
// per sample (steps x calibration) is 0 or not a number.
std::string PeakFrequencyText(const TracePeaks& peaks, double stepsTimesCalibration);

class AntTestModel {
public:
    // acquire(dst, capacity): one trace of the current slot and channel (the single-trace service).
    using Acquire = std::function<void(int16_t* dst, int capacity)>;
    static constexpr const char* kLogHeader =
        "Filename\tT-Order\tDate\tAnt.Freq.\tTrace\tT\tmA T+\tmA T-\tR\tmA R\tFrequency(MHz)\tAmplitude\tDifference\tComment";

    AntTestModel(CAppState& state, Acquire acquire, Notifier* notifier);

    // Opening: reads the log and takes the last row's fields and the last reference's results.
    void Init();
    void Measure();
    void Next();
    // Writes every row; false (and the message shown) when the log cannot be written, or when a log that
    // exists could not be read at opening: its rows are not in m_rows, and writing would lose them.
    bool Save();
    // Close: asks; true when the operator answered Yes.
    bool ConfirmClose();

    std::string LogPath() const { return m_strLogBase + ".txt"; }
    // The whole log as Save writes it (lines end in "\n"; the writer makes them CR LF).
    std::string LogText() const;
    // Reads the log's rows (the first two lines skipped), line by line whatever the file's size; no file:
    // none; nullopt when the file exists but could not be read whole.
    static std::optional<std::vector<CAntStruct>> LoadLog(const std::string& path);

    CSTrace m_trace{0};
    std::vector<CAntStruct> m_rows;
    int m_nRefMaxIndex = 0;
    int m_bNewRow = 1;
    std::string m_strLogBase;
    std::string m_strOrder, m_strDate, m_strAntFreq;
    int m_nTraceNo = 0;

    // What the fields show.
    std::string m_strAntenna;  // edit 1012
    std::string m_strRefAmplitude, m_strAmplitude, m_strRefDifference, m_strDifference, m_strRefFrequency,
        m_strFrequency;
    std::string m_strCurTPlus, m_strCurTMinus, m_strCurR;
    bool m_bReference = false;
    std::string m_strComment;
    bool m_bSaveEnabled = false;
    bool m_bNextEnabled = false;
    bool m_bLogUnreadable = false;  // the log exists but could not be read at opening

private:
    void TakeTrace();
    void ShowResults(const TracePeaks& peaks, const std::string& frequency);

    CAppState& m_state;
    Acquire m_acquire;
    Notifier* m_notifier;
};

}  // namespace gpr
