#pragma once
// The application object: builds the main frame and the document manager, routes commands along
// view -> document -> child frame -> main frame -> application, receives the background threads' posts
// and keeps the recent-file list. Built on the heap after the QApplication and destroyed before it.
#include <QObject>
#include <QTimer>
#include <memory>
#include <string>

#include "model/app_state.h"
#include "platform/profile_store.h"
#include "shell/command_router.h"
#include "shell/doc_manager.h"
#include "shell/new_trace_pacer.h"
#include "shell/qt_notifier.h"
#include "shell/qt_ui_post.h"
#include "shell/recent_file_list.h"
#include "shell/shell_rules.h"

namespace gpr {

class CMainFrame;
class CDK_RX5Doc;

class CDK_RX5App : public QObject {
public:
    struct Setup {
        std::string profilePath;  // empty: the user's profile file
        bool showWindow = true;
        // Folders of the state record; empty: the program's own.
        std::string appDataFolder;
        std::string logBaseFolder;
    };
    CDK_RX5App();
    explicit CDK_RX5App(Setup setup);
    ~CDK_RX5App() override;

    bool InitInstance();
    int ExitInstance();

    // The state the update rules read.
    ShellState State() const;

    CAppState& AppState() { return *m_state; }
    CommandRouter& Router() { return m_router; }
    CommandTarget& Target() { return m_target; }
    CMainFrame* MainFrame() const { return m_pMainWnd; }
    CDocManager* DocManager() const { return m_docManager.get(); }
    CDK_RX5Doc* ActiveDocument() const;
    RecentFileList& RecentFiles() { return m_recent; }
    QtUiPost& Post() { return m_post; }

    // Thread messages.
    void OnNewTrace();
    void OnRedrawView();

    // Closes the main frame as the operator would (the signal handler's way down).
    void CloseMainFrame();

private:
    void RegisterCommands();
    void RegisterMessages();
    void OnAppAbout();
    void OnTrailingRefresh();
    void OnConnect();
    // The registry settings are loaded and saved by a later part of the shell; until then start-up
    // applies the values an empty profile gives, and exit saves nothing.
    void LoadSettings();
    void SaveSettings() {}
    void Log(const char* text);

    Setup m_setup;
    // The state record: built first, destroyed last (its destructor saves the settings files).
    std::unique_ptr<CAppState> m_state;
    std::unique_ptr<IniProfileStore> m_profile;
    RecentFileList m_recent;
    QtUiPost m_post;
    QtNotifier m_notifier;
    CommandTarget m_target;
    CommandRouter m_router;
    CMainFrame* m_pMainWnd = nullptr;  // deleted by the application object after the loop
    std::unique_ptr<CDocManager> m_docManager;
    std::unique_ptr<NewTracePacer> m_pacer;
    QTimer m_trailing;
};

}  // namespace gpr
