// Every way out of a document: the document closes once, its files close, and its frame and view are
// gone before anything paints again (run in the sanitizer build, a freed document read by a paint fails).
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app_fixture.h"
#include "model/app_state.h"
#include "model/rad_header.h"
#include "resources/command_ids.h"
#include "shell/dk_rx5_doc.h"

using namespace gpr;
using gpr::test::AppFixture;

namespace {
namespace fs = std::filesystem;

struct CloseFixture : AppFixture {
    int changes = 0;  // documents added or removed, as the manager tells

    void SetUp() override {
        AppFixture::SetUp();
        app->MainFrame()->show();  // shortcuts and paints need a shown window
        CDocManager* dm = app->DocManager();
        dm->onDocumentsChanged = [this, prev = dm->onDocumentsChanged] {
            ++changes;
            if (prev) prev();
        };
    }
    // A stored measurement of 4 traces of 64 samples; returns its ".rd3" path.
    std::string StoredSet(const std::string& name) {
        const std::string base = dir.Path() + "/data/" + name;
        fs::create_directories(dir.Path() + "/data");
        CRadHeader h;
        h.Reset();
        h.m_nSamples = 64;
        h.m_nLastTrace = 4;
        std::ofstream(base + ".rad", std::ios::binary) << h.Format();
        std::ofstream rd3(base + ".rd3", std::ios::binary);
        for (int i = 0; i < 4 * 64; ++i) {
            const int16_t s = static_cast<int16_t>((i % 64) * 300 - 9000);
            rd3.write(reinterpret_cast<const char*>(&s), sizeof s);
        }
        return base + ".rd3";
    }
    CChildFrame* Frame() { return app->DocManager()->GetActiveFrame(); }
    QMdiArea* Area() { return app->MainFrame()->MdiArea(); }
    // What a deferred deletion and the next paint of the whole window would meet.
    void SettleAndPaint() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        app->MainFrame()->grab();
    }
    QAction* SystemMenuClose(CChildFrame* f) {
        for (QAction* a : f->systemMenu()->actions())
            if (a->text().remove('&') == "Close") return a;
        return nullptr;
    }
};
}  // namespace

TEST_F(CloseFixture, EveryWayOutClosesTheDocumentOnceAndLeavesNoWindow) {
    struct Way {
        const char* name;
        std::function<void(CloseFixture&)> run;
        bool opensAnother;  // the way opens a document in place of the closed one
    };
    const Way ways[] = {
        {"the child's close button", [](CloseFixture& f) { f.Frame()->close(); }, false},
        {"Ctrl+F4",
         [](CloseFixture& f) {
             QWidget* view = f.Frame()->widget();
             view->setFocus();
             QTest::keyClick(view, Qt::Key_F4, Qt::ControlModifier);
         },
         false},
        {"the child's window menu",
         [](CloseFixture& f) {
             QAction* close = f.SystemMenuClose(f.Frame());
             ASSERT_NE(close, nullptr);
             close->trigger();
         },
         false},
        {"File Close", [](CloseFixture& f) { EXPECT_TRUE(f.app->Router().Dispatch(ID_FILE_CLOSE)); }, false},
        {"opening over", [](CloseFixture& f) { EXPECT_NE(f.app->OpenDocumentFile(f.StoredSet("second")), nullptr); },
         true},
        {"Start New", [](CloseFixture& f) { f.app->Measure().OnMeasureStartNew(); }, true},
        {"the main frame's close", [](CloseFixture& f) { f.app->MainFrame()->close(); }, false},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        if (!app) {
            AppFixture::TearDown();
            SetUp();
        }
        ASSERT_NE(app->OpenDocumentFile(StoredSet("first")), nullptr);
        QPointer<CChildFrame> frame = Frame();
        ASSERT_NE(frame, nullptr);
        QPointer<QWidget> view = frame->widget();
        SettleAndPaint();  // the view has painted the document once
        ASSERT_TRUE(app->AppState().m_radarData.Channel(0, 0).IsOpen());
        changes = 0;

        way.run(*this);
        SettleAndPaint();
        EXPECT_TRUE(frame.isNull());
        EXPECT_TRUE(view.isNull());
        for (QMdiSubWindow* w : Area()->subWindowList())
            EXPECT_NE(static_cast<CChildFrame*>(w)->GetDocument(), nullptr) << "a frame without its document";
        if (way.opensAnother) {
            EXPECT_EQ(changes, 2);  // one removed, one added
            EXPECT_EQ(app->DocManager()->DocumentCount(), 1u);
            EXPECT_EQ(Area()->subWindowList().size(), 1);
        } else {
            EXPECT_EQ(changes, 1);
            EXPECT_EQ(app->DocManager()->DocumentCount(), 0u);
            EXPECT_TRUE(Area()->subWindowList().isEmpty());
            EXPECT_FALSE(app->AppState().m_radarData.Channel(0, 0).IsOpen());
            EXPECT_EQ(Ui().MenuId(), IDR_MAINFRAME);
        }
        // Each way starts from a fresh program: the main frame's close ends this one.
        AppFixture::TearDown();
    }
}

TEST_F(CloseFixture, TheOperatorCannotCloseAChildWhileMeasuring) {
    ASSERT_NE(app->OpenDocumentFile(StoredSet("first")), nullptr);
    QPointer<CChildFrame> frame = Frame();
    changes = 0;
    app->AppState().m_bMeasuring = true;  // what a running measurement shows the frame
    frame->close();
    SystemMenuClose(frame)->trigger();
    frame->widget()->setFocus();
    QTest::keyClick(frame->widget(), Qt::Key_F4, Qt::ControlModifier);
    SettleAndPaint();
    ASSERT_FALSE(frame.isNull());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(app->DocManager()->DocumentCount(), 1u);
    EXPECT_EQ(changes, 0);

    app->AppState().m_bMeasuring = false;  // after Stop the close box closes the document
    frame->close();
    SettleAndPaint();
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(app->DocManager()->DocumentCount(), 0u);
}
