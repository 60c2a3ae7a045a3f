/*
 * Turns settings lines and operator text into values. Each ParseKey reader first checks that the
 * line starts with the key, then converts only the value that follows. Numbers are measured by
 * hand, passed to CStrToDouble or CStrToInt64 and clamped to the target type. Text is cut at the
 * line end and at a UTF-8 character boundary. A key that does not match leaves the target
 * untouched, while a matching key with no readable number stores zero.
 */
#include "model/text_helpers.h"


#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>

#include "platform/text_file.h"

namespace gpr {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text after the key with leading blanks skipped; false when the line does not begin with the key.
bool ValueText(std::string_view line, std::string_view key, std::string_view& value) {
    if (line.size() < key.size() || line.substr(0, key.size()) != key) return false;
    value = line.substr(key.size());
    size_t i = 0;
    while (i < value.size() && IsBlank(value[i])) ++i;
    value = value.substr(i);
    return true;
}

// Length of a real number as a stream reads it: sign, digits, optional "." and digits, optional exponent.
size_t RealLength(std::string_view t) {
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    }
    // A sign or a lone "." with no digit is not a number, so "-" and "." give length 0 and the
    // reader stores 0.
    if (digits == 0) return 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
        size_t expDigits = 0;
        while (j < t.size() && t[j] >= '0' && t[j] <= '9') ++j, ++expDigits;
        // An exponent counts only with at least one digit: in "2e" or "2e+" the length stops
        // before the "e", so 2 is read.
        if (expDigits > 0) i = j;
    }
    return i;
}

// Reads a real; 0 when none. Out-of-range magnitudes clamp to the largest finite value.
double ReadReal(std::string_view t, double maxMagnitude) {
    size_t n = RealLength(t);
    if (n == 0) return 0.0;
    // Only the measured span is converted, so trailing text such as a unit never reaches the
    // conversion.
    double v = CStrToDouble(t.substr(0, n));
    // Example: "1e40" read for a float gives FLT_MAX; "-1e400" read for a double gives -DBL_MAX.
    if (std::isinf(v) || std::fabs(v) > maxMagnitude) return v < 0 ? -maxMagnitude : maxMagnitude;
    return v;
}

long long ReadInteger(std::string_view t, bool& ok) {
    size_t used = 0;
    // Whitespace is already skipped; CStrToInt64 would skip more, which a stream does not do after a sign.
    long long v = CStrToInt64(t, &used);
    // Nothing consumed means no number, and the result is forced to 0.
    ok = used > 0;
    return ok ? v : 0;
}

// Stored with release and loaded with acquire, so a thread that sees the pointer also sees the
// writes made before it was set.
std::atomic<CDK_RX5Doc*> g_activeDocument{nullptr};

}  // namespace

int AtoiClamped(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f'))
        ++i;
    long long v = CStrToInt64(text.substr(i));
    // Values past the int range clamp rather than wrap: "3000000000" gives INT_MAX.
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

double ParseDecimal(std::string_view text) {
    size_t sep = text.find_first_of(".,");
    // Without "." or "," the whole text is read as an integer, so "12" gives 12.0.
    if (sep == std::string_view::npos) return AtoiClamped(text);
    std::string_view before = text.substr(0, sep);
    std::string_view after = text.substr(sep + 1);
    // A zero integer part loses its sign ("-0" reads as 0), so the sign is found separately below
    // and applied to the fraction too.
    double integer = AtoiClamped(before);
    // Only the run of digits right after the separator forms the fraction ("1.5 " is 1.5).
    double fraction = 0.0, scale = 1.0;
    for (size_t i = 0; i < after.size() && after[i] >= '0' && after[i] <= '9'; ++i) {
        // Beyond about 300 digits the scale would underflow, so further digits are ignored.
        if (scale > 1e-300) {
            scale /= 10.0;
            fraction += (after[i] - '0') * scale;
        }
    }
    size_t i = 0;
    while (i < before.size() && (before[i] == ' ' || before[i] == '\t')) ++i;
    bool negative = i < before.size() && before[i] == '-';
    // Example: "-0,25" gives integer 0, fraction 0.25 and negative, so -0.25; "-3.5" gives -3 -
    // 0.5 = -3.5.
    return negative ? integer - fraction : integer + fraction;
}

std::string GetSlotLetter(int slot) {
    if (slot < 0 || slot > 7) return {};
    return std::string(1, static_cast<char>('A' + slot));
}

CDK_RX5Doc* GetActiveDocument() { return g_activeDocument.load(std::memory_order_acquire); }
void SetActiveDocument(CDK_RX5Doc* doc) { g_activeDocument.store(doc, std::memory_order_release); }

void ParseKeyShort(std::string_view line, std::string_view key, int16_t& target) {
    std::string_view v;
    if (!ValueText(line, key, v)) return;
    bool ok = false;
    long long x = ReadInteger(v, ok);
    // Clamped to the int16_t range before the cast, so 40000 stores 32767.
    if (x > 32767) x = 32767;
    if (x < -32768) x = -32768;
    target = static_cast<int16_t>(x);
}

void ParseKeyInt(std::string_view line, std::string_view key, int& target) {
    std::string_view v;
    if (!ValueText(line, key, v)) return;
    bool ok = false;
    long long x = ReadInteger(v, ok);
    if (x > INT_MAX) x = INT_MAX;
    if (x < INT_MIN) x = INT_MIN;
    target = static_cast<int>(x);
}

void ParseKeyFloat(std::string_view line, std::string_view key, float& target) {
    std::string_view v;
    if (!ValueText(line, key, v)) return;
    target = static_cast<float>(ReadReal(v, FLT_MAX));
}

void ParseKeyDouble(std::string_view line, std::string_view key, double& target) {
    std::string_view v;
    if (!ValueText(line, key, v)) return;
    target = ReadReal(v, DBL_MAX);
}

void ParseKeyBool(std::string_view line, std::string_view key, bool& target) {
    std::string_view v;
    if (!ValueText(line, key, v)) return;
    bool ok = false;
    // Any nonzero integer is true; a value with no number stores false.
    target = ReadInteger(v, ok) != 0;
}

std::string_view CutUtf8(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t n = maxBytes;
    // Step back over continuation bytes so the cut falls before a character's first byte.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

std::string OneLineText(std::string_view text) {
    text = text.substr(0, text.find_first_of("\r\n"));
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes 0x20 and above pass except DEL, so UTF-8 bytes above 0x7F survive while tabs and
        // other controls are dropped.
        if (u >= 0x20 && u != 0x7F) out.push_back(c);
    }
    return out;
}

namespace {
std::string_view TextAfterKey(std::string_view line, std::string_view key, bool& matched) {
    matched = line.size() >= key.size() && line.substr(0, key.size()) == key;
    if (!matched) return {};
    std::string_view rest = line.substr(key.size());
    size_t lf = rest.find('\n');
    if (lf != std::string_view::npos) rest = rest.substr(0, lf);
    // Only one CR right before the line feed, or at the end, is removed.
    if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
    return rest;
}
}  // namespace

void ParseKeyText(std::string_view line, std::string_view key, char* target, size_t capacity) {
    if (!target || capacity == 0) return;
    bool matched = false;
    std::string_view rest = TextAfterKey(line, key, matched);
    if (!matched) return;
    // One byte is held back for the terminator, so capacity 1 stores an empty string.
    std::string_view cut = CutUtf8(rest, capacity - 1);
    cut.copy(target, cut.size());
    target[cut.size()] = '\0';
}

void ParseKeyText(std::string_view line, std::string_view key, std::string& target, size_t maxBytes) {
    bool matched = false;
    std::string_view rest = TextAfterKey(line, key, matched);
    if (!matched) return;
    target = std::string(CutUtf8(rest, maxBytes));
}

int ParseInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    size_t used = 0;
    bool overflow = false;
    long long v = CStrToInt64(text.substr(i), &used, &overflow);
    // No digits, overflow and values outside int all give -1, so a real -1 cannot be told apart
    // from an error.
    if (used == 0 || overflow || v > INT_MAX || v < INT_MIN) return -1;
    return static_cast<int>(v);
}

}  // namespace gpr
