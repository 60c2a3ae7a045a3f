#pragma once
// The GPS coordinate file of one slot and channel: beside the channel's ".rd3" file, one line per new fix
// that arrives after new traces, tagged with the channel's trace count.
#include <atomic>
#include <functional>
#include <string>

#include "model/radar_data_context.h"
#include "platform/text_file.h"
#include "positioning/gps_port.h"
#include "positioning/utm_converter.h"

namespace gpr {

class ProfileStore;

// Output formats ("Output format" in "GPS Settings"); any other value names files without an extension and
// writes no lines.
enum GpsOutputFormat : int { GPS_FORMAT_COR = 0, GPS_FORMAT_FRI = 1, GPS_FORMAT_UTM = 2, GPS_FORMAT_GGA = 3 };

// What the writers read from the application: the profile, the current fix (copied under the fix lock) and
// the port's current sentence (copied under the sentence lock).
struct GpsFileLinks {
    ProfileStore* profile = nullptr;
    std::function<GpsFix()> currentFix;
    std::function<std::string()> currentSentence;
};

class KGPSData : public IGpsFile {
public:
    explicit KGPSData(const GpsFileLinks* links = nullptr) : m_links(links) {}
    ~KGPSData() override;
    KGPSData(const KGPSData&) = delete;
    KGPSData& operator=(const KGPSData&) = delete;

    void SetLinks(const GpsFileLinks* links) { m_links = links; }

    // The name from the channel's ".rd3" path: its extension replaced by the format's.
    void SetFileName(const std::string& rd3Path) override;
    // Opens the file for appending; 1 when open, 0 otherwise (also when already open).
    int Open(int traceCount) override;
    int Close() override;
    std::string Path() const override { return m_strFileName; }
    // One line for the current fix tagged with traceCount; 0 when the file is not open, else 1.
    int WriteRecord(int traceCount) override;
    int LastTrace() const override { return m_nLastTrace; }
    bool IsOpened() const { return m_bOpened; }

    // The format shared by all writers, as SetFileName or Open last read it.
    static int OutputFormat() { return s_nOutputFormat.load(std::memory_order_relaxed); }

private:
    void ReadOutputFormat();

    const GpsFileLinks* m_links;
    std::string m_strFileName;
    int m_nLastTrace = 0;
    UtmConverter m_utm;
    double m_dNorthing = 0.0;
    double m_dEasting = 0.0;
    std::string m_szZone;
    char m_chSeparator = '\t';
    TextWriter m_file;
    bool m_bOpened = false;

    static std::atomic<int> s_nOutputFormat;
};

}  // namespace gpr
