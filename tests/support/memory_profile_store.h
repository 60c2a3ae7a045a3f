#pragma once
#include <string>
#include <vector>

#include "platform/profile_store.h"

namespace gpr {

// The profile in memory only: nothing is persisted. Every write is recorded in the order it came
// ("section/entry"), unchanged values included, and Persist calls are counted.
class MemoryProfileStore : public ProfileStore {
public:
    std::vector<std::string> writes;
    int persists = 0;

protected:
    void OnWrite(const std::string& section, const std::string& entry, const std::string&) override {
        writes.push_back(section + "/" + entry);
    }
    bool Persist() override {
        ++persists;
        return true;
    }
};

}  // namespace gpr
