#pragma once
// The user's profile of named values in sections (what the program keeps in the registry elsewhere).
// IniProfileStore persists every write at once (temporary file + rename), like a registry would, unless
// the writes are held by a WriteBatch: then they persist once, when the outermost batch ends. Like a
// registry it is written value by value: a save puts only the values this copy changed over what the file
// holds now, so two copies of the program never undo each other's values. An owner that saves on a thread
// of its own defers the saves (DeferSaves): a write then only tells it the store changed.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace gpr {

class ProfileStore {
public:
    virtual ~ProfileStore() = default;
    int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue) const;
    std::string GetProfileString(const std::string& section, const std::string& entry,
                                 const std::string& defaultValue = {}) const;
    std::optional<std::vector<uint8_t>> GetProfileBinary(const std::string& section, const std::string& entry) const;
    bool WriteProfileInt(const std::string& section, const std::string& entry, int value);
    bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value);
    bool WriteProfileBinary(const std::string& section, const std::string& entry, const std::vector<uint8_t>& value);
    bool DeleteEntry(const std::string& section, const std::string& entry);
    bool HasEntry(const std::string& section, const std::string& entry) const;

    using Section = std::map<std::string, std::string>;
    using Sections = std::map<std::string, Section>;
    using Changes = std::map<std::string, std::map<std::string, std::optional<std::string>>>;
    Sections Snapshot() const;
    // Whether this copy changed values that are not on disk yet.
    bool HasChanges() const;

    // Holds the store's writes while it lives, so that a run of writes costs one persist (and a failed
    // persist keeps the whole old state on disk, not half of the run). Batches nest; the outermost
    // persists, and only when something changed. Ok(): every persist so far succeeded.
    class WriteBatch {
    public:
        explicit WriteBatch(ProfileStore& store);
        ~WriteBatch();
        WriteBatch(const WriteBatch&) = delete;
        WriteBatch& operator=(const WriteBatch&) = delete;
        // Ends the batch now; false when its persist failed. The destructor then does nothing more.
        bool Commit();

    private:
        ProfileStore* m_store;
    };

protected:
    // Called with the lock held after every change; returns false when the change could not be kept.
    virtual bool Persist() { return true; }
    // Called with the lock held for every write, before an unchanged value is skipped.
    virtual void OnWrite(const std::string& /*section*/, const std::string& /*entry*/, const std::string& /*value*/) {}

    // The values this copy changed since it loaded (nullopt: deleted), until a persist clears them.
    Changes m_changes;

    mutable std::recursive_mutex m_mutex;
    // Values as stored text: integers in decimal, binary as "hex:" + lower-case hex digits.
    std::map<std::string, Section> m_sections;

private:
    std::optional<std::string> Raw(const std::string& section, const std::string& entry) const;
    bool Set(const std::string& section, const std::string& entry, std::string value);
    bool Changed();  // persists now, or marks the batch dirty

    int m_batchDepth = 0;
    bool m_batchDirty = false;
};

// INI file: "[section]" lines, "entry=value" lines; backslash escapes for "\\", "\n", "\r", "\t", and in
// entries and section names "=", "[", "]", ";" and "#" (so no key line reads as a comment or a section).
// Lines end in CR LF; LF-only files read the same.
class IniProfileStore : public ProfileStore {
public:
    struct SaveResult {
        bool ok = false;
        bool lockTimedOut = false;  // another process held the lock past the wait: saved without it
        int error = 0;              // errno of a failure
    };
    explicit IniProfileStore(std::string path);
    // The default file: $XDG_CONFIG_HOME/Quenra Brantiq/<program>.ini
    static std::string DefaultPath(const std::string& program);
    // false when the file exists but cannot be read, is not a regular file or is too large (a missing file
    // is empty, true); either way the store is left empty.
    bool Load();
    // Under the lock file "<path>.lock": re-reads the file, puts this copy's changes over it and writes it
    // back (temporary file + rename); false on any failure, the old file kept and the changes still owed.
    // The lock is waited for at most LockWaitMs(); past it the save goes on without it, and what it wrote
    // stays owed to the next save.
    bool Save();
    // The same with the lock waited for until `lockDeadline`, or until giveUp() says so. The store's
    // values stay readable and writable meanwhile: only the file work runs outside its lock, and only the
    // changes that were written are cleared (one made during the save stays owed).
    SaveResult SaveMerged(std::chrono::steady_clock::time_point lockDeadline,
                          const std::function<bool()>& giveUp = {});
    // From now on a change does not save: it calls onChange (with the store's lock held; it must not
    // block) and the owner saves. Null: every change saves at once again.
    void DeferSaves(std::function<void()> onChange);
    const std::string& Path() const { return m_path; }
    static constexpr int kLockWaitMs = 3000;
    void SetLockWaitMs(int ms) { m_lockWaitMs = ms; }
    int LockWaitMs() const { return m_lockWaitMs; }

protected:
    bool Persist() override;

private:
    std::string m_path;
    int m_lockWaitMs = kLockWaitMs;
    std::function<void()> m_onChange;
    std::mutex m_saveMutex;  // one save of this copy at a time
};

std::string EscapeIni(const std::string& text, bool isKey);
std::string UnescapeIni(const std::string& text);

}  // namespace gpr
