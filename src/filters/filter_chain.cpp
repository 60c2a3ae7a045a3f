#include "filters/filter_chain.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/text_file.h"

namespace gpr::filters {

const char kFileHeader[] = "FILTER LIST VERSION:1";
const char kFileEnd[] = "END";

namespace {

constexpr size_t kMaxLineLength = 4096;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A whole text that is one finite number, in the C locale whatever the process locale is. Numbers too
// large for a double are refused with "nan" and "inf"; large finite ones are clamped by the caller.
bool ParseReal(std::string_view text, double& out) {
    text = Trim(text);
    size_t used = 0;
    out = CStrToDouble(text, &used);
    return !text.empty() && used == text.size() && std::isfinite(out);
}

bool ParseWhole(std::string_view text, double& out) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long long v = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ptr != end || text.empty()) return false;
    if (ec == std::errc::result_out_of_range) {
        out = (text.front() == '-') ? -1e300 : 1e300;
        return true;
    }
    if (ec != std::errc()) return false;
    out = static_cast<double>(v);
    return true;
}

// Rounded to the nearest 16-bit value, halves away from zero, saturated at the ends. Written so that the
// compiler turns the loop into vector instructions; not-a-number (which the filters never make) gives -32768.
void Round16(const float* x, int s, int16_t* out) {
    for (int j = 0; j < s; ++j) {
        float y = x[j] > -32768.0f ? x[j] : -32768.0f;
        y = y < 32767.0f ? y : 32767.0f;
        out[j] = static_cast<int16_t>(static_cast<int>(y + std::copysign(0.5f, y)));
    }
}

// The filters work on n traces of s samples, packed, in float. Sums are taken in double: a trace's 2048
// samples of up to 32768 would lose their low bits in float.
double Sum(const float* x, int s) {
    // Four running sums keep the additions independent of each other.
    double a = 0, b = 0, c = 0, d = 0;
    int j = 0;
    for (; j + 4 <= s; j += 4) {
        a += x[j];
        b += x[j + 1];
        c += x[j + 2];
        d += x[j + 3];
    }
    for (; j < s; ++j) a += x[j];
    return (a + b) + (c + d);
}

void RemoveDc(float* w, long long n, int s) {
    for (long long t = 0; t < n; ++t) {
        float* x = w + t * s;
        const float mean = static_cast<float>(Sum(x, s) / s);
        for (int j = 0; j < s; ++j) x[j] -= mean;
    }
}

void RemoveBackground(float* w, long long n, int s, std::vector<double>& sums, std::vector<float>& mean) {
    sums.assign(static_cast<size_t>(s), 0.0);
    double* sum = sums.data();
    for (long long t = 0; t < n; ++t) {
        const float* x = w + t * s;
        for (int j = 0; j < s; ++j) sum[j] += x[j];
    }
    mean.resize(static_cast<size_t>(s));
    for (int j = 0; j < s; ++j) mean[j] = static_cast<float>(sums[j] / static_cast<double>(n));
    const float* m = mean.data();
    for (long long t = 0; t < n; ++t) {
        float* x = w + t * s;
        for (int j = 0; j < s; ++j) x[j] -= m[j];
    }
}

// Running sums of |x| of up to four traces at once (their additions are independent): p[k][j] is the sum
// of the first j samples of trace k.
void AbsPrefix(float* const* x, int traces, int s, double* const* p) {
    double acc[4] = {0, 0, 0, 0};
    for (int k = 0; k < traces; ++k) p[k][0] = 0;
    for (int j = 0; j < s; ++j)
        for (int k = 0; k < 4; ++k)
            if (k < traces) p[k][j + 1] = acc[k] += std::fabs(x[k][j]);
}

// One trace by its running sums: each sample is brought towards the target by the mean absolute amplitude
// of the window centred on it (cut at the trace's ends). The gain never exceeds maxGain; a silent window
// (mean 0, gain infinite) gets maxGain, so zeros stay zeros.
void AgcTrace(float* x, const double* p, int s, int window, float target, float maxGain) {
    const int half = window / 2;
    auto edge = [&](int j) {
        const int lo = std::max(0, j - half), hi = std::min(s, j - half + window);
        const float mean = static_cast<float>((p[hi] - p[lo]) / (hi - lo));
        x[j] *= std::min(maxGain, target / mean);
    };
    // Where the whole window lies inside the trace, the same length everywhere.
    const int first = std::min(half, s), last = std::max(first, s - window + half + 1);
    for (int j = 0; j < first; ++j) edge(j);
    const double inv = 1.0 / window;
    const double* lo = p - half;
    const double* hi = p - half + window;
    for (int j = first; j < last; ++j) {
        const float mean = static_cast<float>((hi[j] - lo[j]) * inv);
        x[j] *= std::min(maxGain, target / mean);
    }
    for (int j = last; j < s; ++j) edge(j);
}

void Agc(float* w, long long n, int s, int window, float target, float maxGain, std::vector<double>& prefix) {
    const size_t row = static_cast<size_t>(s) + 1;
    prefix.resize(4 * row);
    double* p[4] = {prefix.data(), prefix.data() + row, prefix.data() + 2 * row, prefix.data() + 3 * row};
    for (long long t = 0; t < n; t += 4) {
        const int group = static_cast<int>(std::min<long long>(4, n - t));
        float* x[4] = {};
        for (int k = 0; k < group; ++k) x[k] = w + (t + k) * s;
        AbsPrefix(x, group, s, p);
        for (int k = 0; k < group; ++k) AgcTrace(x[k], p[k], s, window, target, maxGain);
    }
}

}  // namespace

const std::vector<KindDef>& Kinds() {
    static const std::vector<KindDef> kinds = {
        {Kind::DcRemoval, "DC removal", {}},
        {Kind::BackgroundRemoval, "Background removal", {}},
        {Kind::Agc,
         "AGC",
         {{"Window", FILTER_PARAM_INT, 1, 2048, 150, {}},
          {"Target", FILTER_PARAM_REAL, 1, 32767, 10000, {}},
          {"Max gain", FILTER_PARAM_REAL, 1, 1000, 100, {}}}},
        {Kind::TimeGain,
         "Time gain",
         {{"Type", FILTER_PARAM_CHOICE, 0, 1, 0, {"Linear", "Exponential"}},
          {"Rate", FILTER_PARAM_REAL, 0, 10, 0.02, {}},
          {"Max gain", FILTER_PARAM_REAL, 1, 1000, 30, {}},
          {"Start sample", FILTER_PARAM_INT_ALT, 0, 2048, 0, {}}}},
    };
    return kinds;
}

const KindDef* FindKind(Kind kind) {
    for (const KindDef& k : Kinds())
        if (k.kind == kind) return &k;
    return nullptr;
}

const KindDef* FindKind(const std::string& name) {
    for (const KindDef& k : Kinds())
        if (name == k.name) return &k;
    return nullptr;
}

double ClampParam(const ParamDef& def, double value) {
    if (std::isnan(value)) return def.initial;
    value = std::clamp(value, def.minimum, def.maximum);
    if (def.type == FILTER_PARAM_REAL) return static_cast<double>(static_cast<float>(value));
    return std::round(value);
}

Filter::Filter(Kind k) : kind(k) {
    for (const ParamDef& p : Def().params) values.push_back(p.initial);
}

const KindDef& Filter::Def() const {
    const KindDef* k = FindKind(kind);
    return k ? *k : Kinds().front();
}

int Chain::Apply(const int16_t* src, int16_t* dst, const MeasureInfo& info) {
    const long long stride = info.samplesPerTrace, count = info.traceCount;
    if (stride <= 0 || count <= 0 || stride * count > kMaxApplySamples || !src || !dst) return 0;
    const size_t total = static_cast<size_t>(stride * count);
    const bool loaded = info.loadedMark == MEASURE_INFO_LOADED;
    const int s = loaded ? static_cast<int>(std::clamp<long long>(info.headerSamples, 0, stride)) : 0;
    const bool anyEnabled = std::any_of(filters.begin(), filters.end(), [](const Filter& f) { return f.enabled; });
    if (s == 0 || !anyEnabled) {
        if (src != dst) std::memmove(dst, src, total * sizeof(int16_t));
        return 1;
    }

    const size_t packed = static_cast<size_t>(count) * static_cast<size_t>(s);
    if (m_work.size() < packed) m_work.resize(packed);
    float* w = m_work.data();
    for (long long t = 0; t < count; ++t) {
        const int16_t* in = src + t * stride;
        float* x = w + t * s;
        for (int j = 0; j < s; ++j) x[j] = in[j];
    }
    for (const Filter& flt : filters)
        if (flt.enabled) Run(flt, w, count, s, info.frequencyMHz);
    for (long long t = 0; t < count; ++t) {
        const float* x = w + t * s;
        int16_t* out = dst + t * stride;
        Round16(x, s, out);
        if (src != dst && s < stride)
            std::memmove(out + s, src + t * stride + s, static_cast<size_t>(stride - s) * sizeof(int16_t));
    }
    return 1;
}

void Chain::Run(const Filter& flt, float* w, long long count, int s, double frequencyMHz) {
    const std::vector<double>& v = flt.values;
    switch (flt.kind) {
    case Kind::DcRemoval: RemoveDc(w, count, s); break;
    case Kind::BackgroundRemoval: RemoveBackground(w, count, s, m_sums, m_gains); break;
    case Kind::Agc:
        Agc(w, count, s, static_cast<int>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]), m_sums);
        break;
    case Kind::TimeGain:
        // Time comes from the sampling frequency; without one there is no time to gain by.
        if (!(frequencyMHz > 0) || !std::isfinite(frequencyMHz)) break;
        TimeGainTable(v, 1000.0 / frequencyMHz, s, m_gains);
        for (long long t = 0; t < count; ++t) {
            float* x = w + t * s;
            for (int j = 0; j < s; ++j) x[j] *= m_gains[j];
        }
        break;
    }
}

void TimeGainTable(const std::vector<double>& v, double nsPerSample, int s, std::vector<float>& gains) {
    const bool exponential = v[0] != 0;
    const double rate = v[1], maxGain = v[2];
    const int start = static_cast<int>(v[3]);
    gains.resize(static_cast<size_t>(s));
    for (int j = 0; j < s; ++j) {
        const double t = j > start ? (j - start) * nsPerSample : 0.0;
        const double g = exponential ? std::exp(rate * t) : 1.0 + rate * t;
        gains[j] = static_cast<float>(std::min(g, maxGain));
    }
}

std::string Chain::Format() const {
    std::string out = std::string(kFileHeader) + "\n";
    for (const Filter& f : filters) {
        const KindDef& def = f.Def();
        out += std::string("FILTER:") + def.name + "\n";
        out += std::string("ENABLED:") + (f.enabled ? "1" : "0") + "\n";
        for (size_t i = 0; i < def.params.size(); ++i) {
            const ParamDef& p = def.params[i];
            out += std::string(p.name) + ":";
            out += p.type == FILTER_PARAM_REAL ? CFormat("%.9g", f.values[i])
                                               : CFormat("%lld", static_cast<long long>(f.values[i]));
            out += "\n";
        }
    }
    return out + kFileEnd + "\n";
}

namespace {

// One "KEY:value" line of a filter block into the filter being read.
bool ParseFilterLine(std::string_view key, std::string_view value, Filter& f) {
    if (key == "ENABLED") {
        double e = 0;
        if (!ParseWhole(value, e) || (e != 0 && e != 1)) return false;
        f.enabled = e != 0;
        return true;
    }
    const KindDef& def = f.Def();
    for (size_t i = 0; i < def.params.size(); ++i) {
        const ParamDef& p = def.params[i];
        if (key != p.name) continue;
        double d = 0;
        const bool ok = p.type == FILTER_PARAM_REAL ? ParseReal(value, d) : ParseWhole(value, d);
        if (!ok) return false;
        f.values[i] = ClampParam(p, d);
        return true;
    }
    return false;
}

// The lines of a text ending in LF or CR LF (the last may have no end); false for a line too long to be ours.
bool SplitLines(std::string_view rest, std::vector<std::string_view>& lines) {
    while (!rest.empty()) {
        const size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > kMaxLineLength) return false;
        lines.push_back(line);
    }
    return true;
}

}  // namespace

bool Chain::Parse(const std::string& text) {
    std::vector<std::string_view> lines;
    if (!SplitLines(text, lines) || lines.empty() || Trim(lines[0]) != kFileHeader) return false;

    std::vector<Filter> read;
    bool ended = false;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (Trim(line).empty()) continue;
        // Only blank lines may follow the end line; a file cut short has none.
        if (ended) return false;
        if (Trim(line) == kFileEnd) {
            ended = true;
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) return false;
        const std::string_view key = Trim(line.substr(0, colon)), value = line.substr(colon + 1);
        if (key == "FILTER") {
            const KindDef* k = FindKind(std::string(Trim(value)));
            if (!k || read.size() >= static_cast<size_t>(kMaxFilters)) return false;
            read.emplace_back(k->kind);
        } else if (read.empty() || !ParseFilterLine(key, value, read.back())) {
            return false;
        }
    }
    if (!ended) return false;
    filters = std::move(read);
    return true;
}

}  // namespace gpr::filters
