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
class HeldFolder;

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
    // removed or released; false when it could not be written (Error() tells why). A record this object
    // held before is released first.
    bool Write(const std::string& appDataDir, const CRadarData& data);
    // The record follows its set's folder: when the folder was renamed or moved since Write, the record is
    // replaced (whole, in one rename) by one naming the folder where it is now, so that a crash after the
    // rename is repaired. False when that replacement failed (the record then names the old place).
    bool Follow();
    // Removes this record: only the file it made, never one that took its name since.
    void Remove();
    // Gives the lock up, leaving the file for the next start.
    void Release();
    bool Held() const { return m_fd >= 0; }
    std::string Path() const;
    // The system's error number of the last Write or Follow that failed (0: none).
    int Error() const { return m_error; }
    // Takes over a record file that a start found and locked (fd in the folder dirFd), to remove or
    // release it later; both descriptors are its own from now on.
    void Adopt(int dirFd, int fd, std::string name);
    // The folder the record names now.
    const std::string& Folder() const { return m_folder; }

private:
    std::string Text() const;
    int m_dirFd = -1;   // the application-data folder
    int m_fd = -1;      // the record, locked
    std::string m_dir;  // that folder's path
    std::string m_name; // the record's name in it
    int m_error = 0;
    // What it names, to name it again where the folder went.
    std::string m_folder, m_setName;
    std::vector<std::string> m_stems;
    std::shared_ptr<const HeldFolder> m_setFolder;
};

// The records in the folder (paths), whoever holds them.
std::vector<std::string> RecordPaths(const std::string& appDataDir);

struct HeaderProblem {
    std::string file;    // the header, its ".rd3", or the data folder
    std::string reason;  // the system's reason, or why the file is not one the repair may touch
};

struct RepairResult {
    std::string set;   // the data folder and the measurement name (or the record, when it could not be read)
    int headers = 0;   // headers named
    int repaired = 0;  // rewritten with the count of their ".rd3" (and read back so)
    int agreed = 0;    // already counting their ".rd3"
    // Every header that could not be repaired, in record order; empty when all agree or were repaired.
    std::vector<HeaderProblem> problems;
    // The record stays for a later start: its folder is absent or holds nothing of the set (a stick not
    // plugged in), a file cannot be read now, or a header could not be written. Otherwise Finish removes
    // it, once the operator was told.
    bool kept = false;
    // The record, still locked by this start until Finish (or the result's end) gives it up; null for a
    // kept record, whose lock is given up at once (keptPath names it, for the operator to let go of it).
    std::shared_ptr<Record> record;
    std::string keptPath;
};

// Every record whose owner is gone: each named header whose "LAST TRACE" disagrees with the whole traces of
// its ".rd3" gets that count (and the "STOP POSITION" that goes with it), rewritten in place; every other
// byte of the set stays as it is. Only the set's own files are touched: a ".rad" and its ".rd3" in the
// record's folder named after the set, regular files of this user with one name, no symbolic links, a
// count a header can hold. Records held by a running copy are left alone; a record that cannot be read
// (not a regular file of this user, unreadable) is told, kept.
std::vector<RepairResult> RepairInterrupted(const std::string& appDataDir);

// After the operator was told: removes the record unless it is kept (or, when kept, the operator let go
// of it), and gives its lock up. A result never finished (the program ended first) leaves its record, to
// be told again.
void Finish(RepairResult& result, bool letGo = false);

// What the operator is told of one result: the success text only when no header failed; otherwise how many
// were repaired, each file that was not with its reason, and whether a later start tries again.
std::string Describe(const RepairResult& result);

}  // namespace recording_marker
}  // namespace gpr
