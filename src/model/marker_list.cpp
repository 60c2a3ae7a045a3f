#include "model/marker_list.h"

#include <cstdio>
#include <optional>

#include "model/text_helpers.h"
#include "platform/config_file.h"

namespace gpr {

namespace {

constexpr size_t kMaxMarkerLine = 253;

// Splits at tabs; a run of tabs is one separator and leading tabs are skipped.
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == '\t') ++i;
        if (i >= line.size()) break;
        size_t j = line.find('\t', i);
        if (j == std::string_view::npos) j = line.size();
        fields.push_back(line.substr(i, j - i));
        i = j;
    }
    return fields;
}

// A marker from a line "trace<TAB>number<TAB>type"; none when a field is missing or the trace or the number
// is negative or no number.
std::optional<RadarMarker> ParseMarkerLine(std::string_view line) {
    std::vector<std::string_view> fields = SplitTabs(line);
    if (fields.size() < 3) return std::nullopt;
    int trace = ParseInt(fields[0]);
    auto number = static_cast<int16_t>(ParseInt(fields[1]));
    auto type = static_cast<int16_t>(ParseInt(fields[2]));
    if (trace < 0 || number < 0) return std::nullopt;
    return RadarMarker{trace, number, type};
}

}  // namespace

int CMarkerList::AddMarker(int32_t trace, int16_t number, int16_t type) {
    m_markers.push_back(RadarMarker{trace, number, type});
    if (!m_file.IsOpen()) return 6;
    // Flushed at once: a marker must survive a crash as the traces before it do.
    bool ok = m_file.Printf("%d\t%d\t%d\n", trace, number, type);
    ok = m_file.Flush() && ok;
    return ok ? 0 : 6;
}

int CMarkerList::Create() {
    Close(true);
    if (m_strPath.empty() || !m_file.Open(m_strPath, TextWriter::Mode::Truncate)) return 5;
    m_file.WriteLine("HEADER VERSION:100");
    m_file.Flush();
    return 0;
}

void CMarkerList::Close(bool clearList) {
    if (m_file.IsOpen()) m_file.Close();
    if (clearList) m_markers.clear();
}

int CMarkerList::Load() {
    Close(true);
    std::FILE* f = OpenRegularFileForReading(m_strPath);
    if (!f) return 5;

    // Lines are read by hand: a line longer than the limit is skipped whole, and a last line without a
    // line end is not used (it may be a line cut short by a crash).
    std::string line;
    bool tooLong = false, first = true;
    for (int c; (c = std::getc(f)) != EOF;) {
        if (c != '\n') {
            if (line.size() < kMaxMarkerLine + 1)
                line.push_back(static_cast<char>(c));
            else
                tooLong = true;
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > kMaxMarkerLine) tooLong = true;
        if (!first && !tooLong) {  // the first line is the header
            if (std::optional<RadarMarker> m = ParseMarkerLine(line)) m_markers.push_back(*m);
        }
        first = false;
        tooLong = false;
        line.clear();
    }
    std::fclose(f);
    return 0;
}

}  // namespace gpr
