#pragma once
// The record of a recording in progress: the file "open_recording" in the program's application-data folder,
// naming the set and the header and sample file of each recording channel. It is written when a recording
// starts and removed once its stop has written the final headers, so one found at start-up names a set that
// a crash, a kill or a power loss interrupted. It lives in one fixed place: finding it needs no search of
// data folders, which the operator may have changed since.
#include <optional>
#include <string>

namespace gpr {

class CRadarData;

namespace recording_marker {

std::string MarkerPath(const std::string& appDataDir);
// Names the store's recording channels; false when it could not be written (or no folder is given).
bool Write(const std::string& appDataDir, const CRadarData& data);
void Remove(const std::string& appDataDir);

struct RepairResult {
    std::string set;   // the data folder and the measurement name
    int headers = 0;   // headers named
    int repaired = 0;  // rewritten with the count of their ".rd3"
    int failed = 0;    // could not be read or written
};
// With a marker: every named header whose "LAST TRACE" disagrees with the whole traces of its ".rd3" gets
// that count (and the "STOP POSITION" that goes with it); every other byte of the set stays as it is. The
// marker goes unless a header could not be written (a full disk): the next start tries again.
// nullopt without a marker.
std::optional<RepairResult> RepairInterrupted(const std::string& appDataDir);

}  // namespace recording_marker
}  // namespace gpr
