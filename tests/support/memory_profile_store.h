#pragma once
#include <string>
#include <vector>

#include "platform/profile_store.h"

namespace gpr {

// The profile in memory only: nothing is persisted. Each change is recorded as "section/entry" in the
// order it was made, so tests can check the order of writes.
class MemoryProfileStore : public ProfileStore {
public:
    std::vector<std::string> writes;

protected:
    bool Persist() override {
        for (const auto& [section, entries] : m_sections)
            for (const auto& [entry, value] : entries) {
                auto s = m_seen.find(section);
                auto e = s == m_seen.end() ? Section::const_iterator{} : s->second.find(entry);
                if (s == m_seen.end() || e == s->second.end() || e->second != value)
                    writes.push_back(section + "/" + entry);
            }
        m_seen = m_sections;
        return true;
    }

private:
    std::map<std::string, Section> m_seen;
};

}  // namespace gpr
