#include "resources/string_table.h"

#include <algorithm>
#include <iterator>

namespace gpr {

namespace {
struct Entry {
    uint32_t id;
    const char* text;
};

// Keep sorted by id. Each subsystem adds its texts here as it comes.
constexpr Entry kStrings[] = {
#include "resources/strings.inc"
};

const Entry* Find(uint32_t id) {
    auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                               [](const Entry& e, uint32_t v) { return e.id < v; });
    return (it != std::end(kStrings) && it->id == id) ? it : nullptr;
}
}  // namespace

std::string LoadStringText(uint32_t id) {
    const Entry* e = Find(id);
    return e ? std::string(e->text) : std::string();
}

bool HasString(uint32_t id) { return Find(id) != nullptr; }

}  // namespace gpr
