#pragma once
// Markers of one slot and channel and their ".mrk" text file: a line "HEADER VERSION:100", then one line
// "trace<TAB>number<TAB>type" per marker, each written and flushed when the marker is set.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text_file.h"

namespace gpr {

struct RadarMarker {
    int32_t m_nTrace = 0;   // trace number, or the position count with the distance trigger
    int16_t m_nNumber = 0;  // 0 for markers set by the keys
    int16_t m_nType = 0;    // the marker key 1..9 (a foreign file may hold anything)
};

class CMarkerList {
public:
    CMarkerList() = default;
    CMarkerList(const CMarkerList&) = delete;
    CMarkerList& operator=(const CMarkerList&) = delete;

    // Adds the marker, and its line when a file is open: 0 when the line reached the file, else 6.
    int AddMarker(int32_t trace, int16_t number, int16_t type);
    // Clears the list and creates the file at m_strPath with its header line: 0, or 5.
    int Create();
    void Close(bool clearList);
    // Clears the list and reads the markers of m_strPath: 0, or 5 when it cannot be opened.
    int Load();
    bool IsOpen() const { return m_file.IsOpen(); }

    TextWriter m_file;
    std::string m_strPath;
    std::vector<RadarMarker> m_markers;
};

}  // namespace gpr
