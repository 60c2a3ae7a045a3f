// A GPS error box only informs: it stands without holding the program, so a second GPS toggle and a signal's
// close of the main frame reach the port again while it is up. No lock may be held across the box, and the
// exit stays orderly: the signal ends the box, its text going to stderr and the log.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <csignal>

#include "app_fixture.h"
#include "positioning/gps_port.h"
#include "resources/command_ids.h"
#include "resources/string_table.h"
#include "shell/signal_pipe.h"

using namespace gpr;
using gpr::test::AppFixture;
using gpr::test::ExecUntilQuit;
using gpr::test::PumpUntil;
using gpr::test::ScriptedDialogs;

TEST_F(AppFixture, AGpsErrorBoxLetsASignalAndASecondToggleThrough) {
    SignalPipe pipe([this](int) { app->CloseMainFrame(); });
    ASSERT_TRUE(pipe.Ok());
    app->GpsPort().m_strDevice = dir.Path() + "/no-such-receiver";

    std::vector<uint32_t> shown;  // the GPS boxes (the link's queued adapter notice comes too)
    std::vector<bool> inLoop;
    dialogs.Answer(DialogId::MessageBox, [&](DialogRequest& r) {
        const Notice* n = ScriptedDialogs::ModelOf<const Notice>(r);
        if (!n || n->stringId != IDS_GPS_OPEN_FAILED) return QtNotifier::BoxResult(Answer::Ok);
        shown.push_back(n->stringId);
        inLoop.push_back(dialogs.InLoop());
        return r.show(r.parent);  // the program's own box: it stands, nobody answers it
    });
    bool toggledWhileStanding = false;
    size_t standingAtSignal = 0;
    QTimer::singleShot(0, [&] {
        app->Router().Dispatch(ID_GPS_PORT_TOGGLE);
        // The box stands: the second toggle and the signal come while it is up.
        toggledWhileStanding = app->Notifier().StandingCount() >= 1 && app->Router().Dispatch(ID_GPS_PORT_TOGGLE);
        standingAtSignal = app->Notifier().StandingCount();
        std::raise(SIGTERM);
    });
    testing::internal::CaptureStderr();
    const bool quit = ExecUntilQuit(10000);
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(quit);
    EXPECT_TRUE(toggledWhileStanding);
    EXPECT_EQ(shown, (std::vector<uint32_t>{IDS_GPS_OPEN_FAILED, IDS_GPS_OPEN_FAILED}));
    EXPECT_EQ(inLoop, (std::vector<bool>{false, false}));
    // The same failure twice: one window, and the signal's close ended it, its text on stderr.
    EXPECT_GE(standingAtSignal, 1u);
    EXPECT_EQ(app->Notifier().StandingCount(), 0u);
    EXPECT_NE(err.find(LoadStringText(IDS_GPS_OPEN_FAILED).substr(0, 20)), std::string::npos) << err;
    EXPECT_FALSE(app->GpsPort().IsOpen());
    EXPECT_FALSE(app->GpsPort().ReaderRunning());
    EXPECT_EQ(app->DocManager()->DocumentCount(), 0u);
    EXPECT_EQ(app->ExitInstance(), 0);
    app.reset();
}
