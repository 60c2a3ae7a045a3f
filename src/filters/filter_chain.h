#pragma once
// The chain of filters behind a list handle: the four kinds, their parameters and ranges, the application
// to an array of traces, and the text form of "def_filter_list".
#include <cstdint>
#include <string>
#include <vector>

#include "filters/filters.h"

namespace gpr::filters {

enum class Kind : int { DcRemoval = 1, BackgroundRemoval = 2, Agc = 3, TimeGain = 4 };

// One parameter as a filter kind declares it. Integer and choice values are kept as whole numbers in a
// double, real values as they are.
struct ParamDef {
    const char* name;
    int type;  // FILTER_PARAM_*
    double minimum;
    double maximum;
    double initial;
    std::vector<const char*> choices;  // type FILTER_PARAM_CHOICE only
};

struct KindDef {
    Kind kind;
    const char* name;
    std::vector<ParamDef> params;
};

// The four kinds in the order the editor offers them.
const std::vector<KindDef>& Kinds();
const KindDef* FindKind(Kind kind);
const KindDef* FindKind(const std::string& name);

// Brings a value into its parameter's range; integers and choices are rounded. A value that is not a
// number gives the initial value.
double ClampParam(const ParamDef& def, double value);

// The gain of each of s samples for the time-gain values (type, rate per ns, maximum gain, start sample).
void TimeGainTable(const std::vector<double>& values, double nsPerSample, int s, std::vector<float>& gains);

struct Filter {
    Kind kind = Kind::DcRemoval;
    bool enabled = true;
    std::vector<double> values;  // one per parameter of the kind, in its order, always in range

    explicit Filter(Kind k = Kind::DcRemoval);
    const KindDef& Def() const;
    bool operator==(const Filter&) const = default;
};

// More would not be a chain anyone builds; a file that asks for more is refused.
constexpr int kMaxFilters = 64;

class Chain {
public:
    std::vector<Filter> filters;

    bool operator==(const Chain& o) const { return filters == o.filters; }

    // Writes the filtered traces into dst (same layout as src) when the record is usable: nothing at all is
    // written for a count or stride of 0 or below, or an array of more than kMaxApplySamples samples. Each
    // trace is filtered over min(header samples, stride) samples; the rest of each slot is copied. A record
    // that MeasureInfoLoad did not fill, or a chain with nothing enabled, copies src. src may equal dst.
    // Returns 1 when dst was written.
    int Apply(const int16_t* src, int16_t* dst, const MeasureInfo& info);

    // The text of "def_filter_list" (lines end in "\n"; the writer makes them CR LF).
    std::string Format() const;
    // Parses a whole file text; false with *this unchanged on anything it does not understand.
    bool Parse(const std::string& text);

private:
    // One enabled filter over the n packed traces of s samples.
    void Run(const Filter& flt, float* w, long long count, int s, double frequencyMHz);

    // Reused between calls: Apply allocates only when an array is larger than any before.
    std::vector<float> m_work;
    std::vector<double> m_sums;
    std::vector<float> m_gains;
};

// A record's arrays larger than this are refused (far above the screen's 1760 x 2048 and any print strip).
constexpr long long kMaxApplySamples = 1LL << 28;

// The first line of the file (its format and version) and the last, which tells a whole file from a cut one.
extern const char kFileHeader[];
extern const char kFileEnd[];

}  // namespace gpr::filters
