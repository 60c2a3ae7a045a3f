/*
 * Builds both menu bars as constant tables: each popup is a span over its item array and each menu
 * a span over its popups, so FindMenuResource can hand out pointers into static storage that stay
 * valid for the whole run. Menu 129 differs from 128 by the document commands in File and by a
 * Window popup; Help is one array shared by both.
 */
#include "resources/menus.h"

#include "resources/command_ids.h"

namespace gpr {

namespace {
// Id 0 with null text is what MenuItem::IsSeparator tests; a real item must never use id 0.
constexpr MenuItem kSep{0, nullptr};

// ---- menu 128: no document open
constexpr MenuItem kFile128[] = {
    {ID_FILE_OPEN, "&Open...\tCtrl+O"},
    kSep,
    {ID_FILE_PRINT_SETUP, "P&rint Setup..."},
    kSep,
    {ID_FILE_MRU_FILE1, "Recent File"},
    kSep,
    {ID_APP_EXIT, "E&xit"},
};
constexpr MenuItem kView128[] = {
    {ID_VIEW_TOOLBAR, "&Toolbar"},
    {ID_VIEW_STATUS_BAR, "&Status Bar"},
    kSep,
    {ID_VIEW_SENSOR_DATA, "50/60 Hz sensor data"},
    {ID_VIEW_CHANNEL_NAVIGATOR, "&Channel Navigator"},
    {ID_VIEW_CONTRAST_CONTROL, "Contrast Control"},
    {ID_VIEW_MEASUREMENT_INFO, "&Measurement info. (F3)"},
    {ID_VIEW_TRACE_WINDOW, "T&race Window"},
    {ID_VIEW_TRACE_INFO, "Trace &info"},
    kSep,
    {ID_VIEW_FILTER_MANAGER, "&Filter Manager"},
    {ID_VIEW_PALETTE_MANAGER, "&Palette Manager"},
};
// The key shown after \t is only text: it must be kept equal by hand to its entry in kAccel128
// (F9, F5, F6), as nothing links the two.
constexpr MenuItem kMeasure128[] = {
    {ID_MEASURE_CONNECT, "&Connect\tF9"},
    {ID_MEASURE_START, "&Start\tF5"},
    {ID_MEASURE_STOP, "S&top\tF6"},
    {ID_MEASURE_START_NEW, "Start &New Measurement"},
    {ID_MEASURE_SETTINGS, "&Measurement Settings"},
    kSep,
    {ID_MEASURE_TOMO_SETUP, "&Tomo setup"},
    {ID_MEASURE_TOMO_DIRECTION, "Tomo - change& direction"},
    {ID_MEASURE_TAG_INTERVAL, "Set trace tag &interval"},
};
constexpr MenuItem kTools128[] = {
    {ID_TOOLS_SCALES_SETTINGS, "&Scales settings"},
    {ID_TOOLS_GPS_SETUP, "&GPS Setup"},
    {ID_TOOLS_HARDWARE_SETUP, "&Hardware Setup"},
    {ID_TOOLS_MARKERS_SETUP, "&Markers Setup"},
    {ID_TOOLS_EDIT_ANTENNA_LIST, "Edit &Antenna List"},
    {ID_TOOLS_EDIT_WHEEL_LIST, "Edit &Wheel List"},
    {ID_TOOLS_NEW_WHEEL_CALIBRATION, "New wheel &calibration"},
    kSep,
    {ID_TOOLS_NOISE_TEST, "Noise test"},
};
// Shared by both menus; a change here shows in 128 and 129 alike.
constexpr MenuItem kHelp[] = {
    {ID_HELP_TOPICS, "Help Topics"},
    kSep,
    {ID_APP_ABOUT, "&About"},
};
constexpr MenuPopup kMenu128[] = {
    {"&File", kFile128}, {"&View", kView128}, {"&Measure", kMeasure128}, {"&Tools", kTools128}, {"&Help", kHelp},
};

// ---- menu 129: a document is open
constexpr MenuItem kFile129[] = {
    {ID_FILE_OPEN, "&Open...\tCtrl+O"},
    {ID_FILE_CLOSE, "&Close"},
    kSep,
    {ID_FILE_PRINT, "&Print...\tCtrl+P"},
    {ID_FILE_PRINT_PREVIEW, "Print Pre&view"},
    {ID_FILE_PRINT_SETUP, "P&rint Setup..."},
    kSep,
    {ID_FILE_MRU_FILE1, "Recent File"},
    kSep,
    {ID_APP_EXIT, "E&xit"},
};
// Same items as kView128, with only the capitals of the sensor text differing; the two copies must
// be edited together.
constexpr MenuItem kView129[] = {
    {ID_VIEW_TOOLBAR, "&Toolbar"},
    {ID_VIEW_STATUS_BAR, "&Status Bar"},
    kSep,
    {ID_VIEW_SENSOR_DATA, "50/60 Hz Sensor Data"},
    {ID_VIEW_CHANNEL_NAVIGATOR, "&Channel Navigator"},
    {ID_VIEW_CONTRAST_CONTROL, "Contrast Control"},
    {ID_VIEW_MEASUREMENT_INFO, "&Measurement info. (F3)"},
    {ID_VIEW_TRACE_WINDOW, "T&race Window"},
    {ID_VIEW_TRACE_INFO, "Trace &info"},
    kSep,
    {ID_VIEW_FILTER_MANAGER, "&Filter Manager"},
    {ID_VIEW_PALETTE_MANAGER, "&Palette Manager"},
};
constexpr MenuItem kMeasure129[] = {
    {ID_MEASURE_CONNECT, "&Connect\tF9"},
    {ID_MEASURE_START, "&Start\tF5"},
    {ID_MEASURE_STOP, "S&top\tF6"},
    {ID_MEASURE_START_NEW, "Start &New Measurement"},
    {ID_MEASURE_SETTINGS, "&Measurement Settings"},
    kSep,
    {ID_MEASURE_TOMO_SETUP, "&Tomo setup"},
    {ID_MEASURE_TOMO_DIRECTION, "Tomo - change &direction"},
    {ID_MEASURE_TAG_INTERVAL, "Set trace tag &interval"},
};
constexpr MenuItem kTools129[] = {
    {ID_TOOLS_SCALES_SETTINGS, "&Scales settings"},
    {ID_TOOLS_HARDWARE_SETUP, "&Hardware Setup"},
    {ID_TOOLS_GPS_SETUP, "&GPS Setup"},
    {ID_TOOLS_MARKERS_SETUP, "&Markers Setup"},
    {ID_TOOLS_EDIT_ANTENNA_LIST, "Edit &Antenna List"},
    {ID_TOOLS_EDIT_WHEEL_LIST, "Edit &Wheel List"},
    {ID_TOOLS_NEW_WHEEL_CALIBRATION, "New wheel calibration"},
    kSep,
    {ID_TOOLS_NOISE_TEST, "Noise test"},
};
// Window commands appear only in menu 129.
constexpr MenuItem kWindow129[] = {
    {ID_WINDOW_CASCADE, "&Cascade"},
    {ID_WINDOW_TILE_HORZ, "&Tile"},
    {ID_WINDOW_ARRANGE, "&Arrange Icons"},
};
constexpr MenuPopup kMenu129[] = {
    {"&File", kFile129},   {"&View", kView129},     {"&Measure", kMeasure129},
    {"&Tools", kTools129}, {"&Window", kWindow129}, {"&Help", kHelp},
};

// FindMenuResource scans this array; a third menu needs a row here and an id in command_ids.h.
constexpr MenuResource kMenus[] = {{IDR_MAINFRAME, kMenu128}, {IDR_DOCTYPE, kMenu129}};
}  // namespace

// Linear search over two rows; returns the address of the row itself, not a copy.
const MenuResource* FindMenuResource(uint32_t resourceId) {
    for (const auto& m : kMenus)
        if (m.resourceId == resourceId) return &m;
    // Any id but 128 and 129, including 0, ends here.
    return nullptr;
}

}  // namespace gpr
