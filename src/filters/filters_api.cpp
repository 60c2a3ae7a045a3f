// The library's functions except the editor. Handles and records are checked against the ones handed out,
// so a stale or foreign pointer is refused instead of followed.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "filters/filter_list_impl.h"
#include "platform/config_file.h"
#include "platform/text_file.h"

namespace gpr::filters {

namespace {

// A FilterInfo and the storage its pointers lead to; the record is the first member, so the pointer handed
// out is the box's own.
struct InfoBox {
    FilterInfo info{};
    std::string name;
    // Sized by Describe to the kind's parameter count; info.params points at its data, or is null
    // when the kind has none.
    std::vector<FilterParam> params;
    std::vector<ParamSetInfo> sets;
    // Per-parameter copies of the kind's choice pointer lists; sets[i].choices points into entry
    // i, and sets[i].selected points at selected[i].
    std::vector<std::vector<const char*>> choices;
    std::vector<int32_t> selected;
};
static_assert(offsetof(InfoBox, info) == 0);

// The file is small; anything larger is not ours.
constexpr size_t kMaxFileBytes = 1u << 20;

// Every address handed out and not yet destroyed: lists holds FilterListImpl pointers, infos holds
// &box->info.
struct Registry {
    std::mutex mutex;
    std::unordered_set<const void*> lists;
    std::unordered_set<const void*> infos;
};

Registry& Reg() {
    static Registry* r = new Registry;  // never destroyed: a list may be ended during the program's exit
    return *r;
}

// A null pointer is refused before the lookup; the lookup runs under the registry mutex because
// create and destroy change the sets.
bool Live(const std::unordered_set<const void*>& set, const void* p) {
    std::lock_guard<std::mutex> lock(Reg().mutex);
    return p && set.count(p) != 0;
}

InfoBox* LiveInfo(FilterInfo* info) { return Live(Reg().infos, info) ? reinterpret_cast<InfoBox*>(info) : nullptr; }

// Each call reassigns every vector, so pointers from an earlier call on the same box become
// invalid, which is why the header limits their life to the next call. Real parameters go out as
// floats; all other types are cut to int32, so a stored 2.7 reads as 2.
void Describe(const Filter& f, InfoBox& box) {
    const KindDef& def = f.Def();
    const size_t n = def.params.size();
    box.name = def.name;
    box.params.assign(n, FilterParam{});
    box.sets.assign(n, ParamSetInfo{});
    box.choices.assign(n, {});
    box.selected.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const ParamDef& p = def.params[i];
        FilterParam& out = box.params[i];
        out.id = static_cast<int32_t>(i);
        out.name = p.name;
        out.type = p.type;
        if (p.type == FILTER_PARAM_REAL) {
            out.value.f = static_cast<float>(f.values[i]);
            out.minimum.f = static_cast<float>(p.minimum);
            out.maximum.f = static_cast<float>(p.maximum);
        } else {
            out.minimum.i = static_cast<int32_t>(p.minimum);
            out.maximum.i = static_cast<int32_t>(p.maximum);
            out.value.i = static_cast<int32_t>(f.values[i]);
        }
        // The union then holds the set pointer instead of the integer; for a value of 2,
        // selected[i] is 2 and value.set points at sets[i].
        if (p.type == FILTER_PARAM_CHOICE) {
            box.choices[i] = p.choices;
            box.selected[i] = static_cast<int32_t>(f.values[i]);
            box.sets[i] = ParamSetInfo{box.choices[i].data(), static_cast<int32_t>(p.choices.size()), &box.selected[i]};
            out.value.set = &box.sets[i];
        }
    }
    box.info.name = box.name.c_str();
    box.info.enabled = f.enabled ? 1 : 0;
    box.info.paramCount = static_cast<int32_t>(n);
    box.info.params = n ? box.params.data() : nullptr;
}

}  // namespace

FilterListImpl* LiveList(FilterListHandle handle) { return Live(Reg().lists, handle) ? handle : nullptr; }

}  // namespace gpr::filters

using namespace gpr::filters;

extern "C" {

FilterListHandle FilterListCreate(void) {
    // If the registry insert throws, the list is freed and null returned, so no unregistered list
    // ever escapes.
    auto* list = new (std::nothrow) FilterListImpl;
    if (!list) return nullptr;
    try {
        std::lock_guard<std::mutex> lock(Reg().mutex);
        Reg().lists.insert(list);
    } catch (...) {
        delete list;
        return nullptr;
    }
    return list;
}

void FilterListDestroy(FilterListHandle list) {
    {
        std::lock_guard<std::mutex> lock(Reg().mutex);
        // Erasing under the lock means a second destroy of the same handle finds nothing and
        // returns without a double delete; the delete runs after the lock is released.
        if (!list || Reg().lists.erase(list) == 0) return;
    }
    delete list;
}

int FilterListLoad(FilterListHandle list, const char* path) {
    FilterListImpl* l = LiveList(list);
    if (!l || !path) return 0;
    // Reads at most kMaxFileBytes; parsing into a fresh chain leaves the list unchanged when the
    // file is missing, too large or malformed.
    const gpr::ConfigFileText file = gpr::ReadConfigFile(path, kMaxFileBytes);
    if (!file.Ok()) return 0;
    Chain read;
    if (!read.Parse(file.text)) return 0;
    // Only the filters are moved over; the rest of the list's chain stays as it was.
    l->chain.filters = std::move(read.filters);
    return 1;
}

int FilterListSave(FilterListHandle list, const char* path) {
    FilterListImpl* l = LiveList(list);
    if (!l || !path || !*path) return 0;
    const std::string text = l->chain.Format();
    const bool ok = gpr::SaveTextFileAtomic(path, [&](gpr::TextWriter& w) { return w.Write(text); });
    // Nothing is shown to the operator; the old file stays.
    if (!ok) std::fprintf(stderr, "filters: warning: could not save the filter list to %s\n", path);
    return ok ? 1 : 0;
}

int FilterListGetSize(FilterListHandle list) {
    FilterListImpl* l = LiveList(list);
    return l ? static_cast<int>(l->chain.filters.size()) : 0;
}

int FilterListGetFilter(FilterListHandle list, FilterInfo* info, int index) {
    FilterListImpl* l = LiveList(list);
    InfoBox* box = LiveInfo(info);
    // Both the handle and the record must be live, and index must lie in [0, size).
    if (!l || !box || index < 0 || index >= static_cast<int>(l->chain.filters.size())) return 0;
    try {
        Describe(l->chain.filters[static_cast<size_t>(index)], *box);
    } catch (...) {
        // The record is zeroed so the caller sees no name or parameters; the box's vectors may
        // already have been reassigned.
        box->info = FilterInfo{};
        return 0;
    }
    return 1;
}

int FilterListRemoveFilter(FilterListHandle list, int index) {
    FilterListImpl* l = LiveList(list);
    if (!l || index < 0 || index >= static_cast<int>(l->chain.filters.size())) return 0;
    // Later filters shift down by one place, so their indices drop by one.
    l->chain.filters.erase(l->chain.filters.begin() + index);
    return 1;
}

int FilterListApply(FilterListHandle list, const int16_t* src, int16_t* dst, MeasureInfo info) {
    FilterListImpl* l = LiveList(list);
    if (!l) return 0;
    try {
        // Only allocation failure is turned into 0; any other result is the chain's own.
        return l->chain.Apply(src, dst, info);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

FilterInfo* FilterInfoCreate(void) {
    auto* box = new (std::nothrow) InfoBox;
    if (!box) return nullptr;
    try {
        std::lock_guard<std::mutex> lock(Reg().mutex);
        // The key is the record's address, which equals the box's because info is at offset 0.
        Reg().infos.insert(&box->info);
    } catch (...) {
        delete box;
        return nullptr;
    }
    return &box->info;
}

void FilterInfoDestroy(FilterInfo* info) {
    {
        std::lock_guard<std::mutex> lock(Reg().mutex);
        if (!info || Reg().infos.erase(info) == 0) return;
    }
    // The cast back is valid because info is the box's first member and was registered as such.
    delete reinterpret_cast<InfoBox*>(info);
}

}  // extern "C"
