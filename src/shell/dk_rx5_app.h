#pragma once
// The application object: builds the main frame and the document manager, routes commands along
// view -> document -> child frame -> main frame -> application, receives the background threads' posts
// and keeps the recent-file list. Built on the heap after the QApplication and destroyed before it.
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "acquisition/connect.h"
#include "acquisition/marker_set.h"
#include "acquisition/measure_app.h"
#include "acquisition/measure_ui.h"
#include "dialogs/new_wheel_model.h"
#include "platform/serial_devices.h"
#include "dialogs/antenna_list_model.h"
#include "dialogs/dialog_runner.h"
#include "dialogs/cu_setup_model.h"
#include "dialogs/info_model.h"
#include "dialogs/new_dialog_model.h"
#include "dialogs/tag_interval_model.h"
#include "display/app_view_state.h"
#include "display/filter_list.h"
#include "positioning/gps_port.h"
#include "model/app_state.h"
#include "platform/profile_store.h"
#include "shell/command_router.h"
#include "shell/doc_manager.h"
#include "shell/new_trace_pacer.h"
#include "shell/print_commands.h"
#include "shell/qt_notifier.h"
#include "shell/qt_ui_post.h"
#include "shell/recent_file_list.h"
#include "shell/remote_control.h"
#include "shell/remote_queue.h"
#include "shell/setup_saver.h"
#include "shell/shell_rules.h"

namespace gpr {

class CMainFrame;
class CDK_RX5Doc;

class CDK_RX5App : public QObject, public MeasureUi {
public:
    struct Setup {
        std::string profilePath;  // empty: the user's profile file
        bool showWindow = true;
        // Folders of the state record; empty: the program's own.
        std::string appDataFolder;
        std::string logBaseFolder;
        // The link's transport; null: libpcap on the adapter of the settings.
        FrameTransport* transport = nullptr;
        int pollIntervalMs = DevicePollThread::kDefaultIntervalMs;
        // The main frame's resources (menu, toolbar, accelerators).
        uint32_t frameResource = 0;  // 0: IDR_MAINFRAME
        // In place of the profile's settings (tests set their values here); empty: the profile is read.
        std::function<void(CAppState&)> loadSettings;
        // How long the start-up picture shows, in ms; 0: none.
        int splashMs = 4000;
        // Budgets of the measurement (tests shorten them).
        MeasureTimings timings;
        // The remote-control socket; empty: $XDG_RUNTIME_DIR/Drovanik/remote.sock (or the /tmp fallback).
        std::string remoteSocketPath;
        // What runs every dialog, box and pop-up menu; null: the program's own, which shows them.
        DialogRunner* dialogs = nullptr;
        // The set-up saver's writes and times (tests count or fail the writes, shorten the lock's wait).
        SetupSaver::Io saverIo;
        SetupSaver::Timing saverTiming;
    };
    CDK_RX5App();
    explicit CDK_RX5App(Setup setup);
    ~CDK_RX5App() override;

    bool InitInstance();
    int ExitInstance();

    // The values an empty profile gives (data folder, base name, unit check on, ...); GPS untouched.
    static void LoadEmptyProfileSettings(CAppState& s);

    // The profile's settings: section "settings" then "GPS Settings" (start-up, once). The set-up saver
    // writes what changes of them.
    void LoadSettings();
    void LoadGpsSettings();
    // Saves the set-up (the settings files and the profile's entries) as it changes: every command, every
    // dialog, a remote value, the gain, the recent-file list and the profile's own writes mark it changed.
    SetupSaver& Saver() { return *m_saver; }

    // The state the update rules read.
    ShellState State() const;

    CAppState& AppState() { return *m_state; }
    CDriver& Driver() { return *m_driver; }
    DevicePollThread* PollThread() const { return m_poll.get(); }
    CMeasureApp& Measure() { return *m_measure; }
    CGPSPort& GpsPort() { return *m_gps; }
    CommandRouter& Router() { return m_router; }
    CommandTarget& Target() { return m_target; }
    CMainFrame* MainFrame() const { return m_pMainWnd; }
    CDocManager* DocManager() const { return m_docManager.get(); }
    CDK_RX5Doc* ActiveDoc() const;
    // The printer and the print dialogs' runners.
    PrintCommands& Print() { return *m_print; }
    RecentFileList& RecentFiles() { return m_recent; }
    QtUiPost& Post() { return m_post; }
    ProfileStore& Profile() { return *m_profile; }
    QtNotifier& Notifier() { return m_notifier; }

    // Closes the active document, then opens path for viewing in a new one; a file that opens goes to
    // the top of the recent-file list. Null when the file was refused.
    CDK_RX5Doc* OpenDocumentFile(const std::string& path);
    // Runs a command that a remote client posted, once no dialog, box or menu is up: the router's Dispatch,
    // which checks the command's update rule. Replaceable so that tests can record the posts.
    std::function<void(uint32_t id)> m_runRemoteCommand;
    // The remote-control socket; null when it could not be opened or after the frame's close began.
    RemoteControl* Remote() const { return m_remote.get(); }
    // Commands and values of remote clients not yet run or set.
    size_t PendingRemoteCommands() const { return m_remoteQueue ? m_remoteQueue->Size() : 0; }

    // Every dialog, box and pop-up menu of the program runs here.
    DialogRunner& Dialogs() { return *m_dialogs; }
    // The serial devices the GPS dialog offers; replaceable for a fake tree.
    std::function<std::vector<SerialDevice>()> m_listSerialDevices;

    // Tools: GPS Setup, Edit Wheel List, New wheel calibration.
    void OnGpsSetup();
    void OnEditWheelList();
    void OnNewWheelCalibration();
    // The calibration dialog of both wheel commands: its result after OK.
    std::optional<WheelCalibration> RunWheelCalibration();
    // The palette manager on a copy of the display settings; after OK the copy comes back and the active
    // document's views are redrawn.
    void OnPaletteManager();
    // The units dialog; after OK the active document's views are redrawn.
    void OnScalesSettings();
    // The channel navigator built anew from the unit (the new-measurement dialog's OK, the document's close).
    void RebuildNavigator();
    // The measurement settings of the current slot and channel (the navigator's "Edit Measurement
    // Settings", the new-measurement dialog's "Antenna &Settings"): false when it refused to open.
    bool EditMeasureSettings(QWidget* parent);

    // The commands of the set-up dialogs.
    void OnMeasurementSettings();
    void OnHardwareSetup();
    void OnTagInterval();
    void OnEditAntennaList(QWidget* parent);
    void OnMeasurementInfo(QWidget* parent);
    // The antenna preset list as a chooser: the chosen index after OK (-1: none), nullopt after Cancel.
    std::optional<int> ChooseAntennaPreset(QWidget* parent);
    // The filters library as the documents made from now on call it; its `edit` runs the modal filter
    // editor through the dialog runner. Replaceable so that tests can record the library's calls.
    FilterLibrary m_filterLibrary = RealFilterLibrary();
    // Markers Setup: the marker dialog on the set, which writes the profile on OK.
    void OnMarkersSetup();

    // WM_SELECT_CHANNEL (slot * 10 + channel): 1 when that channel of the active document was made current
    // and its views refreshed; 0, changing nothing, for a code outside slots 0..7 and channels 0..1, a
    // channel not in use, or no document.
    intptr_t OnSelectChannel(intptr_t code);
    // The frame's close: clears the measuring flag and stops the GPS reader, joins the worker and
    // rewrites the recording document's headers, then closes every document and ends the loop.
    void OnMainFrameClose();

    // ---- MeasureUi ----
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void SelectChannel(int code) override { OnSelectChannel(code); }
    void RefreshViews(int hint) override;
    void Beep(int frequencyHz, int durationMs) override;
    void FileNew() override;
    void CloseDocument(CMeasureDoc* doc) override;
    CMeasureDoc* ActiveDocument() override;

    // Thread messages.
    void OnNewTrace();
    void OnRedrawView();
    // WM_POSITION: the workload bar shows the new position.
    void OnPosition();
    // Recomputes and repaints the workload bar (positions, a fix, the units dialog's OK).
    void RefreshWorkload();

    // The signal's way down: ends every open dialog, box and menu as Cancel, shows no box from now on (what
    // they would say goes to the log and stderr) and closes the main frame once every loop has returned;
    // during start-up the frame closes as soon as the program's loop runs.
    void CloseMainFrame();

private:
    // Start-up's steps, in their order.
    // The post and notifier channels, the thread messages and the commands.
    void InstallUiChannels();
    // The settings files, the profile with its recent files, the settings and the palette.
    void LoadSettingsAndProfile();
    // The main frame with its menus, toolbar and status bar; null when it could not be made.
    CMainFrame* CreateMainFrame();
    // The one document template and the document manager in the frame's MDI area.
    void InstallDocTemplate(CMainFrame& frame);
    // Whether the connected unit has eight slots, asked under the driver lock; false when none is connected.
    bool AskSlottedUnit();
    // The program's data folder, made if missing.
    void PrepareAppDataFolder();
    // Looks for the unit; when it answers, sets its kill switch, checks its modules and reads their sampling calibration.
    void ConnectToUnit();
    // Shows the frame maximised and lets the next trace redraw at once.
    void ShowMainFrame(CMainFrame& frame);
    // A recording that the last run left unfinished (a crash, a kill, a power loss): its headers get the
    // counts of their data files, the log and the operator are told once.
    void RepairInterruptedRecording();
    // The marker set, loaded from the profile; the marker keys and the views read it from now on.
    void CreateMarkerSet();
    void DeleteMarkerSet();
    // The thread that checks the unit from now on.
    void StartDevicePoll();
    void RegisterCommands();
    // The program's own dialogs behind the runners above.
    void InstallDialogRunners();
    void RegisterMessages();
    void OnAppAbout();
    void OnTrailingRefresh();
    void OnConnect();
    void OnFileOpen();
    void OnNoiseTest();
    void OnOpenRecentFile(uint32_t id);
    void EndStartUp();
    // The set-up saver's notice of a file it could not save (any thread).
    void ReportFailedSave(const std::string& path, const std::string& reason);
    // The exit's one wait for the set-up saver.
    static constexpr std::chrono::milliseconds kExitSaveBound{4000};
    // How long the hardware set-up's OK waits for the disk before the reconnect.
    static constexpr std::chrono::milliseconds kHardwareSaveBound{1000};
    // The remote-control socket, once the frame exists; a failure leaves the program without it.
    void OpenRemoteControl(CMainFrame& frame);
    void CloseRemoteControl();
    // The dialog runner's wrappers around the seams of the view, the navigator, the printer and the filters.
    void RouteSeamsThroughRunner();
    void ReportQuietBox(const Notice& notice);
    void LogRemote(const std::string& text, bool alsoStderr);
    void Log(const char* text);

    Setup m_setup;
    // The state record: built first, destroyed last. Its settings files are loaded by InitInstance and
    // saved by the set-up saver as they change.
    std::unique_ptr<CAppState> m_state;
    // The unit query of the data store, answered by the driver.
    class DriverUnitInfo : public IUnitInfo {
    public:
        explicit DriverUnitInfo(CAppState& app) : m_app(app) {}
        bool IsSlottedUnit() override;  // the store holds the driver lock

    private:
        CAppState& m_app;
    };
    AppLinkSettings m_linkSettings;
    DriverUnitInfo m_unitInfo;
    // The driver, with the link and its receive thread inside; destroyed (the link stopped) before the
    // state record.
    std::unique_ptr<CDriver> m_driver;
    // Started at the end of start-up, joined at the start of the shut-down.
    std::unique_ptr<DevicePollThread> m_poll;
    std::unique_ptr<IniProfileStore> m_profile;
    // Owned from start-up's creation to the exit; the state record's m_pMarkerSet points at it meanwhile.
    std::unique_ptr<CMarkerSet> m_markerSet;
    // The GPS port: its reader is stopped by the frame's close, its port closed when it is destroyed
    // (after the driver, before the state record).
    std::unique_ptr<CGPSPort> m_gps;
    RecentFileList m_recent;
    // After the profile, the GPS port and the recent files that its sources read; finished by the exit.
    std::unique_ptr<SetupSaver> m_saver;
    // Before the notifier, whose boxes run through it.
    QtDialogRunner m_ownDialogs;
    DialogRunner* m_dialogs = nullptr;
    QtUiPost m_post;
    QtNotifier m_notifier;
    CAppViewState m_viewState;
    std::unique_ptr<CMeasureApp> m_measure;
    CommandTarget m_target;
    CommandRouter m_router;
    CMainFrame* m_pMainWnd = nullptr;  // deleted by the application object after the loop
    std::unique_ptr<PrintCommands> m_print;
    std::unique_ptr<CDocManager> m_docManager;
    std::unique_ptr<NewTracePacer> m_pacer;
    QTimer m_trailing;
    std::unique_ptr<RemoteControl> m_remote;
    // Remote commands and values waiting for their turn: behind a dialog, box or menu that is up, or for
    // the next pass of the loop.
    std::unique_ptr<RemoteQueue> m_remoteQueue;
    bool m_bCloseRequested = false;
    bool m_bStarting = false;
};

}  // namespace gpr
