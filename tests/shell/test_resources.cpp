/*
 * Checks the built-in resource tables: the menus for ids 128 and 129, the accelerator table of
 * 128, the toolbar of 128 with its pictures, and the string table. The three helpers in the
 * anonymous namespace flatten a MenuResource's nested popups into plain vectors or one string.
 * Each test can then compare its expectation in a single EXPECT instead of walking popups and
 * items itself. Menu 128 is the one used without a document and 129 the one with a document.
 */
#include <gtest/gtest.h>

#include <QPixmap>
#include <string>

#include "resources/accelerators.h"
#include "resources/command_ids.h"
#include "resources/menus.h"
#include "resources/string_table.h"
#include "resources/toolbar.h"

using namespace gpr;

namespace {
// Keeps the titles in table order with their & mnemonic markers, so expectations must spell them
// as "&File", not "File".
std::vector<std::string> Titles(const MenuResource& m) {
    std::vector<std::string> v;
    for (const auto& p : m.popups) v.emplace_back(p.title);
    return v;
}

// The items of one popup as ids (0 for separators).
std::vector<uint32_t> Ids(const MenuResource& m, const std::string& title) {
    // Titles match by exact string, & included. Items of every popup with that title are appended
    // in order. An unknown title gives an empty vector.
    std::vector<uint32_t> v;
    for (const auto& p : m.popups)
        if (title == p.title)
            for (const auto& i : p.items) v.push_back(i.id);
    return v;
}

// Returns the text of the first item with that id across all popups in order. nullptr means the
// menu has no such item, which the tests use to prove an item is absent from one menu.
const char* Text(const MenuResource& m, uint32_t id) {
    for (const auto& p : m.popups)
        for (const auto& i : p.items)
            if (i.id == id) return i.text;
    return nullptr;
}
}  // namespace

TEST(Menus, PopupsAndOrder) {
    const MenuResource* m128 = FindMenuResource(128);
    const MenuResource* m129 = FindMenuResource(129);
    ASSERT_TRUE(m128 && m129);
    // Id 130 is expected to have no menu at all.
    EXPECT_EQ(FindMenuResource(130), nullptr);
    EXPECT_EQ(Titles(*m128), (std::vector<std::string>{"&File", "&View", "&Measure", "&Tools", "&Help"}));
    // The document menu has every popup of 128 plus &Window, placed between &Tools and &Help.
    EXPECT_EQ(Titles(*m129), (std::vector<std::string>{"&File", "&View", "&Measure", "&Tools", "&Window", "&Help"}));

    // Zeros are separators. Without a document, File has no Close, Print or Print Preview, only
    // Open, Print Setup, the first recent-file slot and Exit.
    EXPECT_EQ(Ids(*m128, "&File"), (std::vector<uint32_t>{ID_FILE_OPEN, 0, ID_FILE_PRINT_SETUP, 0, ID_FILE_MRU_FILE1,
                                                          0, ID_APP_EXIT}));
    EXPECT_EQ(Ids(*m129, "&File"),
              (std::vector<uint32_t>{ID_FILE_OPEN, ID_FILE_CLOSE, 0, ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW,
                                     ID_FILE_PRINT_SETUP, 0, ID_FILE_MRU_FILE1, 0, ID_APP_EXIT}));
    // Tools: GPS Setup before Hardware Setup without a document, after it with one.
    EXPECT_EQ(Ids(*m128, "&Tools")[1], ID_TOOLS_GPS_SETUP);
    EXPECT_EQ(Ids(*m128, "&Tools")[2], ID_TOOLS_HARDWARE_SETUP);
    // Index 0 of Tools is not checked here; only positions 1 and 2 are pinned, and they swap
    // between the two menus.
    EXPECT_EQ(Ids(*m129, "&Tools")[1], ID_TOOLS_HARDWARE_SETUP);
    EXPECT_EQ(Ids(*m129, "&Tools")[2], ID_TOOLS_GPS_SETUP);
    // Window holds exactly three items with no separator.
    EXPECT_EQ(Ids(*m129, "&Window"), (std::vector<uint32_t>{ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ, ID_WINDOW_ARRANGE}));
    // The Measure popup of 128 has one separator, between the settings item and the tomography
    // group.
    EXPECT_EQ(Ids(*m128, "&Measure"),
              (std::vector<uint32_t>{ID_MEASURE_CONNECT, ID_MEASURE_START, ID_MEASURE_STOP, ID_MEASURE_START_NEW,
                                     ID_MEASURE_SETTINGS, 0, ID_MEASURE_TOMO_SETUP, ID_MEASURE_TOMO_DIRECTION,
                                     ID_MEASURE_TAG_INTERVAL}));
}

// The two menus keep their own texts: they differ in letter case and in where the & mnemonic sits.
// For example, the tomography item puts & before the space in 128 and before 'd' in 129.
TEST(Menus, TextsDifferBetweenTheTwoMenusWhereTheyShould) {
    const MenuResource& m128 = *FindMenuResource(128);
    const MenuResource& m129 = *FindMenuResource(129);
    EXPECT_STREQ(Text(m128, ID_VIEW_SENSOR_DATA), "50/60 Hz sensor data");
    EXPECT_STREQ(Text(m129, ID_VIEW_SENSOR_DATA), "50/60 Hz Sensor Data");
    EXPECT_STREQ(Text(m128, ID_MEASURE_TOMO_DIRECTION), "Tomo - change& direction");
    EXPECT_STREQ(Text(m129, ID_MEASURE_TOMO_DIRECTION), "Tomo - change &direction");
    EXPECT_STREQ(Text(m128, ID_TOOLS_NEW_WHEEL_CALIBRATION), "New wheel &calibration");
    EXPECT_STREQ(Text(m129, ID_TOOLS_NEW_WHEEL_CALIBRATION), "New wheel calibration");
    // The tab separates the item text from the shortcut shown beside it; the F5 accelerator itself
    // is tested with the table below.
    EXPECT_STREQ(Text(m128, ID_MEASURE_START), "&Start\tF5");
    EXPECT_STREQ(Text(m129, ID_FILE_PRINT), "&Print...\tCtrl+P");
    EXPECT_EQ(Text(m128, ID_FILE_PRINT), nullptr);
    EXPECT_EQ(Text(m128, ID_FILE_CLOSE), nullptr);
}

// Only menu 128 has accelerators; id 129 yields an empty table.
TEST(Accelerators, Table128) {
    const auto t = GetAcceleratorTable(128);
    EXPECT_TRUE(GetAcceleratorTable(129).empty());
    // key is a virtual-key code or an upper-case character, mods an ACCEL_ bit mask, and id the
    // expected command, with 0 meaning no match.
    struct Case {
        uint16_t key;
        uint8_t mods;
        uint32_t id;
    } cases[] = {
        {'T', 0, ID_VIEW_TRACE_WINDOW},
        {VK_F10, 0, ID_VIEW_TRACE_WINDOW},
        {VK_F7, 0, ID_VIEW_CHANNEL_NAVIGATOR},
        {VK_F5, 0, ID_MEASURE_START},
        {VK_F6, 0, ID_MEASURE_STOP},
        {VK_F9, 0, ID_MEASURE_CONNECT},
        {VK_RETURN, 0, ID_MEASURE_TRIGG},
        {VK_F12, ACCEL_CONTROL | ACCEL_ALT | ACCEL_SHIFT, ID_ACCEL_CTRL_ALT_SHIFT_F12},
        {'P', 0, ID_VIEW_PALETTE_MANAGER},
        {'C', 0, ID_VIEW_CONTRAST_CONTROL},
        {VK_F8, 0, ID_VIEW_CONTRAST_CONTROL},
        {'F', 0, ID_VIEW_FILTER_MANAGER},
        {'F', ACCEL_CONTROL, ID_FILTERS_DISABLE_ALL},
        {'M', 0, ID_MEASURE_SETTINGS},
        {VK_F3, 0, ID_VIEW_MEASUREMENT_INFO},
        {VK_F2, 0, ID_MEASURE_START_NEW},
        {VK_F4, 0, ID_MEASURE_TOMO_DIRECTION},
        {VK_F11, 0, ID_GPS_PORT_TOGGLE},
        {VK_SPACE, 0, ID_ACCEL_SPACE},
        {VK_SPACE, ACCEL_SHIFT, ID_ACCEL_SHIFT_SPACE},
        {'O', ACCEL_CONTROL, ID_FILE_OPEN},
        {'S', ACCEL_CONTROL, ID_FILE_SAVE},
        {'P', ACCEL_CONTROL, ID_FILE_PRINT},
        {'Z', ACCEL_CONTROL, ID_EDIT_UNDO},
        // Modifiers must match exactly.
        {'T', ACCEL_SHIFT, 0},
        {VK_F5, ACCEL_CONTROL, 0},
        {VK_F12, ACCEL_CONTROL | ACCEL_ALT, 0},
        {'S', 0, 0},
        {VK_F1, 0, 0},
    };
    // The key and modifier bits are streamed into the failure message so a failing row names
    // itself.
    for (const auto& c : cases) EXPECT_EQ(FindAccelerator(t, c.key, c.mods), c.id) << c.key << "/" << int(c.mods);
    // The 24 rows with a nonzero id are the table's whole size, so every entry is hit once and
    // there are none beyond them. 'P' with no modifier and 'P' with Control map to different
    // commands.
    EXPECT_EQ(t.size(), 24u);
}

// The 18 entries include 5 separators with id 0, leaving 13 buttons.
TEST(Toolbar, ThirteenButtonsInOrderWithTheirPictures) {
    const auto tb = GetToolbar(128);
    std::vector<uint32_t> ids;
    for (const auto& b : tb) ids.push_back(b.id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{ID_FILE_OPEN, ID_FILE_PRINT, 0, ID_MEASURE_START, ID_MEASURE_STOP,
                                          ID_MEASURE_START_NEW, 0, ID_MEASURE_CONNECT, 0, ID_APP_ABOUT, 0,
                                          ID_VIEW_CHANNEL_NAVIGATOR, ID_VIEW_CONTRAST_CONTROL, ID_VIEW_TRACE_WINDOW,
                                          ID_VIEW_SENSOR_DATA, 0, ID_FILTERS_DISABLE_ALL, ID_GPS_PORT_TOGGLE}));
    std::vector<QImage> pictures;
    for (const auto& b : tb) {
        // Separators carry no picture.
        if (b.IsSeparator()) continue;
        // The pixmap is built from the button's XPM data; a null pixmap means that data did not
        // parse.
        QPixmap pm(b.xpm);
        ASSERT_FALSE(pm.isNull()) << b.id;
        EXPECT_EQ(pm.size(), QSize(20, 20));
        pictures.push_back(pm.toImage());
    }
    // One picture per non-separator, so 18 entries minus 5 separators gives 13.
    ASSERT_EQ(pictures.size(), 13u);
    // Pairwise comparison, 13·12/2 = 78 checks, so no two buttons share an image.
    for (size_t i = 0; i < pictures.size(); ++i)
        for (size_t j = i + 1; j < pictures.size(); ++j) EXPECT_NE(pictures[i], pictures[j]) << i << " " << j;
}

TEST(Strings, PromptsAndTexts) {
    // Two parts separated by a newline; an id like ID_TOOLS_SCALES_SETTINGS holds a single part
    // with no newline.
    EXPECT_EQ(LoadStringText(ID_VIEW_CHANNEL_NAVIGATOR), "View Channel Navigator\nChnannel Navigator");
    EXPECT_EQ(LoadStringText(ID_MEASURE_START_NEW), "Start new measurement\nClose Current and Start New Measurement");
    EXPECT_EQ(LoadStringText(ID_TOOLS_SCALES_SETTINGS), "Units");
    EXPECT_EQ(LoadStringText(IDR_MAINFRAME), "Drovanik for Zarvo and T4R");
    EXPECT_EQ(LoadStringText(IDS_TOO_MANY_SAMPLES),
              "The selected data file contains traces with to many samples and cannot be opened");
    // No string id may be defined more than once in the table.
    EXPECT_EQ(DuplicateStringIds(), 0u);
}
