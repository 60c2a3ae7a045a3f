// The synthetic ground: a direct wave, layer reflections and point reflectors seen through a Ricker wavelet,
// damped with two-way time, plus a little seeded noise and a DC offset.
#include <algorithm>
#include <cmath>

#include "control_unit.h"

namespace cusim {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Hashes a 64-bit key into a well-spread 64-bit value, so the same seed, slot, channel and serial
// always give the same noise.
uint64_t SplitMix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Uniform in [-1, 1).
double Uniform(uint64_t key) {
    // Keeps the top 53 bits and scales them into [0, 2), then shifts the result down by one.
    return static_cast<double>(SplitMix(key) >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

// Peaks at 1 when tauNs is 0 and has negative side lobes; ns times GHz makes the argument
// dimensionless.
double Ricker(double tauNs, double fGHz) {
    const double a = kPi * fGHz * tauNs;
    const double a2 = a * a;
    return (1.0 - 2.0 * a2) * std::exp(-a2);
}

// Adds amplitude * wavelet centred at t0 (ns) to the samples it reaches; sample i lies at tStart + i * dt.
void AddWavelet(std::vector<double>& acc, double tStart, double dt, double t0, double amplitude, double fGHz) {
    const double support = 1.5 / fGHz;  // the wavelet is below 1e-4 of its peak beyond this
    // Index range of samples within t0 ± support: with tStart -10, dt 0.1, t0 0 and f 0.5 (support
    // 3 ns), first is 70 and last is 130.
    const double first = std::ceil((t0 - support - tStart) / dt);
    const double last = std::floor((t0 + support - tStart) / dt);
    const double n = static_cast<double>(acc.size());
    // A wavelet lying wholly before or after the trace adds nothing; the clipping that follows
    // runs only when the range overlaps.
    if (last < 0.0 || first >= n) return;
    const size_t lo = static_cast<size_t>(std::max(first, 0.0));
    const size_t hi = static_cast<size_t>(std::min(last, n - 1.0));
    for (size_t i = lo; i <= hi; ++i)
        acc[i] += amplitude * Ricker(tStart + static_cast<double>(i) * dt - t0, fGHz);
}

}  // namespace

Scene Scene::Survey() {
    Scene s;
    s.layers = {
        {0.45, 0.35, 0.08, 13.333333333333334},
        {1.20, -0.25, 0.15, 20.0},
        {2.30, 0.30, 0.05, 40.0},
    };
    s.points = {
        {6.0, 0.8, 0.6},
        {15.0, 1.5, 0.8},
        {24.0, 0.6, -0.7},
        {33.0, 2.0, 0.9},
    };
    return s;
}

// None and any unlisted value fall back to 0.5 GHz.
double CentreFrequencyGHz(ModuleKind kind) {
    switch (kind) {
    case ModuleKind::Coaxial: return 0.25;
    case ModuleKind::Opto: return 0.5;
    case ModuleKind::HighFrequency: return 1.0;
    case ModuleKind::None: break;
    }
    return 0.5;
}

void RenderTrace(const Scene& scene, uint32_t seed, int slot, int channel, uint64_t serial, double x,
                 const TraceSetup& setup, std::vector<int16_t>& out) {
    const size_t n = setup.samples;
    std::vector<double> acc(n, 0.0);
    // A step count of 0 is treated as 1, and a bad calibration falls back to 1e-4, so dt is never
    // zero or NaN.
    const double steps = setup.freqSteps ? setup.freqSteps : 1;
    const double cal = setup.calibration > 0.0 && std::isfinite(setup.calibration) ? setup.calibration : 1e-4;
    const double nsPerStep = cal * 1000.0;
    // With calibration 1e-4, each step is 0.1 ns, and 4 steps give dt 0.4 ns.
    const double dt = steps * nsPerStep;
    // Time of sample 0 relative to the direct wave of this channel.
    const double chDelay = channel == 1 ? scene.channel1DelayNs : 0.0;
    const double chGain = channel == 1 ? scene.channel1Gain : 1.0;
    // With signalPosition 65000 and directWaveStep 400, the offset is 535 - 400 = 135 steps, which
    // is 13.5 ns, minus the channel delay.
    const double tStart =
        (static_cast<double>(65535 - static_cast<int>(setup.signalPosition)) - scene.directWaveStep) * nsPerStep -
        chDelay;
    const double f = CentreFrequencyGHz(setup.module);
    const double v = scene.velocity > 0.0 ? scene.velocity : 0.1;

    AddWavelet(acc, tStart, dt, 0.0, scene.directAmplitude * chGain, f);

    const double period = scene.period > 0.0 ? scene.period : 40.0;
    for (const Layer& layer : scene.layers) {
        const double len = layer.undulationLength > 0.0 ? layer.undulationLength : period;
        // Depth varies as a sine along x; two-way time is 2 * depth / v.
        const double depth = layer.depth + layer.undulation * std::sin(2.0 * kPi * x / len);
        const double t = 2.0 * depth / v;
        AddWavelet(acc, tStart, dt, t,
                   scene.reflectionAmplitude * chGain * layer.reflectivity * std::exp(-scene.attenuationPerNs * t), f);
    }
    for (const PointReflector& p : scene.points) {
        // remainder wraps the offset into half a period either side, so the scene repeats: with
        // period 40, x 38 and p.x 6, the 32 becomes -8.
        const double dx = std::remainder(x - p.x, period);
        const double r = std::sqrt(dx * dx + p.depth * p.depth);
        // Skipping r == 0 keeps p.depth / r from dividing by zero.
        if (r <= 0.0) continue;
        const double t = 2.0 * r / v;
        AddWavelet(acc, tStart, dt, t,
                   scene.reflectionAmplitude * chGain * p.reflectivity * (p.depth / r) *
                       std::exp(-scene.attenuationPerNs * t),
                   f);
    }

    // Stacking 2^e traces divides the noise by sqrt(2^e), so e = 4 quarters it; the exponent is
    // capped at 30.
    const double noise = scene.noiseAmplitude / std::sqrt(std::ldexp(1.0, static_cast<int>(std::min(setup.stacksExponent, 30u))));
    const uint64_t traceKey = SplitMix(seed) ^ SplitMix((static_cast<uint64_t>(slot) << 56) ^
                                                         (static_cast<uint64_t>(channel) << 48) ^ serial);
    out.resize(n);
    for (size_t i = 0; i < n; ++i) {
        double value = acc[i] + scene.dcOffset;
        if (noise > 0.0) {
            const uint64_t k = SplitMix(traceKey + i);
            // Averaging two draws gives a triangular spread over [-noise, noise).
            value += noise * 0.5 * (Uniform(k) + Uniform(k ^ 0x5DEECE66Dull));
        }
        value = std::round(value);
        // Values beyond the 16-bit range saturate instead of wrapping.
        out[i] = static_cast<int16_t>(std::clamp(value, -32768.0, 32767.0));
    }
}

}  // namespace cusim
