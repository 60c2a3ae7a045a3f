/*
 * These tests drive CommandUi on a shown QMainWindow, with a CommandRouter whose only target is
 * the application. They cover menus, the toolbar, accelerators and recent-file entries, and a
 * separate test covers the marker key filter. Handlers count their runs per command id in a map,
 * so each test checks how often a menu action, toolbar button, key press or direct Dispatch really
 * ran a command. Menu state is refreshed when a popup emits aboutToShow, toolbar state in the idle
 * pass, and triggered items run their command only once events are processed.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <map>

#include "resources/command_ids.h"
#include "shell/command_ui.h"
#include "shell/marker_key_filter.h"

using namespace gpr;

namespace {
struct Fixture : ::testing::Test {
    CommandTarget app;
    CommandRouter router{[this] { return std::vector<CommandTarget*>{&app}; }};
    QMainWindow frame;
    // The UI is built on the fixture's window and routes every command through the router above.
    CommandUi* ui = new CommandUi(&frame, router);
    std::map<uint32_t, int> ran;
    std::vector<std::string> recent;

    // Handle registers a handler that adds one to that id's count. Registering it again for the
    // same id replaces it.
    void Handle(uint32_t id) {
        app.OnCommand(id, [this](uint32_t x) { ++ran[x]; });
    }
    // The recent-files source is set before the menu is built, and the window is shown last so its
    // accelerators can receive keys.
    void SetUp() override {
        ui->SetRecentFilesSource([this] { return recent; });
        ui->SetMenu(IDR_MAINFRAME);
        ui->CreateToolbar(IDR_MAINFRAME);
        ui->InstallAccelerators(IDR_MAINFRAME);
        frame.show();
    }
    void Key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(&frame, k, m);
        // Commands from keys are queued, so events are processed before the counts are read.
        QCoreApplication::processEvents();
    }
};
}  // namespace

TEST_F(Fixture, NoiseTestAndTomoItemsAreNeverShown) {
    // Each item gets a removing rule and a handler, so hiding depends only on the rule and not on
    // whether anything can run.
    for (uint32_t id : {ID_TOOLS_NOISE_TEST, ID_MEASURE_TOMO_SETUP, ID_MEASURE_TOMO_DIRECTION}) {
        app.OnUpdate(id, [](CmdUI& u) { u.Remove(); });
        Handle(id);
    }
    ui->SetMenu(IDR_DOCTYPE);
    for (uint32_t id : {ID_TOOLS_NOISE_TEST, ID_MEASURE_TOMO_SETUP, ID_MEASURE_TOMO_DIRECTION}) {
        ASSERT_NE(ui->FindMenuAction(id), nullptr);
        // The items are already hidden right after SetMenu, before any update pass.
        EXPECT_FALSE(ui->FindMenuAction(id)->isVisible()) << id;
    }
    ui->UpdateMenus();
    EXPECT_FALSE(ui->FindMenuAction(ID_TOOLS_NOISE_TEST)->isVisible());
    EXPECT_TRUE(ui->FindMenuAction(ID_MEASURE_TAG_INTERVAL)->isVisible());
    // F4 still sends the hidden item's command.
    Key(Qt::Key_F4);
    EXPECT_EQ(ran[ID_MEASURE_TOMO_DIRECTION], 1);
}

TEST_F(Fixture, MenuStatesFollowTheRouterWhenShown) {
    bool connected = false;
    Handle(ID_MEASURE_START);
    app.OnUpdate(ID_MEASURE_START, [&](CmdUI& u) { u.Enable(connected); });
    app.OnUpdate(ID_MEASURE_CONNECT, [&](CmdUI& u) { u.SetCheck(connected); });
    Handle(ID_MEASURE_CONNECT);
    QMenu* measure = ui->FindPopup("&Measure");
    ASSERT_NE(measure, nullptr);
    // Emitting aboutToShow stands in for opening the Measure menu, which is when the rules are
    // asked.
    emit measure->aboutToShow();
    EXPECT_FALSE(ui->FindMenuAction(ID_MEASURE_START)->isEnabled());
    EXPECT_FALSE(ui->FindMenuAction(ID_MEASURE_CONNECT)->isChecked());
    // Items without a rule and without a handler are shown, disabled.
    EXPECT_TRUE(ui->FindMenuAction(ID_MEASURE_SETTINGS)->isVisible());
    EXPECT_FALSE(ui->FindMenuAction(ID_MEASURE_SETTINGS)->isEnabled());
    connected = true;
    emit measure->aboutToShow();
    EXPECT_TRUE(ui->FindMenuAction(ID_MEASURE_START)->isEnabled());
    EXPECT_TRUE(ui->FindMenuAction(ID_MEASURE_CONNECT)->isChecked());
    // The status tip and the tooltip are separate texts that differ in capitalisation.
    EXPECT_EQ(ui->FindMenuAction(ID_MEASURE_START)->statusTip(), "Start measurement");
    EXPECT_EQ(ui->FindMenuAction(ID_MEASURE_START)->toolTip(), "Start Measurement");

    ui->FindMenuAction(ID_MEASURE_START)->trigger();
    EXPECT_EQ(ran[ID_MEASURE_START], 0);  // queued, like a command message
    QCoreApplication::processEvents();
    EXPECT_EQ(ran[ID_MEASURE_START], 1);
}

TEST_F(Fixture, DisabledCommandRunsFromNoSource) {
    Handle(ID_MEASURE_STOP);
    app.OnUpdate(ID_MEASURE_STOP, [](CmdUI& u) { u.Enable(false); });
    Key(Qt::Key_F6);                                       // accelerator
    // A disabled command is refused from every source: accelerator, menu, toolbar and a direct
    // Dispatch. Events are processed before the check, so queued triggers have had their chance.
    ui->FindMenuAction(ID_MEASURE_STOP)->trigger();        // menu (even if someone triggers it)
    ui->FindToolbarAction(ID_MEASURE_STOP)->trigger();     // toolbar
    QCoreApplication::processEvents();
    EXPECT_FALSE(router.Dispatch(ID_MEASURE_STOP));        // posted command
    EXPECT_EQ(ran[ID_MEASURE_STOP], 0);
}

TEST_F(Fixture, AcceleratorsAreTheirOwnTable) {
    for (uint32_t id : {ID_MEASURE_TRIGG, ID_FILTERS_DISABLE_ALL, ID_GPS_PORT_TOGGLE, ID_ACCEL_SPACE,
                        ID_ACCEL_SHIFT_SPACE, ID_VIEW_TRACE_WINDOW, ID_ACCEL_CTRL_ALT_SHIFT_F12, ID_FILE_OPEN})
        Handle(id);
    // Eleven presses account for ten runs. Shift+T has no entry, and two ids are each reached by
    // two keys.
    Key(Qt::Key_Return);
    Key(Qt::Key_Enter, Qt::KeypadModifier);  // both Enter keys
    Key(Qt::Key_F, Qt::ControlModifier);
    Key(Qt::Key_F11);
    Key(Qt::Key_Space);
    Key(Qt::Key_Space, Qt::ShiftModifier);
    Key(Qt::Key_T);
    Key(Qt::Key_F10);
    Key(Qt::Key_T, Qt::ShiftModifier);  // no entry
    Key(Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    Key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(ran[ID_MEASURE_TRIGG], 2);
    EXPECT_EQ(ran[ID_FILTERS_DISABLE_ALL], 1);
    EXPECT_EQ(ran[ID_GPS_PORT_TOGGLE], 1);
    EXPECT_EQ(ran[ID_ACCEL_SPACE], 1);
    EXPECT_EQ(ran[ID_ACCEL_SHIFT_SPACE], 1);
    EXPECT_EQ(ran[ID_VIEW_TRACE_WINDOW], 2);
    EXPECT_EQ(ran[ID_ACCEL_CTRL_ALT_SHIFT_F12], 1);
    EXPECT_EQ(ran[ID_FILE_OPEN], 1);
    // Enter, Space, Ctrl+F, F11, Ctrl+S and Ctrl+Z have no menu item in either menu.
    for (uint32_t menu : {IDR_MAINFRAME, IDR_DOCTYPE}) {
        ui->SetMenu(menu);
        // Ctrl+S and Ctrl+Z are checked through ID_FILE_SAVE and ID_EDIT_UNDO, which this test
        // gives no handler.
        for (uint32_t id : {ID_MEASURE_TRIGG, ID_ACCEL_SPACE, ID_ACCEL_SHIFT_SPACE, ID_FILTERS_DISABLE_ALL,
                            ID_GPS_PORT_TOGGLE, ID_FILE_SAVE, ID_EDIT_UNDO})
            EXPECT_EQ(ui->FindMenuAction(id), nullptr) << id;
    }
}

TEST_F(Fixture, ToolbarHasThirteenButtonsUpdatedInTheIdlePass) {
    QToolBar* tb = ui->Toolbar();
    ASSERT_NE(tb, nullptr);
    int buttons = 0;
    // Separators are not counted. Every real button must carry an icon.
    for (QAction* a : tb->actions())
        if (!a->isSeparator()) {
            ++buttons;
            EXPECT_FALSE(a->icon().isNull());
        }
    EXPECT_EQ(buttons, 13);
    EXPECT_EQ(ui->FindToolbarAction(ID_VIEW_CHANNEL_NAVIGATOR)->toolTip(), "Chnannel Navigator");
    bool filtersOff = false;
    Handle(ID_FILTERS_DISABLE_ALL);
    app.OnUpdate(ID_FILTERS_DISABLE_ALL, [&](CmdUI& u) { u.SetCheck(filtersOff); });
    // One explicit update shows the initial state. A command with no rule and no handler anywhere
    // is disabled on the toolbar.
    ui->UpdateToolbar();
    QAction* a = ui->FindToolbarAction(ID_FILTERS_DISABLE_ALL);
    EXPECT_TRUE(a->isEnabled());
    EXPECT_FALSE(a->isChecked());
    EXPECT_FALSE(ui->FindToolbarAction(ID_VIEW_CONTRAST_CONTROL)->isEnabled());  // no handler anywhere
    filtersOff = true;
    // The idle pass picks the change up on its own; the bound only keeps a fault from hanging the run.
    EXPECT_TRUE(QTest::qWaitFor([a] { return a->isChecked(); }, 60000));
}

TEST_F(Fixture, RecentFilesReplaceThePlaceholder) {
    app.OnCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE4, [this](uint32_t id) { ++ran[id]; });
    QMenu* file = ui->FindPopup("&File");
    emit file->aboutToShow();
    QAction* placeholder = ui->FindMenuAction(ID_FILE_MRU_FILE1);
    ASSERT_NE(placeholder, nullptr);
    // With no recent files, the first entry is a disabled "Recent File" placeholder.
    EXPECT_EQ(placeholder->text(), "Recent File");
    EXPECT_FALSE(placeholder->isEnabled());

    // An ampersand in a path is doubled so it shows as text and not as a mnemonic. Entries are
    // numbered &1, &2 in list order, and the placeholder is hidden.
    recent = {"/data/a & b.rd3", "/data/c.rd3"};
    emit file->aboutToShow();
    QStringList texts;
    for (QAction* a : file->actions())
        if (a->isVisible() && !a->isSeparator()) texts << a->text();
    EXPECT_EQ(texts, (QStringList{"&Open...\tCtrl+O", "P&rint Setup...", "&1 /data/a && b.rd3", "&2 /data/c.rd3",
                                  "E&xit"}));
    // The second entry sends ID_FILE_MRU_FILE1 + 1, so an entry's id is its position past the
    // first.
    for (QAction* a : file->actions())
        if (a->text().startsWith("&2")) a->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran[ID_FILE_MRU_FILE1 + 1], 1);
}

TEST(MarkerKeyFilter, ReleaseOfADigitPostsOnce) {
    QMainWindow frame;
    frame.show();
    std::vector<int> keys;
    // The filter reports a digit only when the key is released. A keypad 3, a 0 and a letter
    // report nothing.
    MarkerKeyFilter filter(&frame, [&](int k) { keys.push_back(k); });
    QTest::keyPress(&frame, Qt::Key_3);
    EXPECT_TRUE(keys.empty());  // nothing on the press
    QTest::keyRelease(&frame, Qt::Key_3);
    EXPECT_EQ(keys, std::vector<int>{3});
    QTest::keyClick(&frame, Qt::Key_3, Qt::KeypadModifier);
    QTest::keyClick(&frame, Qt::Key_0);
    QTest::keyClick(&frame, Qt::Key_A);
    EXPECT_EQ(keys, std::vector<int>{3});
    // Holding the key: the auto-repeated releases are skipped, the real release counts once.
    for (int i = 0; i < 3; ++i) {
        // The final true marks each release as auto-repeated, and all three are ignored.
        QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_7, Qt::NoModifier, QString("7"), true);
        QApplication::sendEvent(&frame, &repeat);
    }
    QTest::keyRelease(&frame, Qt::Key_7);
    EXPECT_EQ(keys, (std::vector<int>{3, 7}));
}
