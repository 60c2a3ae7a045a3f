#include "shell/main_frame.h"

#include <QCloseEvent>
#include <QStatusBar>
#include <QToolBar>

#include "platform/ui_post.h"
#include "resources/command_ids.h"
#include "resources/string_table.h"
#include "shell/remote/remote_message.h"
#include "shell/workload.h"

namespace gpr {

CMainFrame::CMainFrame(CommandRouter& router, ShellStateFn state) : m_router(router), m_state(std::move(state)) {
    InstallFrameRules(m_target, m_state);
    m_target.OnCommand(ID_GPS_PORT_TOGGLE, [this](uint32_t) {
        if (toggleGpsPort) toggleGpsPort();
        if (m_workload) m_workload->Update();
    });
    m_target.OnCommand(ID_ACCEL_SPACE, [](uint32_t) {});
    m_target.OnCommand(ID_ACCEL_SHIFT_SPACE, [](uint32_t) {});
    // The framework's own frame commands.
    m_target.OnCommand(ID_APP_EXIT, [this](uint32_t) { close(); });
    m_target.OnCommand(ID_VIEW_TOOLBAR, [this](uint32_t) {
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

CMainFrame::~CMainFrame() = default;

bool CMainFrame::OnCreate(uint32_t resourceId) {
    setWindowTitle(QString::fromStdString(LoadStringText(IDR_MAINFRAME)));
    m_area = new QMdiArea(this);
    setCentralWidget(m_area);
    m_ui = new CommandUi(this, m_router);
    m_ui->SetMenu(resourceId);
    QToolBar* tb = m_ui->CreateToolbar(resourceId);
    if (!tb) return false;
    m_ui->InstallAccelerators(resourceId);

    QStatusBar* sb = statusBar();
    static constexpr uint32_t kPaneIds[] = {ID_INDICATOR_TRACE, ID_INDICATOR_SAMPLE, ID_INDICATOR_POS,
                                            ID_INDICATOR_DEPTH};
    for (size_t i = 0; i < m_panes.size(); ++i) {
        auto* pane = new QLabel(sb);
        pane->setObjectName(QString("indicator%1").arg(kPaneIds[i]));
        pane->setFixedWidth(kPaneWidths[i]);
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        sb->addPermanentWidget(pane);
        m_panes[i] = pane;
    }

    m_markerKeys = new MarkerKeyFilter(this, [](int key) {
        PostToUi(WM_MARKER_KEY + static_cast<uint32_t>(key - 1));
    }, this);

    m_idle.setInterval(100);
    connect(&m_idle, &QTimer::timeout, this, [this] { UpdateIndicators(); });
    m_idle.start();
    m_timer.setInterval(kTimerMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
    m_timer.start();
    return true;
}

void CMainFrame::UpdateIndicators() {
    static constexpr uint32_t kPaneIds[] = {ID_INDICATOR_TRACE, ID_INDICATOR_SAMPLE, ID_INDICATOR_POS,
                                            ID_INDICATOR_DEPTH};
    for (size_t i = 0; i < m_panes.size(); ++i) {
        const CmdUI ui = m_router.Query(kPaneIds[i]);
        if (ui.HasText()) m_panes[i]->setText(QString::fromStdString(ui.Text()));
    }
}

void CMainFrame::OnTimer() {
    const ShellState s = m_state();
    if (!FrameTimerTick(s.unitCheck, s.measuring, s.connected, m_bLastConnected, m_bFirstTick)) return;
    // The channel navigator, once built, is refreshed here too.
    if (m_workload) m_workload->Update();
}

void CMainFrame::AddWorkloadBar(CWorkload* bar) {
    m_workload = bar;
    addToolBar(Qt::TopToolBarArea, CWorkload::MakeToolBar(bar, this));
}

namespace {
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

void CMainFrame::OnCopyData(RemoteClientId sender, const uint8_t* packet, size_t size) {
    const auto message = remote::RemoteMessage::FromPacket(packet, size);
    if (!message) return;
    const std::string command = message->GetCommand(), argument = message->GetArgument();
    for (const PostedRemoteCommand& c : kPostedRemoteCommands) {
        if (command != c.command) continue;
        if (postRemoteCommand) postRemoteCommand(c.id);
        SendRemoteReply(c.ack, "");
        return;
    }
    if (command == "CONNECT") {
        m_hRemoteClient = sender;
        SendRemoteReply("ACK_CONNECT", windowTitle().toStdString().c_str());
    } else if (command == "SET_PATH") {
        SendRemoteReply("ACK_SET_PATH", remoteSetPath ? remoteSetPath(argument).c_str() : "");
    } else if (command == "SET_FILE") {
        SendRemoteReply("ACK_SET_FILE", remoteSetFile ? remoteSetFile(argument).c_str() : "");
    } else {
        SendRemoteReply("ERROR", "Unknown command");
    }
}

void CMainFrame::SendRemoteReply(const char* command, const char* argument) {
    if (m_hRemoteClient == 0 || !remoteSend) return;
    remote::RemoteMessage reply;
    reply.SetCommand(command);
    reply.SetArgument(argument);
    remoteSend(m_hRemoteClient, reply.Bytes().data(), reply.Bytes().size());
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    m_timer.stop();
    if (onClose) onClose();
    QMainWindow::closeEvent(event);
}

}  // namespace gpr
