#pragma once
// What a GPS receiver sends, taken apart: NMEA lines or TSIP packets from a 15000-byte receive buffer whose
// unfinished tail is carried to the next read. No port, no lock, no clock: bytes in, results out.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gpr {

enum class GpsProtocol : int { Tsip = 0, Nmea = 1 };

// One satellite reported by a TSIP receiver; 16 bytes as the receiver's table keeps them.
struct CSatellite {
    int32_t prn = 0;
    float elevation = 0.0f;  // degrees
    float azimuth = 0.0f;    // degrees
    float level = 0.0f;      // signal level
};

struct GpsParseResult {
    bool data = false;      // NMEA: a line was accepted; TSIP: a 0x4A, 0x5A or 0x6D packet was decoded
    bool sentence = false;  // NMEA: the current sentence was set by this call
    bool position = false;  // TSIP: a 0x4A packet (position and time) was decoded

    GpsParseResult& operator|=(const GpsParseResult& o) {
        data |= o.data;
        sentence |= o.sentence;
        position |= o.position;
        return *this;
    }
};

class CGpsParser {
public:
    static constexpr size_t kBufferSize = 15000;
    static constexpr size_t kMaxLine = 255;    // an NMEA line with its line feed
    static constexpr size_t kMaxPacket = 256;  // a TSIP packet as sent, DLE to ETX
    static constexpr uint8_t DLE = 0x10;
    static constexpr uint8_t ETX = 0x03;

    // Forgets carried bytes and the sentence texts (a new port); TSIP values and satellites stay.
    void Reset();

    // The free room behind the carried bytes, where the next read goes.
    uint8_t* FreeSpaceData() { return m_buffer.data() + m_nCarried; }
    size_t FreeSpace() const { return kBufferSize - m_nCarried; }
    size_t Carried() const { return m_nCarried; }

    // Parses the carried bytes and the `newBytes` just read into FreeSpaceData(). Empties the GSV texts
    // first; leaves the unfinished tail carried.
    GpsParseResult Parse(size_t newBytes, GpsProtocol protocol);
    // Copies `size` bytes in as reads of at most FreeSpace() bytes would, parsing after each (tests, bench).
    GpsParseResult Feed(const void* data, size_t size, GpsProtocol protocol);

    // NMEA: the last accepted line, without its line end ("$GPLLQ" lines with their date field removed).
    const std::string& Sentence() const { return m_sentence; }
    // NMEA: the GSV lines with message number 1, 2 and 3 of the latest Parse.
    const std::array<std::string, 3>& Gsv() const { return m_gsv; }

    // TSIP: the last decoded values (degrees, north and east positive; seconds of the GPS week).
    float TsipLatitude() const { return m_fTsipLatitude; }
    float TsipLongitude() const { return m_fTsipLongitude; }
    float TsipAltitude() const { return m_fTsipAltitude; }
    float TsipHdop() const { return m_fTsipHdop; }
    float TsipTimeOfFix() const { return m_fTsipTimeOfFix; }
    const std::vector<CSatellite>& Satellites() const { return m_satellites; }

private:
    GpsParseResult ParseNmea(size_t total);
    GpsParseResult ParseTsip(size_t total);
    void TakeLine(const char* line, size_t length, GpsParseResult& result);
    void TakePacket(const uint8_t* packet, size_t length, GpsParseResult& result);
    // Un-stuffs a packet as sent (DLE, id, data, DLE, ETX) into out; returns the bytes from the DLE through
    // the last data byte.
    static size_t Unstuff(const uint8_t* raw, size_t length, uint8_t* out);

    // Decoders of the packets that are read, each given the un-stuffed packet (DLE at 0, id at 1).
    GpsParseResult DecodePosition(const uint8_t* p);        // 0x4A
    GpsParseResult DecodeRawMeasurement(const uint8_t* p);  // 0x5A
    GpsParseResult DecodeTrackingStatus(const uint8_t* p);  // 0x5C
    GpsParseResult DecodeAllInView(const uint8_t* p);       // 0x6D
    CSatellite* FindSatellite(int prn);
    struct TsipDecoder {
        uint8_t id;
        size_t minLength;  // un-stuffed bytes through the last field read
        GpsParseResult (CGpsParser::*decode)(const uint8_t* p);
    };
    static const std::array<TsipDecoder, 4> kTsipDecoders;
    void Carry(size_t from, size_t total);

    std::array<uint8_t, kBufferSize> m_buffer{};
    size_t m_nCarried = 0;
    // The buffer filled up without a line or packet end: the rest of that line or packet is dropped.
    bool m_bSkipping = false;
    size_t m_skipDleRun = 0;

    std::string m_sentence;
    std::array<std::string, 3> m_gsv;
    // Where the latest accepted line of a Parse lies in m_buffer; copied once before the tail moves.
    const char* m_pendingSentence = nullptr;
    size_t m_pendingLength = 0;
    bool m_pendingLlq = false;

    float m_fTsipLatitude = 0.0f;
    float m_fTsipLongitude = 0.0f;
    float m_fTsipAltitude = 0.0f;
    float m_fTsipHdop = 0.0f;
    float m_fTsipTimeOfFix = 0.0f;
    std::vector<CSatellite> m_satellites;
};

// Field n of a sentence, numbered from 0 (the tag); a field that no comma follows (the last one, with the
// checksum) and any field of an empty sentence are empty.
std::string_view GetField(std::string_view sentence, int n);

// A plain decimal: optional sign, digits, at most one point, at least one digit. False for anything else
// ("nan", "inf", exponents, junk, empty).
bool ParsePlainDecimal(std::string_view text, double& value);
// The field as a number; 0 unless it is a plain decimal.
double FieldNumber(std::string_view sentence, int n);

// ddmm.mmmm / dddmm.mmmm to degrees; 36000 and above come back unconverted (grid values).
double NmeaDegrees(double value);

// The getters of the fix, on a copy of the current sentence (GGA layout, or the reshaped LLQ line).
double NmeaLatitude(std::string_view sentence);   // field 2
std::string NmeaNS(std::string_view sentence);    // field 3
double NmeaLongitude(std::string_view sentence);  // field 4
std::string NmeaEW(std::string_view sentence);    // field 5
int NmeaFixQuality(std::string_view sentence);    // field 6; outside 0..8 gives 0
float NmeaHdop(std::string_view sentence);        // field 8
double NmeaAltitude(std::string_view sentence);   // field 9

// Time of day from field 1 (hhmmss): the integer t, and its text "%02d:%02d:%02d".
int64_t NmeaTimeValue(std::string_view sentence);
std::string NmeaTimeText(std::string_view sentence);
std::string TsipTimeText(float timeOfFix);

// Fix times as OLE dates (UTC date of `nowUnix`, the receiver's time of day); 0 for a time that is not one.
double NmeaFixDateTime(std::string_view sentence, int64_t nowUnix);
double TsipFixDateTime(float timeOfFix, int64_t nowUnix);

// Big-endian IEEE single from four bytes.
float ReadBigEndianFloat(const uint8_t* p);

}  // namespace gpr
