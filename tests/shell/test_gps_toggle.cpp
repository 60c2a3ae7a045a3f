// A GPS error box is a modal loop: while it is up, a signal's close of the main frame and a second GPS
// toggle reach the port again. No lock may be held across the box, and the exit stays orderly: the signal
// answers the box, and the frame closes once the code that showed the box has returned.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <csignal>

#include "app_fixture.h"
#include "positioning/gps_port.h"
#include "resources/command_ids.h"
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

    int depth = 0;
    bool closedDuringBox = false, toggledDuringBox = false, boxTimedOut = false;
    auto frameClose = app->MainFrame()->onClose;
    app->MainFrame()->onClose = [&, frameClose] {
        closedDuringBox = depth > 0;
        frameClose();
    };
    std::vector<uint32_t> shown;  // the GPS boxes (the link's queued adapter notice comes too)
    dialogs.Answer(DialogId::MessageBox, [&](DialogRequest& r) {
        const Notice* n = ScriptedDialogs::ModelOf<const Notice>(r);
        if (!n || n->stringId != IDS_GPS_OPEN_FAILED) return QtNotifier::BoxResult(Answer::Ok);
        shown.push_back(n->stringId);
        if (shown.size() > 1) return QtNotifier::BoxResult(Answer::Ok);  // the second toggle's box answers at once
        ++depth;
        // The box's own event loop: the second toggle, then SIGTERM, are delivered inside it; the signal
        // ends it.
        QTimer::singleShot(0, [&] {
            toggledDuringBox = app->Router().Dispatch(ID_GPS_PORT_TOGGLE);
            QTimer::singleShot(0, [] { std::raise(SIGTERM); });
        });
        boxTimedOut = !PumpUntil([this] { return dialogs.Cancelled(); }, 5000);
        --depth;
        return DialogResult{};
    });

    QTimer::singleShot(0, [this] { app->Router().Dispatch(ID_GPS_PORT_TOGGLE); });
    const bool quit = ExecUntilQuit(10000);

    EXPECT_TRUE(quit);
    EXPECT_TRUE(toggledDuringBox);
    EXPECT_FALSE(boxTimedOut) << "the signal did not answer the box";
    EXPECT_FALSE(closedDuringBox) << "the frame closed under the code that showed the box";
    EXPECT_EQ(shown, (std::vector<uint32_t>{IDS_GPS_OPEN_FAILED, IDS_GPS_OPEN_FAILED}));
    EXPECT_FALSE(app->GpsPort().IsOpen());
    EXPECT_FALSE(app->GpsPort().ReaderRunning());
    EXPECT_EQ(app->DocManager()->DocumentCount(), 0u);
    EXPECT_EQ(app->ExitInstance(), 0);
    app.reset();
}
