// A box's default button: Enter answers with it, so a question can keep a destructive Yes off that key.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "shell/qt_notifier.h"

namespace gpr {
namespace {

Answer AnswerWithEnter(const Notice& notice)
{
    QTimer::singleShot(0, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            QTest::keyClick(box, Qt::Key_Return);
    });
    return QtNotifier::RunMessageBox(notice, nullptr);
}

TEST(QtNotifierBox, EnterPressesTheNamedDefaultButton)
{
    Notice ask;
    ask.text = "Do you want to end the test?";
    ask.buttons = Buttons::YesNo;
    ask.icon = Icon::Question;
    ask.defaultAnswer = Answer::No;
    EXPECT_EQ(AnswerWithEnter(ask), Answer::No);
    ask.defaultAnswer = Answer::Yes;
    EXPECT_EQ(AnswerWithEnter(ask), Answer::Yes);
}

}  // namespace
}  // namespace gpr
