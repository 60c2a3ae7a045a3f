#pragma once
// The update rules of the application, the main frame and the document, and the small decisions of the
// frame, as functions of the state they read. The owners install them on their command targets.
#include <cstdint>
#include <functional>
#include <string>

#include "shell/command_router.h"

namespace gpr {

// What the rules read. The application fills it from its state on every query.
struct ShellState {
    bool documentOpen = false;      // the main frame has an active child frame with a document
    bool connected = false;         // pisOn
    bool measuring = false;         // m_bMeasuring
    bool unitCheck = false;         // m_bEnableCuCheck
    bool keyMode = false;           // the trigger type is 0xFF
    bool navigatorVisible = false;  // the "Channel Navigator" bar is shown
    bool traceInfoVisible = false;  // m_bTraceInfoVisible
    bool sensorWindowShown = false; // m_bEmWndShown
};
using ShellStateFn = std::function<ShellState()>;

// Application rules: the idle rule (Hardware Setup, Print Setup), Connect's check mark, Measurement
// Settings, and Start, Start New and Stop.
void InstallAppRules(CommandTarget& app, ShellStateFn state);
// Main-frame rules: check marks of the bars and the sensor window, New wheel calibration, Edit Wheel List,
// the items it takes out of its menus (Noise test, the two Tomo items) and the empty indicator panes.
void InstallFrameRules(CommandTarget& frame, ShellStateFn state);
// Document rules that depend on the application state (the document adds its own check marks):
// TRIGG, Filter Manager, Close, Print Preview and the recent files.
void InstallDocStateRules(CommandTarget& doc, ShellStateFn state);

// The frame's two-second refresh rule: true when the navigator and workload bar are to be refreshed.
// Updates lastConnected and firstTick when it acts.
bool FrameTimerTick(bool unitCheck, bool measuring, bool connected, bool& lastConnected, bool& firstTick);

// A channel-select code (slot * 10 + channel) split into slot 0..7 and channel 0..1; false for any
// other code.
bool SplitChannelCode(intptr_t code, int& slot, int& channel);

// The remote "SET_PATH": only an absolute folder that exists is taken, with "/" added when missing (new
// files join the folder and the base name directly). False, folder unchanged, for an empty, relative or
// missing one.
bool ApplyRemoteDataFolder(const std::string& argument, std::string& folder);
// The remote "SET_FILE": a base name holding "/" would name files outside the data folder and is refused
// (false, name unchanged).
bool ApplyRemoteBaseName(const std::string& argument, std::string& baseName);

// Whether a notice of string id is about the measurement (its errors, losses and files): its window's title
// then names the measurement, which may stand over the next one.
bool NoticeAboutMeasurement(uint32_t id);
// That title: the program's title and the measurement's file name ("" when no file is made yet: the
// program's title alone).
std::string MeasurementNoticeTitle(const std::string& appTitle, const std::string& rd3Path);

}  // namespace gpr
