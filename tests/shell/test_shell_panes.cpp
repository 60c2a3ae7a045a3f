// The navigator, the sensor window, the palette manager and Scales settings in the running program, on the
// simulated unit: what the operator sees after start-up, while measuring and after each dialog.
#include "sim_app_fixture.h"  // first: the simulator's headers come before Qt's

#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStatusBar>
#include <QButtonGroup>
#include <QAbstractButton>

#include "dialogs/palette_dlg.h"
#include "dialogs/unit_dlg.h"
#include "display/channel_tree.h"
#include "display/em_wnd.h"
#include "resources/command_ids.h"
#include "shell/dk_rx5_doc.h"
#include "shell/shell_view.h"

using namespace gpr;
using namespace gpr::test;

#ifdef GPR_HAVE_CUSIM
namespace {

struct PanesFixture : SimFixture {
    // The unit streams in real time; slot A channel 1 and slot B channel 1 used, slot A's sensor on.
    bool StartApp() {
        auto s = RealTimeSetup(dir.Path() + "/data", {{0, 0}, {1, 0}}, 128, 0.002);
        auto load = s.loadSettings;
        s.loadSettings = [load](CAppState& st) {
            load(st);
            st.m_measParams.m_param[0][0].m_bEmSensor = true;
        };
        return Start(s) && app->AppState().pisOn;
    }
    CChannelTree& Tree() { return *app->MainFrame()->ChannelTree(); }
    QTreeWidgetItem* ChannelItem(int code) {
        QTreeWidgetItem* root = Tree().topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i)
            for (int c = 0; c < root->child(i)->childCount(); ++c)
                if (Tree().GetItemCode(root->child(i)->child(c)) == code) return root->child(i)->child(c);
        return nullptr;
    }
    bool Checked(uint32_t id) { return app->Router().Query(id).Checked(); }
    int Traces() {
        ScopedLock lk(app->AppState().m_pLockTraceData);
        return app->AppState().m_radarData.Channel(0, 0).m_nLastTrace;
    }
    CShellView* View() { return static_cast<CShellView*>(app->DocManager()->GetActiveView()); }
};

TEST_F(PanesFixture, NavigatorShowsTheUnitAndSwitchesChannels) {
    ASSERT_TRUE(StartApp());
    // The timer's first pass shows the simulator's modules (A coaxial, B opto, C HF).
    EXPECT_EQ(Tree().topLevelItemCount(), 0);
    app->MainFrame()->OnTimer();
    ASSERT_EQ(Tree().topLevelItemCount(), 1);
    QTreeWidgetItem* root = Tree().topLevelItem(0);
    EXPECT_EQ(root->text(0), "Zarvo");
    ASSERT_EQ(root->childCount(), 3);
    EXPECT_EQ(root->child(0)->text(0), "Slot A - Coaxial module");
    EXPECT_EQ(root->child(1)->text(0), "Slot B - Opto module");
    EXPECT_EQ(root->child(2)->text(0), "Slot C - HF module");

    // A click on a used channel makes it current and refreshes the document's views.
    auto* doc = static_cast<CDK_RX5Doc*>(app->DocManager()->OnFileNew());
    ASSERT_NE(doc, nullptr);
    int refreshes = 0;
    RefreshCounter counter(refreshes);
    doc->AddView(&counter);
    Tree().setCurrentItem(ChannelItem(10));
    EXPECT_EQ(app->AppState().m_measParams.m_nCurSlot, 1);
    EXPECT_EQ(app->AppState().m_measParams.m_nCurChannel, 0);
    EXPECT_EQ(refreshes, 1);
    Tree().setCurrentItem(ChannelItem(21));  // not in use: nothing changes
    EXPECT_EQ(app->AppState().m_measParams.m_nCurSlot, 1);
    EXPECT_EQ(refreshes, 1);

    // The document's close rebuilds the tree with the channels' use.
    app->AppState().m_measParams.m_param[2][1].m_bEnabled = true;
    doc->RemoveView(&counter);
    doc->OnCloseDocument();
    EXPECT_EQ(ChannelItem(21)->data(0, CChannelTree::kImageRole).toInt(), 8);

    // F7 and the bar's own close button keep the check mark right.
    NavigatorDock* bar = app->MainFrame()->NavigatorBar();
    EXPECT_TRUE(Checked(ID_VIEW_CHANNEL_NAVIGATOR));
    EXPECT_FALSE(bar->isHidden());
    ASSERT_TRUE(app->Router().Dispatch(ID_VIEW_CHANNEL_NAVIGATOR));
    EXPECT_FALSE(Checked(ID_VIEW_CHANNEL_NAVIGATOR));
    EXPECT_TRUE(bar->isHidden());
    ASSERT_TRUE(app->Router().Dispatch(ID_VIEW_CHANNEL_NAVIGATOR));
    EXPECT_TRUE(Checked(ID_VIEW_CHANNEL_NAVIGATOR));
    EXPECT_FALSE(bar->isHidden());
    bar->close();
    EXPECT_FALSE(Checked(ID_VIEW_CHANNEL_NAVIGATOR));
    EXPECT_FALSE(app->AppState().m_bNavigatorVisible);
}

TEST_F(PanesFixture, WhileMeasuringSensorCurvesFollowTheViewAndTheDialogsRedrawIt) {
    ASSERT_TRUE(StartApp());
    app->MainFrame()->OnTimer();
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_START));
    ASSERT_TRUE(app->AppState().m_bMeasuring);
    CShellView* view = View();
    ASSERT_NE(view, nullptr);
    view->resize(500, 400);
    ASSERT_TRUE(PumpUntil([&] { return Traces() > view->GetRadargramRect().Width() + 50; }, kPumpBoundMs));

    // The navigator's commands are off; selecting still works.
    std::vector<NavigatorMenuItem> menu;
    Tree().runMenu = [&](const std::vector<NavigatorMenuItem>& items, const QPoint&) {
        menu = items;
        return 2;
    };
    Tree().SetSettingsEditor([](QWidget*) { return true; });
    QTreeWidgetItem* a1 = ChannelItem(0);
    QMouseEvent press(QEvent::MouseButtonPress, Tree().visualItemRect(a1).center(), QPointF(), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Tree().viewport(), &press);
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_FALSE(menu[0].enabled);
    EXPECT_FALSE(menu[1].enabled);
    EXPECT_TRUE(app->AppState().m_measParams.m_param[0][0].m_bEnabled);
    EXPECT_EQ(Tree().currentItem(), a1);

    // The sensor window shows red and green curves over the view's traces.
    ASSERT_TRUE(app->Router().Dispatch(ID_VIEW_SENSOR_DATA));
    ASSERT_TRUE(Checked(ID_VIEW_SENSOR_DATA));
    QPointer<CEM_Wnd> em = app->MainFrame()->EmWnd();
    ASSERT_FALSE(em.isNull());
    em->resize(400, 200);
    const QImage curves = em->grab().toImage();
    int red = 0, green = 0;
    for (int y = 0; y < curves.height(); ++y)
        for (int x = 0; x < curves.width(); ++x) {
            red += curves.pixelColor(x, y) == QColor(255, 0, 0);
            green += curves.pixelColor(x, y) == QColor(0, 255, 0);
        }
    EXPECT_GT(red, 100);
    EXPECT_GT(green, 100);

    // P, an edited palette and OK recolour the radargram (new traces keep coming in: all red shows the
    // palette whatever they hold); Cancel does not.
    const IntRect rc = view->GetRadargramRect();
    // The share of pure red pixels in the radargram.
    auto redShare = [&] {
        const QImage img = view->grab().toImage();
        int hits = 0, all = 0;
        for (int y = rc.top; y < rc.bottom; y += 3)
            for (int x = rc.left; x < rc.right; x += 3, ++all) hits += (img.pixel(x, y) & 0xFFFFFFu) == 0xFF0000u;
        return double(hits) / all;
    };
    ASSERT_LT(redShare(), 0.01);
    dialogs.AnswerDialog<CPaletteDlg>(DialogId::Palette, [](CPaletteDlg& dlg) {
        for (uint32_t& c : dlg.Palette()->Model().m_colors) c = 0x000000FF;  // red, in the control's layout
        return false;
    });
    const CDisplaySettings& shown = app->AppState().m_display;
    const std::vector<uint32_t> coloursBefore(std::begin(shown.m_colors), std::end(shown.m_colors));
    const int gainBefore = shown.m_nGain;
    ASSERT_TRUE(app->Router().Dispatch(ID_VIEW_PALETTE_MANAGER));
    EXPECT_LT(redShare(), 0.01);
    EXPECT_EQ(std::vector<uint32_t>(std::begin(shown.m_colors), std::end(shown.m_colors)), coloursBefore);
    EXPECT_EQ(shown.m_nGain, gainBefore);
    dialogs.AnswerDialog<CPaletteDlg>(DialogId::Palette, [](CPaletteDlg& dlg) {
        for (uint32_t& c : dlg.Palette()->Model().m_colors) c = 0x000000FF;
        dlg.OnOK();
        return true;
    });
    ASSERT_TRUE(app->Router().Dispatch(ID_VIEW_PALETTE_MANAGER));
    EXPECT_GT(redShare(), 0.1);
    EXPECT_EQ(app->AppState().m_display.m_colors[0], 0x00FF0000u);

    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_STOP));

    // Closed by its own box: the command opens a new window, the old object is gone, the place is kept.
    em->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(em.isNull());
    EXPECT_FALSE(Checked(ID_VIEW_SENSOR_DATA));
    EXPECT_EQ(app->Profile().GetProfileInt("settings", "EM_view_pos_right", 0) -
                  app->Profile().GetProfileInt("settings", "EM_view_pos_left", 0),
              400);
    ASSERT_TRUE(app->Router().Dispatch(ID_VIEW_SENSOR_DATA));
    EXPECT_NE(app->MainFrame()->EmWnd(), nullptr);
    ASSERT_TRUE(app->Router().Dispatch(ID_VIEW_SENSOR_DATA));  // and off again
    EXPECT_FALSE(Checked(ID_VIEW_SENSOR_DATA));

    // Scales settings: depth with a velocity of -5 or 0 is stored as typed and the view still paints.
    for (const char* v : {"-5", "0"}) {
        dialogs.AnswerDialog<CUnitDlg>(DialogId::Units, [v](CUnitDlg& dlg) {
            dlg.ScaleGroup()->button(1)->setChecked(true);
            dlg.VelocityEdit()->setText(v);
            return dlg.OnOK();
        });
        ASSERT_TRUE(app->Router().Dispatch(ID_TOOLS_SCALES_SETTINGS));
        EXPECT_EQ(app->AppState().m_nScale, 0);
        EXPECT_FLOAT_EQ(app->AppState().m_fVelocity, std::atof(v));
        EXPECT_FALSE(view->grab().isNull());
    }
}

// An adapter that leaves the system and comes back under its name: the status bar says so while it is away,
// and the unit check reopens it and takes the notice back, without a hardware set-up.
TEST_F(SimFixture, TheStatusBarSaysWhileTheAdapterIsAwayAndTheUnitCheckReopensIt) {
    Attach();
    auto s = MakeSetup();
    s.loadSettings = [](CAppState& st) {
        st.m_bEnableCuCheck = true;
        st.m_strCurrentDir = "/tmp/";
    };
    s.pollIntervalMs = 200;  // the unit check comes often
    ASSERT_TRUE(Start(s));
    ASSERT_TRUE(app->AppState().pisOn);
    QStatusBar* bar = app->MainFrame()->statusBar();
    EXPECT_EQ(bar->currentMessage(), "");

    pair.RemoveAdapter("sim0");
    EXPECT_TRUE(PumpUntil([&] {
        return bar->currentMessage() == "Network adapter sim0 is gone: waiting for it to come back";
    }, kPumpBoundMs)) << bar->currentMessage().toStdString();

    const size_t heard = sim->unit->Commands().size();
    pair.SetAdapters({{"sim0", "sim0", gpr::test::kPcMac}});
    EXPECT_TRUE(PumpUntil([&] { return bar->currentMessage().isEmpty() && app->AppState().pisOn; }, kPumpBoundMs))
        << bar->currentMessage().toStdString();
    EXPECT_GT(sim->unit->Commands().size(), heard);
}

}  // namespace
#endif
