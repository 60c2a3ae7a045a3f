/*
 * The main window: a multi-document area, the menus, toolbar and accelerators of one resource, the
 * status panes and lock-key panes polled every 100 ms, the channel navigator and trace-information
 * docks, the sensor window, a periodic timer and the remote-control replies. The constructor only
 * binds commands to the frame's target; OnCreate then builds the widgets and starts both timers,
 * so the pane, dock and timer members exist only after it. The owner fills the std::function
 * hooks; each hook is called only when set. Closing stops the timer and runs onClose before the
 * base close.
 */
#include "shell/main_frame.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>

#include "acquisition/link/ethernet.h"
#include "display/channel_tree.h"
#include "display/em_wnd.h"
#include "display/rx5_view.h"
#include "display/trace_info_bar.h"
#include "model/app_state.h"
#include "platform/ui_post.h"
#include "resources/command_ids.h"
#include "resources/string_table.h"
#include "shell/doc_manager.h"
#include "shell/lock_keys.h"
#include "shell/remote/remote_message.h"
#include "shell/workload.h"

namespace gpr {

namespace {

// The window-close keys wherever the focus is in the main window or one of its floating panes. Inside a
// measurement window its own Close action takes them first; elsewhere (the navigator, the trace-information
// pane, the toolbar) they reach this filter, which closes the active measurement window the same way.
class WindowCloseKeyFilter : public QObject {
public:
    // Installed on the application object, so it sees key presses for every widget; parented to
    // the window, it goes with it.
    WindowCloseKeyFilter(QWidget* window, QMdiArea* area)
        : QObject(window), m_window(window), m_area(area), m_keys(WindowCloseKeys()) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~WindowCloseKeyFilter() override {
        // At shut-down the application object may already be gone, and then there is nothing to
        // remove the filter from.
        if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Every other event, and any key press for which IsFirstReceiver fails with the main
        // window, goes on untouched.
        if (event->type() != QEvent::KeyPress || !IsFirstReceiver(watched, m_window))
            return QObject::eventFilter(watched, event);
        auto* k = static_cast<QKeyEvent*>(event);
        // The keypad modifier is dropped, so a key on the numeric keypad matches the same sequence
        // as its main-keyboard twin.
        const QKeySequence pressed(QKeyCombination(k->modifiers() & ~Qt::KeypadModifier, Qt::Key(k->key())));
        QMdiSubWindow* active = m_area->activeSubWindow();
        // With no active measurement window, or a key that is not a close key, the press goes on
        // as usual.
        if (!active || !m_keys.contains(pressed)) return QObject::eventFilter(watched, event);
        active->close();  // as its own Close: refused while measuring
        // Consumed: no other widget sees the close key.
        return true;
    }

private:
    QWidget* m_window;
    QMdiArea* m_area;
    const QList<QKeySequence> m_keys;
};

}  // namespace

void NavigatorDock::closeEvent(QCloseEvent* event) {
    QDockWidget::closeEvent(event);
    if (onClosed) onClosed();
}

CMainFrame::CMainFrame(CommandRouter& router, ShellStateFn state, Links links)
    : m_router(router), m_state(std::move(state)), m_links(std::move(links)) {
    InstallFrameRules(m_target, m_state);
    // The navigator and sensor-window commands exist only with an application state, which both of
    // them read.
    if (m_links.app) {
        m_target.OnCommand(ID_VIEW_CHANNEL_NAVIGATOR, [this](uint32_t) { OnChannelNavigator(); });
        m_target.OnCommand(ID_VIEW_SENSOR_DATA, [this](uint32_t) { OnEmSensorWindow(); });
        // The sensor window follows every paint of the radargram.
        afterPaintReceivers.push_back([this](CDK_RX5View&) {
            if (m_pEmWnd) m_pEmWnd->update();
        });
    }
    m_target.OnCommand(ID_GPS_PORT_TOGGLE, [this](uint32_t) {
        if (toggleGpsPort) toggleGpsPort();
        // The workload bar follows the port change at once rather than at the next tick.
        if (m_workload) m_workload->Update();
    });
    m_target.OnCommand(ID_TOOLS_GPS_SETUP, [this](uint32_t) { OnGpsSetup(); });
    m_target.OnCommand(ID_TOOLS_EDIT_WHEEL_LIST, [this](uint32_t) { OnEditWheelList(); });
    m_target.OnCommand(ID_TOOLS_NEW_WHEEL_CALIBRATION, [this](uint32_t) { OnNewWheelCalibration(); });
    m_target.OnCommand(ID_TOOLS_EDIT_ANTENNA_LIST, [this](uint32_t) {
        if (editAntennaList) editAntennaList();
    });
    m_target.OnCommand(ID_VIEW_MEASUREMENT_INFO, [this](uint32_t) {
        if (measurementInfo) measurementInfo();
    });
    m_target.OnCommand(ID_VIEW_TRACE_INFO, [this](uint32_t) { OnTraceInfo(); });
    m_target.OnCommand(ID_TOOLS_MARKERS_SETUP, [this](uint32_t) { OnMarkersSetup(); });
    // Space and Shift+Space are bound to handlers that do nothing.
    m_target.OnCommand(ID_ACCEL_SPACE, [](uint32_t) {});
    m_target.OnCommand(ID_ACCEL_SHIFT_SPACE, [](uint32_t) {});
    // The framework's own frame commands.
    m_target.OnCommand(ID_APP_EXIT, [this](uint32_t) { close(); });
    m_target.OnCommand(ID_VIEW_TOOLBAR, [this](uint32_t) {
        // Without a toolbar the command does nothing and its check stays clear.
        if (m_ui->Toolbar()) m_ui->Toolbar()->setVisible(!m_ui->Toolbar()->isVisible());
    });
    m_target.OnUpdate(ID_VIEW_TOOLBAR, [this](CmdUI& ui) { ui.SetCheck(m_ui->Toolbar() && m_ui->Toolbar()->isVisible()); });
    m_target.OnCommand(ID_VIEW_STATUS_BAR, [this](uint32_t) { statusBar()->setVisible(!statusBar()->isVisible()); });
    m_target.OnUpdate(ID_VIEW_STATUS_BAR, [this](CmdUI& ui) { ui.SetCheck(statusBar()->isVisible()); });
    m_target.OnCommand(ID_WINDOW_CASCADE, [this](uint32_t) { m_area->cascadeSubWindows(); });
    m_target.OnCommand(ID_WINDOW_TILE_HORZ, [this](uint32_t) { m_area->tileSubWindows(); });
    // Child frames are never minimised to icons here; arranging them is tiling them.
    m_target.OnCommand(ID_WINDOW_ARRANGE, [this](uint32_t) { m_area->tileSubWindows(); });
}

CMainFrame::~CMainFrame() {
    // Before the members it calls back into go; it writes its place as it goes.
    delete m_pEmWnd.data();
}

bool CMainFrame::OnCreate(uint32_t resourceId, int splashMs) {
    setWindowTitle(QString::fromStdString(LoadStringText(IDR_MAINFRAME)));
    m_area = new CWallFrame(this);
    setCentralWidget(m_area);
    m_ui = new CommandUi(this, m_router);
    m_ui->SetMenu(resourceId);
    QToolBar* tb = m_ui->CreateToolbar(resourceId);
    // A missing toolbar fails the creation before the accelerators, panes, docks and timers are
    // made.
    if (!tb) return false;
    m_ui->InstallAccelerators(resourceId);

    CreateStatusPanes();

    if (m_links.app) CreateNavigatorBar();
    CreateTraceInfoBar();

    auto markerKey = m_links.markerKey;
    // The default posts one message per marker key: key 1 posts WM_MARKER_KEY, key 3 posts
    // WM_MARKER_KEY + 2.
    if (!markerKey) markerKey = [](int key) { PostToUi(WM_MARKER_KEY + static_cast<uint32_t>(key - 1)); };
    m_markerKeys = new MarkerKeyFilter(this, std::move(markerKey), this);
    new WindowCloseKeyFilter(this, m_area);

    // Zero or a negative time shows no splash.
    if (splashMs > 0) m_wndSplash.ShowSplash(splashMs);

    // The 100 ms poll keeps the indicator and lock panes current; kTimerMs paces OnTimer.
    m_idle.setInterval(100);
    connect(&m_idle, &QTimer::timeout, this, [this] { UpdateIndicators(); });
    m_idle.start();
    m_timer.setInterval(kTimerMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
    m_timer.start();
    return true;
}

void CMainFrame::CreateTraceInfoBar() {
    m_wndTraceInfo = new CTraceInfoBar(this);
    addDockWidget(Qt::RightDockWidgetArea, m_wndTraceInfo);
    // Shown and hidden by View > Trace info alone, never from this window's own menu.
    m_wndTraceInfo->toggleViewAction()->setVisible(false);
    // The dock starts as the state says, not as Qt last left it.
    m_wndTraceInfo->setVisible(m_state().traceInfoVisible);
    m_wndTraceInfo->sendAmplitude = [this](uint16_t amplitude) {
        // With no active view the amplitude is dropped.
        if (CDK_RX5View* view = activeView ? activeView() : nullptr) view->OnSetTraceAmplitude(amplitude);
    };
    afterPaintReceivers.push_back([this](CDK_RX5View& view) {
        // The view's range start and end go to the pane as two 16-bit samples beside the cursor
        // trace.
        const int16_t samples[2] = {static_cast<int16_t>(view.m_nRangeStart), static_cast<int16_t>(view.m_nRangeEnd)};
        m_wndTraceInfo->OnShowTraceInfo(view.m_cursorTrace.data(), view.m_cursorTrace.size(), samples);
    });
}

void CMainFrame::OnTraceInfo() {
    if (toggleTraceInfo) toggleTraceInfo();
    // The toggle changes the state; the dock then follows the state, and without a toggle it is
    // only set to what the state already says.
    m_wndTraceInfo->setVisible(m_state().traceInfoVisible);
}

QMenu* CMainFrame::createPopupMenu() {
    QMenu* menu = QMainWindow::createPopupMenu();
    // The main window's context menu lists the docks and toolbars; the trace-information entry is
    // taken out, as its own action is hidden.
    if (menu) menu->removeAction(m_wndTraceInfo->toggleViewAction());
    return menu;
}

namespace {

// The widest text each pane shows in practice; a pane is at least as wide as the width it is given.
constexpr const char* kPaneWidest[] = {"Trace: 99999999", "Sample: 99999", "Pos: 999999.99 inches",
                                       "Depth: 99999.99 meters"};
constexpr const char* kLockTexts[] = {"CAP", "NUM", "SCRL"};

// A pane's fixed width is the larger of the width given and the widest text plus its margins and 8
// pixels.
QLabel* AddPane(QStatusBar* sb, const QString& name, int width, const char* widest) {
    auto* pane = new QLabel(sb);
    pane->setObjectName(name);
    pane->setTextFormat(Qt::PlainText);
    pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    const int text = pane->fontMetrics().horizontalAdvance(QString::fromLatin1(widest));
    const QMargins m = pane->contentsMargins();
    // For example, a given width of 120 against a widest text of 100 with no margins gives
    // max(120, 108) = 120; a lock pane, given 0, takes its text's width plus the extra.
    pane->setFixedWidth(std::max(width, text + m.left() + m.right() + 2 * pane->margin() + 8));
    sb->addPermanentWidget(pane);
    return pane;
}

}  // namespace

void CMainFrame::CreateStatusPanes() {
    QStatusBar* sb = statusBar();
    static constexpr uint32_t kPaneIds[] = {ID_INDICATOR_TRACE, ID_INDICATOR_SAMPLE, ID_INDICATOR_POS,
                                            ID_INDICATOR_DEPTH};
    // kPaneIds, kPaneWidths and kPaneWidest are indexed by pane, so each holds at least as many
    // entries as m_panes.
    for (size_t i = 0; i < m_panes.size(); ++i)
        m_panes[i] = AddPane(sb, QString("indicator%1").arg(kPaneIds[i]), kPaneWidths[i], kPaneWidest[i]);
    for (size_t i = 0; i < m_lockPanes.size(); ++i) {
        m_lockPanes[i] = AddPane(sb, QString("lock%1").arg(kLockTexts[i]), 0, kLockTexts[i]);
        m_lockPanes[i]->setAlignment(Qt::AlignCenter);
    }
    // One reader serves every poll for the life of the frame.
    m_lockKeys = MakeLockKeyReader();
}

void CMainFrame::UpdateIndicators() {
    static constexpr uint32_t kPaneIds[] = {ID_INDICATOR_TRACE, ID_INDICATOR_SAMPLE, ID_INDICATOR_POS,
                                            ID_INDICATOR_DEPTH};
    for (size_t i = 0; i < m_panes.size(); ++i) {
        // Each pane asks the router for its indicator; a query without text leaves the pane's last
        // text in place.
        const CmdUI ui = m_router.Query(kPaneIds[i]);
        if (ui.HasText()) m_panes[i]->setText(QString::fromStdString(ui.Text()));
    }
    // With no reader, or a reading the platform cannot give, all three panes are emptied.
    const auto locks = LockKeyTexts(m_lockKeys ? m_lockKeys->Read() : std::nullopt);
    for (size_t i = 0; i < m_lockPanes.size(); ++i) {
        const QString text = QString::fromStdString(locks[i]);
        // Set only on a change, so an unchanged pane is not touched every 100 ms.
        if (m_lockPanes[i]->text() != text) m_lockPanes[i]->setText(text);
    }
}

void CMainFrame::CreateNavigatorBar() {
    m_wndNavigatorBar = new NavigatorDock("Channel Navigator", this);
    m_wndNavigatorBar->setObjectName("navigatorBar59425");
    m_wndNavigatorBar->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    m_wndNavigatorBar->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                                   QDockWidget::DockWidgetFloatable);
    m_wndChannelTree = new CChannelTree(*m_links.app, m_wndNavigatorBar);
    m_wndChannelTree->setObjectName("channelTree21");
    // The tree's channel selection is decided by the frame, and its answer goes back to the tree.
    m_wndChannelTree->onSelectChannel = [this](intptr_t code) { return OnSelectChannel(code); };
    m_wndNavigatorBar->setWidget(m_wndChannelTree);
    addDockWidget(Qt::LeftDockWidgetArea, m_wndNavigatorBar);
    // Only the dock's own close button comes here: the state records it hidden and the setup hook
    // is told.
    m_wndNavigatorBar->onClosed = [this] {
        m_links.app->m_bNavigatorVisible = false;
        if (setupChanged) setupChanged();
    };
    m_wndNavigatorBar->setVisible(m_links.app->m_bNavigatorVisible);
}

void CMainFrame::OnChannelNavigator() {
    CAppState& app = *m_links.app;
    // The tree is rebuilt only while no measurement runs and pisOn holds; the visibility flips
    // either way.
    if (!app.m_bMeasuring && app.pisOn) m_wndChannelTree->Rebuild();
    app.m_bNavigatorVisible = !app.m_bNavigatorVisible;
    m_wndNavigatorBar->setVisible(app.m_bNavigatorVisible);
}

void CMainFrame::OnEmSensorWindow() {
    // A second toggle closes the window that is up.
    if (m_bEmWndShown) {
        // Its close writes its place, clears the flag and frees it.
        if (m_pEmWnd) m_pEmWnd->close();
        m_bEmWndShown = false;
        m_pEmWnd = nullptr;
        return;
    }
    CEM_Wnd::Links l;
    l.app = m_links.app;
    l.profile = m_links.profile;
    l.activeView = m_links.activeView;
    // The window's own close clears the same flag and pointer, so the next toggle makes a fresh
    // window.
    l.onClosed = [this] {
        m_bEmWndShown = false;
        m_pEmWnd = nullptr;
    };
    // A new window each time it is shown; it reads the state, profile and active view through the
    // links.
    m_pEmWnd = new CEM_Wnd(this, std::move(l));
    m_pEmWnd->show();
    m_bEmWndShown = true;
}

void CMainFrame::ShowAdapterAway() {
    const std::string away = m_links.adapterAway ? m_links.adapterAway() : std::string();
    // The status message is cleared only when the frame put it there, so other messages stay.
    if (away.empty()) {
        if (m_bAdapterAwayShown) statusBar()->clearMessage();
        m_bAdapterAwayShown = false;
        return;
    }
    // Shown again at every tick: a menu's hint in the status bar would otherwise hide it for good.
    statusBar()->showMessage(QString::asprintf(kAdapterAwayFormat, away.c_str()));
    m_bAdapterAwayShown = true;
}

void CMainFrame::OnTimer() {
    ShowAdapterAway();
    const ShellState s = m_state();
    // The tree refresh and the workload update run only on ticks that FrameTimerTick passes, given
    // the unit-check, measuring and connected flags and the frame's last-connected and first-tick
    // flags.
    if (!FrameTimerTick(s.unitCheck, s.measuring, s.connected, m_bLastConnected, m_bFirstTick)) return;
    if (m_wndChannelTree) m_wndChannelTree->Refresh();
    if (m_workload) m_workload->Update();
}

void CMainFrame::AddWorkloadBar(CWorkload* bar) {
    m_workload = bar;
    // The bar is kept for later updates and shown as a toolbar at the top.
    addToolBar(Qt::TopToolBarArea, CWorkload::MakeToolBar(bar, this));
}

namespace {
// A remote command that becomes a posted frame command: its text, the command id and the reply
// sent once it is posted.
struct PostedRemoteCommand {
    const char* command;
    uint32_t id;
    const char* ack;
};
constexpr PostedRemoteCommand kPostedRemoteCommands[] = {
    {"START", ID_MEASURE_START, "ACK_START"},
    {"START_NEW", ID_MEASURE_START_NEW, "ACK_START_NEW"},
    {"STOP", ID_MEASURE_STOP, "ACK_STOP"},
    {"CLOSE", ID_FILE_CLOSE, "ACK_CLOSE"},
};
}  // namespace

// A listed id gives its remote name, any other its decimal number: ID_MEASURE_STOP gives "STOP",
// an unlisted 123 gives "123".
std::string RemoteCommandName(uint32_t id) {
    for (const PostedRemoteCommand& c : kPostedRemoteCommands)
        if (c.id == id) return c.command;
    return std::to_string(id);
}

void CMainFrame::OnCopyData(RemoteClientId sender, const uint8_t* packet, size_t size) {
    // A packet that does not parse gets no reply.
    const auto message = remote::RemoteMessage::FromPacket(packet, size);
    if (!message) return;
    const std::string command = message->GetCommand(), argument = message->GetArgument();
    for (const PostedRemoteCommand& c : kPostedRemoteCommands) {
        if (command != c.command) continue;
        // A refused post answers ERROR; without a post hook the command is acknowledged without
        // being posted.
        if (postRemoteCommand && !postRemoteCommand(c.id)) {
            SendRemoteReply("ERROR", kRemoteQueueFull);
            return;
        }
        // The acknowledgment means posted: the command itself runs later from the queue.
        SendRemoteReply(c.ack, "");
        return;
    }
    if (command == "CONNECT") {
        // Replies go only to the client of the last CONNECT; the reply carries the main window's
        // title.
        m_hRemoteClient = sender;
        SendRemoteReply("ACK_CONNECT", windowTitle().toStdString().c_str());
    } else if (command == "SET_PATH" || command == "SET_FILE") {
        const bool path = command == "SET_PATH";
        const auto& set = path ? remoteSetPath : remoteSetFile;
        // Without a setter the reply acknowledges with an empty value; a setter's empty optional
        // answers ERROR.
        const std::optional<std::string> value = set ? set(argument) : std::optional<std::string>(std::string());
        if (value)
            SendRemoteReply(path ? "ACK_SET_PATH" : "ACK_SET_FILE", value->c_str());
        else
            SendRemoteReply("ERROR", kRemoteQueueFull);
    } else {
        SendRemoteReply("ERROR", "Unknown command");
    }
}

void CMainFrame::ShowRemoteControlOff(const std::string& text, const std::string& reason) {
    // A pane of its own: the message pane's texts (menu prompts, the adapter notice) come and go.
    if (!m_remoteOff) {
        // Made on the first call only and placed first among the permanent panes, left of the
        // indicators.
        m_remoteOff = new QLabel(statusBar());
        m_remoteOff->setObjectName("remoteControlOff");
        m_remoteOff->setTextFormat(Qt::PlainText);
        m_remoteOff->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        statusBar()->insertPermanentWidget(0, m_remoteOff);
    }
    m_remoteOff->setText(QString::fromStdString(text));
    // A tooltip that looks like markup is rendered as such: the path is escaped inside an explicit one.
    m_remoteOff->setToolTip(QStringLiteral("<qt>") + QString::fromStdString(reason).toHtmlEscaped() +
                            QStringLiteral("</qt>"));
}

void CMainFrame::SendRemoteReply(const char* command, const char* argument) {
    // Before any CONNECT, or with no send hook, replies are dropped.
    if (m_hRemoteClient == 0 || !remoteSend) return;
    remote::RemoteMessage reply;
    reply.SetCommand(command);
    reply.SetArgument(argument);
    remoteSend(m_hRemoteClient, reply.Bytes().data(), reply.Bytes().size());
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Stopped first, so no tick runs while onClose does its shut-down steps.
    m_timer.stop();
    if (onClose) onClose();
    QMainWindow::closeEvent(event);
}

}  // namespace gpr
