// The document's filter list over a recording stand-in of the library: the calls it makes, the mirror it
// keeps, and the records it passes.
#include <gtest/gtest.h>

#include <cstring>

#include "display/filter_list.h"
#include "fake_filter_library.h"

namespace gpr {
namespace {

using namespace gpr::test;
using Param = FakeFilterLibrary::Param;

// Lists the mirror's filter names in order, so whole chains can be compared at once.
std::vector<std::string> Names(const CFilterList& l) {
    std::vector<std::string> out;
    for (const auto& f : l.m_filters) out.push_back(f->m_strName);
    return out;
}

std::vector<std::string> PropertyNames(const CFilterInfo& f) {
    std::vector<std::string> out;
    for (const auto& p : f.m_properties) out.push_back(p->m_strName);
    return out;
}

TEST(FilterListMirror, ADeclinedFilterGetsNoEntry) {
    FakeFilterLibrary lib;
    lib.chain = {{"a"}, {"b"}, {"c"}, {"d"}};
    // The library declines to describe the filter at index 2, so "c" is left out and "d" follows
    // "b" directly.
    lib.declined = {2};
    CFilterList list(lib.Table());
    ASSERT_EQ(list.Load("/cfg/def_filter_list"), 1);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b", "d"}));
    // One record for the whole refresh, released at its end.
    EXPECT_EQ(std::count(lib.calls.begin(), lib.calls.end(), "info create"), 1);
    // The single description record is created once per refresh and destroyed as the last call.
    EXPECT_EQ(lib.calls.back(), "info destroy");
}

TEST(FilterListMirror, PropertiesByTypeDecodedWhileTheRecordIsValid) {
    FakeFilterLibrary lib;
    lib.chain = {{"plain", 0, {}},
                 {"typed",
                  1,
                  {{"count", FILTER_PARAM_INT, 42},
                   {"odd", 7, 5},
                   {"rate", FILTER_PARAM_REAL, 0, 2.5f},
                   {"label", FILTER_PARAM_TEXT, 0, 0, "north"},
                   {"also int", FILTER_PARAM_INT_ALT, -3},
                   {"mode", FILTER_PARAM_CHOICE, 0, 0, "", {"Linear", "Exponential", "Log"}, 2}}}};
    CFilterList list(lib.Table());
    ASSERT_EQ(list.Load("p"), 1);
    // The library may reuse everything at its next call: the mirror holds its own copies.
    lib.ClobberLastDescription();
    ASSERT_EQ(list.m_filters.size(), 2u);
    // Each filter's properties start with "Enabled", even when the library lists none.
    EXPECT_EQ(PropertyNames(*list.m_filters[0]), std::vector<std::string>{"Enabled"});
    const CFilterInfo& f = *list.m_filters[1];
    // The parameter of type 7 is skipped, and the other parameters keep their order.
    ASSERT_EQ(PropertyNames(f), (std::vector<std::string>{"Enabled", "count", "rate", "label", "also int", "mode"}));
    auto* enabled = dynamic_cast<CBaseProperty<int>*>(f.m_properties[0].get());
    ASSERT_NE(enabled, nullptr);
    // The added "Enabled" property has type 3 and takes its value 1 from the filter's second
    // field. Its data and aux words stay zero.
    EXPECT_EQ(enabled->m_nType, 3);
    EXPECT_EQ(enabled->m_value, 1);
    EXPECT_EQ(enabled->m_nValue, 1u);
    EXPECT_EQ(enabled->m_nData + enabled->m_nAux1 + enabled->m_nAux2, 0u);
    auto* count = dynamic_cast<CBaseProperty<int>*>(f.m_properties[1].get());
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->m_value, 42);
    EXPECT_EQ(count->m_nFlag, 1);
    // The raw words are copied unchanged, so the fake's 100, 7 and 9 come back here.
    EXPECT_EQ(count->m_nData, 100u);  // the record's words 0, 16 and 20, as the library gave them
    EXPECT_EQ(count->m_nAux1, 7u);
    EXPECT_EQ(count->m_nAux2, 9u);
    auto* rate = dynamic_cast<CBaseProperty<float>*>(f.m_properties[2].get());
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate->m_value, 2.5f);
    auto* label = dynamic_cast<CBaseProperty<std::string>*>(f.m_properties[3].get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->m_value, "north");
    EXPECT_EQ(label->m_nType, 0);
    auto* alsoInt = dynamic_cast<CBaseProperty<int>*>(f.m_properties[4].get());
    ASSERT_NE(alsoInt, nullptr);
    EXPECT_EQ(alsoInt->m_value, -3);
    auto* mode = dynamic_cast<CBaseProperty<paramSET>*>(f.m_properties[5].get());
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->m_value.m_choices, (std::vector<std::string>{"Linear", "Exponential", "Log"}));
    EXPECT_EQ(mode->m_value.m_nSelected, 2);
    EXPECT_EQ(mode->m_nValue, 0u);
    // A choice property carries the addresses of the two conversion functions in its aux words.
    EXPECT_EQ(mode->m_nAux1, reinterpret_cast<uintptr_t>(&ParamSetFromLibrary));
    EXPECT_EQ(mode->m_nAux2, reinterpret_cast<uintptr_t>(&ParamSetToLibrary));
}

TEST(FilterListMirror, ChoiceSetsConvertBothWays) {
    const char* texts[] = {"a", "b"};
    int32_t selected = 1;
    const ParamSetInfo rec{texts, 2, &selected};
    paramSET set;
    set.m_choices = {"stale"};
    // The conversion replaces any stale choices with the record's texts and takes the selection
    // through its pointer.
    ParamSetFromLibrary(set, &rec);
    EXPECT_EQ(set.m_choices, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(set.m_nSelected, 1);
    set.m_nSelected = 0;
    // Converting back writes the selection through the record's pointer.
    ParamSetToLibrary(&rec, set);
    EXPECT_EQ(selected, 0);
    // A null record leaves an empty list of choices.
    ParamSetFromLibrary(set, nullptr);
    EXPECT_TRUE(set.m_choices.empty());
}

TEST(FilterListCalls, AFailedLoadOrEditKeepsTheMirrorAndRefreshesNothing) {
    FakeFilterLibrary lib;
    lib.chain = {{"a"}, {"b"}};
    CFilterList list(lib.Table());
    ASSERT_EQ(list.Load("p"), 1);
    lib.chain = {{"c"}};
    lib.loadResult = 0;
    lib.calls.clear();
    EXPECT_EQ(list.Load("p"), 0);
    int16_t traces[4] = {};
    EXPECT_EQ(list.Edit(nullptr, traces, MeasureInfo{}), 0);
    // The failed load and the unchanged edit make only their own calls. No description is read, so
    // the mirror still shows the old chain.
    EXPECT_EQ(lib.calls, (std::vector<std::string>{"load p", "edit"}));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b"}));
    // An edit that changed the chain rebuilds the mirror.
    lib.onEdit = [](const int16_t*, const MeasureInfo&) { return 1; };
    // An edit that returns 1 refreshes the mirror from the library's new chain.
    EXPECT_EQ(list.Edit(nullptr, traces, MeasureInfo{}), 1);
    EXPECT_EQ(Names(list), std::vector<std::string>{"c"});
}

TEST(FilterListCalls, MeasureInfoLoadFailureLeavesTheCallersRecordUntouched) {
    FakeFilterLibrary lib;
    CFilterList list(lib.Table());
    MeasureInfo info{};
    info.samplesPerTrace = 11;
    info.headerSamples = 12;
    info.padding = 13;
    const MeasureInfo before = info;
    lib.measureResult = 0;
    lib.measureFill.samplesPerTrace = 99;
    // The fake would write 99 into samplesPerTrace, but a failed load must leave every byte of the
    // caller's record as it was.
    EXPECT_EQ(list.LoadMeasureInfo(info, "/x.rad"), 0);
    EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
    lib.measureResult = 1;
    EXPECT_EQ(list.LoadMeasureInfo(info, "/x.rad"), 1);
    // Only a successful load copies the library's record into the caller's.
    EXPECT_EQ(info.samplesPerTrace, 99);
    EXPECT_EQ(lib.calls.back(), "measure /x.rad");
}

TEST(FilterListCalls, RemovalDropsTheMirrorEntryOnlyWhenTheLibraryRemoved) {
    FakeFilterLibrary lib;
    lib.chain = {{"a"}, {"b"}, {"c"}};
    CFilterList list(lib.Table());
    ASSERT_EQ(list.Load("p"), 1);
    EXPECT_EQ(list.RemoveFilter(1), 1);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "c"}));
    // Indexes past the end or negative return 0 and remove no entry.
    EXPECT_EQ(list.RemoveFilter(5), 0);
    EXPECT_EQ(list.RemoveFilter(-1), 0);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "c"}));
}

TEST(FilterListCalls, AListWithoutAHandleCallsNothingMore) {
    FakeFilterLibrary lib;
    // A null handle from creation makes every later method return 0 without calling the library.
    lib.handle = nullptr;
    lib.chain = {{"a"}};
    {
        CFilterList list(lib.Table());
        int16_t t[2] = {};
        EXPECT_EQ(list.Load("p"), 0);
        EXPECT_EQ(list.Save("p"), 0);
        EXPECT_EQ(list.GetSize(), 0);
        EXPECT_EQ(list.RemoveFilter(0), 0);
        EXPECT_EQ(list.Edit(nullptr, t, MeasureInfo{}), 0);
        EXPECT_EQ(list.Apply(t, t, MeasureInfo{}), 0);
        list.Refresh();
        EXPECT_TRUE(list.m_filters.empty());
    }
    // Only the creation call is recorded, even after the list has been destroyed at the end of the
    // block.
    EXPECT_EQ(lib.calls, std::vector<std::string>{"create"});
}

}  // namespace
}  // namespace gpr
