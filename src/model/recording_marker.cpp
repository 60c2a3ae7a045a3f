#include "model/recording_marker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>

#include "model/radar_data.h"
#include "model/trace.h"
#include "platform/paths.h"
#include "platform/text_file.h"
#include "platform/unique_fd.h"
#include "resources/string_table.h"

namespace gpr::recording_marker {

namespace {

constexpr std::string_view kSetKey = "SET:";
constexpr std::string_view kFolderKey = "FOLDER:";
constexpr std::string_view kNameKey = "NAME:";
constexpr std::string_view kRadKey = "RAD:";
constexpr std::string_view kRd3Key = "RD3:";
// Bounds on what a start reads: records, the size of one, the channels it may name, a header.
constexpr size_t kMaxRecords = 64;
constexpr size_t kMaxRecordBytes = 64 * 1024;
constexpr int kMaxPairs = 16;
constexpr size_t kMaxHeaderBytes = 64 * 1024;

bool StartsWith(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

// A path in one line of a record: backslash, CR and LF escaped, so no name can split the record.
std::string Escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

std::string Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char n = text[++i];
        out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    }
    return out;
}

std::string Reason(int error) { return std::strerror(error); }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The path still names the file open on fd.
bool StillNames(const std::string& path, int fd) {
    struct stat byPath {}, byFd {};
    return ::lstat(path.c_str(), &byPath) == 0 && ::fstat(fd, &byFd) == 0 && SameFile(byPath, byFd);
}

int OpenNoFollow(const std::string& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::optional<std::string> ReadFd(int fd, size_t maxBytes) {
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(text.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return text;
        text.append(buf, static_cast<size_t>(n));
        if (text.size() > maxBytes) {
            errno = EFBIG;
            return std::nullopt;
        }
    }
}

// ---- one header ----

enum class Kind {
    Agrees,
    Repaired,
    Refused,      // not a file the repair may touch, or not one it can ever repair: told, then dropped
    Missing,      // gone from a folder that is there: told, then dropped
    Unreadable,   // cannot be read now: told, the record kept
    WriteFailed,  // could not be written: told, the record kept
};

struct Outcome {
    Kind kind;
    std::string file;
    std::string reason;
};

Outcome OpenFailure(const std::string& path, int error) {
    if (error == ELOOP) return {Kind::Refused, path, "a symbolic link, which the repair does not follow"};
    if (error == ENOENT) return {Kind::Missing, path, Reason(error)};
    return {Kind::Unreadable, path, Reason(error)};
}

// Only files the program made for the set: regular, this user's, one name.
std::optional<Outcome> RefuseForeign(const std::string& path, const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return Outcome{Kind::Refused, path, "not a regular file"};
    if (st.st_uid != ::geteuid()) return Outcome{Kind::Refused, path, "owned by another user"};
    if (st.st_nlink != 1) return Outcome{Kind::Refused, path, "the file has more than one name"};
    return std::nullopt;
}

// The text with every line that starts with key replaced (appended when there is none), line ends kept.
std::string ReplaceLines(const std::string& text, std::string_view key, const std::string& line) {
    std::string out;
    bool found = false;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (StartsWith(std::string_view(text).substr(at, end - at), key)) {
            size_t cut = end;
            if (cut > at && text[cut - 1] == '\r') --cut;
            out += line;
            out.append(text, cut, end - cut);
            found = true;
        } else {
            out.append(text, at, end - at);
        }
        if (end < text.size()) out += '\n';
        at = end + 1;
    }
    if (found) return out;
    if (!out.empty() && out.back() != '\n') out += "\r\n";
    return out + line + "\r\n";
}

// Writes the new count into the header in place, through a descriptor that must name the file that was
// read (radSt); then reads it back.
Outcome WriteCount(const std::string& rad, const struct stat& radSt, const std::string& text, int32_t count,
                   double interval) {
    std::string fixed = ReplaceLines(text, "LAST TRACE:", CRadHeader::LastTraceLine(count));
    fixed = ReplaceLines(fixed, "STOP POSITION:", CRadHeader::StopPositionLine(count, interval));
    const UniqueFd w(OpenNoFollow(rad, O_RDWR));
    if (w.get() < 0) return OpenFailure(rad, errno);
    struct stat st {};
    if (::fstat(w.get(), &st) != 0 || !SameFile(st, radSt))
        return {Kind::Unreadable, rad, "the file changed while it was repaired"};
    if (const int err = RewriteDescriptorInPlace(w.get(), fixed); err != 0) return {Kind::WriteFailed, rad, Reason(err)};
    const std::optional<std::string> back = ReadFd(w.get(), kMaxHeaderBytes);
    if (!back) return {Kind::WriteFailed, rad, Reason(errno)};
    CRadHeader check;
    check.ParseText(*back);
    if (check.m_nLastTrace != count)
        return {Kind::Refused, rad, CFormat("it still reads %d traces after the repair", check.m_nLastTrace)};
    return {Kind::Repaired, rad, {}};
}

// One header against its ".rd3": whole traces only; nothing but the two count lines changes.
Outcome RepairHeader(const std::string& rad, const std::string& rd3) {
    const UniqueFd r(OpenNoFollow(rad, O_RDONLY));
    if (r.get() < 0) return OpenFailure(rad, errno);
    struct stat radSt {};
    if (::fstat(r.get(), &radSt) != 0) return {Kind::Unreadable, rad, Reason(errno)};
    if (auto refused = RefuseForeign(rad, radSt)) return *refused;
    if (radSt.st_size > static_cast<off_t>(kMaxHeaderBytes)) return {Kind::Refused, rad, "too large for a header"};
    const std::optional<std::string> text = ReadFd(r.get(), kMaxHeaderBytes);
    if (!text) return {Kind::Unreadable, rad, Reason(errno)};

    const UniqueFd d(OpenNoFollow(rd3, O_RDONLY));
    if (d.get() < 0) return OpenFailure(rd3, errno);
    struct stat rd3St {};
    if (::fstat(d.get(), &rd3St) != 0) return {Kind::Unreadable, rd3, Reason(errno)};
    if (auto refused = RefuseForeign(rd3, rd3St)) return *refused;

    CRadHeader h;
    h.ParseText(*text);
    if (h.m_nSamples < 1 || h.m_nSamples > kMaxTraceSamples)
        return {Kind::Refused, rad, CFormat("no usable sample count (%d)", h.m_nSamples)};
    const int64_t traces = rd3St.st_size / h.m_nSamples / 2;
    if (traces > INT32_MAX) return {Kind::Refused, rd3, "holds more traces than a header can count"};
    if (traces == h.m_nLastTrace) return {Kind::Agrees, rad, {}};
    return WriteCount(rad, radSt, *text, static_cast<int32_t>(traces), h.m_dInterval);
}

// ---- one record ----

struct Pair {
    std::string rad, rd3;
};

struct Parsed {
    std::string set, folder, name;
    std::vector<Pair> pairs;
    int extraPairs = 0;  // beyond the bound: not touched
};

// One line of a record; a "RAD:" line waits in rad for the "RD3:" line that completes its pair.
void TakeLine(Parsed& p, std::string& rad, std::string_view line, bool legacy) {
    const auto value = [&](std::string_view key) {
        return legacy ? std::string(line.substr(key.size())) : Unescape(line.substr(key.size()));
    };
    if (StartsWith(line, kSetKey)) p.set = value(kSetKey);
    if (StartsWith(line, kFolderKey)) p.folder = value(kFolderKey);
    if (StartsWith(line, kNameKey)) p.name = value(kNameKey);
    if (StartsWith(line, kRadKey)) rad = value(kRadKey);
    if (!StartsWith(line, kRd3Key) || rad.empty()) return;
    if (static_cast<int>(p.pairs.size()) < kMaxPairs)
        p.pairs.push_back({rad, value(kRd3Key)});
    else
        ++p.extraPairs;
    rad.clear();
}

Parsed ParseRecord(const std::string& content, bool legacy) {
    Parsed p;
    std::string rad;
    for (size_t at = 0; at < content.size();) {
        size_t end = content.find('\n', at);
        if (end == std::string::npos) end = content.size();
        std::string_view line = std::string_view(content).substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        at = end + 1;
        TakeLine(p, rad, line, legacy);
    }
    // The single record of earlier versions names the set as one path.
    if (p.folder.empty() && p.name.empty()) {
        const size_t slash = p.set.rfind('/');
        p.folder = slash == std::string::npos ? std::string() : p.set.substr(0, slash + 1);
        p.name = slash == std::string::npos ? p.set : p.set.substr(slash + 1);
    }
    return p;
}

// The names the program gives the set's header and samples: one-slot, or per slot letter and channel digit.
bool NamedBySet(const Parsed& p, const Pair& pair) {
    if (p.folder.empty() || p.name.empty() || p.name == "." || p.name == ".." ||
        p.name.find('/') != std::string::npos)
        return false;
    std::vector<std::string> stems = {p.name};
    for (char slot = 'A'; slot <= 'H'; ++slot)
        for (char digit : {'1', '2'}) stems.push_back(p.name + "_" + slot + digit);
    return std::any_of(stems.begin(), stems.end(), [&](const std::string& stem) {
        return pair.rad == JoinPath(p.folder, stem + ".rad") && pair.rd3 == JoinPath(p.folder, stem + ".rd3");
    });
}

void Count(RepairResult& r, const Outcome& o) {
    if (o.kind == Kind::Repaired) ++r.repaired;
    if (o.kind == Kind::Agrees || o.kind == Kind::Repaired) return;
    r.problems.push_back({o.file, o.reason});
    // What cannot be read or written now may be at a later start; a refused or missing file never.
    r.kept = r.kept || o.kind == Kind::Unreadable || o.kind == Kind::WriteFailed;
}

RepairResult RepairSet(const Parsed& p) {
    RepairResult r;
    r.set = p.set.empty() ? JoinPath(p.folder, p.name) : p.set;
    r.headers = static_cast<int>(p.pairs.size()) + p.extraPairs;
    // A folder that is not there now (a stick not plugged in, a share not mounted): the next start tries.
    struct stat st {};
    if (!p.folder.empty() && ::stat(p.folder.c_str(), &st) != 0) {
        r.problems.push_back({p.folder, Reason(errno)});
        r.kept = true;
        return r;
    }
    for (const Pair& pair : p.pairs) {
        if (!NamedBySet(p, pair)) {
            Count(r, {Kind::Refused, pair.rad, "not a file of this recording"});
            continue;
        }
        Count(r, RepairHeader(pair.rad, pair.rd3));
    }
    if (p.extraPairs > 0)
        r.problems.push_back({p.folder, CFormat("%d more headers than a recording has were not touched", p.extraPairs)});
    return r;
}

// One record, when nobody holds it: repaired; the result holds it locked until it is finished.
std::optional<RepairResult> RepairRecord(const std::string& path, bool legacy) {
    const int fd = OpenNoFollow(path, O_RDWR);
    if (fd < 0) return std::nullopt;
    auto held = std::make_shared<Record>();
    held->Adopt(fd, path);  // closed with it on every way out
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return std::nullopt;
    // Held: a running copy of the program records that set.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return std::nullopt;
    // Removed or replaced while we waited for it: another start took care of it.
    if (!StillNames(path, fd)) return std::nullopt;
    const std::optional<std::string> content = ReadFd(fd, kMaxRecordBytes);
    if (!content) return std::nullopt;
    RepairResult r = RepairSet(ParseRecord(*content, legacy));
    r.record = std::move(held);
    return r;
}

// Temporary records of a start that died before the record got its name.
void RemoveStaleTemporaries(const std::string& appDataDir) {
    DIR* dir = ::opendir(appDataDir.c_str());
    if (!dir) return;
    const std::string prefix = std::string(".") + kRecordName + "-";
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir))
        if (StartsWith(e->d_name, prefix)) stale.push_back(JoinPath(appDataDir, e->d_name));
    ::closedir(dir);
    for (const std::string& path : stale) {
        const UniqueFd fd(OpenNoFollow(path, O_RDWR));
        if (fd.get() >= 0 && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && StillNames(path, fd.get()))
            ::unlink(path.c_str());
    }
}

std::string RecordText(const CRadarData& data) {
    const std::string folder = data.m_ctx.DataFolder();
    std::string text = std::string(kSetKey) + Escape(JoinPath(folder, data.m_strFileName)) + "\r\n";
    text += std::string(kFolderKey) + Escape(folder) + "\r\n";
    text += std::string(kNameKey) + Escape(data.m_strFileName) + "\r\n";
    for (const auto& slot : data.m_channel)
        for (const auto& ch : slot) {
            if (!ch.IsRecording()) continue;
            text += std::string(kRadKey) + Escape(ch.m_strRadPath) + "\r\n";
            text += std::string(kRd3Key) + Escape(ch.m_strRd3Path) + "\r\n";
        }
    return text;
}

// Gives the temporary file its record name, never over another record.
bool Publish(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a hard link fails on an existing name as well.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

}  // namespace

bool Record::Write(const std::string& appDataDir, const CRadarData& data) {
    Release();
    if (appDataDir.empty()) return false;
    const std::string text = RecordText(data);
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Locked before it has the name a start looks for, so no start ever takes a running record as
        // interrupted.
        std::string temporary = JoinPath(appDataDir, std::string(".") + kRecordName + "-XXXXXX");
        const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0) return false;
        const std::string path =
            JoinPath(appDataDir, std::string(kRecordName) + "-" + temporary.substr(temporary.size() - 6));
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || RewriteDescriptorInPlace(fd, text) != 0) {
            ::unlink(temporary.c_str());
            ::close(fd);
            return false;
        }
        if (Publish(temporary, path)) {
            m_fd = fd;
            m_path = path;
            return true;
        }
        const int error = errno;
        ::unlink(temporary.c_str());
        ::close(fd);
        if (error != EEXIST) return false;
    }
    return false;
}

void Record::Remove() {
    if (m_fd < 0) return;
    if (StillNames(m_path, m_fd)) ::unlink(m_path.c_str());
    Release();
}

void Record::Adopt(int fd, std::string path) {
    Release();
    m_fd = fd;
    m_path = std::move(path);
}

void Record::Release() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

std::vector<std::string> RecordPaths(const std::string& appDataDir) {
    std::vector<std::string> paths;
    DIR* dir = appDataDir.empty() ? nullptr : ::opendir(appDataDir.c_str());
    if (!dir) return paths;
    const std::string name = kRecordName, prefix = name + "-";
    while (const dirent* e = ::readdir(dir))
        if (e->d_name == name || StartsWith(e->d_name, prefix)) paths.push_back(JoinPath(appDataDir, e->d_name));
    ::closedir(dir);
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<RepairResult> RepairInterrupted(const std::string& appDataDir) {
    std::vector<RepairResult> results;
    if (appDataDir.empty()) return results;
    RemoveStaleTemporaries(appDataDir);
    const std::string legacy = JoinPath(appDataDir, kRecordName);
    std::vector<std::string> paths = RecordPaths(appDataDir);
    if (paths.size() > kMaxRecords) paths.resize(kMaxRecords);
    for (const std::string& path : paths)
        if (auto r = RepairRecord(path, path == legacy)) results.push_back(std::move(*r));
    return results;
}

void Finish(RepairResult& r) {
    if (!r.record) return;
    if (r.kept)
        r.record->Release();
    else
        r.record->Remove();
    r.record.reset();
}

std::string Describe(const RepairResult& r) {
    if (r.problems.empty()) return CFormat(LoadStringText(IDS_RECORDING_REPAIRED).c_str(), r.set.c_str());
    std::string text =
        CFormat(LoadStringText(IDS_RECORDING_NOT_REPAIRED).c_str(), r.set.c_str(), r.repaired, r.headers);
    for (const HeaderProblem& p : r.problems) text += "\n" + p.file + ": " + p.reason;
    return text + "\n" + LoadStringText(r.kept ? IDS_RECORDING_REPAIR_LATER : IDS_RECORDING_REPAIR_DROPPED);
}

}  // namespace gpr::recording_marker
