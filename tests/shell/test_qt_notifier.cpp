// The message boxes as the operator meets them: a notice stands beside the program without holding it, a
// question waits for its answer, texts show as typed, and what nobody read reaches the quiet report.
#include "sim_app_fixture.h"  // first: the simulator's headers come before Qt's

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <thread>

#include "app_fixture.h"
#include "scripted_dialogs.h"
#include "model/logger.h"
#include "shell/main_frame.h"
#include "shell/qt_notifier.h"

namespace gpr {
namespace {

using test::PumpUntil;
using test::ScriptedDialogs;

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

// A notifier over a main window, with the program's own boxes and a recorded quiet report.
struct StandingBoxes : ::testing::Test {
    std::unique_ptr<QWidget> frame = std::make_unique<QWidget>();
    QtNotifier notifier{[this] { return frame.get(); }};
    std::vector<std::string> reported;
    std::vector<std::string> modal;  // the boxes that ran a loop of their own

    void SetUp() override {
        notifier.SetQuietReport([this](const Notice& n) { reported.push_back(n.text); });
        notifier.SetBoxRunner([this](const Notice& n, QWidget*) {
            modal.push_back(n.text);
            return n.buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
        });
    }
    QList<QMessageBox*> Boxes() const { return frame->findChildren<QMessageBox*>(); }
};

TEST_F(StandingBoxes, ANoticeStandsWithoutHoldingTheProgramAndEachIsSeen) {
    const Answer a = notifier.ShowText("Traces were lost");
    // It came back at once with the box up, and no loop ran for it.
    EXPECT_EQ(a, Answer::Ok);
    EXPECT_TRUE(modal.empty());
    ASSERT_EQ(Boxes().size(), 1);
    QMessageBox* first = Boxes()[0];
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // A second notice gets a window of its own; the same notice again does not.
    notifier.ShowText("Unit error");
    notifier.ShowText("Traces were lost");
    EXPECT_EQ(Boxes().size(), 2);
    EXPECT_EQ(notifier.StandingCount(), 2u);
    // The operator's OK: read, nothing reported.
    first->button(QMessageBox::Ok)->click();
    EXPECT_EQ(notifier.StandingCount(), 1u);
    ASSERT_TRUE(PumpUntil([&] { return Boxes().size() == 1; }, 10000));  // freed once closed
    EXPECT_TRUE(reported.empty());
    // A question still waits for its answer.
    EXPECT_EQ(notifier.ShowText("Delete it?", {}, Buttons::YesNo), Answer::Yes);
    EXPECT_EQ(modal, std::vector<std::string>{"Delete it?"});
}

// Going quiet (a signal's way down) ends what stands: the operator will not read it, the report keeps it.
TEST_F(StandingBoxes, WhatStandsAtTheSignalOrWasNeverShownIsReported) {
    const std::string text = "Cannot create radar data container /x/y.rd3: No such file or directory";
    notifier.ShowText(text);
    ASSERT_EQ(notifier.StandingCount(), 1u);
    notifier.SetQuiet(true);
    EXPECT_EQ(reported, std::vector<std::string>{text});
    EXPECT_EQ(notifier.StandingCount(), 0u);
    ASSERT_TRUE(PumpUntil([&] { return Boxes().empty(); }, 10000));
    // While quiet, nothing is shown and everything is reported.
    notifier.ShowText("later");
    EXPECT_EQ(reported.back(), "later");
    EXPECT_TRUE(Boxes().empty());

    // Posted from a worker and never shown (the program ends first): reported once, then never shown.
    notifier.SetQuiet(false);
    reported.clear();
    std::thread worker([&] { notifier.PostText("Write to disk Error Disk is full"); });
    worker.join();
    notifier.ReportUnread();
    EXPECT_EQ(reported, std::vector<std::string>{"Write to disk Error Disk is full"});
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(reported.size(), 1u);
}

// A file name may hold anything but "/": the box shows it as typed, in a standing and in a modal box.
TEST_F(StandingBoxes, TextsShowAsTypedNeverAsMarkup) {
    const std::string typed = "Cannot create radar data container /data/<h2>Line<b>x_0001_A1.rd3";
    notifier.ShowText(typed);
    ASSERT_EQ(Boxes().size(), 1);
    auto* label = Boxes()[0]->findChild<QLabel*>("qt_msgbox_label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text().toStdString(), typed);
    Notice ask;
    ask.text = "<b>bold</b>?";
    ask.buttons = Buttons::YesNo;
    const std::unique_ptr<QMessageBox> box(QtNotifier::MakeMessageBox(ask, nullptr));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
}

// Before the main window exists a box would stand behind it: it waits for its answer as before.
TEST_F(StandingBoxes, WithoutAMainWindowANoticeWaitsForItsAnswer) {
    frame.reset();
    notifier.ShowText("settings file unreadable");
    EXPECT_EQ(modal, std::vector<std::string>{"settings file unreadable"});
    EXPECT_EQ(notifier.StandingCount(), 0u);
}

// Through the dialog runner: a notice opens without a loop, one asked for inside a dialog belongs to that
// dialog's loop, and a box that a signal ends is reported.
TEST_F(StandingBoxes, TheRunnerSeesNoLoopForANoticeAndTheSignalsEndReported) {
    ScriptedDialogs dialogs;
    notifier.SetDialogs(&dialogs);
    std::vector<bool> inLoop;
    dialogs.Answer(DialogId::MessageBox, [&](DialogRequest& r) {
        inLoop.push_back(dialogs.InLoop());
        return r.show(r.parent);  // the program's own: a standing box opens, a modal one runs the runner
    });
    notifier.ShowText("a notice");
    dialogs.Answer(DialogId::About, [&](DialogRequest&) {
        notifier.ShowText("inside a dialog");
        return DialogResult{};
    });
    dialogs.Run({DialogId::About, nullptr, {}, {}});
    EXPECT_EQ(inLoop, (std::vector<bool>{false, true}));
    EXPECT_EQ(notifier.StandingCount(), 1u);
    EXPECT_EQ(modal, std::vector<std::string>{"inside a dialog"});

    // The signal ends the question that is up: its safe answer, and its text reported.
    dialogs.Answer(DialogId::MessageBox, [&](DialogRequest&) {
        dialogs.CancelAll();
        return QtNotifier::BoxResult(Answer::Yes);
    });
    EXPECT_EQ(notifier.Ask("Stop the test?", Buttons::YesNo, Icon::Question, Answer::No), Answer::No);
    EXPECT_EQ(reported, std::vector<std::string>{"Stop the test?"});
}

// A controller sends line after line into a removed folder: each failure is a notice of its own. Only a
// few windows stand, the rest are listed in one; the log has every text, also with the debug log off.
struct NoticeFlood : test::AppFixture {
    bool debugWas = g_bDebugLog.load();
    void SetUp() override {
        g_bDebugLog = false;
        test::AppFixture::SetUp();
        // The program's own boxes: standing windows.
        dialogs.Answer(DialogId::MessageBox, [](DialogRequest& r) { return r.show(r.parent); });
    }
    void TearDown() override {
        test::AppFixture::TearDown();
        g_bDebugLog = debugWas;
    }
    std::vector<QMessageBox*> Visible() const {
        std::vector<QMessageBox*> v;
        for (QMessageBox* b : app->MainFrame()->findChildren<QMessageBox*>())
            if (b->isVisible()) v.push_back(b);
        return v;
    }
};

TEST_F(NoticeFlood, FortyDistinctNoticesStandInAFewWindowsAndAllReachTheLog) {
    constexpr int kNotices = 40;
    auto text = [](int i) { return "Cannot create radar data container /gone/line" + std::to_string(i) + ".rd3"; };
    for (int i = 0; i < kNotices; ++i) app->Notifier().ShowText(text(i));
    EXPECT_EQ(app->Notifier().StandingCount(), static_cast<size_t>(kNotices));
    EXPECT_EQ(app->Notifier().StandingWindows(), QtNotifier::kMaxStandingWindows + 1);
    ASSERT_EQ(Visible().size(), QtNotifier::kMaxStandingWindows + 1);
    // The list names the newest first.
    QMessageBox* list = nullptr;
    for (QMessageBox* b : Visible())
        if (b->text().contains("further notices")) list = b;
    ASSERT_NE(list, nullptr);
    const std::string listed = list->text().toStdString();
    EXPECT_EQ(listed.rfind("37 further notices", 0), 0u) << listed;
    EXPECT_LT(listed.find(text(39)), listed.find(text(38)));
    // None took the keyboard from the main window.
    for (QMessageBox* b : Visible()) EXPECT_TRUE(b->testAttribute(Qt::WA_ShowWithoutActivating));

    const std::string log = test::ReadLog(dir.Path() + "/state");
    for (int i = 0; i < kNotices; ++i) EXPECT_NE(log.find(text(i) + "\r\n"), std::string::npos) << i;

    // Its OK reads all it lists; the next notice gets a window of its own again.
    list->button(QMessageBox::Ok)->click();
    EXPECT_EQ(app->Notifier().StandingCount(), QtNotifier::kMaxStandingWindows);
    Visible()[0]->button(QMessageBox::Ok)->click();
    app->Notifier().ShowText("one more");
    EXPECT_EQ(app->Notifier().StandingWindows(), QtNotifier::kMaxStandingWindows);
}

}  // namespace
}  // namespace gpr
