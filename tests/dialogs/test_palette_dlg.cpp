// The palette manager: the working copy, the colour chooser's key rule, the file buttons and their failures.
#include <gtest/gtest.h>

#include <filesystem>

#include "dialogs/palette_dlg.h"
#include "recording_notifier.h"
#include "resources/string_ids.h"
#include "temp_dir.h"

namespace gpr {
namespace {

struct PaletteDlgTest : ::testing::Test {
    test::TempDir dir;
    test::ScopedEnv config{"XDG_CONFIG_HOME", dir.Path() + "/config"};
    RecordingNotifier notifier;
    Notifier* before = GetNotifier();
    void SetUp() override { SetNotifier(&notifier); }
    void TearDown() override { SetNotifier(before); }
};

TEST_F(PaletteDlgTest, OkAfterOpeningHandsBackTheSamePaletteAndGain) {
    CDisplaySettings app;
    app.SetGain(7);
    app.m_colors[3] = 0x00112233;
    CPaletteDlg dlg(app);
    EXPECT_EQ(dlg.Palette()->Model().m_colors[3], 0x00332211u);  // shown in the control's layout
    EXPECT_EQ(dlg.Palette()->Model().m_nRange, 32768 / 7);
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_work.m_nGain, 7);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(dlg.m_work.m_colors[i], app.m_colors[i]) << i;
    EXPECT_FALSE(dlg.m_work.m_strPath.empty());  // the working copy keeps a path of its own
}

TEST_F(PaletteDlgTest, ChosenColourTogglesTheKeyAndInterpolateUsesIt) {
    CDisplaySettings app;
    CPaletteDlg dlg(app);
    ColorPaletteModel& m = dlg.Palette()->Model();
    uint32_t offered = 1;
    dlg.chooseColor = [&](uint32_t start) -> std::optional<uint32_t> {
        offered = start;
        return 0x0000000A;
    };
    m.SelectAt(6);  // cell 0
    dlg.OnChooseColor();
    EXPECT_EQ(offered, 0u);
    EXPECT_TRUE(m.m_bKey[0]);  // a plain cell becomes a key
    m.SelectAt(6 * 5);         // cell 4
    dlg.OnChooseColor();
    dlg.OnChooseColor();       // chosen again: the key cell loses its mark
    EXPECT_FALSE(m.m_bKey[4]);
    dlg.OnAddNode();
    dlg.OnInterpolate();
    EXPECT_EQ(m.m_colors[1], 0x0000000Au);  // both ends red 10: the cells between too
    EXPECT_FALSE(m.HasKeys());
    // Cancelled: nothing changes.
    dlg.chooseColor = [](uint32_t) { return std::nullopt; };
    dlg.OnChooseColor();
    EXPECT_EQ(m.m_colors[4], 0x0000000Au);
    EXPECT_FALSE(m.m_bKey[4]);
    dlg.OnDefault();
    EXPECT_EQ(m.m_colors[4], 4u * 0x040404u);
}

TEST_F(PaletteDlgTest, SaveLoadAndAFailedSaveNamesTheFile) {
    CDisplaySettings app;
    CPaletteDlg dlg(app);
    ColorPaletteModel& m = dlg.Palette()->Model();
    m.m_colors[9] = 0x00ABCDEF;
    const std::string pal = dir.File("mine.pal");
    dlg.chooseSaveFile = [&] { return pal; };
    dlg.OnSavePalette();
    EXPECT_EQ(notifier.Count(), 0u);
    m.SetGreyRamp();
    dlg.chooseOpenFile = [&] { return pal; };
    dlg.OnLoadPalette();
    EXPECT_EQ(m.m_colors[9], 0x00ABCDEFu);

    for (const std::string& target : {std::string("/dev/full"), dir.Path()}) {
        notifier.Clear();
        dlg.chooseSaveFile = [&] { return target; };
        dlg.OnSavePalette();
        ASSERT_EQ(notifier.Count(), 1u) << target;
        EXPECT_EQ(notifier.Notices()[0].stringId, IDS_PALETTE_FILE_SAVE_FAILED);
        EXPECT_NE(notifier.Notices()[0].text.find("\"" + target + "\""), std::string::npos);
    }
    // Cancelled choosers, and a file that cannot be opened: no message, nothing changes.
    notifier.Clear();
    dlg.chooseSaveFile = [] { return std::string(); };
    dlg.chooseOpenFile = [&] { return dir.File("missing.pal"); };
    dlg.OnSavePalette();
    dlg.OnLoadPalette();
    EXPECT_EQ(notifier.Count(), 0u);
    EXPECT_EQ(m.m_colors[9], 0x00ABCDEFu);
}

}  // namespace
}  // namespace gpr
