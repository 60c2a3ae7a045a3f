// NMEA parsing throughput: GGA sentences with checksums, fed in reads the size a serial read brings.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "positioning/gps_parser.h"

namespace {

std::string GgaStream(size_t sentences) {
    std::string out;
    for (size_t i = 0; i < sentences; ++i) {
        // Changing time and position, so no two lines are alike; checksum computed as a receiver does.
        char body[128];
        std::snprintf(body, sizeof body, "GPGGA,%02zu%02zu%02zu.00,4807.%03zu,N,01131.%03zu,E,1,08,0.9,545.4,M,46.9,M,,",
                      i / 3600 % 24, i / 60 % 60, i % 60, i % 1000, (i * 7) % 1000);
        unsigned sum = 0;
        for (const char* p = body; *p; ++p) sum ^= static_cast<unsigned char>(*p);
        char line[160];
        std::snprintf(line, sizeof line, "$%s*%02X\r\n", body, sum);
        out += line;
    }
    return out;
}

void BM_NmeaGga(benchmark::State& state) {
    const size_t chunk = static_cast<size_t>(state.range(0));
    const size_t sentences = 10000;
    const std::string stream = GgaStream(sentences);
    auto parser = std::make_unique<gpr::CGpsParser>();
    size_t taken = 0;
    for (auto _ : state) {
        for (size_t at = 0; at < stream.size(); at += chunk) {
            const size_t n = std::min(chunk, stream.size() - at);
            const gpr::GpsParseResult r = parser->Feed(stream.data() + at, n, gpr::GpsProtocol::Nmea);
            taken += r.sentence;
        }
        benchmark::DoNotOptimize(parser->Sentence().data());
    }
    state.counters["sentences/s"] =
        benchmark::Counter(double(sentences) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(stream.size()) * int64_t(state.iterations()));
    if (taken == 0) state.SkipWithError("no sentence accepted");
}
// 384 bytes: 200 ms at 19200 baud; 4096: a full terminal buffer.
BENCHMARK(BM_NmeaGga)->Arg(64)->Arg(384)->Arg(4096);

// The getters a fix is built from, on one sentence.
void BM_NmeaFixFields(benchmark::State& state) {
    const std::string s = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
    for (auto _ : state) {
        double v = gpr::NmeaLatitude(s) + gpr::NmeaLongitude(s) + gpr::NmeaAltitude(s) + gpr::NmeaHdop(s) +
                   gpr::NmeaFixQuality(s) + gpr::NmeaFixDateTime(s, 1710420000);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_NmeaFixFields);

}  // namespace

