/*
 * Gives each command, indicator pane and resource a fixed number that menus.cpp and
 * accelerators.cpp share. Application commands sit from 32771, framework commands from 57600,
 * indicator panes from 59142, and the resource ids 128 and 129 key the menu and accelerator
 * lookups.
 */
#pragma once
// Command identifiers of the menus, toolbar and accelerators. The numbers are fixed: remote clients and
// the status-bar prompts in the string table use them.
#include <cstdint>

namespace gpr {

// The values have gaps; a new command needs an unused value, since existing numbers must stay as
// they are.
constexpr uint32_t ID_VIEW_TRACE_WINDOW = 32771;
constexpr uint32_t ID_HELP_TOPICS = 32772;
constexpr uint32_t ID_TOOLS_SCALES_SETTINGS = 32773;
constexpr uint32_t ID_TOOLS_EDIT_WHEEL_LIST = 32774;
constexpr uint32_t ID_TOOLS_HARDWARE_SETUP = 32775;
constexpr uint32_t ID_VIEW_CHANNEL_NAVIGATOR = 32776;
constexpr uint32_t ID_MEASURE_START = 32779;
constexpr uint32_t ID_MEASURE_STOP = 32780;
constexpr uint32_t ID_MEASURE_CONNECT = 32782;
constexpr uint32_t ID_MEASURE_TRIGG = 32784;
// Reached only through the accelerator with Control, Alt and Shift all down; no menu item carries
// it.
constexpr uint32_t ID_ACCEL_CTRL_ALT_SHIFT_F12 = 32793;
constexpr uint32_t ID_VIEW_PALETTE_MANAGER = 32794;
constexpr uint32_t ID_VIEW_CONTRAST_CONTROL = 32795;
constexpr uint32_t ID_VIEW_FILTER_MANAGER = 32796;
constexpr uint32_t ID_TOOLS_MARKERS_SETUP = 32798;
constexpr uint32_t ID_MEASURE_SETTINGS = 32808;
constexpr uint32_t ID_VIEW_SENSOR_DATA = 32809;
constexpr uint32_t ID_VIEW_MEASUREMENT_INFO = 32811;
constexpr uint32_t ID_TOOLS_EDIT_ANTENNA_LIST = 32812;
constexpr uint32_t ID_FILTERS_DISABLE_ALL = 32813;
constexpr uint32_t ID_MEASURE_TAG_INTERVAL = 32816;
constexpr uint32_t ID_MEASURE_START_NEW = 32818;
constexpr uint32_t ID_TOOLS_NEW_WHEEL_CALIBRATION = 32822;
constexpr uint32_t ID_TOOLS_NOISE_TEST = 32823;
constexpr uint32_t ID_MEASURE_TOMO_DIRECTION = 32824;
constexpr uint32_t ID_MEASURE_TOMO_SETUP = 32825;
// Sent by F11 from the accelerator table; neither menu lists it, unlike ID_TOOLS_GPS_SETUP.
constexpr uint32_t ID_GPS_PORT_TOGGLE = 32826;
constexpr uint32_t ID_TOOLS_GPS_SETUP = 32827;
constexpr uint32_t ID_VIEW_TRACE_INFO = 32834;
// This and ID_ACCEL_SHIFT_SPACE come only from Space and Shift+Space in the accelerator table.
constexpr uint32_t ID_ACCEL_SPACE = 32835;
constexpr uint32_t ID_ACCEL_SHIFT_SPACE = 32836;

// Identifiers the framework itself defines and handles.
constexpr uint32_t ID_FILE_NEW = 57600;
constexpr uint32_t ID_FILE_OPEN = 57601;
constexpr uint32_t ID_FILE_CLOSE = 57602;
constexpr uint32_t ID_FILE_SAVE = 57603;
constexpr uint32_t ID_FILE_PRINT_SETUP = 57606;
constexpr uint32_t ID_FILE_PRINT = 57607;
constexpr uint32_t ID_FILE_PRINT_DIRECT = 57608;
constexpr uint32_t ID_FILE_PRINT_PREVIEW = 57609;
constexpr uint32_t ID_FILE_MRU_FILE1 = 57616;
// The range is inclusive, so FILE4 - FILE1 + 1 gives four entries; the menus list only FILE1.
constexpr uint32_t ID_FILE_MRU_FILE4 = 57619;  // four recent files: 57616 .. 57619
constexpr uint32_t ID_EDIT_UNDO = 57643;
constexpr uint32_t ID_WINDOW_ARRANGE = 57649;
constexpr uint32_t ID_WINDOW_CASCADE = 57650;
constexpr uint32_t ID_WINDOW_TILE_HORZ = 57651;
constexpr uint32_t ID_APP_ABOUT = 57664;
constexpr uint32_t ID_APP_EXIT = 57665;
constexpr uint32_t ID_VIEW_TOOLBAR = 59392;
constexpr uint32_t ID_VIEW_STATUS_BAR = 59393;

// Status-bar indicator panes.
constexpr uint32_t ID_INDICATOR_TRACE = 59142;
constexpr uint32_t ID_INDICATOR_SAMPLE = 59143;
constexpr uint32_t ID_INDICATOR_POS = 59144;
constexpr uint32_t ID_INDICATOR_DEPTH = 59145;

// Resource ids of the main frame (no document) and of the document template.
constexpr uint32_t IDR_MAINFRAME = 128;
// Keys kMenu129 in FindMenuResource; GetAcceleratorTable has no table for it and returns an empty
// span.
constexpr uint32_t IDR_DOCTYPE = 129;

}  // namespace gpr
