/*
 * Turns receiver bytes into stored NMEA sentences and decoded TSIP values. Each read lands behind
 * the carried tail in one fixed buffer. Parse then cuts it into line-feed-ended lines or
 * DLE/ETX-framed packets and hands each to TakeLine or TakePacket. Carry moves the unfinished
 * remainder to the front for the next read. A buffer that one unfinished line or packet fills
 * switches to skipping until the next line end or end mark. NMEA lines are only kept as text, read
 * later by the free field getters, while TSIP packets are decoded at once into members and the
 * satellite list.
 */
#include "positioning/gps_parser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/text_file.h"
#include "positioning/ole_date.h"

namespace gpr {

namespace {

constexpr double kPi = 3.1415926535898;  // the receiver's radians to degrees, as the files always used
// Bound of the angle test in DecodeTrackingStatus.
constexpr double kTwoPi = 6.2831853071796;

// Gives 0..15 for a hex digit in either case and -1 for any other character, which ChecksumOk
// rejects.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A line with "*hh" must carry the XOR of the bytes between "$" and "*"; a line without "*" has no checksum.
bool ChecksumOk(const char* line, size_t length) {
    // The last '*' counts, so an earlier '*' is just data; exactly two hex digits must end the
    // line after it, which makes length - at equal 3.
    const void* star = memrchr(line, '*', length);
    if (!star) return true;
    const size_t at = static_cast<size_t>(static_cast<const char*>(star) - line);
    if (length - at != 3) return false;
    const int hi = HexDigit(line[at + 1]);
    const int lo = HexDigit(line[at + 2]);
    if (hi < 0 || lo < 0) return false;
    unsigned sum = 0;
    // The XOR skips a leading '$' and stops before '*'; a line without '$' is summed from its
    // first byte.
    for (size_t i = (line[0] == '$' ? 1 : 0); i < at; ++i) sum ^= static_cast<unsigned char>(line[i]);
    return sum == static_cast<unsigned>(hi * 16 + lo);
}

enum class LineKind { Other, Position, Gsv, Gsa, Llq };

// Accepts GP, GN, GL, GA, GB and BD as the talker letters.
bool IsTalker(char a, char b) {
    switch (a) {
        case 'G': return b == 'P' || b == 'N' || b == 'L' || b == 'A' || b == 'B';
        case 'B': return b == 'D';
        default: return false;
    }
}

LineKind Classify(const char* s, size_t n) {
    // Lines opening with "37=", "38=" or "39=" are position lines without any of the '$' tests
    // below.
    if (n >= 3 && s[0] == '3' && (s[1] == '7' || s[1] == '8' || s[1] == '9') && s[2] == '=') return LineKind::Position;
    if (n < 6 || s[0] != '$') return LineKind::Other;
    // Lines shorter than six bytes stop above, so s[1..5] lie inside the line; LLQ is matched only
    // with GP, before the talker test.
    if (std::memcmp(s + 1, "GPLLQ", 5) == 0) return LineKind::Llq;
    if (!IsTalker(s[1], s[2])) return LineKind::Other;
    if (s[3] == 'G' && s[4] == 'G' && s[5] == 'A') return LineKind::Position;
    if (s[3] == 'G' && s[4] == 'S' && s[5] == 'V') return LineKind::Gsv;
    if (s[3] == 'G' && s[4] == 'S' && s[5] == 'A') return LineKind::Gsa;
    return LineKind::Other;
}

// "$GPLLQ,time,date,easting,..." without its date field, so the fields stand where a GGA has them.
std::string ReshapeLlq(std::string_view line) {
    // Worked: "$GPLLQ,t,d,e,..." keeps "$GPLLQ,t" up to the second comma and appends ",e,..." from
    // the third, giving "$GPLLQ,t,e,..."; fewer than three commas return the line unchanged.
    const size_t first = line.find(',');
    const size_t second = first == std::string_view::npos ? first : line.find(',', first + 1);
    const size_t third = second == std::string_view::npos ? second : line.find(',', second + 1);
    if (third == std::string_view::npos) return std::string(line);
    std::string out(line.substr(0, second));
    out.append(line.substr(third));
    return out;
}

}  // namespace

float ReadBigEndianFloat(const uint8_t* p) {
    // Builds the word most significant byte first and copies its bits into a float, so host byte
    // order does not matter; bytes 3F 80 00 00 give 1.0f.
    const uint32_t bits = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// TSIP values and satellites are not touched here.
void CGpsParser::Reset() {
    m_nCarried = 0;
    m_bSkipping = false;
    m_skipDleRun = 0;
    m_sentence.clear();
    for (auto& g : m_gsv) g.clear();
}

GpsParseResult CGpsParser::Feed(const void* data, size_t size, GpsProtocol protocol) {
    GpsParseResult result;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // A do-while, so size 0 still runs one Parse over the carried bytes. Carry always leaves free
    // room, so each pass copies at least one byte while size remains.
    do {
        const size_t n = std::min(size, FreeSpace());
        std::memcpy(FreeSpaceData(), p, n);
        result |= Parse(n, protocol);
        p += n;
        size -= n;
    } while (size > 0);
    return result;
}

GpsParseResult CGpsParser::Parse(size_t newBytes, GpsProtocol protocol) {
    // Cleared on every call, so Gsv() holds only GSV lines found in this read.
    for (auto& g : m_gsv) g.clear();
    // newBytes is capped at the free room, so total never passes the buffer end.
    const size_t total = m_nCarried + std::min(newBytes, FreeSpace());
    return protocol == GpsProtocol::Nmea ? ParseNmea(total) : ParseTsip(total);
}

void CGpsParser::Carry(size_t from, size_t total) {
    const size_t rest = total - from;
    // rest reaches kBufferSize only when from is 0 and the whole buffer is one unfinished line or
    // packet.
    if (rest == kBufferSize) {
        // Fifteen thousand bytes and no end: nothing useful can follow from this line or packet.
        m_nCarried = 0;
        m_bSkipping = true;
        m_skipDleRun = 0;
        return;
    }
    // The ranges may overlap, hence memmove.
    if (from > 0 && rest > 0) std::memmove(m_buffer.data(), m_buffer.data() + from, rest);
    m_nCarried = rest;
}

GpsParseResult CGpsParser::ParseNmea(size_t total) {
    GpsParseResult result;
    char* const buf = reinterpret_cast<char*>(m_buffer.data());
    size_t start = 0;
    if (m_bSkipping) {
        // Without a line feed the whole buffer is dropped and skipping goes on.
        const void* lf = std::memchr(buf, '\n', total);
        if (!lf) {
            m_nCarried = 0;
            return result;
        }
        start = static_cast<size_t>(static_cast<const char*>(lf) - buf) + 1;
        m_bSkipping = false;
    }
    // The pending pointer aims into buf, so it must be copied into m_sentence below before Carry
    // moves the tail over it.
    m_pendingSentence = nullptr;
    while (start < total) {
        const void* found = std::memchr(buf + start, '\n', total - start);
        if (!found) break;
        const size_t end = static_cast<size_t>(static_cast<const char*>(found) - buf);
        const size_t withLf = end - start + 1;
        // A line over kMaxLine bytes with its line feed is dropped whole. A carriage return before
        // the line feed is cut, and empty lines are ignored.
        if (withLf <= kMaxLine) {
            size_t length = withLf - 1;
            if (length > 0 && buf[start + length - 1] == '\r') --length;
            if (length > 0) TakeLine(buf + start, length, result);
        }
        start = end + 1;
    }
    // Only the last accepted position or LLQ line of this call is kept; the LLQ reshaping runs
    // after its checksum was checked on the unreshaped text.
    if (m_pendingSentence) {
        if (m_pendingLlq) {
            m_sentence = ReshapeLlq(std::string_view(m_pendingSentence, m_pendingLength));
        } else {
            m_sentence.assign(m_pendingSentence, m_pendingLength);
        }
        m_pendingSentence = nullptr;
    }
    // The bytes after the last line feed are carried.
    Carry(start, total);
    return result;
}

void CGpsParser::TakeLine(const char* line, size_t length, GpsParseResult& result) {
    const LineKind kind = Classify(line, length);
    if (kind == LineKind::Other) return;
    if (!ChecksumOk(line, length)) return;  // damaged on the wire
    // Every classified line that passes the checksum sets data, GSA included and GSV lines with a
    // number outside 1..3.
    result.data = true;
    switch (kind) {
        case LineKind::Position:
        case LineKind::Llq:
            // Only a pointer is kept, so several position lines in one read cost a single copy at
            // the end of ParseNmea.
            m_pendingSentence = line;
            m_pendingLength = length;
            m_pendingLlq = kind == LineKind::Llq;
            result.sentence = true;
            break;
        case LineKind::Gsv:
            // The message number follows the tag and the message count: "$GPGSV,3,1,...".
            if (length >= 10 && line[9] >= '1' && line[9] <= '3') m_gsv[line[9] - '1'].assign(line, length);
            break;
        default:
            break;  // GSA: the receiver is alive, nothing to keep
    }
}

GpsParseResult CGpsParser::ParseTsip(size_t total) {
    GpsParseResult result;
    const uint8_t* const buf = m_buffer.data();
    size_t start = 0;
    if (m_bSkipping) {
        // Drop through the next end mark: an ETX after an odd run of DLEs.
        size_t i = 0;
        // m_skipDleRun survives between calls, so a DLE run split over two reads still counts: DLE
        // DLE DLE ETX ends, DLE DLE ETX does not.
        for (; i < total; ++i) {
            if (buf[i] == DLE) {
                ++m_skipDleRun;
            } else if (buf[i] == ETX && (m_skipDleRun & 1)) {
                break;
            } else {
                m_skipDleRun = 0;
            }
        }
        // No end mark: everything is dropped and skipping goes on.
        if (i == total) {
            m_nCarried = 0;
            return result;
        }
        start = i + 1;
        m_bSkipping = false;
        m_skipDleRun = 0;
    }
    // Starting two bytes past start keeps the DLE and the id out of the search, so an id equal to
    // ETX is never taken for an end.
    size_t search = start + 2;
    while (search < total) {
        const void* found = std::memchr(buf + search, ETX, total - search);
        if (!found) break;
        const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(found) - buf);
        // An end mark is an ETX preceded by an odd number of DLEs, counted back no further than the id.
        size_t run = 0;
        // In ... 10 10 03 the run is 2, so the ETX is data after a doubled DLE. In ... 10 10 10 03
        // it is 3: a data DLE and then the end.
        for (size_t k = at - 1; k > start && buf[k] == DLE; --k) ++run;
        if (run & 1) {
            // Everything from start through the ETX goes to TakePacket, including junk before a
            // DLE; TakePacket then drops the whole candidate.
            TakePacket(buf + start, at - start + 1, result);
            start = at + 1;
            search = start + 2;
        } else {
            search = at + 1;
        }
    }
    // Bytes after the last end mark are carried.
    Carry(start, total);
    return result;
}

// One row per packet id the receiver's output is read for: the bytes it needs (from the leading DLE through
// its last data byte, after un-stuffing) and its decoder. Other ids are skipped.
const std::array<CGpsParser::TsipDecoder, 4> CGpsParser::kTsipDecoders = {{
    {0x4A, 22, &CGpsParser::DecodePosition},        // position and time of fix
    {0x5A, 11, &CGpsParser::DecodeRawMeasurement},  // a satellite's signal level
    {0x5C, 22, &CGpsParser::DecodeTrackingStatus},  // a satellite's elevation and azimuth
    {0x6D, 11, &CGpsParser::DecodeAllInView},       // HDOP
}};

size_t CGpsParser::Unstuff(const uint8_t* raw, size_t length, uint8_t* out) {
    // Within the data (between the id and the closing DLE ETX) a doubled DLE stands for one data byte.
    size_t n = 0;
    // DLE and id are copied as they are, and the loop stops before the closing DLE ETX. Worked:
    // raw 10 5A 10 10 07 10 03 (length 7) gives 10 5A 10 07, n = 4.
    out[n++] = raw[0];
    out[n++] = raw[1];
    for (size_t i = 2; i + 2 < length; ++i) {
        out[n++] = raw[i];
        // The i + 3 < length test keeps the closing DLE from being taken as the second of a pair.
        if (raw[i] == DLE && i + 3 < length && raw[i + 1] == DLE) ++i;
    }
    return n;
}

void CGpsParser::TakePacket(const uint8_t* raw, size_t length, GpsParseResult& result) {
    // A packet starts with DLE and an id; anything else is the tail of a packet whose start was missed.
    if (length > kMaxPacket || length < 4) return;
    if (raw[0] != DLE || raw[1] == DLE || raw[1] == ETX) return;

    uint8_t p[kMaxPacket];
    const size_t n = Unstuff(raw, length, p);
    for (const TsipDecoder& row : kTsipDecoders) {
        if (row.id != p[1]) continue;
        // The first row with this id decides. A packet shorter than its minLength is ignored, and
        // the later rows are not tried.
        if (n >= row.minLength) result |= (this->*row.decode)(p);
        return;
    }
}

// Linear search by prn; the pointer stays valid only until the next push_back to m_satellites.
CSatellite* CGpsParser::FindSatellite(int prn) {
    auto it = std::find_if(m_satellites.begin(), m_satellites.end(),
                           [prn](const CSatellite& s) { return s.prn == prn; });
    return it == m_satellites.end() ? nullptr : &*it;
}

GpsParseResult CGpsParser::DecodePosition(const uint8_t* p) {
    const float lat = ReadBigEndianFloat(p + 2);
    const float lon = ReadBigEndianFloat(p + 6);
    const float alt = ReadBigEndianFloat(p + 10);
    const float tof = ReadBigEndianFloat(p + 18);
    // Non-finite values, or radians beyond π/2 latitude or π longitude, leave the last position as
    // it was and report nothing.
    if (!std::isfinite(lat) || !std::isfinite(lon) || !std::isfinite(alt) || !std::isfinite(tof)) return {};
    if (std::fabs(lat) > kPi / 2 || std::fabs(lon) > kPi) return {};
    // Radians to degrees: 0.5 rad gives 0.5 / 3.14159... * 180, about 28.65.
    m_fTsipLatitude = static_cast<float>(lat / kPi * 180.0);
    m_fTsipLongitude = static_cast<float>(lon / kPi * 180.0);
    m_fTsipAltitude = alt;
    m_fTsipTimeOfFix = tof;
    return {.data = true, .position = true};
}

GpsParseResult CGpsParser::DecodeRawMeasurement(const uint8_t* p) {
    const float level = ReadBigEndianFloat(p + 7);
    if (!std::isfinite(level)) return {};
    // An unknown prn is appended with zero angles, and nothing here removes an entry.
    const int prn = p[2];
    if (CSatellite* known = FindSatellite(prn)) {
        known->level = level;
    } else {
        m_satellites.push_back(CSatellite{prn, 0.0f, 0.0f, level});
    }
    return {.data = true};
}

GpsParseResult CGpsParser::DecodeTrackingStatus(const uint8_t* p) {
    const float elevation = ReadBigEndianFloat(p + 14);
    const float azimuth = ReadBigEndianFloat(p + 18);
    const int prn = p[2];
    CSatellite* known = FindSatellite(prn);
    // The prn is read from byte 2, as in DecodeRawMeasurement.
    if (!known) return {};  // only satellites that a measurement has reported
    // Out-of-range angles (and NaN, which fails the test) mean "not known yet".
    if (std::fabs(elevation) < kTwoPi) known->elevation = static_cast<float>(elevation / kPi * 180.0);
    if (std::fabs(azimuth) < kTwoPi) known->azimuth = static_cast<float>(azimuth / kPi * 180.0);
    return {};  // angles alone are not data
}

GpsParseResult CGpsParser::DecodeAllInView(const uint8_t* p) {
    const float hdop = ReadBigEndianFloat(p + 7);
    if (!std::isfinite(hdop)) return {};
    // Bytes 7..10, as in the 0x6D row's minLength of 11.
    m_fTsipHdop = hdop;
    return {.data = true};
}

std::string_view GetField(std::string_view sentence, int n) {
    if (n < 0) return {};
    size_t begin = 0;
    // Worked: in "$GPGGA,123519,4807.038,N" field 1 is "123519", while field 3, "N", has no comma
    // after it and comes back empty.
    for (int k = 0;; ++k) {
        const size_t comma = sentence.find(',', begin);
        if (comma == std::string_view::npos) return {};
        if (k == n) return sentence.substr(begin, comma - begin);
        begin = comma + 1;
    }
}

bool ParsePlainDecimal(std::string_view text, double& value) {
    size_t i = 0;
    bool negative = false;
    // A sign is taken only at the front. The digits build one integer mantissa that ignores the
    // point, and fractionDigits counts those after it.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint64_t mantissa = 0;
    int digits = 0, fractionDigits = 0;
    bool point = false, exact = true;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            if (point) return false;
            point = true;
        } else if (c >= '0' && c <= '9') {
            ++digits;
            if (point) ++fractionDigits;
            // Once the mantissa reaches 1e17, further digits are not added, and the cleared exact
            // flag sends the value to CStrToDouble.
            if (mantissa < 100000000000000000ull) {
                mantissa = mantissa * 10 + uint64_t(c - '0');
            } else {
                exact = false;
            }
        } else {
            return false;
        }
    }
    if (digits == 0) return false;
    if (exact && mantissa < (1ull << 53) && fractionDigits <= 22) {
        // Both exact in a double, so the quotient is the correctly rounded value, as strtod gives.
        static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        // Worked: "12.5" gives mantissa 125 and fractionDigits 1, and 125 / 1e1 = 12.5.
        value = double(mantissa) / kPow10[fractionDigits];
    } else {
        // Only the magnitude is kept, so the sign is applied once below in both branches.
        value = std::fabs(CStrToDouble(text));
    }
    if (negative) value = -value;
    return true;
}

double FieldNumber(std::string_view sentence, int n) {
    double v = 0.0;
    // Empty, missing or non-plain fields all give 0.
    return ParsePlainDecimal(GetField(sentence, n), v) ? v : 0.0;
}

double NmeaDegrees(double v) {
    // NaN also comes back unchanged. Worked: 4916.45 gives d = 49 and 49 + 16.45 / 60, about
    // 49.2742.
    if (!(v < 36000.0)) return v;
    const double d = std::trunc(v / 100.0);
    return d + (v - 100.0 * d) / 60.0;
}

double NmeaLatitude(std::string_view s) { return NmeaDegrees(FieldNumber(s, 2)); }
std::string NmeaNS(std::string_view s) { return std::string(GetField(s, 3)); }
double NmeaLongitude(std::string_view s) { return NmeaDegrees(FieldNumber(s, 4)); }
std::string NmeaEW(std::string_view s) { return std::string(GetField(s, 5)); }

int NmeaFixQuality(std::string_view s) {
    const double q = FieldNumber(s, 6);
    // Fractions are cut, so "2.7" gives 2; negative values and 9 or more give 0.
    return (q >= 0.0 && q < 9.0) ? static_cast<int>(q) : 0;
}

float NmeaHdop(std::string_view s) { return static_cast<float>(FieldNumber(s, 8)); }
double NmeaAltitude(std::string_view s) { return FieldNumber(s, 9); }

int64_t NmeaTimeValue(std::string_view s) {
    // "123519.00" gives 123519, and an empty field gives 0.
    const double v = std::trunc(FieldNumber(s, 1));
    // Anything beyond six digits is not a time of day; keep the integer conversion defined.
    if (!(std::fabs(v) < 1e15)) return -1;
    return static_cast<int64_t>(v);
}

std::string NmeaTimeText(std::string_view s) {
    const int64_t t = NmeaTimeValue(s);
    // Worked: t = 123519 prints 12:35:19.
    return CFormat("%02lld:%02lld:%02lld", static_cast<long long>(t / 10000), static_cast<long long>(t / 100 % 100),
                   static_cast<long long>(t % 100));
}

namespace {
// Seconds of the week as an integer; -1 when the value cannot be one.
int64_t TsipSeconds(float timeOfFix) {
    // The test also rejects NaN, so the integer conversion stays defined.
    if (!(timeOfFix >= 0.0f && timeOfFix < 2147483648.0f)) return -1;
    return static_cast<int64_t>(timeOfFix);
}
}  // namespace

std::string TsipTimeText(float timeOfFix) {
    const int64_t s = TsipSeconds(timeOfFix);
    if (s < 0) return "00:00:00";
    // Worked: 200000 s leaves 27200 s of the day, which is 7 h, and 2000 s, which is 33 min 20 s,
    // so it prints 07:33:20.
    return CFormat("%02d:%02d:%02d", int(s % 86400 / 3600), int(s % 3600 / 60), int(s % 60));
}

double NmeaFixDateTime(std::string_view s, int64_t nowUnix) {
    const int64_t t = NmeaTimeValue(s);
    if (t < 0) return 0.0;
    // An hour part above 99 is clamped to 99 before FixDateFromTimeOfDay.
    return FixDateFromTimeOfDay(int(t / 10000 > 99 ? 99 : t / 10000), int(t / 100 % 100), int(t % 100), nowUnix);
}

double TsipFixDateTime(float timeOfFix, int64_t nowUnix) {
    const int64_t s = TsipSeconds(timeOfFix);
    if (s < 0) return 0.0;
    // Seconds of the week are cut to the time of day the same way TsipTimeText does.
    return FixDateFromTimeOfDay(int(s % 86400 / 3600), int(s % 3600 / 60), int(s % 60), nowUnix);
}

}  // namespace gpr
