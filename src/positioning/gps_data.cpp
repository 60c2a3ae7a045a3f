#include "positioning/gps_data.h"

#include "platform/profile_store.h"
#include "positioning/ole_date.h"

namespace gpr {

std::atomic<int> KGPSData::s_nOutputFormat{GPS_FORMAT_COR};

namespace {
struct FormatRow {
    const char* extension;
    char separator;
};
constexpr FormatRow kFormats[] = {{".cor", '\t'}, {".fri", ' '}, {".utm", '\t'}, {".gga", ','}};
constexpr const char* kFriHeader = "EU89-Geodetisk,P,G,HE";
}  // namespace

KGPSData::~KGPSData() { Close(); }

void KGPSData::ReadOutputFormat() {
    const int format = (m_links && m_links->profile)
                           ? m_links->profile->GetProfileInt("GPS Settings", "Output format", GPS_FORMAT_COR)
                           : GPS_FORMAT_COR;
    s_nOutputFormat.store(format, std::memory_order_relaxed);
}

void KGPSData::SetFileName(const std::string& rd3Path) {
    // Only a point in the file's own name starts its extension, not one in a folder name.
    const size_t slash = rd3Path.rfind('/');
    const size_t dot = rd3Path.rfind('.');
    m_strFileName = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                        ? rd3Path.substr(0, dot)
                        : std::string();
    ReadOutputFormat();
    const int format = OutputFormat();
    // Without a name of its own there is no file: an extension alone would name a file in the working folder.
    if (!m_strFileName.empty() && format >= GPS_FORMAT_COR && format <= GPS_FORMAT_GGA) {
        m_strFileName += kFormats[format].extension;
        m_chSeparator = kFormats[format].separator;
    }
}

int KGPSData::Open(int traceCount) {
    ReadOutputFormat();
    if (m_bOpened || m_strFileName.empty()) return 0;
    if (!m_file.Open(m_strFileName, TextWriter::Mode::Append)) return 0;
    m_bOpened = true;
    m_nLastTrace = traceCount;
    if (traceCount == 0 && OutputFormat() == GPS_FORMAT_FRI) {
        m_file.WriteLine(kFriHeader);
        m_file.Flush();
    }
    return 1;
}

int KGPSData::Close() {
    if (m_file.IsOpen()) m_file.Close();
    m_bOpened = false;
    return 1;
}

int KGPSData::WriteRecord(int n) {
    if (!m_bOpened || !m_file.IsOpen()) return 0;
    const GpsFix fix = (m_links && m_links->currentFix) ? m_links->currentFix() : GpsFix{};
    const int format = OutputFormat();
    m_nLastTrace = n;
    // A ".gga" line stands for the count after it, so the next fix writes again even without a new trace.
    if (format == GPS_FORMAT_GGA) m_nLastTrace = n + 1;
    if (fix.latitude == 0.0) return 1;

    // Signed degrees: the letters tell the hemisphere of NMEA fixes; TSIP fixes carry the sign already.
    const double lat = fix.ns == "S" ? -fix.latitude : fix.latitude;
    const double lon = fix.ew == "W" ? -fix.longitude : fix.longitude;
    const char sep = m_chSeparator;
    std::string line;
    switch (format) {
        case GPS_FORMAT_COR:
            line = CFormat("%d%c%s%c%s%c%.11f%c%s%c%.11f%c%s%c%.3f%cM%c%.3f", n, sep, FormatOleDate(fix.fixTime).c_str(),
                           sep, FormatOleTime(fix.fixTime).c_str(), sep, fix.latitude, sep, fix.ns.c_str(), sep,
                           fix.longitude, sep, fix.ew.c_str(), sep, fix.altitude, sep, sep, double(fix.hdop));
            break;
        case GPS_FORMAT_FRI:
            line = CFormat("%d%c%.11f%c%.11f%c%.2f", n, sep, lat, sep, lon, sep, fix.altitude);
            break;
        case GPS_FORMAT_UTM:
            // A value that is no position (a grid value, damage) gives no line; the count still counts.
            if (!m_utm.LLtoUTM(lat, lon, m_dNorthing, m_dEasting, m_szZone)) return 1;
            line = CFormat("%d%c%.2f%c%.2f%c%.3f%c%s", n, sep, m_dNorthing, sep, m_dEasting, sep, fix.altitude, sep,
                           m_szZone.c_str());
            break;
        case GPS_FORMAT_GGA: {
            const std::string sentence =
                (m_links && m_links->currentSentence) ? m_links->currentSentence() : std::string();
            line = CFormat("%d%c%s", n, sep, sentence.c_str());
            break;
        }
        default:
            return 1;
    }
    m_file.WriteLine(line);
    m_file.Flush();
    return 1;
}

}  // namespace gpr
