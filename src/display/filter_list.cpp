/*
 * Wraps one filters-library chain behind a table of function objects and keeps a C++ mirror of its
 * filters. Every CFilterList call checks the handle first and does nothing or returns 0 without
 * one. Load and Edit rebuild the mirror through Refresh when the library reports success, and
 * RemoveFilter erases the matching mirror entry. Refresh copies each library record into a
 * CFilterInfo while the record is valid, turning each parameter into a typed property and keeping
 * the raw words beside the decoded value.
 */
#include "display/filter_list.h"

namespace gpr {

FilterLibrary RealFilterLibrary() {
    // Aggregate initialisation is positional, so this order must match FilterLibrary's member
    // order.
    return FilterLibrary{FilterListCreate,       FilterListDestroy, FilterListLoad,  FilterListSave,
                         FilterListGetSize,      FilterListGetFilter, FilterListRemoveFilter, FilterListEdit,
                         FilterListApply,        FilterInfoCreate,  FilterInfoDestroy, MeasureInfoLoad};
}

void ParamSetFromLibrary(paramSET& set, const ParamSetInfo* info) {
    // Cleared first, so a null record leaves an empty set with index 0.
    set.m_choices.clear();
    set.m_nSelected = 0;
    if (!info) return;
    // A null choice array stops the loop at once; a null entry becomes an empty string, so indices
    // stay aligned with the library's.
    for (int32_t i = 0; i < info->count && info->choices; ++i)
        set.m_choices.emplace_back(info->choices[i] ? info->choices[i] : "");
    // A missing selection pointer reads as 0.
    set.m_nSelected = info->selected ? *info->selected : 0;
}

void ParamSetToLibrary(const ParamSetInfo* info, const paramSET& set) {
    // Nothing is written unless both the record and its selection pointer exist.
    if (info && info->selected) *info->selected = set.m_nSelected;
}

namespace {

// Fills the common fields: the name (empty for null), the type, flag 1, the id as the data word,
// and the integer views of minimum and maximum as the two aux words, whatever the parameter's
// type.
template <class T>
std::unique_ptr<CBaseProperty<T>> MakeProperty(const FilterParam& p) {
    auto prop = std::make_unique<CBaseProperty<T>>();
    prop->m_strName = p.name ? p.name : "";
    prop->m_nType = p.type;
    prop->m_nFlag = 1;
    prop->m_nData = static_cast<uint32_t>(p.id);
    prop->m_nAux1 = static_cast<uint32_t>(p.minimum.i);
    prop->m_nAux2 = static_cast<uint32_t>(p.maximum.i);
    return prop;
}

// The property for one parameter record, or null for a type the mirror does not know.
std::unique_ptr<CPropertyBase> PropertyFrom(const FilterParam& p) {
    switch (p.type) {
    case FILTER_PARAM_TEXT: {
        auto prop = MakeProperty<std::string>(p);
        // The text pointer is kept only as a number; the string itself is copied, since the record
        // is valid only until the library's next call.
        prop->m_nValue = reinterpret_cast<uintptr_t>(p.value.text);
        prop->m_value = p.value.text ? p.value.text : "";
        return prop;
    }
    case FILTER_PARAM_INT:
    case FILTER_PARAM_INT_ALT: {
        auto prop = MakeProperty<int>(p);
        prop->m_nValue = static_cast<uint32_t>(p.value.i);
        prop->m_value = p.value.i;
        return prop;
    }
    case FILTER_PARAM_REAL: {
        auto prop = MakeProperty<float>(p);
        // The raw word is the value's integer view; the float itself goes into m_value.
        prop->m_nValue = static_cast<uint32_t>(p.value.i);
        prop->m_value = p.value.f;
        return prop;
    }
    case FILTER_PARAM_CHOICE: {
        auto prop = MakeProperty<paramSET>(p);
        prop->m_nValue = 0;
        // For a choice set the data and aux words hold the record and the two conversion functions
        // instead.
        prop->m_nData = reinterpret_cast<uintptr_t>(p.value.set);
        prop->m_nAux1 = reinterpret_cast<uintptr_t>(&ParamSetFromLibrary);
        prop->m_nAux2 = reinterpret_cast<uintptr_t>(&ParamSetToLibrary);
        ParamSetFromLibrary(prop->m_value, p.value.set);
        return prop;
    }
    // Unknown types give null, which SetFromLibrary skips.
    default: return nullptr;
    }
}

}  // namespace

void CFilterInfo::SetFromLibrary(const FilterInfo& info) {
    m_strName = info.name ? info.name : "";
    m_properties.clear();
    // "Enabled" always comes first, so parameter properties start at index 1.
    auto enabled = std::make_unique<CBaseProperty<int>>();
    enabled->m_strName = "Enabled";
    enabled->m_nType = FILTER_PARAM_INT_ALT;
    enabled->m_nValue = static_cast<uint32_t>(info.enabled);
    enabled->m_value = info.enabled;
    m_properties.push_back(std::move(enabled));
    for (int32_t i = 0; i < info.paramCount && info.params; ++i)
        if (auto prop = PropertyFrom(info.params[i])) m_properties.push_back(std::move(prop));
}

// create may return null, and then every call is a no-op.
CFilterList::CFilterList(FilterLibrary lib) : m_lib(std::move(lib)) { m_hList = m_lib.create(); }

CFilterList::~CFilterList() {
    if (m_hList) m_lib.destroy(m_hList);
}

int CFilterList::Load(const std::string& path) {
    if (!m_hList) return 0;
    const int r = m_lib.load(m_hList, path.c_str());
    if (r) Refresh();
    return r;
}

int CFilterList::Save(const std::string& path) { return m_hList ? m_lib.save(m_hList, path.c_str()) : 0; }

int CFilterList::GetSize() { return m_hList ? m_lib.getSize(m_hList) : 0; }

int CFilterList::RemoveFilter(int index) {
    if (!m_hList) return 0;
    const int r = m_lib.removeFilter(m_hList, index);
    // The mirror entry is erased only when the index is inside it.
    if (r && index >= 0 && index < static_cast<int>(m_filters.size())) m_filters.erase(m_filters.begin() + index);
    return r;
}

int CFilterList::Edit(void* parent, const int16_t* traces, const MeasureInfo& info) {
    if (!m_hList) return 0;
    const int r = m_lib.edit(m_hList, parent, traces, info);
    if (r) Refresh();
    return r;
}

int CFilterList::Apply(const int16_t* src, int16_t* dst, const MeasureInfo& info) {
    return m_hList ? m_lib.apply(m_hList, src, dst, info) : 0;
}

void CFilterList::Refresh() {
    if (!m_hList) return;
    // One record is reused for every filter and freed at the end.
    FilterInfo* rec = m_lib.infoCreate();
    // The mirror is emptied before rec is checked, so a failed create leaves it empty.
    m_filters.clear();
    if (!rec) return;
    for (int i = 0; i < GetSize(); ++i) {
        // A declined filter is skipped, so mirror indices can fall behind the library's.
        if (!m_lib.getFilter(m_hList, rec, i)) continue;
        auto info = std::make_unique<CFilterInfo>();
        info->SetFromLibrary(*rec);
        m_filters.push_back(std::move(info));
    }
    m_lib.infoDestroy(rec);
}

int CFilterList::LoadMeasureInfo(MeasureInfo& info, const std::string& radPath) {
    // Works without a handle; only the library's loader is used.
    return info.Load(radPath.c_str(), m_lib.measureInfoLoad);
}

}  // namespace gpr
