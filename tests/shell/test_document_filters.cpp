// The document's filter list: made and loaded with the document, saved and emptied by its close, and the
// filter editor on the current channel, reached through Filter Manager.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app_fixture.h"
#include "display/rx5_view.h"
#include "fake_filter_library.h"
#include "filter_editor_answer.h"
#include "model/app_state.h"
#include "model/rad_header.h"
#include "resources/command_ids.h"
#include "shell/dk_rx5_doc.h"

using namespace gpr;
using gpr::test::AppFixture;
using gpr::test::AnswerFilterEditor;
using gpr::test::FakeFilterLibrary;

namespace {
namespace fs = std::filesystem;

// Gives each trace and sample its own value in -10000..9999. For example, trace 1, sample 2 gives
// (131 + 14) % 20000 - 10000 = -9855.
int16_t Sample(int trace, int s) { return static_cast<int16_t>((trace * 131 + s * 7) % 20000 - 10000); }

// lib stands in for the filter library and logs each call to lib.calls. edits and editTraces keep
// what every editor run was given, in order.
struct FilterDocFixture : AppFixture {
    FakeFilterLibrary lib;
    std::vector<MeasureInfo> edits;
    std::vector<std::vector<int16_t>> editTraces;

    void SetUp() override {
        AppFixture::SetUp();
        // Shows the main frame so views are on screen to take focus, keys and clicks in later
        // tests.
        app->MainFrame()->show();
        lib.onEdit = [this](const int16_t* traces, const MeasureInfo& info) {
            edits.push_back(info);
            // The copy length is samplesPerTrace × traceCount, with negatives treated as 0. For
            // example, 1000 traces of 40 samples gives 40000 values, and a sample count of -3
            // copies nothing.
            const size_t n = static_cast<size_t>(std::max(info.samplesPerTrace, 0)) * std::max(info.traceCount, 0);
            editTraces.emplace_back(traces, traces + n);
            return 0;
        };
        // The application calls the fake through this table from here on.
        app->m_filterLibrary = lib.Table();
    }
    CAppState& S() { return app->AppState(); }
    std::string ListPath() { return dir.Path() + "/appdata/def_filter_list"; }
    // A stored measurement of `traces` traces of `samples` samples, Sample(t, s); returns its ".rd3" path.
    std::string StoredSet(const std::string& name, int traces, int samples) {
        const std::string base = dir.Path() + "/data/" + name;
        fs::create_directories(dir.Path() + "/data");
        CRadHeader h;
        h.Reset();
        h.m_nSamples = samples;
        h.m_nLastTrace = traces;
        std::ofstream(base + ".rad", std::ios::binary) << h.Format();
        // Row-major: trace t starts at t × samples. The values are written below as raw 2-byte
        // integers in the machine's byte order.
        std::vector<int16_t> data(static_cast<size_t>(traces) * samples);
        for (int t = 0; t < traces; ++t)
            for (int s = 0; s < samples; ++s) data[static_cast<size_t>(t) * samples + s] = Sample(t, s);
        std::ofstream(base + ".rd3", std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size() * 2));
        return base + ".rd3";
    }
    // Goes through FileNew and returns whatever document becomes active.
    CDK_RX5Doc* NewDoc() {
        app->FileNew();
        return app->ActiveDoc();
    }
};

TEST_F(FilterDocFixture, ANewDocumentLoadsTheListFromTheConfigurationFolder) {
    CDK_RX5Doc* doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->m_pFilterList, nullptr);
    EXPECT_EQ(doc->m_strFilterListPath, ListPath());
    // A new document creates its list and loads it from the configuration folder, then makes and
    // destroys an info object.
    EXPECT_EQ(lib.calls, (std::vector<std::string>{"create", "load " + ListPath(), "info create", "info destroy"}));
    lib.calls.clear();
    // With the load returning 0, the second document's calls stop at the load, without the info
    // pair the first one made.
    lib.loadResult = 0;
    doc->OnCloseDocument();
    doc = NewDoc();
    // The close saves to the same path the load used and destroys the list before the next
    // document creates and loads its own.
    EXPECT_EQ(lib.calls, (std::vector<std::string>{"save " + ListPath(), "destroy", "create", "load " + ListPath()}));
    doc->OnCloseDocument();
}

TEST_F(FilterDocFixture, ClosingSavesThenRemovesFromTheLastFilterDownThenDestroys) {
    // Five filters, so the removals below run from index 4 down to 0.
    lib.chain = {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}};
    ASSERT_NE(app->OpenDocumentFile(StoredSet("five", 3, 16)), nullptr);
    lib.calls.clear();
    app->ActiveDoc()->OnCloseDocument();
    EXPECT_EQ(lib.calls, (std::vector<std::string>{"save " + ListPath(), "remove 4", "remove 3", "remove 2",
                                                   "remove 1", "remove 0", "destroy"}));
    EXPECT_TRUE(fs::exists(dir.Path() + "/appdata/last_used_param"));
}

TEST_F(FilterDocFixture, ARefusedFileGetsNoListAndItsCloseSkipsTheSteps) {
    // 2049 samples are refused before the library is touched, so not even "create" is logged.
    EXPECT_EQ(app->OpenDocumentFile(StoredSet("wide", 3, 2049)), nullptr);
    EXPECT_TRUE(lib.calls.empty());
}

TEST_F(FilterDocFixture, TheEditorGetsTheFirstThousandTracesPackedAtTheHeaderSamples) {
    ASSERT_NE(app->OpenDocumentFile(StoredSet("long", 2500, 40)), nullptr);
    // Of 2500 stored traces, only the first 1000 reach the editor, each 40 samples wide.
    lib.measureResult = 0;  // the ".rad" cannot be read: word 0 is still the array's stride
    app->ActiveDoc()->EditFilterList();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].traceCount, 1000);
    EXPECT_EQ(edits[0].samplesPerTrace, 40);
    ASSERT_EQ(editTraces[0].size(), 1000u * 40);
    // Spot checks at index t × 40 + s, for example 500 × 40 + 17 = 20017, up to the last copied
    // trace, 999.
    for (int t : {0, 1, 500, 999})
        for (int s : {0, 17, 39}) ASSERT_EQ(editTraces[0][t * 40 + s], Sample(t, s)) << t << "," << s;
    // The header's record is passed on as loaded, with the array's own stride and count.
    lib.measureResult = 1;
    lib.measureFill.headerSamples = 40;
    lib.measureFill.frequencyMHz = 5000;
    // The 77 put into the record is replaced by the array's stride of 40, while the frequency
    // passes through.
    lib.measureFill.samplesPerTrace = 77;
    app->ActiveDoc()->EditFilterList();
    EXPECT_EQ(edits[1].samplesPerTrace, 40);
    EXPECT_EQ(edits[1].frequencyMHz, 5000);
}

TEST_F(FilterDocFixture, NoTracesOrAHeaderPastTheStoreGiveNoOverRead) {
    CDK_RX5Doc* doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    // The channel the editor reads from: the current slot and channel of the parameters.
    CRadarChannelFile& ch = S().m_radarData.Channel(S().m_measParams.CurSlot(), S().m_measParams.CurChannel());
    // No traces but 256 samples: an empty copy, though the record still states 256 samples per
    // trace.
    ch.m_nSamples = 256;
    ch.m_nLastTrace = 0;
    doc->EditFilterList();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].traceCount, 0);
    EXPECT_EQ(edits[0].samplesPerTrace, 256);
    EXPECT_TRUE(editTraces[0].empty());
    // A header with more samples than a store slot holds: 2048 per trace, none read past the slot.
    ch.m_nSamples = 3000;
    ch.m_nLastTrace = 5;
    doc->EditFilterList();
    EXPECT_EQ(edits[1].traceCount, 5);
    // The 3000 is capped at 2048, so the copy is 5 × 2048 = 10240 values.
    EXPECT_EQ(edits[1].samplesPerTrace, 2048);
    EXPECT_EQ(editTraces[1].size(), 5u * 2048);
    // A negative sample count gives no traces and no copy, even with 5 traces present.
    ch.m_nSamples = -3;
    doc->EditFilterList();
    EXPECT_EQ(edits[2].traceCount, 0);
    EXPECT_TRUE(editTraces[2].empty());
    ch.m_nLastTrace = 0;
    doc->OnCloseDocument();
}

TEST_F(FilterDocFixture, TheEditorCopyIsTakenUnderTheTraceLockAndTheEditorRunsWithoutIt) {
    ASSERT_NE(app->OpenDocumentFile(StoredSet("locked", 10, 16)), nullptr);
    CRadarChannelFile& ch = S().m_radarData.Channel(S().m_measParams.CurSlot(), S().m_measParams.CurChannel());
    // Tells the fake which lock to check; it records in lockHeld, per call, whether that lock was
    // held.
    lib.probeLock = S().m_pLockTraceData;
    std::atomic<bool> held{false};
    // Another thread holds the lock and changes trace 0 late in its hold, as the worker would: a copy that
    // waits for the lock sees the change.
    std::thread other([&] {
        ScopedLock lock(S().m_pLockTraceData);
        const_cast<int16_t*>(ch.m_pRing->GetTrace(0))[0] = 12345;  // loaded into the store now
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const_cast<int16_t*>(ch.m_pRing->GetTrace(0))[0] = 4321;
    });
    while (!held) std::this_thread::yield();
    app->ActiveDoc()->EditFilterList();
    other.join();
    ASSERT_EQ(edits.size(), 1u);
    // 4321 is written only at the end of the hold, so seeing it shows the copy waited for the lock
    // to be released.
    EXPECT_EQ(editTraces[0][0], 4321);
    // The editor's event loop may re-enter anything: no lock is held while it runs.
    const auto edit = std::find_if(lib.lockHeld.begin(), lib.lockHeld.end(), [](const auto& c) { return c.first == "edit"; });
    ASSERT_NE(edit, lib.lockHeld.end());
    EXPECT_FALSE(edit->second);
}

TEST_F(FilterDocFixture, FilterManagerFromTheMenuAndKeyFRunsTheEditorOnlyWhileNotMeasuring) {
    ASSERT_NE(app->OpenDocumentFile(StoredSet("keys", 10, 16)), nullptr);
    EXPECT_TRUE(app->Router().Dispatch(ID_VIEW_FILTER_MANAGER));
    EXPECT_EQ(edits.size(), 1u);
    // The active frame's widget is the view that takes the F key.
    QWidget* view = app->DocManager()->GetActiveFrame()->widget();
    view->setFocus();
    // The key event is delivered and its handler run by the event pump that follows.
    QTest::keyClick(view, Qt::Key_F);
    QCoreApplication::processEvents();
    EXPECT_EQ(edits.size(), 2u);
    lib.calls.clear();
    // While measuring, the command is off, its dispatch is refused and the F key reaches no
    // editor, so the count stays at 2.
    S().m_bMeasuring = true;
    EXPECT_FALSE(app->Router().Query(ID_VIEW_FILTER_MANAGER).Enabled());
    EXPECT_FALSE(app->Router().Dispatch(ID_VIEW_FILTER_MANAGER));
    QTest::keyClick(view, Qt::Key_F);
    QCoreApplication::processEvents();
    S().m_bMeasuring = false;
    EXPECT_EQ(edits.size(), 2u);
    // Paints read the header and apply the list to the radargram; the editor was never reached.
    EXPECT_EQ(std::count(lib.calls.begin(), lib.calls.end(), "edit"), 0);
    // rfind(prefix, 0) == 0 is a starts-with test: only "measure ..." and "apply" calls may
    // appear.
    for (const std::string& call : lib.calls) EXPECT_TRUE(call.rfind("measure ", 0) == 0 || call == "apply") << call;
}

TEST_F(FilterDocFixture, TheViewsEditFilterListItemRunsTheEditor) {
    ASSERT_NE(app->OpenDocumentFile(StoredSet("menu", 10, 16)), nullptr);
    auto* view = dynamic_cast<CDK_RX5View*>(app->DocManager()->GetActiveFrame()->widget());
    ASSERT_NE(view, nullptr);
    QStringList offered;
    // Records the offered item texts and returns 0, choosing the first item.
    view->runMenu = [&](QMenu& menu, QPoint) {
        for (QAction* a : menu.actions()) offered << a->text();
        return 0;  // "Edit Filter List"
    };
    // A right click inside the view opens its context menu.
    QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    QCoreApplication::processEvents();
    EXPECT_EQ(offered, (QStringList{"Edit Filter List", "Change Palette"}));
    EXPECT_EQ(edits.size(), 1u);
}

TEST_F(AppFixture, TwoDocumentsInTurnShareTheFileAsTheLastCloseLeftIt) {
    app->MainFrame()->show();
    app->FileNew();
    CDK_RX5Doc* first = app->ActiveDoc();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->m_pFilterList, nullptr);
    EXPECT_TRUE(first->m_pFilterList->m_filters.empty());
    int shown = 0;
    // Scripts the editor to build a chain of these two filters and counts each time it is shown.
    AnswerFilterEditor(dialogs, {"DC removal", "Time gain"}, &shown);
    first->EditFilterList();
    ASSERT_EQ(shown, 1);
    ASSERT_EQ(first->m_pFilterList->m_filters.size(), 2u);
    EXPECT_EQ(first->m_pFilterList->m_filters[1]->m_strName, "Time gain");
    const std::string file = dir.Path() + "/appdata/def_filter_list";
    EXPECT_FALSE(fs::exists(file));  // written only when the document closes
    first->OnCloseDocument();
    ASSERT_TRUE(fs::exists(file));
    // The second document loads the file the first close wrote, so it starts with the same two
    // filters.
    app->FileNew();
    CDK_RX5Doc* second = app->ActiveDoc();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->m_pFilterList->m_filters.size(), 2u);
    EXPECT_EQ(second->m_pFilterList->m_filters[0]->m_strName, "DC removal");
    second->OnCloseDocument();
}

}  // namespace
