/*
 * Installs the shell's update rules on command targets as lambdas that keep a copy of the state
 * function and call it on every query, so each enable, check or removal follows the state at that
 * moment rather than at install time. The file also holds small pure decisions the frame uses:
 * when to refresh on its timer, how to split a channel code, whether to accept remote folder and
 * base-name arguments, and which notices are titled after the measurement.
 */
#include "shell/shell_rules.h"

#include <filesystem>
#include <system_error>

#include "acquisition/measure_app.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"

namespace gpr {

void InstallAppRules(CommandTarget& app, ShellStateFn state) {
    // With a document open, nothing that changes the unit set-up or printer while measuring.
    auto idle = [state](CmdUI& ui) {
        const ShellState s = state();
        // Disabled only when a document is open and a measurement runs at once; with no document
        // open the idle items stay enabled even while measuring.
        ui.Enable(!s.documentOpen || !s.measuring);
    };
    app.OnUpdate(ID_TOOLS_HARDWARE_SETUP, idle);
    app.OnUpdate(ID_FILE_PRINT_SETUP, idle);
    // Only the check mark follows the state; this rule never disables Connect.
    app.OnUpdate(ID_MEASURE_CONNECT, [state](CmdUI& ui) { ui.SetCheck(state().unitCheck); });
    auto connectedIdle = [state](CmdUI& ui) {
        const ShellState s = state();
        ui.Enable(s.connected && !s.measuring);
    };
    app.OnUpdate(ID_MEASURE_SETTINGS, connectedIdle);
    auto start = [state](CmdUI& ui) {
        const ShellState s = state();
        ui.Enable(CanStartMeasurement(s.connected, s.measuring));
    };
    // Start and Start New share one rule object, so they are always enabled together.
    app.OnUpdate(ID_MEASURE_START, start);
    app.OnUpdate(ID_MEASURE_START_NEW, start);
    app.OnUpdate(ID_MEASURE_STOP, [state](CmdUI& ui) {
        const ShellState s = state();
        ui.Enable(CanStopMeasurement(s.connected, s.measuring));
    });
}

void InstallFrameRules(CommandTarget& frame, ShellStateFn state) {
    frame.OnUpdate(ID_VIEW_CHANNEL_NAVIGATOR, [state](CmdUI& ui) { ui.SetCheck(state().navigatorVisible); });
    frame.OnUpdate(ID_TOOLS_EDIT_WHEEL_LIST, [](CmdUI& ui) { ui.Enable(true); });
    frame.OnUpdate(ID_VIEW_SENSOR_DATA, [state](CmdUI& ui) { ui.SetCheck(state().sensorWindowShown); });
    frame.OnUpdate(ID_TOOLS_NEW_WHEEL_CALIBRATION, [state](CmdUI& ui) {
        const ShellState s = state();
        ui.Enable(s.connected && !s.measuring);
    });
    // These three items get no enable rule; each update query takes them out of the menu.
    for (uint32_t id : {ID_TOOLS_NOISE_TEST, ID_MEASURE_TOMO_DIRECTION, ID_MEASURE_TOMO_SETUP})
        frame.OnUpdate(id, [](CmdUI& ui) { ui.Remove(); });
    frame.OnUpdate(ID_VIEW_TRACE_INFO, [state](CmdUI& ui) {
        ui.Enable(true);
        ui.SetCheck(state().traceInfoVisible);
    });
    // Every pane from the trace to the depth indicator is blanked here; the view installs its own
    // text rules for these same ids.
    frame.OnUpdateRange(ID_INDICATOR_TRACE, ID_INDICATOR_DEPTH, [](CmdUI& ui) { ui.SetText({}); });
}

void InstallDocStateRules(CommandTarget& doc, ShellStateFn state) {
    doc.OnUpdate(ID_MEASURE_TRIGG, [state](CmdUI& ui) {
        const ShellState s = state();
        ui.Enable(CanTriggerKeyTraces(s.measuring, s.keyMode));
    });
    // One rule serves Filter Manager, Close, Print Preview and the four recent-file entries.
    auto notMeasuring = [state](CmdUI& ui) { ui.Enable(!state().measuring); };
    doc.OnUpdate(ID_VIEW_FILTER_MANAGER, notMeasuring);
    doc.OnUpdate(ID_FILE_CLOSE, notMeasuring);
    doc.OnUpdate(ID_FILE_PRINT_PREVIEW, notMeasuring);
    doc.OnUpdateRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE4, notMeasuring);
}

// While the unit check is off or a measurement runs, nothing is refreshed and lastConnected is
// left alone, so a change during measuring still counts on the first tick after it.
bool FrameTimerTick(bool unitCheck, bool measuring, bool connected, bool& lastConnected, bool& firstTick) {
    if (!unitCheck || measuring) return false;
    // Example: lastConnected false, connected true, firstTick false gives true and stores true;
    // the next tick with the link still up gives false.
    if (lastConnected == connected && !firstTick) return false;
    firstTick = false;
    lastConnected = connected;
    return true;
}

bool SplitChannelCode(intptr_t code, int& slot, int& channel) {
    // Codes above 71 are refused here, so slot never goes past 7.
    if (code < 0 || code > 71) return false;
    const int s = static_cast<int>(code / 10), c = static_cast<int>(code % 10);
    // Example: 71 gives slot 7, channel 1; 25 gives channel 5 and 8 gives channel 8, both refused;
    // the out parameters are left untouched on refusal.
    if (s > 7 || c > 1) return false;
    slot = s;
    channel = c;
    return true;
}

bool ApplyRemoteDataFolder(const std::string& argument, std::string& folder) {
    // Only a path starting with "/" counts as absolute; an empty argument is refused before
    // front() is read.
    if (argument.empty() || argument.front() != '/') return false;
    // A start could not create its files in a folder that does not exist.
    std::error_code ec;
    // With the error_code overload a failed query does not throw; it reads as "not a directory"
    // and is refused.
    if (!std::filesystem::is_directory(argument, ec)) return false;
    // Example: "/data" becomes "/data/", while "/data/" is kept as it is.
    folder = argument.back() == '/' ? argument : argument + "/";
    return true;
}

bool ApplyRemoteBaseName(const std::string& argument, std::string& baseName) {
    // Only a "/" is refused, so an empty name is accepted.
    if (argument.find('/') != std::string::npos) return false;
    baseName = argument;
    return true;
}

bool NoticeAboutMeasurement(uint32_t id) {
    switch (id) {
        case IDS_MEAS_ERROR_01:
        case IDS_MEAS_ERROR_02:
        case IDS_MEAS_ERROR_03:
        case IDS_DISK_FULL:
        case IDS_TRACES_LOST:
        case IDS_LINK_LOSSES:
        case IDS_TRACE_GAP_STOP:
        case IDS_RECORD_NOT_WRITTEN:
        case IDS_HEADER_WRITE_ERROR:
        case IDS_FILE_OPEN_ERROR:
        case IDS_DATA_CONTAINER_ERROR:
        case IDS_GPS_CONTAINER_ERROR:
        case IDS_RECORDING_FILE_REMOVED:
        case IDS_CHANNEL_NO_FILE: return true;
        default: return false;
    }
}

std::string MeasurementNoticeTitle(const std::string& appTitle, const std::string& rd3Path) {
    // Example: "/data/run1.rd3" gives the title "App - run1.rd3"; "" or a path ending in "/"
    // leaves an empty name, so the title is the program's alone.
    const size_t slash = rd3Path.find_last_of('/');
    const std::string name = slash == std::string::npos ? rd3Path : rd3Path.substr(slash + 1);
    return name.empty() ? appTitle : appTitle + " - " + name;
}

}  // namespace gpr
