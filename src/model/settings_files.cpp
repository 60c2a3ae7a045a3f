// The four settings files of the parameter set: "global_settings", "preset_param", "wheel_presets" and
// "last_used_param". KEY:value lines, CR LF on disk (LF accepted), numbers in the C locale.
//
// The files are user-writable, so every value is read without undefined behaviour: integers are read like
// atoi but clamped to the int range, then truncated or masked as the field's width asks ("SAMPLES:70000"
// gives 70000 mod 65536 = 4464); reals go through ParseDecimal ("." or ",").
#include <cfloat>
#include <climits>
#include <string_view>

#include "model/meas_param.h"
#include "model/text_helpers.h"
#include "platform/text_file.h"

namespace gpr {

namespace {

constexpr size_t kMaxLine = 254;  // longer lines stop "last_used_param" and are skipped elsewhere

struct KeyValue {
    std::string_view key;
    std::string_view value;
};

// The key is the text before the first ":", the value the text after it; no ":" gives an empty key.
KeyValue Split(std::string_view line) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return {{}, line};
    return {line.substr(0, colon), line.substr(colon + 1)};
}

// Two's-complement truncation, as a 16- or 8-bit store of an int does.
int16_t Trunc16(int v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
uint16_t TruncU16(int v) { return static_cast<uint16_t>(v); }
uint8_t Low8(int v) { return static_cast<uint8_t>(v); }

// A decimal number truncated to an integer, clamped to int.
int ReadDecimalInt(std::string_view v) {
    double d = ParseDecimal(v);
    if (!(d > INT_MIN - 1.0)) return INT_MIN;
    if (!(d < INT_MAX + 1.0)) return INT_MAX;
    return static_cast<int>(d);
}

float ReadFloat(std::string_view v) {
    double d = ParseDecimal(v);
    if (d > FLT_MAX) return FLT_MAX;
    if (d < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(d);
}

// A text value as it will be written back: one line, and short enough that its line is read again.
std::string LineText(std::string_view key, const std::string& text) {
    std::string_view t = text;
    size_t end = t.find_first_of("\r\n");
    if (end != std::string_view::npos) t = t.substr(0, end);
    size_t room = kMaxLine > key.size() + 1 ? kMaxLine - key.size() - 1 : 0;
    return std::string(key) + ":" + std::string(CutUtf8(t, room));
}

// Fields of a parameter record shared by "preset_param" and "last_used_param". True when the key was one.
bool ApplyParamLine(CMeasParam& p, const KeyValue& kv) {
    const std::string_view k = kv.key;
    if (k == "ANTENNA SEPARATION") p.m_fAntSeparation = ReadFloat(kv.value);
    else if (k == "SAMPLES") p.m_nSamples = TruncU16(AtoiClamped(kv.value));
    else if (k == "FREQUENCY STEPS") p.m_nFreqSteps = TruncU16(AtoiClamped(kv.value));
    else if (k == "STACKS") p.m_nStacks = Trunc16(AtoiClamped(kv.value));
    else if (k == "TIME INTERVAL") p.m_dTimeInterval = ParseDecimal(kv.value);
    else if (k == "DISTANCE INTERVAL") p.m_dDistInterval = ParseDecimal(kv.value);
    else if (k == "SIGNAL POSITION") p.m_nSignalPos = TruncU16(AtoiClamped(kv.value));
    else if (k == "RAMP INDEX") p.m_nRampIndex = TruncU16(AtoiClamped(kv.value));
    else if (k == "EM SENSOR") p.m_bEmSensor = AtoiClamped(kv.value) != 0;
    else return false;
    return true;
}

void ApplyLastUsedLine(CMeasParam& p, const KeyValue& kv) {
    if (kv.key == "PRESET NAME") p.m_strName = std::string(kv.value);
    else if (kv.key == "CHANNEL ACTIVE") p.m_bEnabled = AtoiClamped(kv.value) != 0;
    else if (kv.key == "TIME ZERO") p.m_nTimeZero = Trunc16(AtoiClamped(kv.value));
    else ApplyParamLine(p, kv);
}

// The ten lines of a preset block after its name; last_used_param adds its own around them.
void WriteParamLines(TextWriter& w, const CMeasParam& p, bool lastUsed) {
    w.WriteLine(LineText("PRESET NAME", p.m_strName));
    if (lastUsed) w.WriteLine(CFormat("CHANNEL ACTIVE:%d", p.m_bEnabled ? 1 : 0));
    w.WriteLine(CFormat("ANTENNA SEPARATION:%f", static_cast<double>(p.m_fAntSeparation)));
    w.WriteLine(CFormat("SAMPLES:%d", p.m_nSamples));
    w.WriteLine(CFormat("FREQUENCY STEPS:%d", p.m_nFreqSteps));
    w.WriteLine(CFormat("STACKS:%d", p.m_nStacks));
    w.WriteLine(CFormat("TIME INTERVAL:%f", p.m_dTimeInterval));
    w.WriteLine(CFormat("DISTANCE INTERVAL:%f", p.m_dDistInterval));
    w.WriteLine(CFormat("SIGNAL POSITION:%d", p.m_nSignalPos));
    w.WriteLine(CFormat("RAMP INDEX:%d", p.m_nRampIndex));
    w.WriteLine(CFormat("EM SENSOR:%d", p.m_bEmSensor ? 1 : 0));
    if (lastUsed) w.WriteLine(CFormat("TIME ZERO:%d", p.m_nTimeZero));
}

}  // namespace

bool CMeasParamSet::LoadGlobalSettings() {
    LineReader r;
    if (!r.Open(m_strGlobalPath)) return false;
    std::string line;
    for (;;) {
        LineReader::Result res = r.ReadLine(line, kMaxLine);
        if (res == LineReader::Result::End) break;
        if (res == LineReader::Result::TooLong) continue;
        KeyValue kv = Split(line);
        const std::string_view k = kv.key;
        if (k == "COUNTRY") m_nCountry = Trunc16(AtoiClamped(kv.value));
        else if (k == "BEEPER") m_bBeeper = AtoiClamped(kv.value) != 0;
        else if (k == "MISSED TRACE MODE") m_nMissedTraceMode = Low8(AtoiClamped(kv.value));
        else if (k == "AUTOSTACK") m_bAutostack = AtoiClamped(kv.value) != 0;
        else if (k == "TRIG TYPE") m_nTrigType = Low8(ReadDecimalInt(kv.value));
        else if (k == "WHEEL SOURCE") m_nWheelSource = Low8(AtoiClamped(kv.value));
        else if (k == "MEASUREMENT DIRECTION") m_nMeasDirection = Trunc16(AtoiClamped(kv.value));
        else if (k == "MEASUREMENT UNITS") m_strUnits = std::string(kv.value);
        else if (k == "BIDIRECTIONAL") m_bBidirectional = AtoiClamped(kv.value) != 0;
        else if (k == "DCMEASFILT") m_bDcMeasFilt = AtoiClamped(kv.value) != 0;
        else if (k == "ETH CORR") m_nEthCorr = ReadDecimalInt(kv.value);
    }
    return true;
}

bool CMeasParamSet::LoadPresets() {
    LineReader r;
    if (!r.Open(m_strPresetPath)) return false;
    std::string line;
    CMeasParam* current = nullptr;  // lines before the first "PRESET NAME" have no preset to go to
    for (;;) {
        LineReader::Result res = r.ReadLine(line, kMaxLine);
        if (res == LineReader::Result::End) break;
        if (res == LineReader::Result::TooLong) continue;
        KeyValue kv = Split(line);
        if (kv.key == "PRESET NAME") {
            auto p = std::make_unique<CMeasParam>();
            p->m_strName = std::string(kv.value);
            current = p.get();
            m_presets.push_back(std::move(p));
        } else if (current) {
            ApplyParamLine(*current, kv);
        } else {
            continue;
        }
        // Not in the file: every preset is a used channel with the usual first arrival.
        current->m_bEnabled = true;
        current->m_nTimeZero = 30;
    }
    return true;
}

bool CMeasParamSet::LoadWheels() {
    LineReader r;
    if (!r.Open(m_strWheelPath)) return false;
    std::string line;
    CWheel* current = nullptr;
    for (;;) {
        LineReader::Result res = r.ReadLine(line, kMaxLine);
        if (res == LineReader::Result::End) break;
        if (res == LineReader::Result::TooLong) continue;
        KeyValue kv = Split(line);
        if (kv.key == "WHEEL NAME") {
            // A block without "CALIBRATION" or "DIRECTION" keeps the new wheel's 442.7 and +1.
            auto w = std::make_unique<CWheel>();
            w->m_strName = std::string(kv.value);
            current = w.get();
            m_wheels.push_back(std::move(w));
        } else if (!current) {
            continue;
        } else if (kv.key == "CALIBRATION") {
            current->m_dCalibration = ParseDecimal(kv.value);
        } else if (kv.key == "DIRECTION") {
            current->m_nDirection = Trunc16(AtoiClamped(kv.value));
        }
    }
    return true;
}

bool CMeasParamSet::LoadLastUsedParams() {
    LineReader r;
    if (!r.Open(m_strLastUsedPath)) return false;
    // Lines are grouped by position: the n-th twelve belong to slot n / 2, channel n % 2, whatever keys they
    // hold. At the end of the file, or at an over-long line, the remaining records keep their values.
    std::string line;
    for (int n = 0; n < kSlotCount * kChannelCount; ++n) {
        CMeasParam& p = m_param[n / 2][n % 2];
        for (int k = 0; k < 12; ++k) {
            if (r.ReadLine(line, kMaxLine) != LineReader::Result::Line) return true;
            ApplyLastUsedLine(p, Split(line));
        }
    }
    return true;
}

bool CMeasParamSet::SaveGlobalSettings() {
    return SaveTextFileAtomic(m_strGlobalPath, [this](TextWriter& w) {
        w.WriteLine(CFormat("COUNTRY:%d", m_nCountry));
        w.WriteLine(CFormat("BEEPER:%d", m_bBeeper ? 1 : 0));
        w.WriteLine(CFormat("MISSED TRACE MODE:%d", m_nMissedTraceMode));
        w.WriteLine(CFormat("AUTOSTACK:%d", m_bAutostack ? 1 : 0));
        w.WriteLine(CFormat("TRIG TYPE:%d", m_nTrigType));
        w.WriteLine(CFormat("WHEEL SOURCE:%d", m_nWheelSource));
        w.WriteLine(CFormat("MEASUREMENT DIRECTION:%d", m_nMeasDirection));
        w.WriteLine(LineText("MEASUREMENT UNITS", m_strUnits));
        w.WriteLine(CFormat("BIDIRECTIONAL:%d", m_bBidirectional ? 1 : 0));
        w.WriteLine(CFormat("DCMEASFILT:%d", m_bDcMeasFilt ? 1 : 0));
        w.WriteLine(CFormat("ETH CORR:%d", m_nEthCorr));
        return w.Ok();
    });
}

bool CMeasParamSet::SavePresets() {
    return SaveTextFileAtomic(m_strPresetPath, [this](TextWriter& w) {
        for (const auto& p : m_presets) WriteParamLines(w, *p, false);
        return w.Ok();
    });
}

bool CMeasParamSet::SaveWheels() {
    return SaveTextFileAtomic(m_strWheelPath, [this](TextWriter& w) {
        for (const auto& wheel : m_wheels) {
            w.WriteLine(LineText("WHEEL NAME", wheel->m_strName));
            w.WriteLine(CFormat("CALIBRATION:%f", wheel->m_dCalibration));
            w.WriteLine(CFormat("DIRECTION:%d", wheel->m_nDirection));
        }
        return w.Ok();
    });
}

bool CMeasParamSet::SaveLastUsedParams() {
    return SaveTextFileAtomic(m_strLastUsedPath, [this](TextWriter& w) {
        for (int slot = 0; slot < kSlotCount; ++slot)
            for (int ch = 0; ch < kChannelCount; ++ch) WriteParamLines(w, m_param[slot][ch], true);
        return w.Ok();
    });
}

}  // namespace gpr
