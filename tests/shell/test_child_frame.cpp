// The radargram windows' titles, their close refusal and minimum size, the MDI background and the splash.
#include "sim_app_fixture.h"  // first: the simulator's headers come before Qt's

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTableWidget>
#include <QTest>
#include <QWindow>
#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include "app_fixture.h"
#include "display/channel_tree.h"
#include "display/rx5_view.h"
#include "display/trace_info_bar.h"
#include "model/app_state.h"
#include "resources/colours.h"
#include "resources/command_ids.h"
#include "resources/pictures.h"
#include "shell/child_title.h"
#include "shell/dk_rx5_doc.h"
#include "shell/main_frame.h"
#include "shell/splash_wnd.h"
#include "shell/wall_frame.h"
#include "stored_set.h"

// Qt's "slots" keyword would hide the simulator's slot table.
#undef slots

using namespace gpr;
using gpr::test::AppFixture;

namespace {

// Each case gives the name, view-only flag, slotted flag, slot, channel and preset that go into
// ChildFrameTitle, and the exact title it must return. The cases pin down the rules. View-only
// wins over everything else, so a slotted file still reads "File view mode". A slotted unit shows
// the slot as a letter, where 0 gives A, 2 gives C and 7 gives H, and shows channel 0 as Internal
// Tx and channel 1 as External Tx. Any other unit uses the " - T4R - (preset)" form.
TEST(ChildTitle, Table) {
    struct Case {
        std::string name;
        bool viewOnly, slotted;
        int slot, channel;
        std::string preset, expect;
    };
    // A 300-character name, used as both file name and preset, shows that the title is built in
    // full and never cut short.
    const std::string longName(300, 'x');
    const Case cases[] = {
        {"Profile_0007.rd3", true, false, 0, 0, "New preset", "Profile_0007.rd3 - File view mode"},
        {"Profile_0007.rd3", true, true, 2, 1, "New preset", "Profile_0007.rd3 - File view mode"},
        {"Line_0003_C2.rd3", false, true, 2, 1, "New preset",
         "Line_0003_C2.rd3 - Slot C, Channel: External Tx, (New preset)"},
        {"Line_0003_A1.rd3", false, true, 0, 0, "500 MHz", "Line_0003_A1.rd3 - Slot A, Channel: Internal Tx, (500 MHz)"},
        {"Line_0003.rd3", false, false, 0, 0, "New preset", "Line_0003.rd3 - T4R - (New preset)"},
        {"", false, false, 0, 0, "New preset", " - T4R - (New preset)"},
        {"", false, false, 0, 0, "", " - T4R - ()"},
        {"100%_%1_%s.rd3", false, true, 7, 0, "%d%%1", "100%_%1_%s.rd3 - Slot H, Channel: Internal Tx, (%d%%1)"},
        {"Průzkum_ß.rd3", true, false, 0, 0, "", "Průzkum_ß.rd3 - File view mode"},
        {longName, false, false, 0, 0, longName, longName + " - T4R - (" + longName + ")"},
    };
    // The streamed expectation names the failing case, since the cases carry no label.
    for (const Case& c : cases)
        EXPECT_EQ(ChildFrameTitle(c.name, c.viewOnly, c.slotted, c.slot, c.channel, c.preset), c.expect) << c.expect;
}

// The expectations agree with (area − picture) / 2 on each axis, truncated toward zero, for a 432
// × 440 picture. For example, 300 gives (300 − 432) / 2 = −66, 1000 gives 284, and 433 × 441 is
// one pixel larger but still gives 0, 0. A negative origin means the picture is wider than the
// area and is cropped evenly on both sides.
TEST(WallFrame, PictureOrigin) {
    EXPECT_EQ(CentredOrigin(300, 200, kBackgroundWidth, kBackgroundHeight), (PictureOrigin{-66, -120}));
    EXPECT_EQ(CentredOrigin(1000, 800, kBackgroundWidth, kBackgroundHeight), (PictureOrigin{284, 180}));
    EXPECT_EQ(CentredOrigin(432, 440, kBackgroundWidth, kBackgroundHeight), (PictureOrigin{0, 0}));
    EXPECT_EQ(CentredOrigin(0, 0, kBackgroundWidth, kBackgroundHeight), (PictureOrigin{-216, -220}));
    EXPECT_EQ(CentredOrigin(433, 441, kBackgroundWidth, kBackgroundHeight), (PictureOrigin{0, 0}));
}

// The alpha byte is masked off, so the grabbed image and the stored picture compare only on red,
// green and blue, packed as 0xRRGGBB.
uint32_t Rgb(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFFu; }

TEST(WallFrame, GreyAroundThePictureAndAfterAResize) {
    CWallFrame area;
    // The stock grey is packed the same way Rgb returns a pixel, so the two compare as plain
    // integers.
    const uint32_t grey = (uint32_t{kStockGrey.r} << 16) | (uint32_t{kStockGrey.g} << 8) | kStockGrey.b;
    const QImage pic = area.Picture();
    ASSERT_EQ(pic.size(), QSize(kBackgroundWidth, kBackgroundHeight));
    for (QSize size : {QSize(1000, 800), QSize(300, 200), QSize(640, 700)}) {
        area.resize(size);
        // The grab is converted to RGB32 so that pixel() reads it in the same layout as the
        // picture.
        const QImage img = area.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QSize vp = area.viewport()->size();
        // The origin comes from the viewport, not the widget, because the viewport is what paints
        // and what the grab holds.
        const PictureOrigin o = CentredOrigin(vp.width(), vp.height(), pic.width(), pic.height());
        SCOPED_TRACE(testing::Message() << vp.width() << " x " << vp.height());
        // The four sample points are the picture's first pixel, centre, last pixel and one inner
        // point, each mapped to where it should land in the viewport.
        for (QPoint p : {QPoint(0, 0), QPoint(pic.width() / 2, pic.height() / 2), QPoint(pic.width() - 1, pic.height() - 1),
                         QPoint(50, 300)}) {
            const int x = o.x + p.x(), y = o.y + p.y();
            // Points that fall outside the viewport are skipped. At 300 × 200 the origin is
            // negative, so the picture's first pixel lands off-screen.
            if (x < 0 || y < 0 || x >= vp.width() || y >= vp.height()) continue;
            EXPECT_EQ(Rgb(img, x, y), Rgb(pic, p.x(), p.y())) << p.x() << "," << p.y();
        }
        // The grey checks run only where there is a margin. A left margin exists only when the
        // origin is positive, and then the top-left corner is grey as well.
        if (o.x > 0) {
            EXPECT_EQ(Rgb(img, o.x - 1, vp.height() / 2), grey);
            EXPECT_EQ(Rgb(img, 0, 0), grey);
        }
        if (o.y > 0) {
            EXPECT_EQ(Rgb(img, vp.width() / 2, o.y - 1), grey);
        }
        // The pixel just past the picture's right edge is grey when the viewport is wider than the
        // picture.
        if (o.x + pic.width() < vp.width()) {
            EXPECT_EQ(Rgb(img, o.x + pic.width(), vp.height() / 2), grey);
        }
    }
    area.resize(0, 0);
    area.viewport()->grab();  // an area without pixels paints nothing and survives
}

// The splash must be frameless, on top and top-level. Its mask leaves out both corners but keeps
// the centre and a point 10 pixels along the top edge, so the rounding is smaller than 10 pixels.
TEST(Splash, RoundedOnTopAndGoneAfterItsTimeOrAClick) {
    CSplashWnd splash;
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(splash.parentWidget(), nullptr);
    EXPECT_EQ(splash.size(), QSize(kSplashWidth, kSplashHeight));
    EXPECT_FALSE(splash.mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(splash.mask().contains(QPoint(kSplashWidth - 1, kSplashHeight - 1)));
    EXPECT_TRUE(splash.mask().contains(QPoint(kSplashWidth / 2, kSplashHeight / 2)));
    EXPECT_TRUE(splash.mask().contains(QPoint(10, 0)));

    // The argument is how long the splash stays up. At 30 it must hide on its own, and the wait is
    // bounded only so that a fault cannot hang the run.
    splash.ShowSplash(30);
    EXPECT_TRUE(splash.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !splash.isVisible(); }, 10000));
    // A splash object shows only once. A second request after it has hidden leaves it hidden.
    splash.ShowSplash(30);  // never shown again
    EXPECT_FALSE(splash.isVisible());

    CSplashWnd clicked;
    // The time is long enough that only the click can hide the splash during the test. A right
    // click is ignored and a left click hides it.
    clicked.ShowSplash(600000);
    ASSERT_TRUE(clicked.isVisible());
    QTest::mouseClick(&clicked, Qt::RightButton);
    EXPECT_TRUE(clicked.isVisible());
    QTest::mouseClick(&clicked, Qt::LeftButton);
    EXPECT_FALSE(clicked.isVisible());
}

// SetUp is emptied so the fixture builds no application. The test makes its own with a splash time
// and a shown window.
struct SplashStart : AppFixture {
    void SetUp() override {}
};

TEST_F(SplashStart, ShownAtStartUpBeforeTheMainWindow) {
    auto s = MakeSetup();
    s.splashMs = 50;
    s.showWindow = true;
    app = std::make_unique<CDK_RX5App>(s);
    // Every notice is answered Ok, so no message box during start-up waits for a user.
    RecordBoxes([](const Notice&) { return Answer::Ok; });
    // When the splash shows, no main window is up yet.
    struct ShowWatch : QObject {
        int splashShows = 0, framesUpThen = 0;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Show && dynamic_cast<CSplashWnd*>(o)) {
                ++splashShows;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (dynamic_cast<CMainFrame*>(w) && w->isVisible()) ++framesUpThen;
            }
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    ASSERT_TRUE(app->InitInstance());
    // The filter is removed before the stack object goes out of scope, so no later event reaches a
    // destroyed filter.
    qApp->removeEventFilter(&watch);
    CMainFrame* f = app->MainFrame();
    EXPECT_EQ(watch.splashShows, 1);
    EXPECT_EQ(watch.framesUpThen, 0);
    EXPECT_TRUE(f->isVisible());
    // The splash is still up when InitInstance returns and, with the 50 ms set above, later goes
    // away by itself.
    EXPECT_TRUE(f->Splash().isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f->Splash().isVisible(); }, 10000));
}

// The default fixture's application starts without ever showing a splash, so other tests see no
// extra top-level window.
TEST_F(AppFixture, FixturesShowNoSplash) { EXPECT_FALSE(app->MainFrame()->Splash().WasShown()); }

struct FrameFixture : AppFixture {
    // This is the document manager's active child frame. Each test asks again after opening or
    // closing, because the frame changes.
    CChildFrame* Frame() { return app->DocManager()->GetActiveFrame(); }
};

TEST_F(FrameFixture, TitleOfANewDocumentWithoutUnitAndOfAViewedFile) {
    // No unit when the frame was made: the one-slot form, with no file yet.
    ASSERT_NE(app->DocManager()->OnFileNew(), nullptr);
    EXPECT_FALSE(Frame()->m_bSlottedUnit);
    EXPECT_EQ(Frame()->windowTitle().toStdString(), " - T4R - (New preset)");
    // The preset of slot 0, channel 0 is renamed to "50% %1", which must reach the title as typed.
    // The views are refreshed so the frame rebuilds its title.
    app->AppState().m_measParams.ParamAt(0, 0)->m_strName = "50% %1";
    app->ActiveDoc()->RefreshViews();
    EXPECT_EQ(Frame()->windowTitle().toStdString(), " - T4R - (50% %1)");
    // The new document is closed first, so the active frame asked for next is the one for the
    // opened file.
    app->ActiveDoc()->OnCloseDocument();

    const std::string rd3 = gpr::test::WriteStoredSet(dir.Path() + "/data/Profile_0007", 4, 64,
                                                      [](int, int s) { return s * 100; });
    // A stored file opens in view-only mode, so its title is just the file name and the mode, with
    // no unit or preset.
    ASSERT_NE(app->OpenDocumentFile(rd3), nullptr);
    EXPECT_EQ(Frame()->windowTitle().toStdString(), "Profile_0007.rd3 - File view mode");
}

// The child starts maximised, and a maximised window does not take a size, so showNormal comes
// before the resizes. A request for 100 × 50 is raised to the 300 × 150 minimum, while 640 × 480
// is kept.
TEST_F(FrameFixture, OpensMaximisedAndStopsAt300By150) {
    app->MainFrame()->resize(1200, 900);
    app->MainFrame()->show();
    ASSERT_NE(app->DocManager()->OnFileNew(), nullptr);
    QPointer<CChildFrame> f = Frame();
    EXPECT_TRUE(f->isMaximized());
    f->showNormal();
    f->resize(100, 50);
    EXPECT_EQ(f->size(), QSize(300, 150));
    f->resize(640, 480);
    EXPECT_EQ(f->size(), QSize(640, 480));
}

// A "[*]" in a preset name is text, not the place of a modified mark; Ctrl+F4 closes the window on every
// desktop, not only where the platform's close keys happen to include it.
TEST_F(FrameFixture, NamesShowAsTypedAndCtrlF4IsTheClose) {
    CMeasParamSet& mp = app->AppState().m_measParams;
    // The current slot and channel's preset is renamed before the document exists, so the frame's
    // first title already carries "[*]".
    mp.ParamAt(mp.CurSlot(), mp.CurChannel())->m_strName = "dry [*] sand";
    app->MainFrame()->resize(1200, 900);
    app->MainFrame()->show();
    ASSERT_NE(app->DocManager()->OnFileNew(), nullptr);
    QPointer<CChildFrame> f = Frame();
    ASSERT_TRUE(f->isMaximized());
    // The maximised child's title is shown in the main window's, as the window system gets it.
    ASSERT_NE(app->MainFrame()->windowHandle(), nullptr);
    EXPECT_NE(app->MainFrame()->windowHandle()->title().indexOf("(dry [*] sand)"), -1)
        << app->MainFrame()->windowHandle()->title().toStdString();
    QAction* close = nullptr;
    // The system menu's Close is found by its text with the mnemonic ampersand removed.
    for (QAction* a : f->systemMenu()->actions())
        if (a->text().remove('&') == "Close") close = a;
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_F4)));
}

// Ctrl+F4 and Ctrl+W close the measurement window wherever the focus is in the main window: the radargram,
// the navigator, the trace-information pane's list and its amplitude field, a floating navigator.
TEST_F(FrameFixture, TheCloseKeysCloseTheWindowWhereverTheFocusIsInTheMainWindow) {
    CMainFrame* frame = app->MainFrame();
    frame->resize(1200, 900);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    // The trace-information pane is toggled on only if it is off, since the command flips it.
    if (!app->AppState().m_bTraceInfoVisible) {
        ASSERT_TRUE(app->Router().Dispatch(ID_VIEW_TRACE_INFO));
    }
    ASSERT_TRUE(frame->NavigatorBar()->isVisible());
    ASSERT_TRUE(frame->TraceInfo()->isVisible());
    struct Place {
        const char* name;
        std::function<QWidget*()> widget;
    };
    // The places are lambdas so that each widget is looked up after that iteration's new document
    // exists. The floating entry also floats the navigator bar as a side effect, and the end of
    // each iteration undoes it.
    const Place places[] = {
        {"radargram", [this] { return Frame()->widget(); }},
        {"navigator", [frame] { return static_cast<QWidget*>(frame->ChannelTree()); }},
        {"trace info list", [frame] { return static_cast<QWidget*>(frame->TraceInfo()->List()); }},
        {"trace info amplitude", [frame] { return static_cast<QWidget*>(frame->TraceInfo()->AmplitudeField()); }},
        {"floating navigator",
         [frame] {
             frame->NavigatorBar()->setFloating(true);
             return static_cast<QWidget*>(frame->ChannelTree());
         }},
    };
    for (const QKeyCombination key : {Qt::CTRL | Qt::Key_F4, Qt::CTRL | Qt::Key_W}) {
        for (const Place& p : places) {
            SCOPED_TRACE(testing::Message() << p.name << ", " << QKeySequence(key).toString().toStdString());
            // Each key and place pair starts from a fresh document, because the one before has
            // just been closed.
            ASSERT_NE(app->DocManager()->OnFileNew(), nullptr);
            QWidget* w = p.widget();
            // Focus arrives through events, so the test pumps until the chosen widget really holds
            // it before sending the key.
            w->activateWindow();
            w->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(gpr::test::PumpUntil([w] { return QApplication::focusWidget() == w; }, 10000));
            // As the keyboard sends it: the shortcuts first, then the focus widget.
            QTest::keyClick(w, key.key(), key.keyboardModifiers());
            // The close itself may be queued, so the test waits for the document count to reach
            // zero.
            EXPECT_TRUE(gpr::test::PumpUntil([this] { return app->DocManager()->DocumentCount() == 0; }, 10000));
            while (app->DocManager()->DocumentCount() > 0) app->ActiveDoc()->OnCloseDocument();
            frame->NavigatorBar()->setFloating(false);
        }
    }
    // While measuring, the window's own close is refused, and so is the key's.
    ASSERT_NE(app->DocManager()->OnFileNew(), nullptr);
    // With the measuring flag set, the same key must leave the one document open. Events are
    // processed first so that a queued close would already have happened.
    app->AppState().m_bMeasuring = true;
    frame->activateWindow();
    frame->ChannelTree()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(gpr::test::PumpUntil([frame] { return QApplication::focusWidget() == frame->ChannelTree(); }, 10000));
    QTest::keyClick(frame->ChannelTree(), Qt::Key_F4, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(app->DocManager()->DocumentCount(), 1u);
    // The flag is cleared so that teardown can close the document.
    app->AppState().m_bMeasuring = false;
}

TEST_F(FrameFixture, AnInitialUpdateWhileMeasuringFixesTheFrameAtItsSize) {
    app->MainFrame()->resize(1200, 900);
    app->MainFrame()->show();
    ASSERT_NE(app->DocManager()->OnFileNew(), nullptr);
    QPointer<CChildFrame> f = Frame();
    f->showNormal();
    f->resize(640, 480);
    // The frame's widget must be the radargram view for OnInitialUpdate to be called on it
    // directly.
    auto* view = dynamic_cast<CDK_RX5View*>(f->widget());
    ASSERT_NE(view, nullptr);
    // The flag is on only around the initial update, so what it changes stays on the frame after
    // measuring ends.
    app->AppState().m_bMeasuring = true;
    view->OnInitialUpdate();
    app->AppState().m_bMeasuring = false;
    // The minimise and maximise buttons are gone while the frame stays visible.
    EXPECT_FALSE(f->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(f->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(f->isVisible());
    // Fixed at the size it had, which the frame's own minimum already held above 300 x 150.
    EXPECT_EQ(f->size(), QSize(640, 480));
    // Neither a smaller nor a larger size is accepted, so the size is fixed and not just bounded
    // below.
    f->resize(100, 50);
    EXPECT_EQ(f->size(), QSize(640, 480));
    f->resize(900, 700);
    EXPECT_EQ(f->size(), QSize(640, 480));
}

}  // namespace

#ifdef GPR_HAVE_CUSIM
namespace {

struct SimTitleFixture : gpr::test::SimFixture {
    CChildFrame* Frame() { return app->DocManager()->GetActiveFrame(); }
    // This is the name of the stored file the real-time measurement writes for the given slot and
    // channel. It must not be empty before a title can include it.
    std::string Rd3Name(int s, int c) { return app->AppState().m_radarData.Channel(s, c).m_strRd3Name; }
    // Returns the system menu's Close action, or null if none has that text.
    QAction* SystemMenuClose(CChildFrame* f) {
        for (QAction* a : f->systemMenu()->actions())
            if (a->text().remove('&') == "Close") return a;
        return nullptr;
    }
};

TEST_F(SimTitleFixture, EightSlotUnitTitleFollowsTheChannelAndTheFrameStaysWhileMeasuring) {
    // Slot 3 is given a module before Start, so the channel list can use slot 3 as well as slot 2.
    simConfig.slots[3].module = cusim::ModuleKind::Coaxial;
    ASSERT_TRUE(Start(RealTimeSetup(dir.Path() + "/data", {{2, 1}, {3, 1}}, 128, 0.01)));
    ASSERT_TRUE(app->AppState().pisOn);
    app->MainFrame()->show();
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_START));
    ASSERT_TRUE(app->AppState().m_bMeasuring);
    QPointer<CChildFrame> f = Frame();
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->m_bSlottedUnit);
    ASSERT_FALSE(Rd3Name(2, 1).empty());
    // Slot 2, channel 1 reads "Slot C, Channel: External Tx", with the stored file's name in
    // front.
    EXPECT_EQ(f->windowTitle().toStdString(), Rd3Name(2, 1) + " - Slot C, Channel: External Tx, (New preset)");
    // The channel selection returns 1, and the title then follows to slot 3, channel 1.
    EXPECT_EQ(app->MainFrame()->OnSelectChannel(31), 1);
    EXPECT_EQ(f->windowTitle().toStdString(), Rd3Name(3, 1) + " - Slot D, Channel: External Tx, (New preset)");

    // While measuring no close of the operator's reaches the document.
    f->close();
    SystemMenuClose(f)->trigger();
    f->widget()->setFocus();
    QTest::keyClick(f->widget(), Qt::Key_F4, Qt::ControlModifier);
    // Deferred deletions are flushed, so a frame that had been scheduled for deletion would now
    // show as a null QPointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(f);
    EXPECT_EQ(app->DocManager()->DocumentCount(), 1u);
    EXPECT_TRUE(app->AppState().m_bMeasuring);

    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_STOP));
    // After Stop, the same close removes the frame and its document.
    f->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(f);
    EXPECT_EQ(app->DocManager()->DocumentCount(), 0u);
}

TEST_F(SimTitleFixture, SingleSlotUnitTitle) {
    // A T4R unit makes the frame use the one-slot title form.
    simConfig.model = cusim::Model::T4R;
    ASSERT_TRUE(Start(RealTimeSetup(dir.Path() + "/data", {{0, 0}}, 128, 0.01)));
    ASSERT_TRUE(app->AppState().pisOn);
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_START));
    CChildFrame* f = Frame();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->m_bSlottedUnit);
    ASSERT_FALSE(Rd3Name(0, 0).empty());
    EXPECT_EQ(f->windowTitle().toStdString(), Rd3Name(0, 0) + " - T4R - (New preset)");
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_STOP));
}

TEST_F(SimTitleFixture, TheUnitIsAskedUnderTheDriverLock) {
    ASSERT_TRUE(Start(RealTimeSetup(dir.Path() + "/data", {{0, 0}}, 128, 0.01)));
    ASSERT_TRUE(app->AppState().pisOn);
    // Another thread holds the driver lock: the frame is made only once it lets go.
    std::promise<void> locked;
    std::atomic<bool> released{false};
    std::thread holder([&] {
        ScopedLock driver(app->AppState().m_pLockDriver);
        locked.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        released = true;
    });
    locked.get_future().wait();
    // Making the frame asks the unit under the driver lock. So OnFileNew can only return after the
    // helper has released the lock, and the flag must already be set.
    ASSERT_NE(app->DocManager()->OnFileNew(), nullptr);
    EXPECT_TRUE(released);
    holder.join();
    // With the default simulated unit, the frame made after the wait sees a slotted unit.
    EXPECT_TRUE(Frame()->m_bSlottedUnit);
}

}  // namespace
#endif
