#pragma once
// What every finished recording must be, whichever way it ended: the ".rd3" holds exactly the traces the
// unit sent (those that arrived; zero traces where numbers are missing on the interval grid), and the
// ".rad" beside it counts them ("LAST TRACE", "STOP POSITION").
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace gpr::test {

using TraceList = std::vector<std::vector<int16_t>>;

// The file the rules give for the sent traces of one channel (any list of records with slot, channel,
// traceNumber, lost, samples). With firstDue, the number the first trace is due at (a new recording in time
// mode: 0), a first trace that came later follows zero traces too.
template <class SentList>
TraceList ExpectedRd3(const SentList& sent, int slot, int channel, int interval, int S,
                      std::optional<int64_t> firstDue = std::nullopt) {
    TraceList out;
    bool first = !firstDue;
    int64_t L = firstDue ? *firstDue - interval : 0;
    for (const auto& t : sent) {
        if (t.slot != slot || t.channel != channel || t.lost) continue;
        if (!first && L + interval < t.traceNumber) {
            const int64_t fill = (t.traceNumber - L - 1) / interval;
            for (int64_t k = 0; k < fill; ++k) out.emplace_back(S, 0);
        }
        first = false;
        L = t.traceNumber;
        std::vector<int16_t> v(S, 0);
        std::copy_n(t.samples.begin(), std::min<size_t>(S, t.samples.size()), v.begin());
        out.push_back(std::move(v));
    }
    return out;
}

// The whole traces of an ".rd3" of S samples per trace.
inline TraceList Rd3Traces(const std::string& path, int S) {
    const std::string bytes = ReadFileBytes(path);
    EXPECT_EQ(bytes.size() % (2 * static_cast<size_t>(S)), 0u) << path;
    TraceList out;
    for (size_t off = 0; off + 2 * S <= bytes.size(); off += 2 * S) {
        std::vector<int16_t> v(S);
        std::memcpy(v.data(), bytes.data() + off, 2 * S);
        out.push_back(std::move(v));
    }
    return out;
}

// The number after key in a ".rad" text; NaN when the key is missing.
inline double RadValue(const std::string& rad, const std::string& key) {
    const std::string line = key + ":";
    size_t at = rad.compare(0, line.size(), line) == 0 ? 0 : rad.find("\n" + line);
    if (at == std::string::npos) return std::nan("");
    if (at > 0) ++at;
    return std::strtod(rad.c_str() + at + line.size(), nullptr);
}

// Checks the ".rad" beside rd3 against the file; returns the traces the file holds.
inline size_t ExpectHeaderCountsFile(const std::string& rd3, int S) {
    const std::string rad = ReadFileBytes(rd3.substr(0, rd3.size() - 4) + ".rad");
    const size_t traces = ReadFileBytes(rd3).size() / (2 * static_cast<size_t>(S));
    EXPECT_EQ(RadValue(rad, "SAMPLES"), S) << rd3;
    EXPECT_EQ(RadValue(rad, "LAST TRACE"), static_cast<double>(traces)) << rd3;
    const double interval = std::max(RadValue(rad, "TIME INTERVAL"), RadValue(rad, "DISTANCE INTERVAL"));
    EXPECT_NEAR(RadValue(rad, "STOP POSITION"), static_cast<double>(traces) * interval, 1e-3 + traces * 1e-6)
        << rd3;
    return traces;
}

// The whole check: header against file, file against what was sent. The file may end up to maxMissing
// traces early (a failed write, a last packet nothing committed), but what it holds is the start of what
// was sent.
template <class SentList>
void ExpectRecordingMatchesSent(const SentList& sent, const std::string& rd3, int slot, int channel, int interval,
                                int S, size_t maxMissing = 0) {
    SCOPED_TRACE(rd3);
    const size_t traces = ExpectHeaderCountsFile(rd3, S);
    const TraceList expect = ExpectedRd3(sent, slot, channel, interval, S);
    const TraceList got = Rd3Traces(rd3, S);
    ASSERT_EQ(got.size(), traces);
    EXPECT_GT(got.size(), 5u);
    ASSERT_LE(got.size(), expect.size());
    ASSERT_GE(got.size() + maxMissing, expect.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expect[i]) << "trace " << i;
}

}  // namespace gpr::test
