#pragma once
// The name of every id in the string table. Code names a text, never its number: the numbers are the
// program's own and fixed, and a name shows what the operator will read.
#include <cstdint>

#include "resources/command_ids.h"

namespace gpr {

// One row per text of our own: X(name, id). The constants and the name list below both come from it.
#define GPR_STRING_ID_ROWS(X) \
    /* ---- settings files and units */ \
    X(IDS_LOAD_MEAS_PARAMS_FAIL, 133)                   /* "Load measurement parameters fail" */ \
    X(IDS_LOAD_GLOBALS_FAIL, 134)                       /* "Load global parameters fail" */ \
    X(IDS_LOAD_ANTENNAS_FAIL, 135)                      /* "Couldn't read antenna presets. Using simple defaults." */ \
    X(IDS_LOAD_WHEELS_FAIL, 136)                        /* "Load Wheels fail" */ \
    X(IDS_SAVE_MEAS_PARAMS_FAIL, 139)                   /* "measurement parameters fail" */ \
    X(IDS_SAVE_PRESETS_FAIL, 140)                       /* "Save presets fail" */ \
    X(IDS_SAVE_GLOBALS_FAIL, 141)                       /* "Save globals fail" */ \
    X(IDS_SAVE_WHEELS_FAIL, 142)                        /* "Save wheels fail" */ \
    X(IDS_UNITS_FEET, 145)                              /* "feet" */ \
    X(IDS_UNITS_METERS, 146)                            /* "meters" */ \
    X(IDS_UNITS_INCHES, 57660)                          /* "inches" */ \
    /* ---- stored data */ \
    X(IDS_DATA_FILE_READ_ERROR, 130)                    /* "Data file read error 1" */ \
    X(IDS_GPS_CONTAINER_ERROR, 132)                     /* "Error. Cannot create GPS data container" */ \
    X(IDS_HEADER_WRITE_ERROR, 143)                      /* "Header write error:  disk is full ..." */ \
    X(IDS_FILE_OPEN_ERROR, 144)                         /* "File open error:  disk is full ..." */ \
    X(IDS_DATA_CONTAINER_ERROR, 155)                    /* "Error. Cannot create radar data container" */ \
    /* Ours: a recording interrupted by a crash, repaired at the next start. */ \
    X(IDS_RECORDING_REPAIRED, 57700)                    /* "The recording %s was interrupted. Its headers ..." */ \
    X(IDS_RECORDING_NOT_REPAIRED, 57705)                /* "The recording %s was interrupted. %d of its %d ..." */ \
    X(IDS_RECORDING_REPAIR_LATER, 57706)                /* "Its record is kept: the next start tries again." */ \
    X(IDS_RECORDING_REPAIR_DROPPED, 57707)              /* "Its record is removed: no later start tries again." */ \
    X(IDS_RECORDING_LET_GO, 57708)                      /* "Give up the kept records? ..." */ \
    X(IDS_RECORD_NOT_WRITTEN, 57709)                    /* "The recording goes on, but it is not protected ..." */ \
    /* ---- control unit modules */ \
    X(IDS_MODULE_NONE, 149)                             /* "No module" */ \
    X(IDS_MODULE_COAX, 150)                             /* "Coaxial module" */ \
    X(IDS_MODULE_OPTO, 151)                             /* "Opto module" */ \
    X(IDS_MODULE_HF, 152)                               /* "HF module" */ \
    X(IDS_MODULE_UNKNOWN, 153)                          /* "Unknown module" */ \
    /* ---- measuring */ \
    X(IDS_SENSOR_MISSING, 137)                          /* "No 50/60 Hz sensor found for slave" */ \
    X(IDS_MEAS_ERROR_01, 57611)                         /* "Measurement error (code 01)" */ \
    X(IDS_MEAS_ERROR_02, 57612)                         /* "Measurement error (code 02)" */ \
    X(IDS_MEAS_ERROR_03, 57613)                         /* "Measurement error (code 03)" */ \
    X(IDS_DISK_FULL, 57615)                             /* "Write to disk Error Disk is full" */ \
    X(IDS_VIEW_ONLY, 57646)                             /* "It is not possible to continue measuring with an old ..." */ \
    X(IDS_NO_ACTIVE_CHANNEL, 57647)                     /* "No active channels. Activate at least one channel ..." */ \
    /* Ours: a used channel that cannot record, a slot that did not answer the module check, a recording file \
       removed from the disk. */ \
    X(IDS_CHANNEL_NO_FILE, 57690)                       /* "Slot %c, channel %d has no open recording file: ..." */ \
    X(IDS_CHANNEL_BAD_SAMPLES, 57691)                   /* "Slot %c, channel %d stores %d samples per trace; ..." */ \
    X(IDS_SLOT_NO_ANSWER, 57692)                        /* "Slot %c did not answer the module check. ..." */ \
    /* Ours: traces the unit sent that did not reach the files, told once at the stop. */ \
    X(IDS_TRACES_LOST, 57697)                           /* "Traces were lost during the measurement; ..." */ \
    X(IDS_TRACE_GAP_STOP, 57698)                        /* "Slot %c, channel %d: the unit sent trace ..." */ \
    X(IDS_LINK_LOSSES, 57696)                           /* "The link to the unit lost during the measurement: %s." */ \
    X(IDS_LINK_LOSSES_EARLY, 57694)                     /* "Traces lost before a channel's first trace ..." */ \
    X(IDS_RECORDING_FILE_REMOVED, 57693)                /* "The recording file %s was removed from the folder %s ..." */ \
    /* Ours: memory that could not be had for the data ring of a measurement or the capture of an adapter. */ \
    X(IDS_RING_NO_MEMORY, 57740)                        /* "Not enough memory to start the measurement: ..." */ \
    X(IDS_CAPTURE_NO_MEMORY, 57741)                     /* "Not enough memory to open the network adapter ..." */ \
    /* ---- GPS port */ \
    X(IDS_GPS_OPEN_FAILED, 57654)                       /* "Unable to open the serial port" */ \
    X(IDS_GPS_SET_MASK_FAILED, 57655)                   /* "Unable to set mask" */ \
    X(IDS_GPS_CONFIG_FAILED, 57656)                     /* "Unable to configure the serial port" */ \
    X(IDS_GPS_EVENT_FAILED, 57657)                      /* "Unable to create event" */ \
    /* Above the 16-bit range, where it can never meet one of the fixed ids. */ \
    X(IDS_GPS_EXCEPTION, 0x10800)                       /* "Exception" */ \
    /* ---- wheel presets */ \
    X(IDS_DELETE_ITEM_QUERY, 57608)                     /* "Do you really want to delete this item?" */ \
    /* ---- display */ \
    X(IDS_PALETTE_WRITE_ERROR, 204)                     /* "Warning, cannot write default palette" */ \
    X(IDS_PALETTE_READ_ERROR, 205)                      /* "Warning, cannot read default palette" */ \
    X(IDS_FONT_ERROR, 61489)                            /* "Error: cannot create font" */ \
    X(IDS_ERROR, 61490)                                 /* "Error" */ \
    /* ---- channel navigator and palette files */ \
    X(IDS_INTERNAL_TX, 147)                             /* "Internal Tx" */ \
    X(IDS_EXTERNAL_TX, 148)                             /* "External Tx" */ \
    X(IDS_SLOT, 154)                                    /* "Slot" */ \
    X(IDS_EDIT_MEAS_SETTINGS, 57663)                    /* "Edit Measurement Settings" */ \
    X(IDS_USE_CHANNEL, 57666)                           /* "Use this channel" */ \
    X(IDS_DONT_USE_CHANNEL, 57667)                      /* "Don't use this channel" */ \
    /* Ours: a ".pal" save that did not reach the disk. */ \
    X(IDS_PALETTE_FILE_SAVE_FAILED, 57720)              /* "The palette could not be saved to \"%s\". ..." */ \
    /* ---- marker set (ours, above the 16-bit range: the text had no id; Qt never fails to make the font) */ \
    X(IDS_MARKER_FONT_ERROR, 0x10801)                   /* "Error creating font!" */ \
    /* ---- main window and documents */ \
    X(IDS_APP_TITLE, 57344)                             /* "Drovanik for Zarvo": the caption of every box */ \
    X(IDS_PROFILE_OPEN, 57610)                          /* "It is not possible to change the measurement settings ..." */ \
    X(IDS_TOO_MANY_SAMPLES, 57645)                      /* "The selected data file contains traces with to many ..." */ \
    X(IDS_FAILED_TO_OPEN_DOC, 61700)                    /* "Failed to open document." */ \
    /* ---- dialogs */ \
    X(IDS_END_TEST_QUESTION, 57638)                     /* "Do you want to end the test?" */ \
    X(IDS_PATH_TOO_LONG, 138)                           /* "File name including path is too long. ..." */ \
    X(IDS_NO_ANTENNA_PRESETS, 203)                      /* "Error: no antenna presets found." */ \
    X(IDS_NEW_PRESET_CAPTION, 57661)                    /* "Enter new preset name" */ \
    X(IDS_NEW_PRESET_PROMPT, 57662)                     /* "Preset_name:" */ \
    /* end */

#define GPR_DEFINE_STRING_ID(name, id) constexpr uint32_t name = id;
GPR_STRING_ID_ROWS(GPR_DEFINE_STRING_ID)
#undef GPR_DEFINE_STRING_ID

// Every id of the table with its name. Besides the texts above, the table holds the titles of the two
// frame resources and the status-bar prompts of commands, each under the id of its resource or command.
struct StringIdName {
    uint32_t id;
    const char* name;
};

#define GPR_STRING_ID(name) StringIdName{name, #name}
inline constexpr StringIdName kStringIdNames[] = {
#define GPR_NAME_STRING_ID(name, id) GPR_STRING_ID(name),
    GPR_STRING_ID_ROWS(GPR_NAME_STRING_ID)
#undef GPR_NAME_STRING_ID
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
