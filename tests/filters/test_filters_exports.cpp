// libfilters.so defines exactly the twelve functions of filters.h and no other dynamic symbol.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// Lists the library's defined dynamic symbols with nm and requires the set of type-and-name pairs
// to equal the twelve below, so a missing, extra or differently typed symbol fails.
TEST(FiltersSharedObject, DefinesExactlyTheTwelveFunctions) {
    const std::string cmd = std::string("nm -D --defined-only '") + GPR_FILTERS_SO + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::set<std::string> defined;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        char type = 0;
        char name[400] = {};
        // The address column is skipped, and a name keeps at most 399 characters so the buffer
        // still has room for its terminator.
        if (std::sscanf(line, "%*s %c %399s", &type, name) == 2) defined.insert(std::string(1, type) + " " + name);
    }
    ASSERT_EQ(pclose(p), 0) << cmd;
    const std::set<std::string> want = {
        "T FilterInfoCreate",       "T FilterInfoDestroy",  "T FilterListApply",       "T FilterListCreate",
        "T FilterListDestroy",      "T FilterListEdit",     "T FilterListGetFilter",   "T FilterListGetSize",
        "T FilterListLoad",         "T FilterListRemoveFilter", "T FilterListSave",    "T MeasureInfoLoad"};
    EXPECT_EQ(defined, want);
}

}  // namespace
