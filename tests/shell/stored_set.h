#pragma once
// A stored measurement written for a test: "<base>.rad" and "<base>.rd3" of traces x samples, sample s of
// trace t given by fill(t, s).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/rad_header.h"

namespace gpr::test {

template <class Fill>
std::string WriteStoredSet(const std::string& base, int traces, int samples, Fill fill) {
    std::filesystem::create_directories(std::filesystem::path(base).parent_path());
    CRadHeader h;
    h.Reset();
    h.m_nSamples = samples;
    h.m_nLastTrace = traces;
    std::ofstream(base + ".rad", std::ios::binary) << h.Format();
    std::vector<int16_t> all(static_cast<size_t>(traces) * samples);
    for (int t = 0; t < traces; ++t)
        for (int s = 0; s < samples; ++s) all[static_cast<size_t>(t) * samples + s] = static_cast<int16_t>(fill(t, s));
    std::ofstream(base + ".rd3", std::ios::binary)
        .write(reinterpret_cast<const char*>(all.data()), static_cast<std::streamsize>(all.size() * sizeof(int16_t)));
    return base + ".rd3";
}

}  // namespace gpr::test
