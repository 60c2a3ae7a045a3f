#pragma once
// The application object started in a temporary home: its own profile, application-data and log
// folders, no window shown, and every dialog, box and menu answered by the scripted runner (boxes recorded).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frame_pair.h"
#include "scripted_dialogs.h"
#include "platform/frame_transport.h"
#include "shell/dk_rx5_app.h"
#include "shell/document.h"
#include "shell/main_frame.h"
#include "temp_dir.h"

namespace gpr::test {

// Runs the event loop until something quits it. False when a guard had to end it after ms: whatever should
// have quit it never did, and a test must not hang on that.
inline bool ExecUntilQuit(int ms) {
    QTimer guard;
    guard.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    guard.start(ms);
    QCoreApplication::exec();
    return !timedOut;
}

// Runs the event loop until pred() holds; false when ms passed first (a hang guard, not a timing check).
template <class Pred>
bool PumpUntil(Pred pred, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Counts the refreshes a document sends its views.
struct RefreshCounter : CViewLink {
    int& n;
    std::function<void()> onUpdate;  // told of each refresh as it happens
    explicit RefreshCounter(int& count) : n(count) {}
    void OnUpdate() override {
        ++n;
        if (onUpdate) onUpdate();
    }
};

// The program makes its data folder the working directory; every test gets its own back.
struct KeepWorkingDirectory {
    std::filesystem::path old = std::filesystem::current_path();
    ~KeepWorkingDirectory() {
        std::error_code ec;
        std::filesystem::current_path(old, ec);
    }
};

struct AppFixture : ::testing::Test {
    KeepWorkingDirectory cwd;
    TempDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", dir.Path() + "/config"};
    // The remote-control socket goes into a runtime folder of the test's own.
    ScopedEnv runtime{"XDG_RUNTIME_DIR", [this] {
                          std::filesystem::create_directories(dir.Path() + "/runtime");
                          return dir.Path() + "/runtime";
                      }()};
    ScopedEnv state{"XDG_STATE_HOME", dir.Path() + "/state"};
    std::string profile = dir.Path() + "/profile.ini";
    // Every dialog, box and menu of the application: only those a test scripts are answered.
    ScriptedDialogs dialogs;
    std::unique_ptr<CDK_RX5App> app;
    std::vector<uint32_t> boxes;  // string ids of the message boxes shown
    // The link's wire: no adapter, so no unit, unless a test glues one on before SetUp.
    FramePair pair;

    CDK_RX5App::Setup MakeSetup() {
        CDK_RX5App::Setup s;
        s.profilePath = profile;
        s.showWindow = false;
        s.splashMs = 0;  // no window, no splash
        s.appDataFolder = dir.Path() + "/appdata";
        s.logBaseFolder = dir.Path() + "/state";
        s.transport = &pair.LinkSide();
        s.dialogs = &dialogs;
        return s;
    }
    // Records every box and answers it: a box's string id goes to boxes, its answer comes from answerBox.
    void RecordBoxes(std::function<Answer(const Notice&)> answerBox) {
        dialogs.Answer(DialogId::MessageBox, [this, answerBox](DialogRequest& r) {
            const Notice* n = ScriptedDialogs::ModelOf<const Notice>(r);
            if (!n) return DialogResult{};
            boxes.push_back(n->stringId);
            return QtNotifier::BoxResult(answerBox(*n));
        });
    }
    void SetUp() override {
        RecordBoxes([](const Notice&) { return Answer::Ok; });
        app = std::make_unique<CDK_RX5App>(MakeSetup());
        ASSERT_TRUE(app->InitInstance());
        boxes.clear();  // a first start has no palette file yet
    }
    void TearDown() override {
        if (app) {
            app->ExitInstance();
            app.reset();
        }
    }
    CommandUi& Ui() { return *app->MainFrame()->Ui(); }
};

}  // namespace gpr::test
