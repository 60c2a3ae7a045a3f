// The channel navigator against the simulated unit: items, codes and pictures, the questions a rebuild
// asks, the refresh decision, the menu rules, selecting and dragging.
#include "sim_link.h"  // before Qt: the simulator's "slots" meets Qt's macro otherwise

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QCoreApplication>

#include <random>

#include "display/channel_tree.h"
#include "model/app_state.h"
#include "resources/string_ids.h"
#include "temp_dir.h"
#include "test_app_state.h"

// The simulator's fit is a member named like Qt's keyword macro.
#undef slots

namespace gpr {
namespace {

using cusim::ModuleKind;
using test::SimLink;

// Every slot is emptied first, so only the listed pairs hold modules; for example {{2, Coaxial}}
// gives a unit with one module, shown as slot C.
cusim::Config Fit(std::initializer_list<std::pair<int, ModuleKind>> fit, cusim::Model model = cusim::Model::Zarvo) {
    cusim::Config cfg = test::SimConfig();
    cfg.model = model;
    for (auto& s : cfg.slots) s.module = ModuleKind::None;
    for (auto [slot, kind] : fit) cfg.slots[static_cast<size_t>(slot)].module = kind;
    return cfg;
}

// Fixture member order matters: the config environment points at the temporary directory before
// the app state reads it, and members are destroyed in reverse, so the link outlives the app that
// may still hold a pointer into it unless TearDown clears that pointer first.
struct NavigatorTest : ::testing::Test {
    test::TempDir dir;
    test::ScopedEnv config{"XDG_CONFIG_HOME", dir.Path() + "/config"};
    std::unique_ptr<CAppState> app;
    std::unique_ptr<SimLink> link;
    std::unique_ptr<CChannelTree> tree;
    // Each entry is one code passed to the tree's selection hook, in call order.
    std::vector<intptr_t> selected;  // WM_SELECT_CHANNEL codes
    // The item list of each menu the tree asked to show, kept so tests can check texts and enabled
    // states.
    std::vector<std::vector<NavigatorMenuItem>> menus;
    // Returned to the tree as the chosen command: the tests use 1 for the first item (edit
    // settings), 2 for the second (use switch) and 0 to choose nothing.
    int menuAnswer = 0;

    void SetUp() override {
        app = test::MakeTestAppState(dir);
        // All channels start unused so that each test enables just the ones whose picture or use
        // it checks (picture 8 in use, 9 not).
        for (auto& slot : app->m_measParams.m_param)
            for (auto& c : slot) c.m_bEnabled = false;
        tree = std::make_unique<CChannelTree>(*app);
        // A real size gives visible items, so visualItemRect and the mouse positions built from it
        // land on them; the drag test also uses the height.
        tree->resize(300, 400);
        tree->onSelectChannel = [this](intptr_t code) {
            selected.push_back(code);
            return intptr_t{1};
        };
        // Stands in for the popup: it records the items and answers at once instead of waiting for
        // a user.
        tree->runMenu = [this](const std::vector<NavigatorMenuItem>& items, const QPoint&) {
            menus.push_back(items);
            return menuAnswer;
        };
    }
    void TearDown() override {
        // The tree goes first, then the app's driver pointer is cleared, and only then is the
        // link, which owns that driver, destroyed.
        tree.reset();
        app->gpr = nullptr;
        link.reset();
    }
    // A unit of this fit on the wire, connected.
    void Connect(cusim::Config cfg) {
        // The old link is replaced on the next line and its driver with it, so the app must not
        // keep pointing there.
        app->gpr = nullptr;
        link = std::make_unique<SimLink>(std::move(cfg));
        // A discovery answered after the link's wait (a busy machine) fails the open; the program's poll
        // thread would simply try again, and so does the test.
        bool open = false;
        for (int attempt = 0; attempt < 5 && !open; ++attempt) open = link->drv.Open();
        ASSERT_TRUE(open);
        app->gpr = &link->drv;
        // Refresh treats a unit as present only with this flag set (see the "No Control Unit"
        // case).
        app->pisOn = true;
        // Connecting asks questions of its own; clearing the log leaves Commands() with only what
        // the tree asks afterwards.
        link->unit().ClearLogs();
    }
    // Null before the first build, which ExpectCodesMatchTheirSlots checks for.
    QTreeWidgetItem* Root() { return tree->topLevelItem(0); }
    // Arguments are item positions, not slot numbers: with only slot C fitted, Channel(0, 1) is
    // slot 2, channel 1, code 21.
    QTreeWidgetItem* Channel(int slotItem, int channel) { return Root()->child(slotItem)->child(channel); }
    static int Image(const QTreeWidgetItem* item) { return item->data(0, CChannelTree::kImageRole).toInt(); }
    QPoint Centre(QTreeWidgetItem* item) { return tree->visualItemRect(item).center(); }
    // Sent straight to the viewport, so the tree handles the event before this returns.
    void Mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, pos, tree->viewport()->mapToGlobal(pos), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &e);
    }
    // Every channel item's code names the slot of its slot item's text.
    void ExpectCodesMatchTheirSlots() {
        QTreeWidgetItem* root = Root();
        if (!root) return;
        for (int i = 0; i < root->childCount(); ++i) {
            QTreeWidgetItem* slotItem = root->child(i);
            EXPECT_EQ(tree->GetItemCode(slotItem), -1);
            // Every slot item holds exactly two channel items, which the loop below relies on.
            ASSERT_EQ(slotItem->childCount(), 2);
            for (int c = 0; c < 2; ++c) {
                const int code = tree->GetItemCode(slotItem->child(c));
                const std::string letter(1, char('A' + code / 10));
                EXPECT_EQ(slotItem->text(0).toStdString().substr(0, 8), "Slot " + letter + " -") << code;
                EXPECT_EQ(code % 10, c);
            }
        }
    }
};

TEST_F(NavigatorTest, SlotsModulesAndChannelsWithTheirCodesAndPictures) {
    app->m_measParams.m_param[2][0].m_bEnabled = true;
    Connect(Fit({{0, ModuleKind::Opto}, {2, ModuleKind::Coaxial}, {5, ModuleKind::HighFrequency}}));
    tree->Rebuild();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(Root()->text(0), "Zarvo");
    EXPECT_EQ(Image(Root()), 0);
    ASSERT_EQ(Root()->childCount(), 3);
    EXPECT_EQ(Root()->child(0)->text(0), "Slot A - Opto module");
    EXPECT_EQ(Root()->child(1)->text(0), "Slot C - Coaxial module");
    EXPECT_EQ(Root()->child(2)->text(0), "Slot F - HF module");
    EXPECT_EQ(Image(Root()->child(0)), 4);
    EXPECT_EQ(Image(Root()->child(1)), 5);
    EXPECT_EQ(Image(Root()->child(2)), 6);
    EXPECT_EQ(Channel(1, 0)->text(0), "Internal Tx");
    EXPECT_EQ(Channel(1, 1)->text(0), "External Tx");
    EXPECT_EQ(tree->GetItemCode(Channel(1, 1)), 21);
    // Slot 2, channel 0 was enabled before connecting, so it gets the in-use picture and its
    // sibling does not.
    EXPECT_EQ(Image(Channel(1, 0)), 8);  // in use
    EXPECT_EQ(Image(Channel(1, 1)), 9);
    EXPECT_EQ(tree->GetItemCode(Root()), -1);
    EXPECT_EQ(tree->GetItemCode(nullptr), -1);
    EXPECT_TRUE(Root()->isExpanded());
    EXPECT_TRUE(Root()->child(1)->isExpanded());
    // One identity question and one type question per slot.
    const auto cmds = link->unit().Commands();
    // Nine questions: the unit's identity, then one slot question for each of slots 0 to 7 in
    // order, including the empty ones.
    ASSERT_EQ(cmds.size(), 9u);
    EXPECT_EQ(cmds[0].cmd, CMD_READ_UNIT_ID);
    for (uint16_t s = 0; s < 8; ++s) {
        EXPECT_EQ(cmds[1 + s].cmd, CMD_READ_SLOT_INFO);
        EXPECT_EQ(cmds[1 + s].par0, s);
    }
}

TEST_F(NavigatorTest, OtherModuleTypesAndTheSingleSlotUnit) {
    // Only the coaxial module in slot 2 gets an item; the slot fitted with kind 5 is left out of
    // the tree.
    Connect(Fit({{1, static_cast<ModuleKind>(5)}, {2, ModuleKind::Coaxial}}));
    tree->Rebuild();
    ASSERT_EQ(Root()->childCount(), 1);
    EXPECT_EQ(Root()->child(0)->text(0), "Slot C - Coaxial module");
    EXPECT_EQ(tree->GetItemCode(Channel(0, 0)), 20);
    EXPECT_EQ(tree->GetItemCode(Channel(0, 1)), 21);

    Connect(Fit({{0, ModuleKind::Coaxial}}, cusim::Model::T4R));
    tree->Rebuild();
    EXPECT_EQ(Root()->text(0), "T4R");
    EXPECT_EQ(Root()->childCount(), 0);
    EXPECT_EQ(tree->GetItemCode(Root()), -1);
    // The single-slot model is asked only for its identity, with no slot question at all.
    EXPECT_EQ(link->unit().Commands().size(), 1u);
}

TEST_F(NavigatorTest, AUnitFallingSilentMidRebuildNeverMixesUpSlots) {
    // Exchange 1 is the identity question and exchanges 2 to 9 are the slot questions, so k walks
    // the silence through every point of a rebuild; with k = 3 the identity and slot 0 are
    // answered and slot 1's question is lost.
    for (size_t k = 1; k <= 9; ++k) {
        SCOPED_TRACE(k);
        Connect(Fit({{0, ModuleKind::Opto}, {2, ModuleKind::Coaxial}, {3, ModuleKind::HighFrequency},
                     {7, ModuleKind::Opto}}));
        // A short wait per unanswered question keeps the nine rounds fast.
        link->drv.link().m_nAnswerPolls = 4;  // unanswered on purpose: no long wait for each
        size_t forwarded = 0;
        link->pair.SetPeerHandler([&](const uint8_t* f, size_t n) {
            // With k = 1 nothing is forwarded at all; from then on the frame is dropped and the
            // unit never sees the question.
            if (forwarded + 1 >= k) return;  // silent from exchange k on
            ++forwarded;
            link->unit().ReceiveFrame(f, n);
        });
        tree->Rebuild();
        // The unit logs only questions it received, so exactly k - 1 of them arrived.
        EXPECT_EQ(link->unit().Commands().size(), k - 1);
        ExpectCodesMatchTheirSlots();
        // The interceptor is removed before the next Connect, so that link starts with no frames
        // held back.
        link->pair.SetPeerHandler(nullptr);
    }
}

TEST_F(NavigatorTest, RandomLayoutsAndSilencePointsKeepEveryCodeUnderItsSlot) {
    // A fixed seed makes the thirty layouts and silence points the same on every run.
    std::mt19937 rng(1919);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        cusim::Config cfg = test::SimConfig();
        // About one round in six uses the single-slot model.
        cfg.model = rng() % 6 ? cusim::Model::Zarvo : cusim::Model::T4R;
        // Kinds 0 to 15 include values outside the named modules, so unknown types are mixed into
        // the layouts.
        for (auto& s : cfg.slots) s.module = static_cast<ModuleKind>(rng() % 16);
        Connect(cfg);
        // Silence from exchange 1 to 12; past the last exchange of a rebuild every question is
        // answered.
        const size_t silentFrom = 1 + rng() % 12;
        link->drv.link().m_nAnswerPolls = 4;  // unanswered on purpose: no long wait for each
        size_t forwarded = 0;
        link->pair.SetPeerHandler([&](const uint8_t* f, size_t n) {
            if (forwarded + 1 >= silentFrom) return;
            ++forwarded;
            link->unit().ReceiveFrame(f, n);
        });
        // Both entry points must keep codes under their slots when the unit goes quiet midway.
        if (rng() % 2) tree->Rebuild(); else tree->Refresh();
        ExpectCodesMatchTheirSlots();
        link->pair.SetPeerHandler(nullptr);
    }
}

TEST_F(NavigatorTest, RefreshFollowsTheConnectionAndRebuildsOnlyWhenNeeded) {
    // Nothing before the first build; without a unit, "No Control Unit".
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    app->pisOn = false;
    tree->Refresh();
    EXPECT_EQ(Root()->text(0), "No Control Unit");
    EXPECT_EQ(Root()->childCount(), 0);

    // A unit without modules replaces that root (the root shown is not the unit's kind).
    Connect(Fit({}));
    tree->Refresh();
    EXPECT_EQ(Root()->text(0), "Zarvo");
    EXPECT_EQ(Root()->childCount(), 0);

    // Same modules: no rebuild, the selection stays.
    app->m_measParams.m_param[2][1].m_bEnabled = true;
    Connect(Fit({{2, ModuleKind::Coaxial}}));
    tree->Refresh();
    ASSERT_EQ(Root()->childCount(), 1);
    QTreeWidgetItem* chosen = Channel(0, 1);
    tree->setCurrentItem(chosen);
    selected.clear();
    link->unit().ClearLogs();
    tree->Refresh();
    EXPECT_EQ(tree->currentItem(), chosen);
    EXPECT_TRUE(selected.empty());
    // The tree still asks nine questions; the unchanged current item and the empty selection
    // record show that no rebuild followed them.
    EXPECT_EQ(link->unit().Commands().size(), 9u);  // identity + eight presence questions, no rebuild

    // A module added in E: rebuilt.
    Connect(Fit({{2, ModuleKind::Coaxial}, {4, ModuleKind::Opto}}));
    tree->Refresh();
    ASSERT_EQ(Root()->childCount(), 2);
    EXPECT_EQ(Root()->child(1)->text(0), "Slot E - Opto module");

    // The unit changes model between refreshes.
    Connect(Fit({{0, ModuleKind::Coaxial}}, cusim::Model::T4R));
    tree->Refresh();
    EXPECT_EQ(Root()->text(0), "T4R");
}

TEST_F(NavigatorTest, SelectionSendsChannelCodesOnlyAndClearingSendsNothing) {
    app->m_measParams.m_param[2][1].m_bEnabled = true;
    Connect(Fit({{2, ModuleKind::Coaxial}}));
    tree->Rebuild();
    tree->setCurrentItem(Channel(0, 1));
    EXPECT_EQ(selected, std::vector<intptr_t>{21});
    // A slot item is not a channel, so selecting it adds no code.
    tree->setCurrentItem(Root()->child(0));
    // Rebuilding clears the current item, and neither that nor setting null reports a code, so the
    // list stays {21}.
    tree->Rebuild();  // clears the tree: no item is no channel, not slot A's
    tree->setCurrentItem(nullptr);
    EXPECT_EQ(selected, std::vector<intptr_t>{21});

    // Right-clicking the root or a slot item selects it and opens no menu.
    for (QTreeWidgetItem* item : {Root(), Root()->child(0)}) {
        Mouse(QEvent::MouseButtonPress, Centre(item), Qt::RightButton, Qt::RightButton);
        EXPECT_EQ(tree->currentItem(), item);
    }
    EXPECT_TRUE(menus.empty());
}

TEST_F(NavigatorTest, ContextMenuEditsAndSwitchesUse) {
    Connect(Fit({{2, ModuleKind::Coaxial}}));
    bool editorRan = false;
    struct Case {
        const char* what;
        bool editorAnswer;
        bool usedAfter;
    } cases[] = {{"OK", true, true}, {"Cancel", true, true}, {"refused", false, false}};
    for (const auto& c : cases) {
        // Each case starts from an unused channel and a different current channel, so the check at
        // 579 shows the click moved the current channel to the clicked one.
        app->m_measParams.m_param[2][0].m_bEnabled = false;
        app->m_measParams.SetCurrent(0, 0);
        tree->Rebuild();
        tree->SetSettingsEditor([&](QWidget* parent) {
            editorRan = true;
            EXPECT_EQ(parent, tree.get());
            EXPECT_EQ(app->m_measParams.m_nCurSlot, 2);  // the clicked channel is current while it runs
            EXPECT_EQ(app->m_measParams.m_nCurChannel, 0);
            return c.editorAnswer;
        });
        menus.clear();
        menuAnswer = 1;
        Mouse(QEvent::MouseButtonPress, Centre(Channel(0, 0)), Qt::RightButton, Qt::RightButton);
        ASSERT_EQ(menus.size(), 1u) << c.what;
        EXPECT_EQ(menus[0][0].textId, IDS_EDIT_MEAS_SETTINGS);
        EXPECT_TRUE(menus[0][0].enabled);
        EXPECT_EQ(menus[0][1].textId, IDS_USE_CHANNEL);
        EXPECT_TRUE(editorRan);
        EXPECT_EQ(app->m_measParams.m_param[2][0].m_bEnabled, c.usedAfter) << c.what;
        // The picture follows the use flag right after the editor returns, with no rebuild in
        // between.
        EXPECT_EQ(Image(Channel(0, 0)), c.usedAfter ? 8 : 9) << c.what;
    }
    // Command 2 switches use both ways.
    menuAnswer = 2;
    menus.clear();
    // Two clicks with command 2 switch use on and then off; the second menu offers "don't use", so
    // its text follows the current state.
    Mouse(QEvent::MouseButtonPress, Centre(Channel(0, 1)), Qt::RightButton, Qt::RightButton);
    EXPECT_TRUE(app->m_measParams.m_param[2][1].m_bEnabled);
    Mouse(QEvent::MouseButtonPress, Centre(Channel(0, 1)), Qt::RightButton, Qt::RightButton);
    EXPECT_FALSE(app->m_measParams.m_param[2][1].m_bEnabled);
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[1][1].textId, IDS_DONT_USE_CHANNEL);
    // Without a settings editor, "Edit Measurement Settings" is disabled.
    tree->SetSettingsEditor(nullptr);
    menuAnswer = 0;
    Mouse(QEvent::MouseButtonPress, Centre(Channel(0, 1)), Qt::RightButton, Qt::RightButton);
    EXPECT_FALSE(menus.back()[0].enabled);
    EXPECT_TRUE(menus.back()[1].enabled);
}

TEST_F(NavigatorTest, ASettingsDialogEndedByAStartLeavesTheChannelsUseAlone) {
    Connect(Fit({{2, ModuleKind::Coaxial}}));
    app->m_measParams.m_param[2][0].m_bEnabled = false;
    tree->Rebuild();
    // The dialog ran, and a remote START began a measurement while it was open.
    tree->SetSettingsEditor([&](QWidget*) {
        // The editor reports success, but a measurement started meanwhile, so the tree must not
        // switch the channel into use.
        app->m_bMeasuring = true;
        return true;
    });
    menuAnswer = 1;
    Mouse(QEvent::MouseButtonPress, Centre(Channel(0, 0)), Qt::RightButton, Qt::RightButton);
    ASSERT_FALSE(menus.empty());
    EXPECT_FALSE(app->m_measParams.m_param[2][0].m_bEnabled);
    app->m_bMeasuring = false;
}

TEST_F(NavigatorTest, DuringAMeasurementTheMenuIsDisabledButSelectingWorks) {
    app->m_measParams.m_param[2][0].m_bEnabled = true;
    Connect(Fit({{2, ModuleKind::Coaxial}}));
    tree->Rebuild();
    bool editorRan = false;
    tree->SetSettingsEditor([&](QWidget*) { return editorRan = true; });
    app->m_bMeasuring = true;
    for (int answer : {1, 2}) {
        // Both items are disabled, and even an answer naming one runs neither the editor nor the
        // use switch.
        menuAnswer = answer;  // even a chosen command does nothing
        Mouse(QEvent::MouseButtonPress, Centre(Channel(0, 0)), Qt::RightButton, Qt::RightButton);
        ASSERT_FALSE(menus.empty());
        EXPECT_FALSE(menus.back()[0].enabled);
        EXPECT_FALSE(menus.back()[1].enabled);
    }
    EXPECT_FALSE(editorRan);
    EXPECT_TRUE(app->m_measParams.m_param[2][0].m_bEnabled);
    // Editing directly is refused while measuring, not only through the menu.
    EXPECT_FALSE(tree->EditChannelSettings());
    selected.clear();
    // Selecting a channel is still reported during a measurement.
    tree->setCurrentItem(Channel(0, 1));
    EXPECT_EQ(selected, std::vector<intptr_t>{21});
    app->m_bMeasuring = false;
}

TEST_F(NavigatorTest, DroppingAChannelOverTheNavigatorSelectsItAndOutsideDoesNothing) {
    Connect(Fit({{2, ModuleKind::Coaxial}}));
    tree->Rebuild();
    tree->setCurrentItem(Root());
    for (bool inside : {true, false}) {
        SCOPED_TRACE(inside);
        selected.clear();
        const QPoint from = Centre(Channel(0, 1));
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        ASSERT_EQ(selected, std::vector<intptr_t>{21});  // the press selects, as a click does
        selected.clear();
        // The current item is reset so that a code recorded after the release can only come from
        // the drop.
        tree->setCurrentItem(Root());
        // Inside is near the top-left of the tree; outside is 200 pixels below its bottom edge.
        const QPoint to = inside ? QPoint(20, 20) : QPoint(20, tree->height() + 200);
        // The first move of 30 pixels starts the drag; the second carries it to the target.
        Mouse(QEvent::MouseMove, from + QPoint(0, 30), Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        EXPECT_TRUE(tree->Drag().Dragging());
        EXPECT_EQ(tree->Drag().OverTree(), inside);
        Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        EXPECT_FALSE(tree->Drag().Dragging());
        // Dropping over the tree selects the dragged channel again; a drop outside reports
        // nothing.
        EXPECT_EQ(selected, inside ? std::vector<intptr_t>{21} : std::vector<intptr_t>{});
    }
}

TEST(ChannelCode, Decode) {
    struct Case {
        int code, slot, channel;
    } cases[] = {{21, 2, 1}, {79, 7, 0}, {85, 0, 0}, {-3, 0, 0}, {0, 0, 0}, {70, 7, 0}, {-15, 0, 0}, {1000, 0, 0}};
    for (auto c : cases) {
        // Both start at -1, so a decode that left either output unset would fail the checks.
        int slot = -1, channel = -1;
        DecodeChannelCode(c.code, slot, channel);
        EXPECT_EQ(slot, c.slot) << c.code;
        EXPECT_EQ(channel, c.channel) << c.code;
    }
}

}  // namespace
}  // namespace gpr
