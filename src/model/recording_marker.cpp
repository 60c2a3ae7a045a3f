#include "model/recording_marker.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "model/radar_data.h"
#include "platform/paths.h"
#include "platform/text_file.h"

namespace gpr::recording_marker {

namespace {

constexpr std::string_view kSetKey = "SET:";
constexpr std::string_view kRadKey = "RAD:";
constexpr std::string_view kRd3Key = "RD3:";

bool StartsWith(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

// The header text with the line that starts with key replaced (appended when there is none), line ends kept.
std::string ReplaceLine(const std::string& text, std::string_view key, const std::string& line) {
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (StartsWith(std::string_view(text).substr(at, end - at), key)) {
            size_t cut = end;
            if (cut > at && text[cut - 1] == '\r') --cut;
            return text.substr(0, at) + line + text.substr(cut);
        }
        at = end + 1;
    }
    return text + line + "\r\n";
}

enum class Outcome { Agrees, Repaired, Unreadable, WriteFailed };

// One header against its ".rd3": whole traces only; nothing but the two count lines changes.
Outcome RepairHeader(const std::string& radPath, const std::string& rd3Path) {
    const std::optional<std::string> text = ReadWholeFile(radPath);
    struct stat st {};
    if (!text || ::stat(rd3Path.c_str(), &st) != 0) return Outcome::Unreadable;
    CRadHeader h;
    h.ParseText(*text);
    if (h.m_nSamples < 1) return Outcome::Unreadable;
    const int64_t traces = std::min<int64_t>(st.st_size / h.m_nSamples / 2, INT32_MAX);
    if (traces == h.m_nLastTrace) return Outcome::Agrees;
    const auto count = static_cast<int32_t>(traces);
    std::string fixed = ReplaceLine(*text, "LAST TRACE:", CRadHeader::LastTraceLine(count));
    fixed = ReplaceLine(fixed, "STOP POSITION:", CRadHeader::StopPositionLine(count, h.m_dInterval));
    return RewriteTextFile(radPath, fixed) == 0 ? Outcome::Repaired : Outcome::WriteFailed;
}

}  // namespace

std::string MarkerPath(const std::string& appDataDir) { return JoinPath(appDataDir, "open_recording"); }

bool Write(const std::string& appDataDir, const CRadarData& data) {
    if (appDataDir.empty()) return false;
    std::string text = std::string(kSetKey) + JoinPath(data.m_ctx.DataFolder(), data.m_strFileName) + "\r\n";
    for (const auto& slot : data.m_channel)
        for (const auto& ch : slot) {
            if (!ch.IsRecording()) continue;
            text += std::string(kRadKey) + ch.m_strRadPath + "\r\n";
            text += std::string(kRd3Key) + ch.m_strRd3Path + "\r\n";
        }
    return RewriteTextFile(MarkerPath(appDataDir), text) == 0;
}

void Remove(const std::string& appDataDir) {
    if (!appDataDir.empty()) ::unlink(MarkerPath(appDataDir).c_str());
}

std::optional<RepairResult> RepairInterrupted(const std::string& appDataDir) {
    if (appDataDir.empty()) return std::nullopt;
    LineReader reader;
    if (!reader.Open(MarkerPath(appDataDir))) return std::nullopt;
    RepairResult result;
    std::string line, rad;
    bool keep = false;
    while (reader.ReadLine(line, PATH_MAX) == LineReader::Result::Line) {
        const std::string_view v = std::string_view(line);
        if (StartsWith(v, kSetKey)) result.set = line.substr(kSetKey.size());
        if (StartsWith(v, kRadKey)) rad = line.substr(kRadKey.size());
        if (!StartsWith(v, kRd3Key) || rad.empty()) continue;
        ++result.headers;
        const Outcome o = RepairHeader(rad, line.substr(kRd3Key.size()));
        if (o == Outcome::Repaired) ++result.repaired;
        if (o == Outcome::Unreadable || o == Outcome::WriteFailed) ++result.failed;
        // A header that could not be written may take its count at a later start.
        keep = keep || o == Outcome::WriteFailed;
        rad.clear();
    }
    if (!keep) Remove(appDataDir);
    return result;
}

}  // namespace gpr::recording_marker
