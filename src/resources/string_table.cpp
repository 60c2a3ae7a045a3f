/*
 * Looks up operator texts by numeric id in one constant array built from per-area include files.
 * On first use the array is copied into a function-local static and sorted by id. Every lookup
 * then binary-searches that copy. The leading id-0 row is found by lookups like any other row, but
 * StringIds leaves it out.
 */
#include "resources/string_table.h"

#include <algorithm>
#include <vector>

namespace gpr {

namespace {
struct Entry {
    uint32_t id;
    const char* text;
};

// One file of texts per part of the program; the order within and between them does not matter.
constexpr Entry kStrings[] = {
    {0, ""},
#include "resources/strings_model.inc"
#include "resources/strings_store.inc"
#include "resources/strings_link.inc"
#include "resources/strings_measure.inc"
#include "resources/strings_gps.inc"
#include "resources/strings_display.inc"
#include "resources/strings_markers.inc"
#include "resources/strings_shell.inc"
#include "resources/strings_dialogs.inc"
};

const std::vector<Entry>& Sorted() {
    static const std::vector<Entry> sorted = [] {
        std::vector<Entry> v(std::begin(kStrings), std::end(kStrings));
        // Sorting by id alone keeps equal ids next to each other, which DuplicateStringIds needs.
        // Since std::sort is not stable, which of two equal ids comes first is not fixed.
        std::sort(v.begin(), v.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
        return v;
    }();
    return sorted;
}

const Entry* Find(uint32_t id) {
    const auto& v = Sorted();
    // lower_bound stops at the first entry whose id is not below the wanted one. The equality
    // check turns a near miss into null.
    auto it = std::lower_bound(v.begin(), v.end(), id, [](const Entry& e, uint32_t x) { return e.id < x; });
    return (it != v.end() && it->id == id) ? &*it : nullptr;
}
}  // namespace

std::string LoadStringText(uint32_t id) {
    const Entry* e = Find(id);
    return e ? std::string(e->text) : std::string();
}

bool HasString(uint32_t id) { return Find(id) != nullptr; }

std::vector<uint32_t> StringIds() {
    std::vector<uint32_t> ids;
    for (const Entry& e : Sorted())
        if (e.id != 0) ids.push_back(e.id);
    return ids;
}

size_t DuplicateStringIds() {
    const auto& v = Sorted();
    size_t n = 0;
    // Each adjacent equal pair adds one, so three rows sharing an id count as 2.
    for (size_t i = 1; i < v.size(); ++i) n += v[i].id == v[i - 1].id;
    return n;
}

}  // namespace gpr
