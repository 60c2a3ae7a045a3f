// The header of a channel into the record that describes its traces, through the program's own ".rad"
// reader, so the two never read a header differently.
#include <cmath>
#include <cstring>

#include "filters/filters.h"
#include "model/rad_header.h"
#include "model/trace.h"

extern "C" int MeasureInfoLoad(MeasureInfo* info, const char* path) {
    if (!info || !path || !*path) return 0;
    gpr::CRadHeader header;
    header.m_strRadPath = path;
    // Read leaves the fields of missing lines as they were: without these lines the values read as none.
    header.m_nSamples = 0;
    header.m_fFrequency = 0.0f;
    if (header.Read() != 0) return 0;
    if (header.m_nSamples <= 0 || header.m_nSamples > gpr::kMaxTraceSamples) return 0;
    MeasureInfo filled{};
    filled.samplesPerTrace = header.m_nSamples;
    filled.headerSamples = header.m_nSamples;
    const double f = header.m_fFrequency;
    // No usable frequency is kept as 0: time gain then passes the traces through.
    filled.frequencyMHz = (std::isfinite(f) && f > 0) ? f : 0.0;
    filled.loadedMark = MEASURE_INFO_LOADED;
    *info = filled;
    return 1;
}
