#pragma once
// A stand-in for the filters library that records every call, in order, and answers as the test sets it:
// a chain of described filters (any parameter types), declined descriptions, load/edit/measure results and
// what the editor or Apply do. Its table plugs into CFilterList and the application's library table.
#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "display/filter_list.h"
#include "platform/critical_section.h"

namespace gpr::test {

class FakeFilterLibrary {
public:
    struct Param {
        Param(std::string n, int32_t t = FILTER_PARAM_INT, int32_t iv = 0, float fv = 0, std::string tv = {},
              std::vector<std::string> cs = {}, int32_t sel = 0)
            : name(std::move(n)), type(t), i(iv), f(fv), text(std::move(tv)), choices(std::move(cs)), selected(sel) {}
        std::string name;
        int32_t type = FILTER_PARAM_INT;
        int32_t i = 0;
        float f = 0;
        std::string text;
        std::vector<std::string> choices;
        int32_t selected = 0;
    };
    struct Filter {
        Filter(std::string n, int32_t e = 1, std::vector<Param> ps = {}) : name(std::move(n)), enabled(e), params(std::move(ps)) {}
        std::string name;
        int32_t enabled = 1;
        std::vector<Param> params;
    };

    std::vector<Filter> chain;
    std::set<int> declined;       // indexes FilterListGetFilter answers 0 for
    std::vector<std::string> calls;
    FilterListHandle handle = reinterpret_cast<FilterListHandle>(uintptr_t{0x1000});
    int loadResult = 1;
    int saveResult = 1;
    int measureResult = 1;
    MeasureInfo measureFill{};  // what a successful MeasureInfoLoad writes
    // The editor: gets the traces and record as passed; its result is the call's. Default: Cancel.
    std::function<int(const int16_t*, const MeasureInfo&)> onEdit;
    std::function<int(const int16_t*, int16_t*, const MeasureInfo&)> onApply;
    // When set, each call notes whether another thread could take this lock at that moment.
    CCriticalSection* probeLock = nullptr;
    std::vector<std::pair<std::string, bool>> lockHeld;  // (call, held by the caller)

    FilterLibrary Table() {
        FilterLibrary t;
        t.create = [this] { return Note("create"), handle; };
        t.destroy = [this](FilterListHandle) { Note("destroy"); };
        t.load = [this](FilterListHandle, const char* p) { return Note(std::string("load ") + p), loadResult; };
        t.save = [this](FilterListHandle, const char* p) { return Note(std::string("save ") + p), saveResult; };
        t.getSize = [this](FilterListHandle) { return static_cast<int>(chain.size()); };
        t.getFilter = [this](FilterListHandle, FilterInfo* rec, int i) { return Describe(rec, i); };
        t.removeFilter = [this](FilterListHandle, int i) {
            Note("remove " + std::to_string(i));
            if (i < 0 || i >= static_cast<int>(chain.size())) return 0;
            chain.erase(chain.begin() + i);
            return 1;
        };
        t.edit = [this](FilterListHandle, void*, const int16_t* traces, MeasureInfo info) {
            Note("edit");
            return onEdit ? onEdit(traces, info) : 0;
        };
        t.apply = [this](FilterListHandle, const int16_t* src, int16_t* dst, MeasureInfo info) {
            Note("apply");
            return onApply ? onApply(src, dst, info) : 0;
        };
        t.infoCreate = [this] { return Note("info create"), &m_record; };
        t.infoDestroy = [this](FilterInfo*) { Note("info destroy"); };
        t.measureInfoLoad = [this](MeasureInfo* info, const char* p) {
            Note(std::string("measure ") + p);
            if (measureResult) *info = measureFill;
            return measureResult;
        };
        return t;
    }

    // Overwrites every text and value the last description pointed to, as the library may at its next call.
    void ClobberLastDescription() {
        for (std::string& s : m_texts) std::fill(s.begin(), s.end(), 'X');
        for (FilterParam& p : m_params) p.value.i = -1;
        for (int32_t& s : m_selected) s = -1;
    }

private:
    void Note(const std::string& call) {
        calls.push_back(call);
        if (probeLock) lockHeld.emplace_back(call, HeldElsewhere(*probeLock));
    }
    static bool HeldElsewhere(CCriticalSection& lock);

    int Describe(FilterInfo* rec, int i) {
        Note("get " + std::to_string(i));
        if (!rec || i < 0 || i >= static_cast<int>(chain.size()) || declined.count(i)) return 0;
        const Filter& f = chain[i];
        m_texts.clear();
        m_params.assign(f.params.size(), FilterParam{});
        m_sets.assign(f.params.size(), ParamSetInfo{});
        m_choicePtrs.assign(f.params.size(), {});
        m_selected.assign(f.params.size(), 0);
        m_texts.push_back(f.name);
        rec->name = m_texts.back().c_str();
        rec->enabled = f.enabled;
        for (size_t k = 0; k < f.params.size(); ++k) {
            const Param& p = f.params[k];
            FilterParam& out = m_params[k];
            m_texts.push_back(p.name);
            out.name = m_texts.back().c_str();
            out.type = p.type;
            out.id = static_cast<int32_t>(100 + k);
            out.minimum.i = 7;
            out.maximum.i = 9;
            if (p.type == FILTER_PARAM_REAL) {
                out.value.f = p.f;
            } else if (p.type == FILTER_PARAM_TEXT) {
                m_texts.push_back(p.text);
                out.value.text = m_texts.back().c_str();
            } else if (p.type == FILTER_PARAM_CHOICE) {
                for (const std::string& c : p.choices) {
                    m_texts.push_back(c);
                    m_choicePtrs[k].push_back(m_texts.back().c_str());
                }
                m_selected[k] = p.selected;
                m_sets[k] = ParamSetInfo{m_choicePtrs[k].data(), static_cast<int32_t>(p.choices.size()), &m_selected[k]};
                out.value.set = &m_sets[k];
            } else {
                out.value.i = p.i;
            }
        }
        rec->paramCount = static_cast<int32_t>(f.params.size());
        rec->params = m_params.data();
        return 1;
    }

    FilterInfo m_record{};
    std::deque<std::string> m_texts;  // stable addresses as it grows
    std::vector<FilterParam> m_params;
    std::vector<ParamSetInfo> m_sets;
    std::vector<std::vector<const char*>> m_choicePtrs;
    std::vector<int32_t> m_selected;
};

}  // namespace gpr::test

#include <thread>

namespace gpr::test {
inline bool FakeFilterLibrary::HeldElsewhere(CCriticalSection& lock) {
    bool held = false;
    std::thread probe([&] {
        if (lock.TryLock())
            lock.Unlock();
        else
            held = true;
    });
    probe.join();
    return held;
}
}  // namespace gpr::test
