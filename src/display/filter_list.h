#pragma once
// The document's handle on one chain of the filters library, with a mirror of the chain (one description
// per filter, with typed properties) rebuilt after every load and edit that succeeds. The library is reached
// through a table of its twelve functions: the real library, or a stand-in in tests. A handle of 0 makes
// every call a no-op.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "filters/filters.h"

namespace gpr {

struct FilterLibrary {
    std::function<FilterListHandle()> create;
    std::function<void(FilterListHandle)> destroy;
    std::function<int(FilterListHandle, const char*)> load;
    std::function<int(FilterListHandle, const char*)> save;
    std::function<int(FilterListHandle)> getSize;
    std::function<int(FilterListHandle, FilterInfo*, int)> getFilter;
    std::function<int(FilterListHandle, int)> removeFilter;
    std::function<int(FilterListHandle, void*, const int16_t*, MeasureInfo)> edit;
    std::function<int(FilterListHandle, const int16_t*, int16_t*, MeasureInfo)> apply;
    std::function<FilterInfo*()> infoCreate;
    std::function<void(FilterInfo*)> infoDestroy;
    std::function<int(MeasureInfo*, const char*)> measureInfoLoad;
};

// libfilters.so's functions.
FilterLibrary RealFilterLibrary();

// A choice set: the texts and the index of the chosen one.
struct paramSET {
    std::vector<std::string> m_choices;
    int32_t m_nSelected = 0;
};

// Empties the set, takes the record's texts in order and its selected index.
void ParamSetFromLibrary(paramSET& set, const ParamSetInfo* info);
// Writes the set's selected index through the record's selection pointer.
void ParamSetToLibrary(const ParamSetInfo* info, const paramSET& set);

// What every property holds. The words are the library's as they were when the mirror was built, widened to
// pointer size where one can carry a pointer; they are kept for reference and never followed: the library's
// records are valid only until its next call. The decoded value lives in CBaseProperty<T>::m_value.
class CPropertyBase {
public:
    virtual ~CPropertyBase() = default;
    std::string m_strName;
    int32_t m_nType = 0;
    int32_t m_nFlag = 1;
    uintptr_t m_nValue = 0;  // the value word (0 for a choice set)
    uintptr_t m_nData = 0;   // the record's first word; for a choice set the choice-set record
    uintptr_t m_nAux1 = 0;   // the fifth and sixth words; for a choice set the two conversion operations
    uintptr_t m_nAux2 = 0;
};

template <class T>
class CBaseProperty : public CPropertyBase {
public:
    T m_value{};
};

class CFilterInfo {
public:
    // Reads the record, its texts and its choice sets while they are valid; the first property is
    // "Enabled", then one per parameter of a known type.
    void SetFromLibrary(const FilterInfo& info);

    std::string m_strName;
    std::vector<std::unique_ptr<CPropertyBase>> m_properties;
};

class CFilterList {
public:
    explicit CFilterList(FilterLibrary lib = RealFilterLibrary());
    ~CFilterList();
    CFilterList(const CFilterList&) = delete;
    CFilterList& operator=(const CFilterList&) = delete;

    // The library's result; the mirror is rebuilt only on success.
    int Load(const std::string& path);
    int Save(const std::string& path);
    int GetSize();
    // Removes the mirror's entry at index too when the library removed the filter.
    int RemoveFilter(int index);
    int Edit(void* parent, const int16_t* traces, const MeasureInfo& info);
    int Apply(const int16_t* src, int16_t* dst, const MeasureInfo& info);
    // Rebuilds the mirror; a filter the library declines to describe gets no entry.
    void Refresh();
    // MeasureInfo::Load through this list's library: 1 with info filled, or 0 with info untouched.
    int LoadMeasureInfo(MeasureInfo& info, const std::string& radPath);

    FilterListHandle m_hList = nullptr;
    std::vector<std::unique_ptr<CFilterInfo>> m_filters;

private:
    FilterLibrary m_lib;
};

}  // namespace gpr
