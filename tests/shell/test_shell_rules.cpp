/*
 * Tests the shell's command rules through a routing chain of an optional document, a frame target
 * and an application target. The app and frame rules read the fixture's ShellState through a
 * lambda, so each test sets state fields and then asks the router to Query or Dispatch a command
 * id, checking enabled, checked or removed. The same file also checks standalone helpers: the
 * frame timer decision, channel code splitting, the new-trace pacer with its 100 ms spacing across
 * a tick wrap, and the recent file list with its profile round trip.
 */
#include <gtest/gtest.h>

#include <memory>

#include "acquisition/measure_ui.h"
#include "memory_profile_store.h"
#include "model/app_state.h"
#include "platform/profile_store.h"
#include "recording_notifier.h"
#include "recording_ui_post.h"
#include "resources/command_ids.h"
#include "shell/dk_rx5_doc.h"
#include "shell/new_trace_pacer.h"
#include "shell/recent_file_list.h"
#include "shell/shell_rules.h"
#include "temp_dir.h"

using namespace gpr;

namespace {
// The routing chain with the shell's own rules: document (when open) -> frame -> application.
// The window side of the measurement, unused by these rules.
struct NoMeasureUi : MeasureUi {
    void SelectChannel(int) override {}
    void RefreshViews(int) override {}
    void Beep(int, int) override {}
    void FileNew() override {}
    void CloseDocument(CMeasureDoc*) override {}
    CMeasureDoc* ActiveDocument() override { return nullptr; }
};

struct Chain {
    test::TempDir dir;
    // Members initialise in declaration order, and this setup reads dir.Path(), so dir must stay
    // declared above it.
    CAppState app_state{CAppState::Setup{"", dir.Path()}};
    NoMeasureUi ui;
    RecordingUiPost posts;
    RecordingNotifier notices;
    // Holds references to app_state, ui, posts and notices, so all four must be declared before
    // it.
    CMeasureApp measure{app_state, ui, posts, notices};
    ShellState state;
    // Stays empty until OpenDocument, so in the no-document cases the router's first entry is a
    // null pointer.
    std::unique_ptr<CDK_RX5Doc> doc;
    CommandTarget frame, app;
    // The lambda rebuilds the list on every query, so OpenDocument or doc.reset take effect
    // without rebuilding the router.
    CommandRouter router{[this] {
        return std::vector<CommandTarget*>{doc.get(), &frame, &app};
    }};
    Chain() {
        // Returns state by value on each call, so the rules see whatever the test writes into
        // c.state after construction, as of the moment of the query.
        auto fn = [this] { return state; };
        InstallAppRules(app, fn);
        InstallFrameRules(frame, fn);
    }
    void OpenDocument() {
        // The document gets its own state lambda and the measurement object; documentOpen is set
        // only after the document exists.
        doc = std::make_unique<CDK_RX5Doc>(app_state, [this] { return state; }, measure);
        state.documentOpen = true;
    }
    bool Enabled(uint32_t id) const { return router.Query(id).Enabled(); }
};

// NoDoc has no document, Idle opens one with measuring false, Measuring opens one with measuring
// true (see the loop below).
enum Situation { NoDoc, Idle, Measuring };
}  // namespace

TEST(ShellRules, EnableStatesAcrossSituations) {
    // Each row gives the situation, connected and keyMode, then the expected enable of each
    // command in the column order below. For example, while measuring, stop needs the connection,
    // while trigg needs only key mode (Measuring, not connected, key mode: stop false, trigg
    // true).
    struct Row {
        Situation where;
        bool connected, keyMode;
        bool start, stop, settings, wheelCal, trigg, filterMgr, close, preview, mru, hwSetup, printSetup;
    } rows[] = {
        //                   start stop  sett  wheel trigg filt  close prev  mru   hw    prset
        {NoDoc, false, false, false, false, false, false, false, false, false, false, false, true, true},
        {NoDoc, true, false, true, false, true, true, false, false, false, false, false, true, true},
        {Idle, false, false, false, false, false, false, false, true, true, true, true, true, true},
        {Idle, true, false, true, false, true, true, false, true, true, true, true, true, true},
        {Idle, true, true, true, false, true, true, false, true, true, true, true, true, true},
        {Measuring, true, false, false, true, false, false, false, false, false, false, false, false, false},
        {Measuring, true, true, false, true, false, false, true, false, false, false, false, false, false},
        {Measuring, false, true, false, false, false, false, true, false, false, false, false, false, false},
    };
    for (const Row& r : rows) {
        // A fresh chain per row, so no state or document carries over from the previous row.
        Chain c;
        if (r.where != NoDoc) c.OpenDocument();
        c.state.connected = r.connected;
        c.state.measuring = r.where == Measuring;
        c.state.keyMode = r.keyMode;
        // std::to_string of the enum gives its number: 0, 1 or 2.
        const std::string what = "situation " + std::to_string(r.where) + " connected " + std::to_string(r.connected) +
                                 " key " + std::to_string(r.keyMode);
        EXPECT_EQ(c.Enabled(ID_MEASURE_START), r.start) << what;
        // Start-new shares start's expected value in every row.
        EXPECT_EQ(c.Enabled(ID_MEASURE_START_NEW), r.start) << what;
        EXPECT_EQ(c.Enabled(ID_MEASURE_STOP), r.stop) << what;
        EXPECT_EQ(c.Enabled(ID_MEASURE_SETTINGS), r.settings) << what;
        EXPECT_EQ(c.Enabled(ID_TOOLS_NEW_WHEEL_CALIBRATION), r.wheelCal) << what;
        EXPECT_EQ(c.Enabled(ID_MEASURE_TRIGG), r.trigg) << what;
        EXPECT_EQ(c.Enabled(ID_VIEW_FILTER_MANAGER), r.filterMgr) << what;
        EXPECT_EQ(c.Enabled(ID_FILE_CLOSE), r.close) << what;
        EXPECT_EQ(c.Enabled(ID_FILE_PRINT_PREVIEW), r.preview) << what;
        // The third recent-file entry stands for the whole MRU id range.
        EXPECT_EQ(c.Enabled(ID_FILE_MRU_FILE1 + 2), r.mru) << what;
        EXPECT_EQ(c.Enabled(ID_TOOLS_HARDWARE_SETUP), r.hwSetup) << what;
        EXPECT_EQ(c.Enabled(ID_FILE_PRINT_SETUP), r.printSetup) << what;
        // Never usable: no rule and no handler anywhere.
        EXPECT_FALSE(c.Enabled(ID_HELP_TOPICS));
        EXPECT_FALSE(c.Enabled(ID_VIEW_CONTRAST_CONTROL));
        // Always enabled by its rule, and taken out of the menus.
        EXPECT_TRUE(c.Enabled(ID_TOOLS_EDIT_WHEEL_LIST));
        for (uint32_t id : {ID_TOOLS_NOISE_TEST, ID_MEASURE_TOMO_DIRECTION, ID_MEASURE_TOMO_SETUP})
            EXPECT_TRUE(c.router.Query(id).Removed());
    }
}

TEST(ShellRules, CheckMarks) {
    Chain c;
    c.state.unitCheck = true;
    // unitCheck is read at query time, so the mark follows the field with no dispatch in between.
    EXPECT_TRUE(c.router.Query(ID_MEASURE_CONNECT).Checked());
    c.state.unitCheck = false;
    EXPECT_FALSE(c.router.Query(ID_MEASURE_CONNECT).Checked());
    c.state.traceInfoVisible = true;
    EXPECT_TRUE(c.router.Query(ID_VIEW_TRACE_INFO).Checked());
    EXPECT_TRUE(c.router.Query(ID_VIEW_TRACE_INFO).Enabled());
    c.state.navigatorVisible = true;
    EXPECT_TRUE(c.router.Query(ID_VIEW_CHANNEL_NAVIGATOR).Checked());
    c.state.sensorWindowShown = true;
    EXPECT_TRUE(c.router.Query(ID_VIEW_SENSOR_DATA).Checked());

    c.OpenDocument();
    EXPECT_FALSE(c.router.Query(ID_FILTERS_DISABLE_ALL).Checked());
    // Dispatching the toggle flips the document's m_bFiltersOn to false, and the check mark then
    // reports filters disabled.
    EXPECT_TRUE(c.router.Dispatch(ID_FILTERS_DISABLE_ALL));
    EXPECT_FALSE(c.doc->m_bFiltersOn);
    EXPECT_TRUE(c.router.Query(ID_FILTERS_DISABLE_ALL).Checked());
    EXPECT_FALSE(c.router.Query(ID_VIEW_TRACE_WINDOW).Checked());
    EXPECT_TRUE(c.router.Dispatch(ID_VIEW_TRACE_WINDOW));
    EXPECT_TRUE(c.router.Query(ID_VIEW_TRACE_WINDOW).Checked());
    // Without a document nothing handles the two toggles: shown disabled.
    c.doc.reset();
    EXPECT_FALSE(c.router.Query(ID_FILTERS_DISABLE_ALL).Enabled());
    EXPECT_FALSE(c.router.Query(ID_VIEW_TRACE_WINDOW).Enabled());
}

TEST(ShellRules, DisabledCloseDoesNotRun) {
    Chain c;
    c.OpenDocument();
    bool closed = false;
    // Replaces the document's closer so the test can see whether the close actually ran.
    c.doc->m_closer = [&](CDocument*) { closed = true; };
    c.state.measuring = true;
    // Dispatch returns false for a disabled command and does not call its handler.
    EXPECT_FALSE(c.router.Dispatch(ID_FILE_CLOSE));
    EXPECT_FALSE(closed);
    c.state.measuring = false;
    EXPECT_TRUE(c.router.Dispatch(ID_FILE_CLOSE));
    EXPECT_TRUE(closed);
}

TEST(ShellRules, FrameTimerRule) {
    struct Row {
        bool unitCheck, measuring, connected, lastConnected, firstTick;
        bool acts, lastAfter, firstAfter;
    } rows[] = {
        {false, false, true, false, true, false, false, true},  // unit check off: never, not even once
        {true, true, true, false, true, false, false, true},    // measuring
        {true, false, false, false, true, true, false, false},  // first tick
        {true, false, true, false, false, true, true, false},   // connected since
        {true, false, false, true, false, true, false, false},  // disconnected since
        {true, false, true, true, false, false, true, false},   // unchanged
    };
    for (const Row& r : rows) {
        // FrameTimerTick updates both flags by reference, so copies are passed and checked
        // afterwards. Example: unit check on, not measuring, disconnected, first tick: it acts,
        // lastConnected stays false and firstTick is cleared. With unit check off or while
        // measuring, both flags are left as they were.
        bool last = r.lastConnected, first = r.firstTick;
        EXPECT_EQ(FrameTimerTick(r.unitCheck, r.measuring, r.connected, last, first), r.acts);
        EXPECT_EQ(last, r.lastAfter);
        EXPECT_EQ(first, r.firstAfter);
    }
}

// By these rows the tens digit is the slot and the units digit the channel: 31 gives slot 3,
// channel 1. Units other than 0 or 1 (72, 12) and tens of 8 or more (82, 95) are rejected, as are
// negative and large codes.
TEST(ShellRules, ChannelCodes) {
    struct Row {
        intptr_t code;
        bool ok;
        int slot, channel;
    } rows[] = {{31, true, 3, 1}, {0, true, 0, 0}, {71, true, 7, 1}, {70, true, 7, 0}, {95, false, 0, 0},
                {82, false, 0, 0}, {-1, false, 0, 0}, {12, false, 0, 0}, {72, false, 0, 0}, {1000000, false, 0, 0}};
    for (const Row& r : rows) {
        // -9 is a sentinel, so a failed split can be shown to leave the outputs untouched.
        int s = -9, ch = -9;
        EXPECT_EQ(SplitChannelCode(r.code, s, ch), r.ok) << r.code;
        if (r.ok) {
            EXPECT_EQ(s, r.slot);
            EXPECT_EQ(ch, r.channel);
        } else {
            EXPECT_EQ(s, -9);  // untouched
        }
    }
}

TEST(NewTracePacer, AtMostOneRefreshPer100ms) {
    uint32_t last = 0;
    // The pacer takes last by reference and writes each refresh time into it.
    NewTracePacer p(last);
    int refreshes = 0;
    const uint32_t t0 = 5000;
    // 100 posts 10 ms apart; a refresh needs a gap above 100, so refreshes land at 5000, 5110,
    // 5220 and so on up to 5990, which is 10 of them.
    for (uint32_t t = t0; t < t0 + 1000; t += 10) refreshes += p.OnPost(t);
    EXPECT_GE(refreshes, 9);
    EXPECT_LE(refreshes, 10);

    // Exactly 100 ms after the last refresh: none (the difference must exceed 100).
    uint32_t l2 = 1000;
    NewTracePacer q(l2);
    EXPECT_FALSE(q.OnPost(1100));
    EXPECT_EQ(l2, 1000u);
    EXPECT_TRUE(q.OnPost(1101));
    EXPECT_EQ(l2, 1101u);
}

TEST(NewTracePacer, TickWrapAndTrailingRefresh) {
    uint32_t last = 0xFFFFFFF0u;
    NewTracePacer p(last);
    EXPECT_TRUE(p.OnPost(0x00000060u));  // 0x70 = 112 ms across the wrap
    // A burst, then silence: a trailing pass refreshes within 100 ms of the last post.
    uint32_t t = 0x100;
    // 0x100 is 160 ms after the refresh at 0x60, so the first post refreshes. The other 29 fall
    // within 87 ms of it and leave a refresh pending.
    for (int i = 0; i < 30; ++i, t += 3) p.OnPost(t);
    const uint32_t lastPost = t - 3;
    ASSERT_TRUE(p.Pending());
    // The trailing pass must fire between 1 and 101 ms after the final post.
    const uint32_t delay = p.TrailingDelay(lastPost);
    EXPECT_GE(delay, 1u);
    EXPECT_LE(delay, 101u);
    EXPECT_TRUE(p.OnTrailing(lastPost + delay));
    EXPECT_FALSE(p.Pending());
    EXPECT_LE(lastPost + delay - lastPost, 101u);
    // Once the pending refresh is done, a late trailing call does nothing and TrailingDelay
    // reports 0, meaning no pass is due.
    EXPECT_FALSE(p.OnTrailing(lastPost + delay + 500));  // nothing pending any more
    EXPECT_EQ(p.TrailingDelay(lastPost + 600), 0u);
}

TEST(RecentFileList, FourNewestFirstAndTheProfileRoundTrip) {
    RecentFileList r;
    for (const char* p : {"/a.rd3", "/b.rd3", "/c.rd3", "/d.rd3", "/e.rd3"}) r.Add(p);
    // Only the four newest are kept, newest first, so /a.rd3 drops out.
    EXPECT_EQ(r.Entries(), (std::vector<std::string>{"/e.rd3", "/d.rd3", "/c.rd3", "/b.rd3"}));
    // Re-adding an existing path moves it to the front without duplicating it.
    r.Add("/c.rd3");
    EXPECT_EQ(r.Entries(), (std::vector<std::string>{"/c.rd3", "/e.rd3", "/d.rd3", "/b.rd3"}));
    r.Remove(std::string("/e.rd3"));
    // An empty path is not added: after the removal the size stays 3.
    r.Add("");
    EXPECT_EQ(r.Size(), 3u);

    MemoryProfileStore store;
    store.WriteProfileString(RecentFileList::kSection, "File4", "/stale.rd3");
    ASSERT_TRUE(r.Save(store));
    // Saving three entries deletes the stale File4 key rather than leaving it behind.
    EXPECT_FALSE(store.HasEntry(RecentFileList::kSection, "File4"));
    RecentFileList back;
    back.Load(store);
    EXPECT_EQ(back.Entries(), r.Entries());
}

TEST(RecentFileList, MalformedProfileKeepsAtMostFourValidEntries) {
    MemoryProfileStore store;
    const char* s = RecentFileList::kSection;
    store.WriteProfileString(s, "File1", "");
    store.WriteProfileString(s, "File2", "/x y/ü.rd3");
    store.WriteProfileString(s, "File3", "/x y/ü.rd3");
    store.WriteProfileString(s, "File4", std::string(5000, 'a'));
    store.WriteProfileString(s, "File5", "/ignored.rd3");
    store.WriteProfileInt(s, "Other", 7);
    RecentFileList r;
    r.Load(store);
    // The empty File1, the duplicate File3, the 5000-character File4, File5 (beyond four) and the
    // integer key are all not kept, leaving one entry.
    EXPECT_EQ(r.Entries(), std::vector<std::string>{"/x y/ü.rd3"});
}
