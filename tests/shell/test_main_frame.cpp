// The main frame: channel select codes, marker keys through the key filter, F11 and the close.
#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QKeyEvent>

#include "app_fixture.h"
#include "model/app_state.h"
#include "resources/command_ids.h"
#include "shell/dk_rx5_doc.h"

using namespace gpr;
using gpr::test::AppFixture;
using gpr::test::PumpUntil;
using gpr::test::RefreshCounter;

// Code 31 selects slot 3, channel 1, only once a document is open and that slot's channel is
// enabled; each accepted selection refreshes the document's views once.
TEST_F(AppFixture, SelectChannelCodes) {
    CMeasParamSet& p = app->AppState().m_measParams;
    p.m_param[3][1].m_bEnabled = true;
    EXPECT_EQ(app->MainFrame()->OnSelectChannel(31), 0);  // no document
    auto* doc = static_cast<CDK_RX5Doc*>(app->DocManager()->OnFileNew());
    ASSERT_NE(doc, nullptr);
    int refreshes = 0;
    // The counter, added as a view of the new document, counts the refreshes that a selection
    // causes.
    RefreshCounter counter(refreshes);
    doc->AddView(&counter);

    p.m_nCurSlot = 0;
    p.m_nCurChannel = 0;
    // Slot and channel start at 0 so that the move to 3 and 1 can be seen.
    EXPECT_EQ(app->MainFrame()->OnSelectChannel(31), 1);
    EXPECT_EQ(p.m_nCurSlot, 3);
    EXPECT_EQ(p.m_nCurChannel, 1);
    EXPECT_EQ(refreshes, 1);

    // With 3/1 disabled, every code in the list returns 0, leaves the slot and channel at 3 and 1,
    // and causes no refresh.
    p.m_param[3][1].m_bEnabled = false;
    p.m_param[0][0].m_bEnabled = true;
    for (intptr_t code : {intptr_t{31}, intptr_t{95}, intptr_t{82}, intptr_t{-1}, intptr_t{12}, intptr_t{1000}}) {
        EXPECT_EQ(app->MainFrame()->OnSelectChannel(code), 0) << code;
        EXPECT_EQ(p.m_nCurSlot, 3) << code;
        EXPECT_EQ(p.m_nCurChannel, 1) << code;
    }
    EXPECT_EQ(refreshes, 1);
    // The counter is a local object, so it leaves the document before it goes out of scope.
    doc->RemoveView(&counter);
}

TEST_F(AppFixture, MarkerKeysPostOnReleaseByPhysicalKey) {
    std::vector<int> keys;
    for (uint32_t k = 1; k <= 9; ++k)
        app->Post().SetHandler(WM_MARKER_KEY + k - 1, [&keys, k](uintptr_t, intptr_t) { keys.push_back(int(k)); });
    QWidget* target = app->MainFrame();
    auto send = [&](QEvent::Type type, int key, quint32 scan, const QString& text, bool repeat = false,
                    Qt::KeyboardModifiers mods = {}) {
        QKeyEvent e(type, key, mods, scan, 0, 0, text, repeat);
        QCoreApplication::sendEvent(target, &e);
        // Processing events lets the posted marker message reach its handler before the check.
        QCoreApplication::processEvents();
    };
    constexpr quint32 kScan3 = 12;  // the main row's third key
    send(QEvent::KeyPress, Qt::Key_3, kScan3, "3");
    EXPECT_TRUE(keys.empty());  // nothing on the press
    send(QEvent::KeyRelease, Qt::Key_3, kScan3, "3");
    EXPECT_EQ(keys, std::vector<int>{3});

    keys.clear();  // held down: repeated releases give nothing, the last one counts
    send(QEvent::KeyRelease, Qt::Key_3, kScan3, "3", true);
    send(QEvent::KeyRelease, Qt::Key_3, kScan3, "3", true);
    send(QEvent::KeyRelease, Qt::Key_3, kScan3, "3");
    EXPECT_EQ(keys, std::vector<int>{3});

    keys.clear();  // the keypad's 3
    // Scan 89 with the keypad flag is the keypad's 3, which gives no marker.
    send(QEvent::KeyRelease, Qt::Key_3, 89, "3", false, Qt::KeypadModifier);
    EXPECT_TRUE(keys.empty());

    // A layout whose third key gives another character.
    send(QEvent::KeyRelease, Qt::Key_QuoteDbl, kScan3, "\"");
    // The position decides: scan 12 still gives key 3.
    EXPECT_EQ(keys, std::vector<int>{3});
}

TEST_F(AppFixture, F11TogglesTheGpsPortAndTheCloseRunsItsSteps) {
    int master = -1, slave = -1;
    char name[256] = {};
    // The slave's name serves as the GPS device, so the port opens without a receiver.
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    CGPSPort& gps = app->GpsPort();
    gps.m_strDevice = name;
    EXPECT_TRUE(app->Router().Query(ID_GPS_PORT_TOGGLE).Enabled());
    // The toggle opens, closes and opens again, so the close below starts with an open port and a
    // running reader.
    EXPECT_TRUE(app->Router().Dispatch(ID_GPS_PORT_TOGGLE));
    EXPECT_TRUE(gps.IsOpen());
    EXPECT_TRUE(gps.ReaderRunning());
    EXPECT_TRUE(app->Router().Dispatch(ID_GPS_PORT_TOGGLE));
    EXPECT_FALSE(gps.IsOpen());
    EXPECT_TRUE(app->Router().Dispatch(ID_GPS_PORT_TOGGLE));
    ASSERT_TRUE(gps.IsOpen());

    // The close: measuring flag cleared, reader ended with the port left open, timer stopped, documents
    // closed.
    app->DocManager()->OnFileNew();
    // The flag is set here so that the close can be seen clearing it.
    app->AppState().m_bMeasuring = true;
    app->CloseMainFrame();
    EXPECT_FALSE(app->AppState().m_bMeasuring);
    EXPECT_FALSE(gps.ReaderRunning());
    EXPECT_TRUE(gps.IsOpen());
    EXPECT_FALSE(app->MainFrame()->TimerRunning());
    EXPECT_EQ(app->DocManager()->DocumentCount(), 0u);
    app->ExitInstance();
    app.reset();  // closes the port
    // Both ends of the terminal pair belong to the test, and it closes them after the port has
    // been closed.
    close(master);
    close(slave);
}
