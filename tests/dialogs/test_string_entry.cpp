// The text entry keeps at most 20 characters and hands back what was typed only on OK.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "dialogs/string_entry_dlg.h"

namespace gpr {
namespace {

// Types into the running dialog, then presses the given button of its box.
int RunTyping(CStringEntryDlg& dlg, const QString& typed, QDialogButtonBox::StandardButton button)
{
    QTimer::singleShot(0, &dlg, [&] {
        QTest::keyClicks(dlg.edit(), typed);
        dlg.findChild<QDialogButtonBox*>()->button(button)->click();
    });
    return dlg.DoModal();
}

TEST(StringEntryDlg, TypingStopsAtTwentyCharactersAndOkHandsTheTextBack)
{
    CStringEntryDlg dlg;
    dlg.m_strCaption = "Enter new preset name";
    dlg.m_strPrompt = "Preset name:";
    EXPECT_EQ(RunTyping(dlg, "abcdefghijklmnopqrstuvwxy", QDialogButtonBox::Ok), QDialog::Accepted);
    EXPECT_EQ(dlg.m_strText, "abcdefghijklmnopqrst");
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Enter new preset name");
    EXPECT_EQ(dlg.findChild<QLabel*>()->text().toStdString(), "Preset name:");
}

TEST(StringEntryDlg, CancelLeavesTheTextAsItWas)
{
    CStringEntryDlg dlg;
    EXPECT_EQ(RunTyping(dlg, "Foo", QDialogButtonBox::Cancel), QDialog::Rejected);
    EXPECT_EQ(dlg.m_strText, "");
}

}  // namespace
}  // namespace gpr
