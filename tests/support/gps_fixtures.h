#pragma once
// Receiver output for the tests: NMEA bursts typed from what receivers send, and a small TSIP encoder.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace gpr::test {

// How long a test waits for a post of the GPS reader: a hang guard. The reader runs at the lowest priority,
// so on busy cores it runs only in the time the other threads leave; the guard must lie far beyond that.
constexpr int kReaderPostBoundMs = 60000;

constexpr const char* kPartGga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";

// A GPS-only receiver, one second of output, CR LF.
inline std::string GpsOnlyBurst() {
    return "$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*76\r\n"
           "$GPGSA,A,3,10,07,05,02,29,04,08,13,,,,,1.72,1.03,1.38*0A\r\n"
           "$GPGSV,3,1,11,10,63,137,17,07,61,098,15,05,59,290,20,08,54,157,30*70\r\n"
           "$GPGSV,3,2,11,02,39,223,19,13,28,070,17,26,23,252,,04,14,186,14*79\r\n"
           "$GPGSV,3,3,11,29,09,301,24,16,09,020,,36,,,*76\r\n"
           "$GPRMC,092750.000,A,5321.6802,N,00630.3372,W,0.02,31.66,280511,,,A*43\r\n";
}

// A multi-constellation receiver (GPS + GLONASS), NMEA 4.1 style.
inline std::string MultiConstellationBurst() {
    return "$GNRMC,101522.00,A,3351.2840,S,01823.9965,E,0.012,,140324,,,D,V*0B\r\n"
           "$GNGGA,101522.00,3351.2840,S,01823.9965,E,2,12,0.71,14.9,M,32.4,M,,0000*64\r\n"
           "$GNGSA,A,3,05,13,15,18,20,23,24,29,,,,,1.24,0.71,1.02,1*07\r\n"
           "$GNGSA,A,3,68,69,78,79,85,,,,,,,,1.24,0.71,1.02,2*0D\r\n"
           "$GPGSV,2,1,08,05,43,084,41,13,61,238,44,15,47,130,43,18,22,058,38,1*65\r\n"
           "$GPGSV,2,2,08,20,32,289,40,23,12,141,33,24,18,026,36,29,65,331,46,1*6B\r\n"
           "$GLGSV,2,1,06,68,31,102,39,69,62,041,45,78,25,327,37,79,58,285,44,1*71\r\n"
           "$GLGSV,2,2,06,85,18,210,34,86,05,252,,1*70\r\n";
}

// A receiver that ends its lines with LF alone.
inline std::string LfOnlyBurst() {
    return std::string(kPartGga) + "\n$GPGSA,A,3,10,07,05,02,29,04,08,13,,,,,1.72,1.03,1.38*0A\n";
}

// A receiver without a fix: empty position fields, quality 0.
inline std::string NoFixBurst() {
    return "$GPGGA,123520,,,,,0,00,,,M,,M,,*61\r\n"
           "$GPGSV,3,3,11,29,09,301,24,16,09,020,,36,,,*76\r\n";
}

inline std::string WithChecksum(const std::string& body) {
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    static const char* hex = "0123456789ABCDEF";
    return "$" + body + "*" + hex[sum >> 4] + hex[sum & 15];
}

// TSIP: DLE, id, data with every DLE doubled, DLE, ETX.
class TsipPacket {
public:
    explicit TsipPacket(uint8_t id) : m_id(id) {}
    TsipPacket& Byte(uint8_t b) {
        m_data.push_back(b);
        return *this;
    }
    TsipPacket& Float(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return Bits(bits);
    }
    TsipPacket& Bits(uint32_t bits) {
        for (int s = 24; s >= 0; s -= 8) m_data.push_back(static_cast<uint8_t>(bits >> s));
        return *this;
    }
    TsipPacket& Double(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        for (int s = 56; s >= 0; s -= 8) m_data.push_back(static_cast<uint8_t>(bits >> s));
        return *this;
    }
    std::string Encode() const {
        std::string out{char(0x10), char(m_id)};
        for (uint8_t b : m_data) {
            out.push_back(char(b));
            if (b == 0x10) out.push_back(char(0x10));
        }
        out.push_back(char(0x10));
        out.push_back(char(0x03));
        return out;
    }

private:
    uint8_t m_id;
    std::vector<uint8_t> m_data;
};

constexpr double kTsipPi = 3.1415926535898;
inline float Rad(double degrees) { return static_cast<float>(degrees / 180.0 * kTsipPi); }

// 0x4A single-precision position: latitude, longitude (radians), altitude, clock bias, time of fix.
inline std::string Tsip4A(double latDeg, double lonDeg, float alt, float timeOfFix) {
    return TsipPacket(0x4A).Float(Rad(latDeg)).Float(Rad(lonDeg)).Float(alt).Float(0.0f).Float(timeOfFix).Encode();
}
// 0x5A raw measurement: PRN, sample length, signal level, code phase, Doppler, time.
inline std::string Tsip5A(uint8_t prn, float level) {
    return TsipPacket(0x5A).Byte(prn).Float(0.0f).Float(level).Float(0.0f).Float(0.0f).Double(0.0).Encode();
}
// 0x5C tracking status: PRN, channel, acquisition, ephemeris, level, time, elevation, azimuth (radians), 4 flags.
inline std::string Tsip5C(uint8_t prn, float elevationRad, float azimuthRad) {
    return TsipPacket(0x5C)
        .Byte(prn).Byte(0).Byte(1).Byte(1)
        .Float(40.0f).Float(1000.0f).Float(elevationRad).Float(azimuthRad)
        .Byte(0).Byte(0).Byte(0).Byte(0)
        .Encode();
}
// 0x6D all-in-view: mode, PDOP, HDOP, VDOP, TDOP, then the PRNs.
inline std::string Tsip6D(float hdop) {
    return TsipPacket(0x6D).Byte(0x44).Float(1.8f).Float(hdop).Float(1.2f).Float(0.9f).Byte(5).Byte(13).Byte(20).Byte(29).Encode();
}

}  // namespace gpr::test
