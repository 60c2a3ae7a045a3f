/*
 * Keeps the four sensor sequences and their text file in step. Create truncates the file. Append
 * writes and flushes one line per set and stores the values, and Load rebuilds the sequences by
 * streaming characters into words and words into sets of five. SmoothedDiff13 and SmoothedDiff24
 * pass sequence pairs to Smoothed. Clear empties all four sequences together, so they stay the
 * same length as long as writers go through Append or Load.
 */
#include "model/em_sensor_data.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>

#include "model/radar_data_context.h"
#include "model/text_helpers.h"
#include "platform/config_file.h"

namespace gpr {

namespace {

// A word of any length, converted as it streams by: an optional sign, then the leading digits (clamped to
// int); the number ends at the first other character.
class StreamedNumber {
public:
    // A sign counts only as the first character. After the first non-digit the value is frozen, so
    // "12a3" gives 12 and "--5" gives 0.
    void Add(int c) {
        const bool first = m_length++ == 0;
        if (first && (c == '-' || c == '+')) {
            m_negative = c == '-';
        } else if (m_digitsOnly && c >= '0' && c <= '9') {
            // Digits stop being added once the value passes INT_MAX, so the long long never
            // exceeds INT_MAX*10+9 and Value clamps it back into int.
            if (m_value <= INT_MAX) m_value = m_value * 10 + (c - '0');
        } else {
            m_digitsOnly = false;
        }
    }
    bool Empty() const { return m_length == 0; }
    int Value() const {
        const long long v = m_negative ? -m_value : m_value;
        return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
    }

private:
    size_t m_length = 0;
    bool m_negative = false;
    bool m_digitsOnly = true;
    long long m_value = 0;
};

// Words taken five at a time: the trace number, then the four sensor values.
class SetOfFive {
public:
    // True when the word completes a set.
    bool Add(int word) {
        m_words[m_count++] = word;
        if (m_count < 5) return false;
        m_count = 0;
        return true;
    }
    int16_t Value(int i) const { return static_cast<int16_t>(m_words[1 + i]); }  // i: 0..3

private:
    int m_words[5] = {};
    int m_count = 0;
};

}  // namespace

void CEmSensorData::Clear() {
    m_values1.clear();
    m_values2.clear();
    m_values3.clear();
    m_values4.clear();
    if (m_file.IsOpen()) m_file.Close();
}

int CEmSensorData::Create() {
    Clear();
    if (m_strPath.empty() || !m_file.Open(m_strPath, TextWriter::Mode::Truncate)) return 5;
    return 0;
}

int CEmSensorData::Append(int32_t trace, int16_t s1, int16_t s2, int16_t s3, int16_t s4) {
    static CCriticalSection standalone;  // an object used without a store: tests and tools
    // Uses the attached context's sensor lock, so Appends on a shared store are serialized;
    // unattached objects all share one function-static section.
    ScopedLock lock(m_pCtx ? m_pCtx->LockEmData() : &standalone);
    int result = 6;
    if (m_file.IsOpen()) {
        bool ok = m_file.Printf("%d\t%d\t%d\t%d\t%d\n", trace, s1, s2, s3, s4);
        // Flush runs even when Printf failed, and a failure of either gives 6.
        ok = m_file.Flush() && ok;
        result = ok ? 0 : 6;
    }
    m_values1.push_back(s1);
    m_values2.push_back(s2);
    m_values3.push_back(s3);
    m_values4.push_back(s4);
    return result;
}

int CEmSensorData::Load() {
    Clear();
    std::FILE* f = OpenRegularFileForReading(m_strPath);
    if (!f) return 5;
    StreamedNumber word;
    SetOfFive set;
    auto endWord = [&] {
        if (set.Add(word.Value())) {
            m_values1.push_back(set.Value(0));
            m_values2.push_back(set.Value(1));
            m_values3.push_back(set.Value(2));
            m_values4.push_back(set.Value(3));
        }
        word = StreamedNumber{};
    };
    // Any whitespace ends a word, so tabs, spaces and line ends are interchangeable: "7 1 2 3 4 8"
    // yields one set and leaves the 8 waiting in an incomplete set that is dropped.
    for (int c; (c = std::getc(f)) != EOF;) {
        if (!std::isspace(static_cast<unsigned char>(c))) word.Add(c);
        else if (!word.Empty()) endWord();
    }
    if (!word.Empty()) endWord();
    std::fclose(f);
    return 0;
}

float CEmSensorData::Smoothed(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int i) const {
    if (i < 0 || static_cast<size_t>(i) >= a.size() || static_cast<size_t>(i) >= b.size()) return 0.0f;
    int32_t sum = 0;
    // The window is sets i-2..i clipped at 0, but the sum is always divided by 3: at i=0 with
    // a[0]-b[0]=300 the mean is 100, giving log10(100)=2.
    for (int j = i >= 2 ? i - 2 : 0; j <= i; ++j) sum += a[j] - b[j];
    float x = static_cast<float>(sum) / 3.0f;
    if (x == 0.0f) return 0.0f;
    return x > 0.0f ? std::log10(x) : -std::log10(-x);
}

float CEmSensorData::SmoothedDiff13(int i) const { return Smoothed(m_values1, m_values3, i); }
float CEmSensorData::SmoothedDiff24(int i) const { return Smoothed(m_values2, m_values4, i); }

}  // namespace gpr
