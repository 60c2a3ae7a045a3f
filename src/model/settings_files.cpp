// The four settings files of the parameter set: "global_settings", "preset_param", "wheel_presets" and
// "last_used_param". KEY:value lines, CR LF on disk (LF accepted), numbers in the C locale.
//
// The files are user-writable, so every value is read without undefined behaviour: integers are read like
// atoi but clamped to the int range, then truncated or masked as the field's width asks ("SAMPLES:70000"
// gives 70000 mod 65536 = 4464); reals go through ParseDecimal ("." or ",").
//
// Each key is one row of its file's table ({key, field, read rule, write format}); the same row reads and
// writes its line, so the reader and the writer cannot drift apart.
#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>
#include <string_view>
#include <type_traits>
#include <variant>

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
    const std::string t = OneLineText(text);
    size_t room = kMaxLine > key.size() + 1 ? kMaxLine - key.size() - 1 : 0;
    return std::string(key) + ":" + std::string(CutUtf8(t, room));
}

// How a value is read: Integer like atoi, DecimalInteger as a decimal number truncated, both clamped to int
// and then cut to the field's width (a flag is set by anything but 0); Real with "." or ","; Text as it is.
enum class Read { Integer, DecimalInteger, Real, Text };
// How a value is written: "%d", "%f", or a text cut to one readable line.
enum class Write { Integer, Real, Line };

template <class Owner>
using Field = std::variant<bool Owner::*, uint8_t Owner::*, int16_t Owner::*, uint16_t Owner::*, int Owner::*,
                           float Owner::*, double Owner::*, std::string Owner::*>;

// One key of a settings file; the rows of a file in the order its lines are written.
template <class Owner>
struct KeyRow {
    std::string_view key;
    Field<Owner> field;
    Read read;
    Write write;
    bool lastUsedOnly = false;  // records: in "last_used_param" but not in "preset_param"
};
constexpr bool kLastUsedOnly = true;

constexpr KeyRow<CMeasParamSet> kGlobalRows[] = {
    {"COUNTRY", &CMeasParamSet::m_nCountry, Read::Integer, Write::Integer},
    {"BEEPER", &CMeasParamSet::m_bBeeper, Read::Integer, Write::Integer},
    {"MISSED TRACE MODE", &CMeasParamSet::m_nMissedTraceMode, Read::Integer, Write::Integer},
    {"AUTOSTACK", &CMeasParamSet::m_bAutostack, Read::Integer, Write::Integer},
    {"TRIG TYPE", &CMeasParamSet::m_nTrigType, Read::DecimalInteger, Write::Integer},
    {"WHEEL SOURCE", &CMeasParamSet::m_nWheelSource, Read::Integer, Write::Integer},
    {"MEASUREMENT DIRECTION", &CMeasParamSet::m_nMeasDirection, Read::Integer, Write::Integer},
    {"MEASUREMENT UNITS", &CMeasParamSet::m_strUnits, Read::Text, Write::Line},
    {"BIDIRECTIONAL", &CMeasParamSet::m_bBidirectional, Read::Integer, Write::Integer},
    {"DCMEASFILT", &CMeasParamSet::m_bDcMeasFilt, Read::Integer, Write::Integer},
    {"ETH CORR", &CMeasParamSet::m_nEthCorr, Read::DecimalInteger, Write::Integer},
};

// A record of "last_used_param"; a block of "preset_param" is the same without the last-used-only rows. The
// first row names the record and starts a preset block.
constexpr KeyRow<CMeasParam> kRecordRows[] = {
    {"PRESET NAME", &CMeasParam::m_strName, Read::Text, Write::Line},
    {"CHANNEL ACTIVE", &CMeasParam::m_bEnabled, Read::Integer, Write::Integer, kLastUsedOnly},
    {"ANTENNA SEPARATION", &CMeasParam::m_fAntSeparation, Read::Real, Write::Real},
    {"SAMPLES", &CMeasParam::m_nSamples, Read::Integer, Write::Integer},
    {"FREQUENCY STEPS", &CMeasParam::m_nFreqSteps, Read::Integer, Write::Integer},
    {"STACKS", &CMeasParam::m_nStacks, Read::Integer, Write::Integer},
    {"TIME INTERVAL", &CMeasParam::m_dTimeInterval, Read::Real, Write::Real},
    {"DISTANCE INTERVAL", &CMeasParam::m_dDistInterval, Read::Real, Write::Real},
    {"SIGNAL POSITION", &CMeasParam::m_nSignalPos, Read::Integer, Write::Integer},
    {"RAMP INDEX", &CMeasParam::m_nRampIndex, Read::Integer, Write::Integer},
    {"EM SENSOR", &CMeasParam::m_bEmSensor, Read::Integer, Write::Integer},
    {"TIME ZERO", &CMeasParam::m_nTimeZero, Read::Integer, Write::Integer, kLastUsedOnly},
};

constexpr auto kPresetRows = [] {
    constexpr auto count = std::ranges::count_if(kRecordRows, [](const auto& row) { return !row.lastUsedOnly; });
    std::array<KeyRow<CMeasParam>, count> rows{};
    auto out = rows.begin();
    for (const auto& row : kRecordRows)
        if (!row.lastUsedOnly) *out++ = row;
    return rows;
}();

// The first row names the wheel and starts its block.
constexpr KeyRow<CWheel> kWheelRows[] = {
    {"WHEEL NAME", &CWheel::m_strName, Read::Text, Write::Line},
    {"CALIBRATION", &CWheel::m_dCalibration, Read::Real, Write::Real},
    {"DIRECTION", &CWheel::m_nDirection, Read::Integer, Write::Integer},
};

template <class>
struct MemberOf;
template <class T, class Owner>
struct MemberOf<T Owner::*> {
    using Type = T;
};

// The read rule and the write format a field of type T can take.
template <class T>
constexpr bool Fits(Read read, Write write) {
    if constexpr (std::is_same_v<T, std::string>) return read == Read::Text && write == Write::Line;
    else if constexpr (std::is_floating_point_v<T>) return read == Read::Real && write == Write::Real;
    else return (read == Read::Integer || read == Read::DecimalInteger) && write == Write::Integer;
}

template <class Rows>
constexpr bool RowsFitTheirFields(const Rows& rows) {
    return std::ranges::all_of(rows, [](const auto& row) {
        return std::visit(
            [&](auto member) { return Fits<typename MemberOf<decltype(member)>::Type>(row.read, row.write); },
            row.field);
    });
}
static_assert(RowsFitTheirFields(kGlobalRows) && RowsFitTheirFields(kRecordRows) && RowsFitTheirFields(kWheelRows));

template <class T>
void Store(T& field, Read read, std::string_view value) {
    if constexpr (std::is_same_v<T, std::string>) {
        field = std::string(value);
    } else if constexpr (std::is_same_v<T, float>) {
        field = ReadFloat(value);
    } else if constexpr (std::is_same_v<T, double>) {
        field = ParseDecimal(value);
    } else {
        const int n = read == Read::DecimalInteger ? ReadDecimalInt(value) : AtoiClamped(value);
        if constexpr (std::is_same_v<T, bool>) field = n != 0;
        else field = static_cast<T>(n);  // two's-complement truncation, as a 16- or 8-bit store of an int does
    }
}

template <class T>
std::string FormatLine(std::string_view key, const T& field) {
    if constexpr (std::is_same_v<T, std::string>)
        return LineText(key, field);
    else if constexpr (std::is_floating_point_v<T>)
        return std::string(key) + CFormat(":%f", static_cast<double>(field));
    else
        return std::string(key) + CFormat(":%d", static_cast<int>(field));
}

// The line's value goes to the field of the row with its key; a key of no row changes nothing.
template <class Rows, class Owner>
void ApplyLine(const Rows& rows, Owner& owner, const KeyValue& kv) {
    for (const auto& row : rows) {
        if (row.key != kv.key) continue;
        std::visit([&](auto member) { Store(owner.*member, row.read, kv.value); }, row.field);
        return;
    }
}

// The rows' lines as the file holds them, each ended by CR LF.
template <class Rows, class Owner>
void WriteLines(std::string& out, const Rows& rows, const Owner& owner) {
    for (const auto& row : rows)
        std::visit([&](auto member) { out += FormatLine(row.key, owner.*member) + "\r\n"; }, row.field);
}

bool SaveText(const std::string& path, const std::string& text) {
    return SaveTextFileAtomic(path, [&text](TextWriter& w) { return w.WriteBytes(text.data(), text.size()); });
}

// The item a line of a block file goes to: a new one at the line naming it, else the current one (null before
// the first name).
template <class Rows, class Item>
Item* BlockOf(const Rows& rows, const KeyValue& kv, std::vector<std::unique_ptr<Item>>& items, Item* current) {
    if (kv.key != rows[0].key) return current;
    items.push_back(std::make_unique<Item>());
    return items.back().get();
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
        ApplyLine(kGlobalRows, *this, Split(line));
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
        current = BlockOf(kPresetRows, kv, m_presets, current);
        if (!current) continue;
        ApplyLine(kPresetRows, *current, kv);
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
        // A block without "CALIBRATION" or "DIRECTION" keeps the new wheel's 442.7 and +1.
        KeyValue kv = Split(line);
        current = BlockOf(kWheelRows, kv, m_wheels, current);
        if (current) ApplyLine(kWheelRows, *current, kv);
    }
    return true;
}

bool CMeasParamSet::LoadLastUsedParams() {
    LineReader r;
    if (!r.Open(m_strLastUsedPath)) return false;
    // Lines are grouped by position: the n-th twelve (one per record row) belong to slot n / 2, channel n % 2,
    // whatever keys they hold. At the end of the file, or at an over-long line, the remaining records keep
    // their values.
    std::string line;
    for (int n = 0; n < kSlotCount * kChannelCount; ++n) {
        CMeasParam& p = m_param[n / 2][n % 2];
        for (size_t k = 0; k < std::size(kRecordRows); ++k) {
            if (r.ReadLine(line, kMaxLine) != LineReader::Result::Line) return true;
            ApplyLine(kRecordRows, p, Split(line));
        }
    }
    return true;
}

std::string CMeasParamSet::GlobalSettingsText() const {
    std::string out;
    WriteLines(out, kGlobalRows, *this);
    return out;
}

std::string CMeasParamSet::PresetsText() const {
    std::string out;
    for (const auto& p : m_presets) WriteLines(out, kPresetRows, *p);
    return out;
}

std::string CMeasParamSet::WheelsText() const {
    std::string out;
    for (const auto& wheel : m_wheels) WriteLines(out, kWheelRows, *wheel);
    return out;
}

std::string CMeasParamSet::LastUsedParamsText() const {
    std::string out;
    for (int slot = 0; slot < kSlotCount; ++slot)
        for (int ch = 0; ch < kChannelCount; ++ch) WriteLines(out, kRecordRows, m_param[slot][ch]);
    return out;
}

std::vector<SettingsFileText> CMeasParamSet::FileTexts() const {
    if (!m_bUseFiles || !m_bLoaded) return {};
    return {{m_strLastUsedPath, LastUsedParamsText()},
            {m_strPresetPath, PresetsText()},
            {m_strGlobalPath, GlobalSettingsText()},
            {m_strWheelPath, WheelsText()}};
}

bool CMeasParamSet::SaveGlobalSettings() { return SaveText(m_strGlobalPath, GlobalSettingsText()); }

bool CMeasParamSet::SavePresets() { return SaveText(m_strPresetPath, PresetsText()); }

bool CMeasParamSet::SaveWheels() { return SaveText(m_strWheelPath, WheelsText()); }

bool CMeasParamSet::SaveLastUsedParams() { return SaveText(m_strLastUsedPath, LastUsedParamsText()); }

}  // namespace gpr
