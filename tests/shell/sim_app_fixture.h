#pragma once
// The application started against the in-process wire, with or without the simulated unit on it.
// The simulator's headers come before Qt's, whose "slots" keyword is a macro.
#ifdef GPR_HAVE_CUSIM
#include "sim_link.h"
#endif

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>
#include <type_traits>

#include "app_fixture.h"
#include "hang_guard.h"
#include "thread_count.h"
#include "model/app_state.h"

namespace gpr::test {
namespace fs = std::filesystem;

// How long PumpUntil waits for a state before the test fails: a hang guard, far beyond a loaded machine.
inline constexpr int kPumpBoundMs = 60000;

// Whether another thread finds the lock taken.
inline bool HeldElsewhere(CCriticalSection* cs) {
    return std::async(std::launch::async, [cs] {
               if (!cs->TryLock()) return true;
               cs->Unlock();
               return false;
           }).get();
}

inline std::string ReadLog(const std::string& base) {
    std::string all;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(base + "/log", ec))
        if (e.path().filename().string().rfind("log_cdk_", 0) == 0) all += gpr::test::ReadFileBytes(e.path());
    return all;
}

struct StartFixture : AppFixture {
    void SetUp() override {}  // each test starts the application itself
    // How long the link waits for each answer of the unit, in 5 ms polls; 0: the program's own wait.
    int answerPolls = 0;
    // The application object, not yet started.
    void Create(CDK_RX5App::Setup s) {
        RecordBoxes([](const Notice&) { return Answer::Ok; });
        s.dialogs = &dialogs;
        app = std::make_unique<CDK_RX5App>(std::move(s));
        if (answerPolls > 0) app->Driver().link().m_nAnswerPolls = answerPolls;
    }
    bool Start(CDK_RX5App::Setup s) {
        Create(std::move(s));
        return app->InitInstance();
    }
};

#ifdef GPR_HAVE_CUSIM
// The simulated unit on the wire, recording for every command whether the start and driver locks were
// held while it was sent.
struct SimFixture : StartFixture {
    struct Sent {
        uint16_t cmd;
        bool start, driver;
        std::thread::id thread;  // the thread that sent it
    };
    std::unique_ptr<gpr::test::SimPeer> sim;
    std::mutex m;
    std::vector<Sent> sent;

    // The simulated unit answers in this process: on two busy cores its answer can come later than the
    // program's wait for a unit on the wire, and a start-up connect that misses it is not tried again
    // within the test (the poll is out of the way).
    SimFixture() { answerPolls = gpr::kTestAnswerPolls; }

    // The unit Attach glues on: a Zarvo with the default modules unless a test changes it first.
    cusim::Config simConfig = gpr::test::SimConfig();

    void Attach() {
        pair.SetAdapters({{"sim0", "sim0", gpr::test::kPcMac}});
        sim = std::make_unique<gpr::test::SimPeer>(pair, simConfig);
        pair.SetPeerHandler([this](const uint8_t* f, size_t n) {
            const size_t had = sim->unit->Commands().size();
            sim->unit->ReceiveFrame(f, n);
            const auto cmds = sim->unit->Commands();
            if (cmds.size() == had || !app) return;
            CAppState& st = app->AppState();
            const Sent s{cmds.back().cmd, HeldElsewhere(st.m_pLockStart), HeldElsewhere(st.m_pLockDriver),
                         std::this_thread::get_id()};
            std::lock_guard<std::mutex> lk(m);
            sent.push_back(s);
        });
    }
    void Detach() {
        pair.SetPeerHandler(nullptr);
    }
    void TearDown() override {
        StartFixture::TearDown();
        Detach();
        sim.reset();
    }
    std::vector<Sent> Sends() {
        std::lock_guard<std::mutex> lk(m);
        return sent;
    }
    // The unit streaming in real time; the application records into data with only the used channels on,
    // in time mode, each used slot at samples and interval. Polling is out of the way; a stuck worker
    // still lets the test end.
    CDK_RX5App::Setup RealTimeSetup(const std::string& data, const std::vector<std::pair<int, int>>& used,
                                    int samples, double interval) {
        fs::create_directories(data);
        Attach();
        sim->unit->StartRealTime();
        auto s = MakeSetup();
        s.pollIntervalMs = 60000;
        s.timings.workerJoinMs = 3000;
        s.loadSettings = [data, used, samples, interval](CAppState& st) {
            CDK_RX5App::LoadEmptyProfileSettings(st);
            st.m_strCurrentDir = data + "/";
            CMeasParamSet& p = st.m_measParams;
            for (auto& slot : p.m_param)
                for (auto& c : slot) c.m_bEnabled = false;
            for (auto [slot, c] : used) {
                p.m_param[slot][c].m_bEnabled = true;
                p.m_param[slot][0].m_nSamples = samples;
                p.m_param[slot][0].m_dTimeInterval = interval;
            }
            p.m_nTrigType = 0x80;
        };
        return s;
    }
    // Runs the event loop until pred holds; false when ms pass first.
    template <class Pred>
    bool PumpUntil(Pred pred, int ms) {
        return gpr::test::PumpUntil(pred, ms);
    }
    // Makes w's window the active one and gives w the focus there, as the operator's click would; false
    // when it never got there. Keys go to the active window only.
    bool Focus(QWidget* w) {
        w->activateWindow();
        w->setFocus(Qt::OtherFocusReason);
        return PumpUntil([&] { return QApplication::focusWidget() == w; }, kPumpBoundMs);
    }
    // A main-row key as the keyboard sends it: to the focus widget of the active window. The events are
    // handled, not what they post.
    static void SendKey(QEvent::Type type, int qtKey, const QString& text = {}) {
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        ASSERT_NE(to, nullptr) << "no window is active";
        QKeyEvent e(type, qtKey, Qt::NoModifier, text, false);
        QCoreApplication::sendEvent(to, &e);
    }
    static void ReleaseDigit(int digit) {
        SendKey(QEvent::KeyRelease, Qt::Key_0 + digit, QString::number(digit));
    }
};
#endif

}  // namespace gpr::test
