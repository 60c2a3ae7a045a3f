#pragma once
// The recent-file list of the File menu: at most four paths, newest first, kept in a profile section of
// its own ("File1" .. "File4").
#include <functional>
#include <string>
#include <vector>

namespace gpr {

class ProfileStore;

class RecentFileList {
public:
    static constexpr size_t kSize = 4;
    static constexpr const char* kSection = "Recent File List";

    // Puts path first (removing an earlier entry of the same path); the oldest falls off.
    void Add(const std::string& path);
    void Remove(size_t index);
    void Remove(const std::string& path);
    const std::vector<std::string>& Entries() const { return m_entries; }
    size_t Size() const { return m_entries.size(); }

    // Reads "File1".."File4"; empty, duplicate and over-long (more than 4096 bytes) values are skipped.
    void Load(const ProfileStore& store);
    // Writes the entries and removes the keys of entries that are gone.
    bool Save(ProfileStore& store) const;
    // Called after every change of the entries.
    std::function<void()> onChange;

private:
    std::vector<std::string> m_entries;
};

}  // namespace gpr
