#pragma once
// The main window: an MDI area for the child frames, the menus of resource 128 (129 while a document is
// open), toolbar 128, accelerators 128 and the status bar with its four indicator panes.
#include <QLabel>
#include <QDockWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/em_wnd.h"
#include "shell/command_router.h"
#include "shell/command_ui.h"
#include "shell/lock_keys.h"
#include "shell/marker_key_filter.h"
#include "shell/shell_rules.h"
#include "shell/splash_wnd.h"
#include "shell/wall_frame.h"

namespace gpr {

// The reply's argument to a command or value refused because too many wait for their turn.
inline constexpr const char* kRemoteQueueFull = "Too many commands waiting";
// The remote command's text of a command id ("START", ...), else the number.
std::string RemoteCommandName(uint32_t id);

class CAppState;
class CChannelTree;
class CDK_RX5View;
class ProfileStore;

// The "Channel Navigator" bar: its own close button reports, so the check mark follows it.
class NavigatorDock : public QDockWidget {
public:
    using QDockWidget::QDockWidget;
    std::function<void()> onClosed;

protected:
    void closeEvent(QCloseEvent* event) override;
};
class CTraceInfoBar;
class CWorkload;

class CMainFrame : public QMainWindow {
public:
    static constexpr int kTimerMs = 2000;  // IDT_FRAME_REFRESH
    static constexpr std::array<int, 4> kPaneWidths{95, 95, 105, 105};

    // With the state record, the frame also builds the channel navigator and can open the sensor window,
    // which keeps its place in profile and follows activeView.
    struct Links {
        CAppState* app = nullptr;
        ProfileStore* profile = nullptr;
        std::function<const CDK_RX5View*()> activeView;
        // The name of the unit's network adapter while it has left the system; empty while it is there.
        std::function<std::string()> adapterAway;
        // Takes a released marker key 1..9; without it the key is posted as WM_MARKER_KEY + key - 1.
        std::function<void(int key)> markerKey;
    };
    CMainFrame(CommandRouter& router, ShellStateFn state, Links links);
    ~CMainFrame() override;

    // Builds the MDI area, menus, toolbar and status bar, shows the splash for splashMs (none for 0) and
    // starts the timer; false when a part cannot be made.
    bool OnCreate(uint32_t resourceId, int splashMs = 0);

    CommandTarget& Target() { return m_target; }
    CWallFrame* MdiArea() const { return m_area; }
    CSplashWnd& Splash() { return m_wndSplash; }
    CommandUi* Ui() const { return m_ui; }
    QLabel* IndicatorPane(int i) const { return m_panes[static_cast<size_t>(i)]; }
    // The caps-lock, num-lock and scroll-lock panes (0, 1, 2), and where they read the locks.
    QLabel* LockKeyPane(int i) const { return m_lockPanes[static_cast<size_t>(i)]; }
    void SetLockKeyReader(std::unique_ptr<LockKeyReader> reader) { m_lockKeys = std::move(reader); }
    // The status panes read their texts again (the frame does so every 100 ms).
    void UpdateIndicators();
    bool TimerRunning() const { return m_timer.isActive(); }
    CChannelTree* ChannelTree() const { return m_wndChannelTree; }
    NavigatorDock* NavigatorBar() const { return m_wndNavigatorBar; }
    CEM_Wnd* EmWnd() const { return m_pEmWnd.data(); }
    bool EmWndShown() const { return m_bEmWndShown; }

    // F7: rebuilds the tree when connected and idle, then shows or hides the bar.
    void OnChannelNavigator();
    // The sensor window on or off.
    void OnEmSensorWindow();
    // The two-second refresh: the navigator follows the connection.
    void OnTimer();
    // Says in the status bar that the adapter is away, and takes the text back once it has returned.
    void ShowAdapterAway();

    // ---- remote control ----
    using RemoteClientId = uint64_t;  // a connection, never reused; 0: none
    // One received packet of client sender (size is its real length; bytes beyond 176 are never read). A
    // packet of another length or identifier is ignored without reply. Commands that run as menu commands
    // are handed to postRemoteCommand; the reply goes out at once and confirms receipt only.
    void OnCopyData(RemoteClientId sender, const uint8_t* packet, size_t size);
    // To the client of the last "CONNECT"; dropped when there is none or it is gone.
    void SendRemoteReply(const char* command, const char* argument);
    RemoteClientId RemoteClient() const { return m_hRemoteClient; }
    // A pane at the status bar's left end that says the program runs without remote control, and why
    // (the whole reason as its tooltip).
    void ShowRemoteControlOff(const std::string& text, const std::string& reason);
    QLabel* RemoteControlOffPane() const { return m_remoteOff; }
    std::function<bool(RemoteClientId, const uint8_t*, size_t)> remoteSend;
    // False: refused, too much waits already; the client gets "ERROR".
    std::function<bool(uint32_t commandId)> postRemoteCommand;
    // "SET_PATH" and "SET_FILE": take the argument if it is acceptable; return the value it will have when
    // its turn comes (the old one for a refused argument); nullopt: refused, too much waits already.
    std::function<std::optional<std::string>(const std::string&)> remoteSetPath;
    std::function<std::optional<std::string>(const std::string&)> remoteSetFile;

    // The workload bar, in a toolbar of its own right of the main toolbar; the frame owns it from here.
    void AddWorkloadBar(CWorkload* bar);
    CWorkload* WorkloadBar() const { return m_workload; }

    // The application's part of the close (measuring flag, GPS reader, worker, documents, loop).
    std::function<void()> onClose;
    // WM_SELECT_CHANNEL, a direct call: 1 when the channel was made current.
    std::function<intptr_t(intptr_t code)> selectChannel;
    intptr_t OnSelectChannel(intptr_t code) { return selectChannel ? selectChannel(code) : 0; }
    // F11: GPS recording on or off.
    std::function<void()> toggleGpsPort;
    // Tools: the GPS settings, the wheel list and a new wheel calibration (the application runs the dialogs).
    std::function<void()> gpsSetup;
    std::function<void()> editWheelList;
    std::function<void()> newWheelCalibration;
    void OnGpsSetup() { if (gpsSetup) gpsSetup(); }
    void OnEditWheelList() { if (editWheelList) editWheelList(); }
    void OnNewWheelCalibration() { if (newWheelCalibration) newWheelCalibration(); }
    // "Edit &Antenna List" and F3 "&Measurement info.", run with the frame as parent.
    std::function<void()> editAntennaList;
    std::function<void()> measurementInfo;
    // Tools > Markers Setup: the marker dialog on the application's marker set.
    std::function<void()> markersSetup;
    void OnMarkersSetup() {
        if (markersSetup) markersSetup();
    }
    // View > Trace info: inverts the application's visibility flag (ShellState::traceInfoVisible).
    std::function<void()> toggleTraceInfo;
    // The set-up changed outside a command (a pane closed by its own close button).
    std::function<void()> setupChanged;
    // The active child frame's view, or null.
    std::function<CDK_RX5View*()> activeView;
    CTraceInfoBar* TraceInfo() const { return m_wndTraceInfo; }
    // ID_VIEW_TRACE_INFO: the flag inverted, the pane shown or hidden accordingly.
    void OnTraceInfo();
    // After every paint of a view (the trace-information pane, the sensor window's refresh), in turn.
    std::vector<std::function<void(CDK_RX5View&)>> afterPaintReceivers;
    void OnViewPainted(CDK_RX5View& view)
    {
        for (auto& receive : afterPaintReceivers)
            receive(view);
    }

    // The main window's own right-click menu, without a toggle for the trace-information pane.
    QMenu* createPopupMenu() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateStatusPanes();
    // The "Channel Navigator" bar with its tree, docked left, shown as the settings say.
    void CreateNavigatorBar();
    // The "Trace info" pane, docked right, shown as the application's flag says; it hears every view paint.
    void CreateTraceInfoBar();

    CommandRouter& m_router;
    ShellStateFn m_state;
    CommandTarget m_target;
    CWallFrame* m_area = nullptr;
    CSplashWnd m_wndSplash;
    CommandUi* m_ui = nullptr;
    MarkerKeyFilter* m_markerKeys = nullptr;
    CTraceInfoBar* m_wndTraceInfo = nullptr;
    std::array<QLabel*, 4> m_panes{};
    std::array<QLabel*, 3> m_lockPanes{};
    std::unique_ptr<LockKeyReader> m_lockKeys;
    QTimer m_timer;
    QTimer m_idle;
    CWorkload* m_workload = nullptr;
    RemoteClientId m_hRemoteClient = 0;
    QLabel* m_remoteOff = nullptr;
    bool m_bFirstTick = true;
    bool m_bLastConnected = false;
    bool m_bAdapterAwayShown = false;
    Links m_links;
    NavigatorDock* m_wndNavigatorBar = nullptr;
    CChannelTree* m_wndChannelTree = nullptr;
    // Freed by its own close (it deletes itself), so the frame only watches it.
    QPointer<CEM_Wnd> m_pEmWnd;
    bool m_bEmWndShown = false;
};

}  // namespace gpr
