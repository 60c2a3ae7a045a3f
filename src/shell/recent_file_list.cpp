/*
 * Keeps the File menu's recent paths in memory, newest first, and copies them to and from a
 * profile section with one key per slot.
 */
#include "shell/recent_file_list.h"

#include <algorithm>

#include "platform/profile_store.h"

namespace gpr {

namespace {
constexpr size_t kMaxPathBytes = 4096;
std::string Key(size_t i) { return "File" + std::to_string(i + 1); }
}  // namespace

void RecentFileList::Add(const std::string& path) {
    if (path.empty()) return;
    // Removing first moves a repeated path to the front instead of listing it twice. That Remove
    // can already fire onChange, so Add may fire it twice.
    Remove(path);
    m_entries.insert(m_entries.begin(), path);
    if (m_entries.size() > kSize) m_entries.resize(kSize);
    if (onChange) onChange();
}

void RecentFileList::Remove(size_t index) {
    if (index >= m_entries.size()) return;
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
    if (onChange) onChange();
}

void RecentFileList::Remove(const std::string& path) {
    if (std::erase(m_entries, path) > 0 && onChange) onChange();
}

void RecentFileList::Load(const ProfileStore& store) {
    m_entries.clear();
    for (size_t i = 0; i < kSize; ++i) {
        const std::string v = store.GetProfileString(kSection, Key(i));
        if (v.empty() || v.size() > kMaxPathBytes) continue;
        // When two keys hold the same path, the lower-numbered one is kept.
        if (std::find(m_entries.begin(), m_entries.end(), v) != m_entries.end()) continue;
        m_entries.push_back(v);
    }
}

bool RecentFileList::Save(ProfileStore& store) const {
    bool ok = true;
    for (size_t i = 0; i < kSize; ++i) {
        if (i < m_entries.size())
            ok = store.WriteProfileString(kSection, Key(i), m_entries[i]) && ok;
        else if (store.HasEntry(kSection, Key(i)))
            ok = store.DeleteEntry(kSection, Key(i)) && ok;
    }
    return ok;
}

}  // namespace gpr
