#include "model/recording_marker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>

#include "model/radar_data.h"
#include "model/trace.h"
#include "platform/locked_file.h"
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
// Bounds on what a start reads: the size of a record, the channels it may name, a header.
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
    if (o.kind == Kind::Agrees) ++r.agreed;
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
    int missing = 0;
    for (const Pair& pair : p.pairs) {
        if (!NamedBySet(p, pair)) {
            Count(r, {Kind::Refused, pair.rad, "not a file of this recording"});
            continue;
        }
        const Outcome o = RepairHeader(pair.rad, pair.rd3);
        if (o.kind == Kind::Missing) ++missing;
        Count(r, o);
    }
    // Nothing of the set in a folder that is there: a mount point with its medium out. Kept, as an absent
    // folder, for the start that finds the files back.
    if (!p.pairs.empty() && missing == static_cast<int>(p.pairs.size())) {
        r.problems.clear();
        r.problems.push_back({p.folder, "none of the recording's files is in the folder (a medium not plugged in?)"});
        r.kept = true;
        return r;
    }
    if (p.extraPairs > 0)
        r.problems.push_back({p.folder, CFormat("%d more headers than a recording has were not touched", p.extraPairs)});
    return r;
}

// One record, when nobody holds it: repaired; the result holds it locked until it is finished. A record
// that cannot be read is told and kept; one a running copy holds, or that went meanwhile, is not ours.
std::optional<RepairResult> RepairRecord(int dirFd, const std::string& dir, const std::string& name, bool legacy) {
    struct stat st {};
    const int fd = OpenLockedIfFree(dirFd, name, &st);
    if (fd < 0) {
        if (errno == EWOULDBLOCK || errno == ESTALE || errno == ENOENT) return std::nullopt;
        RepairResult r;
        r.set = JoinPath(dir, name);
        r.problems.push_back({r.set, errno == EINVAL || errno == ELOOP ? "not a regular file" : Reason(errno)});
        r.kept = true;
        return r;
    }
    auto held = std::make_shared<Record>();
    const int ownDir = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    held->Adopt(ownDir, fd, name);  // closed with it on every way out
    RepairResult r;
    r.set = JoinPath(dir, name);
    r.record = held;
    r.kept = true;
    if (st.st_uid != ::geteuid()) {
        r.problems.push_back({r.set, "owned by another user"});
        return r;
    }
    const std::optional<std::string> content = ReadFd(fd, kMaxRecordBytes);
    if (!content) {
        r.problems.push_back({r.set, Reason(errno)});
        return r;
    }
    r = RepairSet(ParseRecord(*content, legacy));
    r.record = std::move(held);
    return r;
}

}  // namespace

bool Record::Write(const std::string& appDataDir, const CRadarData& data) {
    Release();
    m_error = ENOENT;
    if (appDataDir.empty()) return false;
    m_folder = data.m_ctx.DataFolder();
    m_setName = data.m_strFileName;
    m_stems.clear();
    for (const auto& slot : data.m_channel)
        for (const auto& ch : slot) {
            if (!ch.IsRecording()) continue;
            const auto base = [](const std::string& path) {
                const size_t slash = path.rfind('/');
                return slash == std::string::npos ? path : path.substr(slash + 1);
            };
            m_stems.push_back(base(ch.m_strRadPath));
            m_stems.push_back(base(ch.m_strRd3Path));
        }
    // Held from now on: a rename of the data folder while recording is seen by Follow.
    if (!m_folder.empty()) m_setFolder = HeldFolder::Open(m_folder);
    const int dirFd = OpenLockableFolder(appDataDir);
    if (dirFd < 0) {
        m_error = errno;
        return false;
    }
    m_dirFd = dirFd;
    m_dir = appDataDir;
    const std::string text = Text();
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 16; ++attempt) {
        // A fresh name per record: the pid and a counter, then random tails should another copy have it.
        const std::string name = CFormat("%s-%d-%u%s", kRecordName, static_cast<int>(::getpid()), serial++,
                                         attempt == 0 ? "" : CFormat("-%d", attempt).c_str());
        const int fd = CreateLockedFile(m_dirFd, name, text);
        if (fd >= 0) {
            m_fd = fd;
            m_name = name;
            m_error = 0;
            return true;
        }
        m_error = errno;
        if (m_error != EEXIST) break;
    }
    Release();
    return false;
}

std::string Record::Text() const {
    std::string text = std::string(kSetKey) + Escape(JoinPath(m_folder, m_setName)) + "\r\n";
    text += std::string(kFolderKey) + Escape(m_folder) + "\r\n";
    text += std::string(kNameKey) + Escape(m_setName) + "\r\n";
    for (size_t i = 0; i + 1 < m_stems.size(); i += 2) {
        text += std::string(kRadKey) + Escape(JoinPath(m_folder, m_stems[i])) + "\r\n";
        text += std::string(kRd3Key) + Escape(JoinPath(m_folder, m_stems[i + 1])) + "\r\n";
    }
    return text;
}

bool Record::Follow() {
    if (m_fd < 0 || !m_setFolder) return true;
    const std::optional<std::string> now = m_setFolder->CurrentPath();
    // Removed: nothing to follow (the stop tells what the folder's loss cost).
    if (!now) return true;
    const auto trimmed = [](std::string path) {
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        return path;
    };
    if (trimmed(*now) == trimmed(m_folder)) return true;
    const std::string before = m_folder;
    m_folder = *now + "/";
    const int fd = ReplaceLockedFile(m_dirFd, m_name, Text());
    if (fd < 0) {
        m_error = errno;
        m_folder = before;
        return false;
    }
    ::close(m_fd);
    m_fd = fd;
    m_error = 0;
    return true;
}

void Record::Remove() {
    if (m_fd < 0) return;
    RemoveIfSame(m_dirFd, m_name, m_fd);
    Release();
}

void Record::Adopt(int dirFd, int fd, std::string name) {
    Release();
    m_dirFd = dirFd;
    m_fd = fd;
    m_name = std::move(name);
}

void Record::Release() {
    if (m_fd >= 0) ::close(m_fd);
    if (m_dirFd >= 0) ::close(m_dirFd);
    m_fd = m_dirFd = -1;
    m_name.clear();
    m_setFolder.reset();
}

std::string Record::Path() const { return m_name.empty() ? std::string() : JoinPath(m_dir, m_name); }

std::vector<std::string> RecordPaths(const std::string& appDataDir) {
    std::vector<std::string> paths;
    if (appDataDir.empty()) return paths;
    const UniqueFd dir(OpenLockableFolder(appDataDir));
    if (dir.get() < 0) return paths;
    for (const std::string& name : NamesWithPrefix(dir.get(), kRecordName)) paths.push_back(JoinPath(appDataDir, name));
    return paths;
}

std::vector<RepairResult> RepairInterrupted(const std::string& appDataDir) {
    std::vector<RepairResult> results;
    if (appDataDir.empty()) return results;
    const UniqueFd dir(OpenLockableFolder(appDataDir));
    if (dir.get() < 0) return results;
    // Temporaries of a start that died before its record got its name.
    RemoveUnlockedTemporaries(dir.get(), kRecordName);
    // Every record: kept ones of earlier starts must not keep a real one from its repair.
    for (const std::string& name : NamesWithPrefix(dir.get(), kRecordName)) {
        auto r = RepairRecord(dir.get(), appDataDir, name, name == kRecordName);
        if (!r) continue;
        // A kept record holds nothing of this start's: its lock is given up now, so that any number of
        // them costs no descriptors; letting go of it takes it again.
        if (r->kept) {
            if (r->record) r->record->Release();
            r->record.reset();
            r->keptPath = JoinPath(appDataDir, name);
        }
        results.push_back(std::move(*r));
    }
    return results;
}

void Finish(RepairResult& r, bool letGo) {
    if (r.kept && letGo && !r.keptPath.empty()) {
        const size_t slash = r.keptPath.rfind('/');
        const UniqueFd dir(OpenLockableFolder(r.keptPath.substr(0, slash + 1)));
        const std::string name = r.keptPath.substr(slash + 1);
        const UniqueFd fd(dir.get() < 0 ? -1 : OpenLockedIfFree(dir.get(), name));
        if (fd.get() >= 0) RemoveIfSame(dir.get(), name, fd.get());
    }
    if (!r.record) return;
    if (r.kept)
        r.record->Release();
    else
        r.record->Remove();
    r.record.reset();
}

std::string Describe(const RepairResult& r) {
    if (r.problems.empty()) return CFormat(LoadStringText(IDS_RECORDING_REPAIRED).c_str(), r.set.c_str());
    // The headers that now count their data: repaired, or right already.
    std::string text = CFormat(LoadStringText(IDS_RECORDING_NOT_REPAIRED).c_str(), r.set.c_str(),
                               r.repaired + r.agreed, r.headers);
    for (const HeaderProblem& p : r.problems) text += "\n" + p.file + ": " + p.reason;
    return text + "\n" + LoadStringText(r.kept ? IDS_RECORDING_REPAIR_LATER : IDS_RECORDING_REPAIR_DROPPED);
}

}  // namespace gpr::recording_marker
