#include "model/em_sensor_data.h"

#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>

#include "model/radar_data_context.h"

namespace gpr {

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
    ScopedLock lock(m_pCtx ? m_pCtx->LockEmData() : &standalone);
    int result = 6;
    if (m_file.IsOpen()) {
        bool ok = m_file.Printf("%d\t%d\t%d\t%d\t%d\n", trace, s1, s2, s3, s4);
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
    struct stat st {};
    if (m_strPath.empty() || ::stat(m_strPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 5;
    std::FILE* f = std::fopen(m_strPath.c_str(), "rb");
    if (!f) return 5;

    // Words of any length, converted as they stream by: optional sign, then leading digits (clamped).
    int group[5];
    int inGroup = 0;
    bool inWord = false, negative = false, digitsOnly = true;
    long long value = 0;
    size_t pos = 0;
    auto endWord = [&] {
        long long v = negative ? -value : value;
        if (v > INT_MAX) v = INT_MAX;
        if (v < INT_MIN) v = INT_MIN;
        group[inGroup++] = static_cast<int>(v);
        if (inGroup == 5) {
            m_values1.push_back(static_cast<int16_t>(group[1]));
            m_values2.push_back(static_cast<int16_t>(group[2]));
            m_values3.push_back(static_cast<int16_t>(group[3]));
            m_values4.push_back(static_cast<int16_t>(group[4]));
            inGroup = 0;
        }
        inWord = false;
    };
    for (int c; (c = std::getc(f)) != EOF;) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (inWord) endWord();
            continue;
        }
        if (!inWord) {
            inWord = true;
            negative = false;
            digitsOnly = true;
            value = 0;
            pos = 0;
        }
        if (pos == 0 && (c == '-' || c == '+')) {
            negative = c == '-';
        } else if (digitsOnly && c >= '0' && c <= '9') {
            if (value <= INT_MAX) value = value * 10 + (c - '0');
        } else {
            digitsOnly = false;  // the number ends at the first other character
        }
        ++pos;
    }
    if (inWord) endWord();
    std::fclose(f);
    return 0;
}

float CEmSensorData::Smoothed(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int i) const {
    if (i < 0 || static_cast<size_t>(i) >= a.size() || static_cast<size_t>(i) >= b.size()) return 0.0f;
    int32_t sum = 0;
    for (int j = i >= 2 ? i - 2 : 0; j <= i; ++j) sum += a[j] - b[j];
    float x = static_cast<float>(sum) / 3.0f;
    if (x == 0.0f) return 0.0f;
    return x > 0.0f ? std::log10(x) : -std::log10(-x);
}

float CEmSensorData::SmoothedDiff13(int i) const { return Smoothed(m_values1, m_values3, i); }
float CEmSensorData::SmoothedDiff24(int i) const { return Smoothed(m_values2, m_values4, i); }

}  // namespace gpr
