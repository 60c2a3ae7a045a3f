#pragma once
// The name of every id in the string table. Code names a text, never its number: the numbers are the
// program's own and fixed, and a name shows what the operator will read.
#include <cstdint>

#include "resources/command_ids.h"

namespace gpr {

// ---- settings files and units
constexpr uint32_t IDS_LOAD_MEAS_PARAMS_FAIL = 133;  // "Load measurement parameters fail"
constexpr uint32_t IDS_LOAD_GLOBALS_FAIL = 134;      // "Load global parameters fail"
constexpr uint32_t IDS_LOAD_ANTENNAS_FAIL = 135;     // "Couldn't read antenna presets. Using simple defaults."
constexpr uint32_t IDS_LOAD_WHEELS_FAIL = 136;       // "Load Wheels fail"
constexpr uint32_t IDS_SAVE_MEAS_PARAMS_FAIL = 139;  // "measurement parameters fail"
constexpr uint32_t IDS_SAVE_PRESETS_FAIL = 140;      // "Save presets fail"
constexpr uint32_t IDS_SAVE_GLOBALS_FAIL = 141;      // "Save globals fail"
constexpr uint32_t IDS_SAVE_WHEELS_FAIL = 142;       // "Save wheels fail"
constexpr uint32_t IDS_UNITS_FEET = 145;             // "feet"
constexpr uint32_t IDS_UNITS_METERS = 146;           // "meters"
constexpr uint32_t IDS_UNITS_INCHES = 57660;         // "inches"

// ---- stored data
constexpr uint32_t IDS_DATA_FILE_READ_ERROR = 130;   // "Data file read error 1"
constexpr uint32_t IDS_GPS_CONTAINER_ERROR = 132;    // "Error. Cannot create GPS data container"
constexpr uint32_t IDS_HEADER_WRITE_ERROR = 143;     // "Header write error:  disk is full ..."
constexpr uint32_t IDS_FILE_OPEN_ERROR = 144;        // "File open error:  disk is full ..."
constexpr uint32_t IDS_DATA_CONTAINER_ERROR = 155;   // "Error. Cannot create radar data container"

// ---- control unit modules
constexpr uint32_t IDS_MODULE_NONE = 149;            // "No module"
constexpr uint32_t IDS_MODULE_COAX = 150;            // "Coaxial module"
constexpr uint32_t IDS_MODULE_OPTO = 151;            // "Opto module"
constexpr uint32_t IDS_MODULE_HF = 152;              // "HF module"
constexpr uint32_t IDS_MODULE_UNKNOWN = 153;         // "Unknown module"

// ---- measuring
constexpr uint32_t IDS_SENSOR_MISSING = 137;         // "No 50/60 Hz sensor found for slave"
constexpr uint32_t IDS_MEAS_ERROR_01 = 57611;        // "Measurement error (code 01)"
constexpr uint32_t IDS_MEAS_ERROR_02 = 57612;        // "Measurement error (code 02)"
constexpr uint32_t IDS_MEAS_ERROR_03 = 57613;        // "Measurement error (code 03)"
constexpr uint32_t IDS_DISK_FULL = 57615;            // "Write to disk Error Disk is full"
constexpr uint32_t IDS_VIEW_ONLY = 57646;            // "It is not possible to continue measuring with an old ..."
constexpr uint32_t IDS_NO_ACTIVE_CHANNEL = 57647;    // "No active channels. Activate at least one channel ..."
// Ours: a used channel that cannot record, a slot that did not answer the module check.
constexpr uint32_t IDS_CHANNEL_NO_FILE = 57690;      // "Slot %c, channel %d has no open recording file: ..."
constexpr uint32_t IDS_CHANNEL_BAD_SAMPLES = 57691;  // "Slot %c, channel %d stores %d samples per trace; ..."
constexpr uint32_t IDS_SLOT_NO_ANSWER = 57692;       // "Slot %c did not answer the module check. ..."

// ---- GPS port
constexpr uint32_t IDS_GPS_OPEN_FAILED = 57654;      // "Unable to open the serial port"
constexpr uint32_t IDS_GPS_SET_MASK_FAILED = 57655;  // "Unable to set mask"
constexpr uint32_t IDS_GPS_CONFIG_FAILED = 57656;    // "Unable to configure the serial port"
constexpr uint32_t IDS_GPS_EVENT_FAILED = 57657;     // "Unable to create event"
// Above the 16-bit range, where it can never meet one of the fixed ids.
constexpr uint32_t IDS_GPS_EXCEPTION = 0x10800;      // "Exception"

// ---- display
constexpr uint32_t IDS_PALETTE_WRITE_ERROR = 204;    // "Warning, cannot write default palette"
constexpr uint32_t IDS_PALETTE_READ_ERROR = 205;     // "Warning, cannot read default palette"
constexpr uint32_t IDS_FONT_ERROR = 61489;           // "Error: cannot create font"
constexpr uint32_t IDS_ERROR = 61490;                // "Error"

// ---- main window and documents
constexpr uint32_t IDS_APP_TITLE = 57344;            // "Drovanik for Zarvo": the caption of every box
constexpr uint32_t IDS_PROFILE_OPEN = 57610;         // "It is not possible to change the measurement settings ..."
constexpr uint32_t IDS_TOO_MANY_SAMPLES = 57645;     // "The selected data file contains traces with to many ..."
constexpr uint32_t IDS_FAILED_TO_OPEN_DOC = 61700;   // "Failed to open document."

// Every id of the table with its name. Besides the texts above, the table holds the titles of the two
// frame resources and the status-bar prompts of commands, each under the id of its resource or command.
struct StringIdName {
    uint32_t id;
    const char* name;
};

#define GPR_STRING_ID(name) StringIdName{name, #name}
inline constexpr StringIdName kStringIdNames[] = {
    GPR_STRING_ID(IDS_LOAD_MEAS_PARAMS_FAIL),
    GPR_STRING_ID(IDS_LOAD_GLOBALS_FAIL),
    GPR_STRING_ID(IDS_LOAD_ANTENNAS_FAIL),
    GPR_STRING_ID(IDS_LOAD_WHEELS_FAIL),
    GPR_STRING_ID(IDS_SAVE_MEAS_PARAMS_FAIL),
    GPR_STRING_ID(IDS_SAVE_PRESETS_FAIL),
    GPR_STRING_ID(IDS_SAVE_GLOBALS_FAIL),
    GPR_STRING_ID(IDS_SAVE_WHEELS_FAIL),
    GPR_STRING_ID(IDS_UNITS_FEET),
    GPR_STRING_ID(IDS_UNITS_METERS),
    GPR_STRING_ID(IDS_UNITS_INCHES),
    GPR_STRING_ID(IDS_DATA_FILE_READ_ERROR),
    GPR_STRING_ID(IDS_GPS_CONTAINER_ERROR),
    GPR_STRING_ID(IDS_HEADER_WRITE_ERROR),
    GPR_STRING_ID(IDS_FILE_OPEN_ERROR),
    GPR_STRING_ID(IDS_DATA_CONTAINER_ERROR),
    GPR_STRING_ID(IDS_MODULE_NONE),
    GPR_STRING_ID(IDS_MODULE_COAX),
    GPR_STRING_ID(IDS_MODULE_OPTO),
    GPR_STRING_ID(IDS_MODULE_HF),
    GPR_STRING_ID(IDS_MODULE_UNKNOWN),
    GPR_STRING_ID(IDS_SENSOR_MISSING),
    GPR_STRING_ID(IDS_MEAS_ERROR_01),
    GPR_STRING_ID(IDS_MEAS_ERROR_02),
    GPR_STRING_ID(IDS_MEAS_ERROR_03),
    GPR_STRING_ID(IDS_DISK_FULL),
    GPR_STRING_ID(IDS_VIEW_ONLY),
    GPR_STRING_ID(IDS_NO_ACTIVE_CHANNEL),
    GPR_STRING_ID(IDS_CHANNEL_NO_FILE),
    GPR_STRING_ID(IDS_CHANNEL_BAD_SAMPLES),
    GPR_STRING_ID(IDS_SLOT_NO_ANSWER),
    GPR_STRING_ID(IDS_GPS_OPEN_FAILED),
    GPR_STRING_ID(IDS_GPS_SET_MASK_FAILED),
    GPR_STRING_ID(IDS_GPS_CONFIG_FAILED),
    GPR_STRING_ID(IDS_GPS_EVENT_FAILED),
    GPR_STRING_ID(IDS_GPS_EXCEPTION),
    GPR_STRING_ID(IDS_PALETTE_WRITE_ERROR),
    GPR_STRING_ID(IDS_PALETTE_READ_ERROR),
    GPR_STRING_ID(IDS_FONT_ERROR),
    GPR_STRING_ID(IDS_ERROR),
    GPR_STRING_ID(IDS_APP_TITLE),
    GPR_STRING_ID(IDS_PROFILE_OPEN),
    GPR_STRING_ID(IDS_TOO_MANY_SAMPLES),
    GPR_STRING_ID(IDS_FAILED_TO_OPEN_DOC),
    // Titles of the frame without and with a document.
    GPR_STRING_ID(IDR_MAINFRAME),
    GPR_STRING_ID(IDR_DOCTYPE),
    // Commands with a status-bar prompt.
    GPR_STRING_ID(ID_VIEW_TRACE_WINDOW),
    GPR_STRING_ID(ID_TOOLS_SCALES_SETTINGS),
    GPR_STRING_ID(ID_VIEW_CHANNEL_NAVIGATOR),
    GPR_STRING_ID(ID_MEASURE_START),
    GPR_STRING_ID(ID_MEASURE_STOP),
    GPR_STRING_ID(ID_MEASURE_CONNECT),
    GPR_STRING_ID(ID_VIEW_CONTRAST_CONTROL),
    GPR_STRING_ID(ID_VIEW_SENSOR_DATA),
    GPR_STRING_ID(ID_FILTERS_DISABLE_ALL),
    GPR_STRING_ID(ID_MEASURE_START_NEW),
    GPR_STRING_ID(ID_FILE_OPEN),
    GPR_STRING_ID(ID_FILE_PRINT),
    GPR_STRING_ID(ID_APP_ABOUT),
};
#undef GPR_STRING_ID

}  // namespace gpr
