#include "shell/dk_rx5_app.h"

#include <QCoreApplication>
#include <QMessageBox>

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

CDK_RX5App::CDK_RX5App(Setup setup)
    : m_setup(std::move(setup)),
      m_notifier([this]() -> QWidget* { return m_pMainWnd; }),
      m_router([this] {
          CDocManager* dm = m_docManager.get();
          CChildFrame* child = dm ? dm->GetActiveFrame() : nullptr;
          return std::vector<CommandTarget*>{dm ? dm->GetActiveView() : nullptr,
                                             dm ? dm->GetActiveDocument() : nullptr, child,
                                             m_pMainWnd ? &m_pMainWnd->Target() : nullptr, &m_target};
      }) {
    m_trailing.setSingleShot(true);
    connect(&m_trailing, &QTimer::timeout, this, [this] { OnTrailingRefresh(); });
}

CDK_RX5App::~CDK_RX5App() {
    if (GetUiPost() == &m_post) SetUiPost(nullptr);
    if (GetNotifier() == &m_notifier) SetNotifier(nullptr);
    m_post.Close();
    m_docManager.reset();
    delete m_pMainWnd;
}

ShellState CDK_RX5App::State() const {
    ShellState s;
    s.documentOpen = m_docManager && m_docManager->GetActiveDocument();
    return s;
}

CDK_RX5Doc* CDK_RX5App::ActiveDocument() const {
    return m_docManager ? static_cast<CDK_RX5Doc*>(m_docManager->GetActiveDocument()) : nullptr;
}

bool CDK_RX5App::InitInstance() {
    SetUiPost(&m_post);
    SetNotifier(&m_notifier);
    RegisterMessages();
    RegisterCommands();

    // The profile and its recent-file list of four entries.
    m_profile = std::make_unique<IniProfileStore>(m_setup.profilePath.empty() ? IniProfileStore::DefaultPath(kProgram)
                                                                             : m_setup.profilePath);
    m_profile->Load();
    m_recent.Load(*m_profile);

    // The main frame, menus, toolbar and status bar.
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
    tmpl.createDocument = [this]() -> CDocument* { return new CDK_RX5Doc([this] { return State(); }, m_strAppDataDir); };
    m_docManager = std::make_unique<CDocManager>(frame->MdiArea(), std::move(tmpl));
    m_docManager->onActiveDocument = [](CDocument* d) { SetActiveDocument(static_cast<CDK_RX5Doc*>(d)); };
    m_docManager->onDocumentsChanged = [this] {
        if (m_pMainWnd)
            m_pMainWnd->Ui()->SetMenu(m_docManager->DocumentCount() ? IDR_DOCTYPE : IDR_MAINFRAME);
    };

    m_strAppDataDir = AppDataFolder();
    CreateFolders(m_strAppDataDir);

    if (m_setup.showWindow) frame->showMaximized();
    m_dwLastRedraw = 0;
    return true;
}

int CDK_RX5App::ExitInstance() {
    if (m_profile) m_recent.Save(*m_profile);
    m_trailing.stop();
    return 0;
}

void CDK_RX5App::RegisterCommands() {
    InstallAppRules(m_target, [this] { return State(); });
    m_target.OnCommand(ID_APP_ABOUT, [this](uint32_t) { OnAppAbout(); });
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
    if (m_pacer.OnPost(now)) {
        m_trailing.stop();
        if (CDK_RX5Doc* doc = ActiveDocument()) {
            doc->RefreshViews();
            if (m_pMainWnd) m_pMainWnd->SendRemoteReply("GPR_DATA_OK", "");
        }
        return;
    }
    if (!m_trailing.isActive()) m_trailing.start(static_cast<int>(m_pacer.TrailingDelay(now)));
}

void CDK_RX5App::OnTrailingRefresh() {
    if (!m_pacer.Pending()) return;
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
