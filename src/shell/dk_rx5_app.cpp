#include "shell/dk_rx5_app.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "model/logger.h"
#include "model/text_helpers.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "resources/command_ids.h"
#include "resources/string_table.h"
#include "shell/dk_rx5_doc.h"
#include "shell/main_frame.h"

namespace gpr {

namespace {
constexpr const char* kProgram = "Drovanik";
}

CDK_RX5App::CDK_RX5App() : CDK_RX5App(Setup{}) {}

namespace {
std::unique_ptr<CAppState> MakeState(const CDK_RX5App::Setup& s) {
    if (s.appDataFolder.empty() && s.logBaseFolder.empty()) return std::make_unique<CAppState>();
    return std::make_unique<CAppState>(CAppState::Setup{s.appDataFolder, s.logBaseFolder});
}
}  // namespace

CDK_RX5App::CDK_RX5App(Setup setup)
    : m_setup(std::move(setup)),
      m_state(MakeState(m_setup)),
      m_notifier([this]() -> QWidget* { return m_pMainWnd; }),
      m_router([this] {
          CDocManager* dm = m_docManager.get();
          CChildFrame* child = dm ? dm->GetActiveFrame() : nullptr;
          return std::vector<CommandTarget*>{dm ? dm->GetActiveView() : nullptr,
                                             dm ? dm->GetActiveDocument() : nullptr, child,
                                             m_pMainWnd ? &m_pMainWnd->Target() : nullptr, &m_target};
      }) {
    SetTheApp(m_state.get());
    m_pacer = std::make_unique<NewTracePacer>(m_state->m_dwLastRedraw);
    m_trailing.setSingleShot(true);
    connect(&m_trailing, &QTimer::timeout, this, [this] { OnTrailingRefresh(); });
}

CDK_RX5App::~CDK_RX5App() {
    if (GetUiPost() == &m_post) SetUiPost(nullptr);
    if (GetNotifier() == &m_notifier) SetNotifier(nullptr);
    m_post.Close();
    m_docManager.reset();
    delete m_pMainWnd;
    m_pMainWnd = nullptr;
    if (TheAppOrNull() == m_state.get()) SetTheApp(nullptr);
    m_state.reset();
}

ShellState CDK_RX5App::State() const {
    ShellState s;
    s.documentOpen = m_docManager && m_docManager->GetActiveDocument();
    s.connected = m_state->pisOn;
    s.measuring = m_state->m_bMeasuring;
    s.unitCheck = m_state->m_bEnableCuCheck;
    s.keyMode = m_state->m_measParams.m_nTrigType == 0xFF;
    s.navigatorVisible = m_state->m_bNavigatorVisible;
    s.traceInfoVisible = m_state->m_bTraceInfoVisible;
    return s;
}

CDK_RX5Doc* CDK_RX5App::ActiveDocument() const {
    return m_docManager ? static_cast<CDK_RX5Doc*>(m_docManager->GetActiveDocument()) : nullptr;
}

void CDK_RX5App::Log(const char* text) { m_state->m_log.Write("CDK_RX5App::InitInstance()", LOG_INF, "%s", text); }

void CDK_RX5App::LoadSettings() {
    CAppState& s = *m_state;
    g_bDebugLog = false;
    s.m_strCurrentDir = JoinPath(DocumentsFolder(), "");
    s.m_strDefaultFileName = "Profile";
    s.m_nScale = 0;
    s.m_fVelocity = 100.0f;
    s.m_nIfaceIndex = 0;
    s.m_bContrastVisible = false;
    s.m_bNavigatorVisible = true;
    s.m_bTraceInfoVisible = false;
    s.m_bEnableCuCheck = true;
    s.m_nTagInterval = 10;
    s.m_nTagMultiplier = 10;
}

void CDK_RX5App::OnConnect() { m_state->m_bEnableCuCheck = !m_state->m_bEnableCuCheck; }

bool CDK_RX5App::InitInstance() {
    Log("Enter method");
    m_state->ClearForStartUp();
    Log("SetRegistryKey");
    SetUiPost(&m_post);
    SetNotifier(&m_notifier);
    RegisterMessages();
    RegisterCommands();

    // The profile and its recent-file list of four entries.
    m_profile = std::make_unique<IniProfileStore>(m_setup.profilePath.empty() ? IniProfileStore::DefaultPath(kProgram)
                                                                             : m_setup.profilePath);
    m_profile->Load();
    m_recent.Load(*m_profile);
    LoadSettings();

    Log("Register doc templates");

    // The main frame, menus, toolbar and status bar.
    Log("Create main MDI Frame window");
    auto* frame = new CMainFrame(m_router, [this] { return State(); });
    if (!frame->OnCreate()) {
        delete frame;
        return false;
    }
    m_pMainWnd = frame;
    frame->Ui()->SetRecentFilesSource([this] { return m_recent.Entries(); });
    frame->onClose = [this] {
        if (m_docManager) m_docManager->CloseAllDocuments();
        QCoreApplication::quit();
    };

    // The one document template.
    CDocTemplate tmpl;
    tmpl.resourceId = IDR_DOCTYPE;
    tmpl.createDocument = [this]() -> CDocument* {
        return new CDK_RX5Doc([this] { return State(); }, m_state->m_strAppDataDir);
    };
    m_docManager = std::make_unique<CDocManager>(frame->MdiArea(), std::move(tmpl));
    m_docManager->onActiveDocument = [](CDocument* d) { SetActiveDocument(static_cast<CDK_RX5Doc*>(d)); };
    m_docManager->onDocumentsChanged = [this] {
        if (m_pMainWnd)
            m_pMainWnd->Ui()->SetMenu(m_docManager->DocumentCount() ? IDR_DOCTYPE : IDR_MAINFRAME);
    };

    Log("Set SHGetSpecialFolderPath");
    m_state->m_strAppDataDir = m_setup.appDataFolder.empty() ? AppDataFolder() : m_setup.appDataFolder;
    CreateFolders(m_state->m_strAppDataDir);

    Log("pMainFrame->ShowWindow(SW_SHOWMAXIMIZED)");
    if (m_setup.showWindow) frame->showMaximized();
    m_state->m_dwLastRedraw = 0;
    Log("Leaving method");
    return true;
}

int CDK_RX5App::ExitInstance() {
    SaveSettings();
    if (m_profile) m_recent.Save(*m_profile);
    m_trailing.stop();
    return 0;
}

void CDK_RX5App::RegisterCommands() {
    InstallAppRules(m_target, [this] { return State(); });
    m_target.OnCommand(ID_APP_ABOUT, [this](uint32_t) { OnAppAbout(); });
    m_target.OnCommand(ID_MEASURE_CONNECT, [this](uint32_t) { OnConnect(); });
    // The two Tomo commands do nothing (their items are never shown; F4 still reaches this).
    m_target.OnCommand(ID_MEASURE_TOMO_DIRECTION, [](uint32_t) {});
    m_target.OnCommand(ID_MEASURE_TOMO_SETUP, [](uint32_t) {});
}

void CDK_RX5App::RegisterMessages() {
    m_post.SetHandler(WM_NEWTRACE, [this](uintptr_t, intptr_t) { OnNewTrace(); });
    m_post.SetHandler(WM_REDRAW_VIEW, [this](uintptr_t, intptr_t) { OnRedrawView(); });
}

void CDK_RX5App::OnNewTrace() {
    const uint32_t now = GetTickCount();
    if (m_pacer->OnPost(now)) {
        m_trailing.stop();
        if (CDK_RX5Doc* doc = ActiveDocument()) {
            doc->RefreshViews();
            if (m_pMainWnd) m_pMainWnd->SendRemoteReply("GPR_DATA_OK", "");
        }
        return;
    }
    if (!m_trailing.isActive()) m_trailing.start(static_cast<int>(m_pacer->TrailingDelay(now)));
}

void CDK_RX5App::OnTrailingRefresh() {
    if (!m_pacer->Pending()) return;
    OnNewTrace();
}

void CDK_RX5App::OnRedrawView() {
    if (CDK_RX5Doc* doc = ActiveDocument()) doc->RefreshViews();
}

void CDK_RX5App::OnAppAbout() {
    QMessageBox::about(m_pMainWnd, QString::fromUtf8("About"), QString::fromStdString(LoadStringText(IDR_MAINFRAME)));
}

void CDK_RX5App::CloseMainFrame() {
    if (m_pMainWnd) m_pMainWnd->close();
}

}  // namespace gpr
