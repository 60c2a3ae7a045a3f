#pragma once
// What the filters suites share: chains written as "def_filter_list" texts, a description of a list read back
// through the library's own functions, and records as MeasureInfoLoad fills them.
#include <cstdint>
#include <string>
#include <vector>

#include "filters/filter_chain.h"
#include "filters/filters.h"

namespace gpr::test {

// A record that MeasureInfoLoad could have filled.
inline MeasureInfo LoadedInfo(int stride, int count, int headerSamples, double frequencyMHz) {
    MeasureInfo info{};
    info.samplesPerTrace = stride;
    info.traceCount = count;
    info.headerSamples = headerSamples;
    info.frequencyMHz = frequencyMHz;
    info.loadedMark = MEASURE_INFO_LOADED;
    return info;
}

// The file text of a chain: the header line, the lines given ("FILTER:..." etc.) and the end line, CR LF.
inline std::string ListText(const std::vector<std::string>& lines) {
    std::string s = std::string(filters::kFileHeader) + "\r\n";
    for (const std::string& l : lines) s += l + "\r\n";
    return s + filters::kFileEnd + "\r\n";
}

// Every filter of a list as one line: name, enabled word and each parameter's name, type and value,
// read through FilterListGetFilter. A list the library refuses reads as "<none>".
inline std::vector<std::string> Describe(FilterListHandle list) {
    std::vector<std::string> out;
    FilterInfo* rec = FilterInfoCreate();
    const int n = FilterListGetSize(list);
    for (int i = 0; i < n; ++i) {
        if (!FilterListGetFilter(list, rec, i)) {
            out.push_back("<none>");
            continue;
        }
        std::string line = std::string(rec->name) + " " + std::to_string(rec->enabled);
        for (int p = 0; p < rec->paramCount; ++p) {
            const FilterParam& fp = rec->params[p];
            line += std::string(" ") + fp.name + "/" + std::to_string(fp.type) + "=";
            switch (fp.type) {
            case FILTER_PARAM_REAL: line += std::to_string(fp.value.f); break;
            case FILTER_PARAM_CHOICE: line += fp.value.set->choices[*fp.value.set->selected]; break;
            default: line += std::to_string(fp.value.i); break;
            }
        }
        out.push_back(line);
    }
    FilterInfoDestroy(rec);
    return out;
}

}  // namespace gpr::test
