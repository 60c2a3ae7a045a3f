/*
 * Checks the table of string id names against the string table. Every named id must have non-empty
 * text and every text id a name. Ids and names must be one-to-one, and neighbouring ids that are
 * easy to swap must each load their own words.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "resources/string_ids.h"
#include "resources/string_table.h"

using namespace gpr;

namespace {
// NameOf searches kStringIdNames linearly and returns the first entry with the id, or nullptr when
// none has it.
const StringIdName* NameOf(uint32_t id) {
    auto it = std::find_if(std::begin(kStringIdNames), std::end(kStringIdNames),
                           [id](const StringIdName& n) { return n.id == id; });
    return it == std::end(kStringIdNames) ? nullptr : &*it;
}
}  // namespace

TEST(StringIds, EveryNameHasATextAndEveryTextAName) {
    for (const StringIdName& n : kStringIdNames) {
        EXPECT_TRUE(HasString(n.id)) << n.name << " has no text";
        EXPECT_FALSE(LoadStringText(n.id).empty()) << n.name;
    }
    const auto ids = StringIds();
    ASSERT_FALSE(ids.empty());
    // StringIds is checked for being non-empty first, so an empty table cannot pass the loop by
    // having nothing to check.
    for (uint32_t id : ids) EXPECT_NE(NameOf(id), nullptr) << "text " << id << " has no name";
}

TEST(StringIds, EachIdHasOneNameAndEachNameOneId) {
    std::map<uint32_t, std::string> byId;
    std::map<std::string, uint32_t> byName;
    for (const StringIdName& n : kStringIdNames) {
        // When the id is already taken, emplace returns the existing entry, so i->second names the
        // first holder of that id.
        auto [i, newId] = byId.emplace(n.id, n.name);
        EXPECT_TRUE(newId) << n.name << " and " << i->second << " share id " << n.id;
        EXPECT_TRUE(byName.emplace(n.name, n.id).second) << n.name << " listed twice";
    }
}

// Names whose texts sit side by side and are easy to swap: each must reach its own words.
TEST(StringIds, NamesReachTheirOwnTexts) {
    const struct {
        uint32_t id;
        const char* text;
    } cases[] = {
        {IDS_MODULE_NONE, "No module"},
        {IDS_MODULE_COAX, "Coaxial module"},
        {IDS_MODULE_OPTO, "Opto module"},
        {IDS_MODULE_HF, "HF module"},
        {IDS_MODULE_UNKNOWN, "Unknown module"},
        {IDS_UNITS_FEET, "feet"},
        {IDS_UNITS_METERS, "meters"},
        {IDS_UNITS_INCHES, "inches"},
        {IDS_PALETTE_WRITE_ERROR, "Warning, cannot write default palette"},
        {IDS_PALETTE_READ_ERROR, "Warning, cannot read default palette"},
        {IDS_LOAD_GLOBALS_FAIL, "Load global parameters fail"},
        {IDS_SAVE_GLOBALS_FAIL, "Save globals fail"},
        {IDS_HEADER_WRITE_ERROR,
         "Header write error:  disk is full or try to restart the unit to check file system"},
        {IDS_FILE_OPEN_ERROR, "File open error:  disk is full or try to restart the unit to check file system"},
        {IDS_GPS_CONTAINER_ERROR, "Error. Cannot create GPS data container"},
        {IDS_DATA_CONTAINER_ERROR, "Error. Cannot create radar data container"},
        {IDS_APP_TITLE, "Drovanik for Zarvo"},
        {IDR_MAINFRAME, "Drovanik for Zarvo and T4R"},
    };
    // The id is printed on failure, because the text alone would not tell which name went astray.
    for (const auto& c : cases) EXPECT_EQ(LoadStringText(c.id), c.text) << c.id;
}
