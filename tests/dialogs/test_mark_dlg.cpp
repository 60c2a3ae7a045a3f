// "Markers configuration": starts from the set, refuses the separator, keeps ten bytes, keeps a chosen
// colour at once, and writes the profile only on OK.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "acquisition/marker_set.h"
#include "dialogs/mark_dlg.h"
#include "memory_profile_store.h"

namespace gpr {
namespace {

// Finds a button by its visible text; returns null when none has it.
QPushButton* Button(QDialog& dlg, const char* text) {
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// Types each character as a key press with its text (works for characters off the keyboard too).
void Type(QWidget* w, const QString& text) {
    for (QChar c : text) {
        // Key_unknown carries only the text, which the line edit inserts.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

struct MarkDlgTest : ::testing::Test {
    MarkDlgTest() {
        // m_bActive counts from 0 like the dialog rows, while SetText, Text and IsActive count
        // from 1: row 1 is unchecked, rows 0 and 2 get "road" and "pipe".
        set.m_bActive[1] = 0;
        set.SetText(1, "road");
        set.SetText(3, "pipe");
    }
    CMarkerSet set;
    MemoryProfileStore profile;
};

TEST_F(MarkDlgTest, StartsFromTheSetAndCutsAtTenBytes) {
    CMarkDlg dlg(&set, &profile);
    EXPECT_EQ(dlg.windowTitle(), "Markers configuration");
    EXPECT_TRUE(dlg.Check(0)->isChecked());
    EXPECT_FALSE(dlg.Check(1)->isChecked());
    EXPECT_EQ(dlg.Check(8)->text(), "Key 9");
    EXPECT_EQ(dlg.Edit(0)->text(), "road");
    EXPECT_EQ(dlg.Edit(2)->text(), "pipe");
    // An empty marker text is shown as one space.
    EXPECT_EQ(dlg.Edit(1)->text(), " ");
    EXPECT_EQ(dlg.Edit(0)->font().family(), "Courier New");
    EXPECT_EQ(dlg.Edit(0)->font().pixelSize(), 14);

    dlg.Edit(4)->clear();
    QTest::keyClicks(dlg.Edit(4), "abcdefghijk");
    // The eleventh character is refused.
    EXPECT_EQ(dlg.Edit(4)->text(), "abcdefghij");
    // Two-byte characters: five fit, the sixth is refused whole.
    dlg.Edit(5)->clear();
    // Six two-byte characters, twelve bytes in all.
    Type(dlg.Edit(5), QString::fromUtf8("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"));
    EXPECT_EQ(dlg.Edit(5)->text(), QString::fromUtf8("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"));
    // Typing in the middle keeps the caret where it was.
    dlg.Edit(6)->setText("0123456789");
    dlg.Edit(6)->setCursorPosition(3);
    QTest::keyClicks(dlg.Edit(6), "x");
    EXPECT_EQ(dlg.Edit(6)->text(), "012x345678");
    EXPECT_EQ(dlg.Edit(6)->cursorPosition(), 4);
}

TEST_F(MarkDlgTest, SeparatorRefusedTypedAndPasted) {
    CMarkDlg dlg(&set, &profile);
    dlg.Edit(0)->clear();
    QTest::keyClicks(dlg.Edit(0), "a|b");
    EXPECT_EQ(dlg.Edit(0)->text(), "ab");
    QApplication::clipboard()->setText("x|y");
    dlg.Edit(1)->clear();
    dlg.Edit(1)->paste();
    EXPECT_FALSE(dlg.Edit(1)->text().contains('|'));
}

TEST_F(MarkDlgTest, DoubleClickedColourStaysAfterCancelWhichWritesNothing) {
    CMarkDlg dlg(&set, &profile);
    dlg.resize(dlg.size());
    std::vector<uint32_t> asked;
    // Stands in for the colour picker: records the colour it is given and answers 0x0000FFFF.
    dlg.chooseColour = [&](uint32_t& colour) {
        asked.push_back(colour);
        colour = 0x0000FFFF;
        return true;
    };
    // Runs inside DoModal's event loop, once the dialog is shown.
    QTimer::singleShot(0, &dlg, [&] {
        // A double-click beside the squares opens nothing.
        QTest::mouseDClick(&dlg, Qt::LeftButton, {}, dlg.ColourSquare(4).topLeft() - QPoint(30, 0));
        QTest::mouseDClick(&dlg, Qt::LeftButton, {}, dlg.ColourSquare(4).center());
        // The chosen colour reaches the set at once, before any OK.
        EXPECT_EQ(set.m_colour[4], 0x0000FFFFu);
        const QImage shot = dlg.grab().toImage();
        // 0x0000FFFF is red FF, green FF, blue 00 in BGR order, so the square is drawn yellow.
        EXPECT_EQ(shot.pixelColor(dlg.ColourSquare(4).center()), QColor(0xFF, 0xFF, 0x00));
        dlg.Check(0)->setChecked(false);
        dlg.Edit(0)->setText("changed");
        Button(dlg, "Cancel")->click();
    });
    EXPECT_EQ(dlg.DoModal(), QDialog::Rejected);
    // The picker ran once, for square 4 with its default colour: the double-click beside the
    // squares did not open it.
    EXPECT_EQ(asked, std::vector<uint32_t>{CMarkerSet::kDefaultColours[4]});
    EXPECT_EQ(set.m_colour[4], 0x0000FFFFu);
    EXPECT_TRUE(set.IsActive(1));
    EXPECT_EQ(set.Text(1), "road");
    EXPECT_TRUE(profile.writes.empty());
}

TEST_F(MarkDlgTest, OkWritesTheThreeValuesInOrder) {
    CMarkDlg dlg(&set, &profile);
    QTimer::singleShot(0, &dlg, [&] {
        dlg.Check(1)->setChecked(true);
        dlg.Check(2)->setChecked(false);
        dlg.Edit(8)->setText("end");
        Button(dlg, "OK")->click();
    });
    EXPECT_EQ(dlg.DoModal(), QDialog::Accepted);
    // OK writes exactly these three keys, in this order.
    EXPECT_EQ(profile.writes,
              (std::vector<std::string>{"settings/Mrk_Active", "settings/Markers", "settings/Marker Text"}));
    // Nine rows give 0x1FF; row 2 unchecked clears 0x4, and row 1, checked, sets its bit.
    EXPECT_EQ(profile.GetProfileInt("settings", "Mrk_Active", 0), 0x1FF & ~0x4);
    // Each text is followed by '|', with empty ones saved as a space.
    EXPECT_EQ(profile.GetProfileString("settings", "Marker Text"), "road| |pipe| | | | | |end|");
    EXPECT_TRUE(set.IsActive(2));
    EXPECT_FALSE(set.IsActive(3));
}

TEST(MarkDlgColours, RedAndBlueExchanged) {
    // The low byte of a BGR value is red, so red and blue swap going either way.
    EXPECT_EQ(ColourFromBgr(0x00FF0000), QColor(0, 0, 255));
    EXPECT_EQ(BgrFromColour(QColor(200, 100, 50)), 0x003264C8u);
}

}  // namespace
}  // namespace gpr
