/*
 * Tests the UI message queue, the scripted notifier and the string table through recording
 * doubles. Posts from several threads must keep each thread's own order, and Take must wait for a
 * post or its time limit. Message numbers must keep fixed values. The notifier records every
 * notice and answers as scripted.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/notifier.h"
#include "platform/ui_post.h"
#include "recording_notifier.h"
#include "recording_ui_post.h"

using namespace gpr;

TEST(UiPost, KeepsEachThreadsOrder) {
    RecordingUiPost q;
    constexpr int kThreads = 4, kEach = 2000;
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; ++t)
        ts.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) q.Post(WM_NEWTRACE, static_cast<uintptr_t>(t), i);
        });
    for (auto& t : ts) t.join();
    std::vector<intptr_t> last(kThreads, -1);
    size_t n = q.Pump([&](const UiMessage& m) {
        ASSERT_EQ(m.message, WM_NEWTRACE);
        EXPECT_EQ(m.lParam, last[m.wParam] + 1);
        last[m.wParam] = m.lParam;
    });
    EXPECT_EQ(n, static_cast<size_t>(kThreads * kEach));
}

TEST(UiPost, MessageNumbers) {
    EXPECT_EQ(WM_SELECT_CHANNEL, 0x0400u + 101);
    EXPECT_EQ(WM_NEWTRACE, 0x0400u + 110);
    EXPECT_EQ(WM_MARKER_KEY, 0x8000u + 31);
    // The marker keys span nine numbers, from WM_MARKER_KEY to WM_MARKER_KEY_LAST inclusive.
    EXPECT_EQ(WM_MARKER_KEY_LAST - WM_MARKER_KEY, 8u);
}

TEST(UiPost, TakeWaitsForAPost) {
    RecordingUiPost q;
    std::thread t([&] { q.Post(WM_GPS_FIX, 1, 2); });
    auto m = q.Take(2000);
    t.join();
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->message, WM_GPS_FIX);
    // The only post was already taken, so a 10 ms wait returns empty.
    EXPECT_FALSE(q.Take(10).has_value());
}

TEST(Notifier, RecordsAndAnswersAsScripted) {
    RecordingNotifier n;
    n.ScriptAnswers({Answer::No});
    EXPECT_EQ(n.ShowText("Do you want to end the test?", "", Buttons::YesNo), Answer::No);
    // Once the scripted answers run out, ShowText answers Yes.
    EXPECT_EQ(n.ShowText("again", "", Buttons::YesNo), Answer::Yes);
    n.PostText("later", "cap");
    auto all = n.Notices();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].text, "Do you want to end the test?");
    EXPECT_TRUE(all[2].posted);
    EXPECT_EQ(all[2].caption, "cap");
}

#include "resources/string_table.h"

TEST(StringTable, IdsAreUniqueAndUnknownIdsAreEmpty) {
    EXPECT_EQ(DuplicateStringIds(), 0u);
    EXPECT_EQ(LoadStringText(0xFFFFFFF0u), "");
    EXPECT_FALSE(HasString(0xFFFFFFF0u));
}
