#include "platform/profile_store.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <thread>

#include "platform/paths.h"
#include "platform/text_file.h"

namespace gpr {

namespace {
constexpr const char* kHexPrefix = "hex:";

std::string ToHex(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string s = kHexPrefix;
    for (uint8_t b : bytes) {
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Copies line[from..] up to the first `stop` that is not escaped into `raw`, escapes kept; returns the
// stop's index, or the line's size when there is none.
size_t ScanEscaped(const std::string& line, size_t from, char stop, std::string& raw) {
    size_t i = from;
    for (; i < line.size() && line[i] != stop; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) raw.push_back(line[i++]);
        raw.push_back(line[i]);
    }
    return i;
}
}  // namespace

std::optional<std::string> ProfileStore::Raw(const std::string& section, const std::string& entry) const {
    std::lock_guard<std::recursive_mutex> lk(m_mutex);
    auto s = m_sections.find(section);
    if (s == m_sections.end()) return std::nullopt;
    auto e = s->second.find(entry);
    if (e == s->second.end()) return std::nullopt;
    return e->second;
}

bool ProfileStore::Changed() {
    if (m_batchDepth > 0) {
        m_batchDirty = true;
        return true;
    }
    return Persist();
}

bool ProfileStore::Set(const std::string& section, const std::string& entry, std::string value) {
    std::lock_guard<std::recursive_mutex> lk(m_mutex);
    OnWrite(section, entry, value);
    auto [it, added] = m_sections[section].try_emplace(entry);
    if (!added && it->second == value) return true;
    it->second = std::move(value);
    m_changes[section][entry] = it->second;
    return Changed();
}

ProfileStore::WriteBatch::WriteBatch(ProfileStore& store) : m_store(&store) {
    std::lock_guard<std::recursive_mutex> lk(store.m_mutex);
    ++store.m_batchDepth;
}

ProfileStore::WriteBatch::~WriteBatch() { Commit(); }

bool ProfileStore::WriteBatch::Commit() {
    if (!m_store) return true;
    ProfileStore& store = *m_store;
    m_store = nullptr;
    std::lock_guard<std::recursive_mutex> lk(store.m_mutex);
    if (--store.m_batchDepth > 0 || !store.m_batchDirty) return true;
    store.m_batchDirty = false;
    return store.Persist();
}

int ProfileStore::GetProfileInt(const std::string& section, const std::string& entry, int defaultValue) const {
    auto raw = Raw(section, entry);
    if (!raw) return defaultValue;
    size_t used = 0;
    long long v = CStrToInt64(*raw, &used);
    if (used == 0) return 0;  // a value that is not a number reads as 0
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

std::string ProfileStore::GetProfileString(const std::string& section, const std::string& entry,
                                           const std::string& defaultValue) const {
    auto raw = Raw(section, entry);
    return raw ? *raw : defaultValue;
}

std::optional<std::vector<uint8_t>> ProfileStore::GetProfileBinary(const std::string& section,
                                                                   const std::string& entry) const {
    auto raw = Raw(section, entry);
    if (!raw || raw->rfind(kHexPrefix, 0) != 0) return std::nullopt;
    std::string hex = raw->substr(4);
    if (hex.size() % 2 != 0) return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return out;
}

bool ProfileStore::WriteProfileInt(const std::string& section, const std::string& entry, int value) {
    return Set(section, entry, std::to_string(value));
}

bool ProfileStore::WriteProfileString(const std::string& section, const std::string& entry, const std::string& value) {
    return Set(section, entry, value);
}

bool ProfileStore::WriteProfileBinary(const std::string& section, const std::string& entry,
                                      const std::vector<uint8_t>& value) {
    return Set(section, entry, ToHex(value));
}

bool ProfileStore::DeleteEntry(const std::string& section, const std::string& entry) {
    std::lock_guard<std::recursive_mutex> lk(m_mutex);
    auto s = m_sections.find(section);
    if (s == m_sections.end() || s->second.erase(entry) == 0) return true;
    m_changes[section][entry] = std::nullopt;
    return Changed();
}

bool ProfileStore::HasEntry(const std::string& section, const std::string& entry) const {
    return Raw(section, entry).has_value();
}

bool ProfileStore::HasChanges() const {
    std::lock_guard<std::recursive_mutex> lk(m_mutex);
    return !m_changes.empty();
}

std::map<std::string, ProfileStore::Section> ProfileStore::Snapshot() const {
    std::lock_guard<std::recursive_mutex> lk(m_mutex);
    return m_sections;
}

// ---- INI ----

std::string EscapeIni(const std::string& text, bool isKey) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '=': out += isKey ? "\\=" : "="; break;
            case '[': out += isKey ? "\\[" : "["; break;
            case ']': out += isKey ? "\\]" : "]"; break;
            case ';': out += isKey ? "\\;" : ";"; break;
            case '#': out += isKey ? "\\#" : "#"; break;  // a key line must never read as a comment
            default: out.push_back(c);
        }
    }
    // Leading and trailing blanks survive a round trip.
    if (!out.empty() && out.front() == ' ') out.replace(0, 1, "\\s");
    if (!out.empty() && out.back() == ' ') out.replace(out.size() - 1, 1, "\\s");
    return out;
}

std::string UnescapeIni(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\' || i + 1 == text.size()) {
            out.push_back(c);
            continue;
        }
        char n = text[++i];
        switch (n) {
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 's': out.push_back(' '); break;
            default: out.push_back(n);
        }
    }
    return out;
}

IniProfileStore::IniProfileStore(std::string path) : m_path(std::move(path)) {}

std::string IniProfileStore::DefaultPath(const std::string& program) {
    return ProfileFolder() + "/" + program + ".ini";
}

namespace {
// The file's sections into out; false when it exists but cannot be read (a missing file is empty).
bool ReadIni(const std::string& path, ProfileStore::Sections& out) {
    out.clear();
    LineReader reader;
    // A missing file is an empty profile; a special or oversized one is refused and the defaults apply.
    if (!reader.Open(path)) return reader.OpenStatus() == ConfigFileStatus::Missing;
    std::string line, section;
    for (;;) {
        auto r = reader.ReadLine(line, 1 << 20);
        if (r == LineReader::Result::End) break;
        if (r == LineReader::Result::TooLong || line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            std::string raw;
            if (ScanEscaped(line, 1, ']', raw) < line.size()) section = UnescapeIni(raw);
            continue;
        }
        std::string rawKey;
        const size_t eq = ScanEscaped(line, 0, '=', rawKey);
        if (eq == line.size()) continue;
        out[section][UnescapeIni(rawKey)] = UnescapeIni(line.substr(eq + 1));
    }
    return true;
}

void ApplyChanges(const ProfileStore::Changes& changes, ProfileStore::Sections& to) {
    for (const auto& [name, entries] : changes) {
        for (const auto& [key, value] : entries) {
            if (value) {
                to[name][key] = *value;
                continue;
            }
            auto s = to.find(name);
            if (s != to.end()) s->second.erase(key);
        }
    }
}

// Holds "<path>.lock" while it lives: one copy of the program reads and rewrites the profile at a time.
// The wait is bounded: a copy that never lets go (stopped, hung on a network home) must not keep this one
// from saving or from ending. Past the bound the save goes on without the lock; it still merges with what
// the file holds then.
class ProfileLock {
public:
    ProfileLock(const std::string& path, std::chrono::steady_clock::time_point deadline,
                const std::function<bool()>& giveUp)
        : m_fd(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (m_fd < 0) return;
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            if (std::chrono::steady_clock::now() >= deadline || (giveUp && giveUp())) {
                m_timedOut = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~ProfileLock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;
    bool TimedOut() const { return m_timedOut; }

private:
    int m_fd;
    bool m_timedOut = false;
};

// Drops from `owed` every change that `saved` wrote with the same value; a newer one stays.
void ClearSaved(const ProfileStore::Changes& saved, ProfileStore::Changes& owed) {
    for (const auto& [name, entries] : saved) {
        auto s = owed.find(name);
        if (s == owed.end()) continue;
        for (const auto& [key, value] : entries) {
            auto e = s->second.find(key);
            if (e != s->second.end() && e->second == value) s->second.erase(e);
        }
        if (s->second.empty()) owed.erase(s);
    }
}
}  // namespace

bool IniProfileStore::Load() {
    std::lock_guard<std::recursive_mutex> lk(m_mutex);
    m_changes.clear();
    return ReadIni(m_path, m_sections);
}

void IniProfileStore::DeferSaves(std::function<void()> onChange) {
    std::lock_guard<std::recursive_mutex> lk(m_mutex);
    m_onChange = std::move(onChange);
}

bool IniProfileStore::Persist() {
    if (!m_onChange) return Save();
    m_onChange();
    return true;
}

bool IniProfileStore::Save() {
    return SaveMerged(std::chrono::steady_clock::now() + std::chrono::milliseconds(m_lockWaitMs)).ok;
}

IniProfileStore::SaveResult IniProfileStore::SaveMerged(std::chrono::steady_clock::time_point lockDeadline,
                                                        const std::function<bool()>& giveUp) {
    std::lock_guard<std::mutex> saving(m_saveMutex);
    Changes changes;
    {
        std::lock_guard<std::recursive_mutex> lk(m_mutex);
        changes = m_changes;
    }
    SaveResult result;
    size_t slash = m_path.rfind('/');
    if (slash != std::string::npos && slash > 0) CreateFolders(m_path.substr(0, slash));
    // Without the lock file (a folder we may not write) the save goes on: the rename below fails there too.
    ProfileLock lock(m_path, lockDeadline, giveUp);
    result.lockTimedOut = lock.TimedOut();
    Sections onDisk;
    // A file that cannot be read now is not merged with: writing it would lose what it holds.
    errno = 0;
    if (!ReadIni(m_path, onDisk)) {
        struct stat st {};
        result.error = ::stat(m_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? EISDIR : (errno ? errno : EIO);
        return result;
    }
    ApplyChanges(changes, onDisk);
    errno = 0;
    result.ok = SaveTextFileAtomic(m_path, [&onDisk](TextWriter& w) {
        for (const auto& [name, entries] : onDisk) {
            w.WriteLine("[" + EscapeIni(name, true) + "]");
            for (const auto& [key, value] : entries) w.WriteLine(EscapeIni(key, true) + "=" + EscapeIni(value, false));
            w.WriteLine("");
        }
        return w.Ok();
    });
    if (!result.ok) {
        result.error = errno ? errno : EIO;
        return result;
    }
    // Written without the lock, the changes stay owed: the holder may write over them from an older read.
    if (result.lockTimedOut) return result;
    std::lock_guard<std::recursive_mutex> lk(m_mutex);
    ClearSaved(changes, m_changes);
    return result;
}

}  // namespace gpr
