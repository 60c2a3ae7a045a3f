#pragma once
// The arithmetic of a measurement: trace intervals, clamped products, the stacks value and the DC offset.
// Pure functions, shared by the start, the worker and the marker keys.
#include <cstdint>

namespace gpr {

// Ticks of the unit per trace from a time (seconds x 1024) or distance (ticks per metre x metres + 0.0001)
// value: truncated toward zero; NaN and values below 1 give 1, values above INT_MAX give INT_MAX.
int TraceIntervalTicks(double value);
// The unit's time base: ticks per second.
inline constexpr double kTimeTicksPerSecond = 1024.0;
// The one conversion from an interval to the unit's ticks, for the dialog and the start alike: value x
// ticksPerUnit, truncated after the allowance. Intervals are kept with six decimals (dialog, settings files,
// header), so a value within that precision of a whole tick is that tick: a whole-tick interval read back
// gives the ticks it was stored with, a typed value is cut as the unit counts.
int IntervalTicks(double value, double ticksPerUnit, double allowance);
// The ticks a start programs for a time interval (seconds), and for a distance interval (metres) with a
// wheel of ticksPerMetre (allowance 0.0001).
int TimeIntervalTicks(double seconds);
int DistanceIntervalTicks(double metres, double ticksPerMetre);
// The interval the unit runs for a given one: its whole ticks (at least one), in seconds or metres. Stored
// so, the header, positions and axes state what the unit does.
double TimeIntervalAsProgrammed(double seconds);
double DistanceIntervalAsProgrammed(double metres, double ticksPerMetre);
// a x b x c in 64 bits, clamped to int.
int ClampedProduct(int64_t a, int64_t b, int64_t c = 1);
// The stacks value SetStacks gets in a measurement: 4 with autostack, the record's stacks in 1..256, else 16.
int MeasurementStacks(bool autostack, int stacks);
// Copies n samples, less their DC offset when on (the truncated single-precision mean of samples n/2 up to
// but excluding n - 5, when that window is not empty), clamped to 16 bits.
void RemoveDcOffset(const int16_t* src, int16_t* dst, int n, bool on);
// Its two halves: the offset of n samples (0 when off or without a window), and the copy less an offset.
int DcOffset(const int16_t* src, int n, bool on);
void SubtractOffset(const int16_t* src, int16_t* dst, int n, int offset);

}  // namespace gpr
