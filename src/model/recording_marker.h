#pragma once
// The records of recordings in progress: files "open_recording-XXXXXX" in the program's application-data
// folder, one per recording, each naming its set (data folder and measurement name) and the header and
// sample file of each recording channel. The program copy that records a set holds a lock on its record for
// as long as the recording runs, and removes the record once its stop has written the final headers. A
// record found at start-up whose lock nobody holds names a set that a crash, a kill or a power loss
// interrupted; a record another running copy holds is that copy's, and is left alone. The records live in
// one fixed folder: finding them needs no search of data folders, which the operator may have changed since.
#include <memory>
#include <string>
#include <vector>

namespace gpr {

class CRadarData;

namespace recording_marker {

// The file name every record starts with ("open_recording" alone: the single record of earlier versions).
inline constexpr const char* kRecordName = "open_recording";

// The record of one running recording, owned by the copy of the program that records the set.
class Record {
public:
    Record() = default;
    // Gives the lock up and leaves the file: a record not removed is repaired at a later start.
    ~Record() { Release(); }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    // A new record naming the store's recording channels, locked from before its name appears until it is
    // removed or released; false when it could not be written (or no folder is given). A record this
    // object held before is released first.
    bool Write(const std::string& appDataDir, const CRadarData& data);
    // Removes this record: only the file it made, never one that took its name since.
    void Remove();
    // Gives the lock up, leaving the file for the next start.
    void Release();
    bool Held() const { return m_fd >= 0; }
    const std::string& Path() const { return m_path; }
    // Takes over a record file that a start found and locked (fd), to remove or release it later.
    void Adopt(int fd, std::string path);

private:
    int m_fd = -1;
    std::string m_path;
};

// The records in the folder (paths), whoever holds them.
std::vector<std::string> RecordPaths(const std::string& appDataDir);

struct HeaderProblem {
    std::string file;    // the header, its ".rd3", or the data folder
    std::string reason;  // the system's reason, or why the file is not one the repair may touch
};

struct RepairResult {
    std::string set;   // the data folder and the measurement name
    int headers = 0;   // headers named
    int repaired = 0;  // rewritten with the count of their ".rd3" (and read back so)
    // Every header that could not be repaired, in record order; empty when all agree or were repaired.
    std::vector<HeaderProblem> problems;
    // The record stays for a later start: its folder is absent, a file cannot be read now, or a header
    // could not be written. Otherwise Finish removes it, once the operator was told.
    bool kept = false;
    // The record, still locked by this start until Finish (or the result's end) gives it up.
    std::shared_ptr<Record> record;
};

// Every record whose owner is gone: each named header whose "LAST TRACE" disagrees with the whole traces of
// its ".rd3" gets that count (and the "STOP POSITION" that goes with it), rewritten in place; every other
// byte of the set stays as it is. Only the set's own files are touched: a ".rad" and its ".rd3" in the
// record's folder named after the set, regular files of this user with one name, no symbolic links, a
// count a header can hold. Records held by a running copy are left alone.
std::vector<RepairResult> RepairInterrupted(const std::string& appDataDir);

// After the operator was told: removes the record unless it is kept, and gives its lock up. A result never
// finished (the program ended first) leaves its record, to be told again.
void Finish(RepairResult& result);

// What the operator is told of one result: the success text only when no header failed; otherwise how many
// were repaired, each file that was not with its reason, and whether a later start tries again.
std::string Describe(const RepairResult& result);

}  // namespace recording_marker
}  // namespace gpr
