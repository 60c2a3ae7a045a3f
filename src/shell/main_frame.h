#pragma once
// The main window: an MDI area for the child frames, the menus of resource 128 (129 while a document is
// open), toolbar 128, accelerators 128 and the status bar with its four indicator panes.
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/command_router.h"
#include "shell/command_ui.h"
#include "shell/marker_key_filter.h"
#include "shell/shell_rules.h"

namespace gpr {

class CDK_RX5View;
class CWorkload;

class CMainFrame : public QMainWindow {
public:
    static constexpr int kTimerMs = 2000;  // IDT_FRAME_REFRESH
    static constexpr std::array<int, 4> kPaneWidths{95, 95, 105, 105};

    CMainFrame(CommandRouter& router, ShellStateFn state);
    ~CMainFrame() override;

    // Builds menus, toolbar, status bar and the timer; false when a part cannot be made.
    bool OnCreate(uint32_t resourceId);

    CommandTarget& Target() { return m_target; }
    QMdiArea* MdiArea() const { return m_area; }
    CommandUi* Ui() const { return m_ui; }
    QLabel* IndicatorPane(int i) const { return m_panes[static_cast<size_t>(i)]; }
    bool TimerRunning() const { return m_timer.isActive(); }

    // ---- remote control ----
    using RemoteClientId = uint64_t;  // a connection, never reused; 0: none
    // One received packet of client sender (size is its real length; bytes beyond 176 are never read). A
    // packet of another length or identifier is ignored without reply. Commands that run as menu commands
    // are handed to postRemoteCommand; the reply goes out at once and confirms receipt only.
    void OnCopyData(RemoteClientId sender, const uint8_t* packet, size_t size);
    // To the client of the last "CONNECT"; dropped when there is none or it is gone.
    void SendRemoteReply(const char* command, const char* argument);
    RemoteClientId RemoteClient() const { return m_hRemoteClient; }
    std::function<bool(RemoteClientId, const uint8_t*, size_t)> remoteSend;
    std::function<void(uint32_t commandId)> postRemoteCommand;
    // "SET_PATH" and "SET_FILE": take the argument if it is acceptable; return the value as now set.
    std::function<std::string(const std::string&)> remoteSetPath;
    std::function<std::string(const std::string&)> remoteSetFile;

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
    // After every paint of a view (the trace-information pane, the sensor window's refresh), in turn.
    std::vector<std::function<void(CDK_RX5View&)>> afterPaintReceivers;
    void OnViewPainted(CDK_RX5View& view)
    {
        for (auto& receive : afterPaintReceivers)
            receive(view);
    }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OnTimer();
    void UpdateIndicators();

    CommandRouter& m_router;
    ShellStateFn m_state;
    CommandTarget m_target;
    QMdiArea* m_area = nullptr;
    CommandUi* m_ui = nullptr;
    MarkerKeyFilter* m_markerKeys = nullptr;
    std::array<QLabel*, 4> m_panes{};
    QTimer m_timer;
    QTimer m_idle;
    CWorkload* m_workload = nullptr;
    RemoteClientId m_hRemoteClient = 0;
    bool m_bFirstTick = true;
    bool m_bLastConnected = false;
};

}  // namespace gpr
