// The status bar's panes: wide enough for their texts, and the three lock-key panes through their reader.
#include <QFontMetrics>
#include <QLabel>

#include "app_fixture.h"
#include "shell/lock_keys.h"
#include "shell/main_frame.h"

using namespace gpr;
using gpr::test::AppFixture;

namespace {

// A lock-key reader that reports whatever the test's optional holds at the moment of each read, so
// reassigning that optional changes what the next UpdateIndicators shows.
class ScriptedLocks : public LockKeyReader {
public:
    explicit ScriptedLocks(std::optional<LockKeys>& keys) : m_keys(keys) {}
    std::optional<LockKeys> Read() override { return m_keys; }

private:
    // Refers to the test's local optional, which must outlive this reader.
    std::optional<LockKeys>& m_keys;
};

TEST_F(AppFixture, LockKeyPanesShowTheLocksThatAreOnAndStayEmptyWhereNoneCanBeRead) {
    CMainFrame* frame = app->MainFrame();
    // The fields are caps, num and scroll in that order, matching panes 0, 1 and 2.
    std::optional<LockKeys> keys = LockKeys{true, false, true};
    frame->SetLockKeyReader(std::make_unique<ScriptedLocks>(keys));
    frame->UpdateIndicators();
    EXPECT_EQ(frame->LockKeyPane(0)->text(), "CAP");
    EXPECT_EQ(frame->LockKeyPane(1)->text(), "");
    EXPECT_EQ(frame->LockKeyPane(2)->text(), "SCRL");
    keys = LockKeys{false, true, false};
    frame->UpdateIndicators();
    EXPECT_EQ(frame->LockKeyPane(0)->text(), "");
    EXPECT_EQ(frame->LockKeyPane(1)->text(), "NUM");
    // With no reading at all, every pane is blanked rather than keeping its last text.
    keys = std::nullopt;  // the platform cannot tell
    frame->UpdateIndicators();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frame->LockKeyPane(i)->text(), "") << i;
    // Offscreen, the program's own reader cannot tell either.
    frame->SetLockKeyReader(MakeLockKeyReader());
    frame->UpdateIndicators();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frame->LockKeyPane(i)->text(), "") << i;
}

TEST_F(AppFixture, StatusPanesFitTheirTexts) {
    CMainFrame* frame = app->MainFrame();
    const char* widest[] = {"Trace: 1234567", "Sample: 2048", "Pos: 12345.67 inches", "Depth: 1234.56 meters"};
    for (int i = 0; i < 4; ++i) {
        QLabel* pane = frame->IndicatorPane(i);
        const QString text = QString::fromLatin1(widest[i]);
        const QMargins m = pane->contentsMargins();
        // A pane's minimum width must hold its widest text plus its left and right margins, and
        // must also be at least its entry in kPaneWidths.
        EXPECT_GE(pane->minimumWidth(), pane->fontMetrics().horizontalAdvance(text) + m.left() + m.right()) << i;
        EXPECT_GE(pane->minimumWidth(), CMainFrame::kPaneWidths[static_cast<size_t>(i)]) << i;
    }
    for (int i = 0; i < 3; ++i) {
        QLabel* pane = frame->LockKeyPane(i);
        const QString text = QString::fromLatin1(i == 0 ? "CAP" : i == 1 ? "NUM" : "SCRL");
        // The lock panes are checked against their text alone, without margins.
        EXPECT_GE(pane->minimumWidth(), pane->fontMetrics().horizontalAdvance(text)) << i;
    }
}

}  // namespace
