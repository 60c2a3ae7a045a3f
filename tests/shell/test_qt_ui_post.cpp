/*
 * Checks that posts made on any thread reach the handler registered for their message id on the
 * thread that created the QtUiPost, in post order per thread, and that ids with no handler are
 * dropped. Handlers run only when the event loop runs, never inside Post, and they keep running
 * inside a nested loop that a handler starts. Close makes later posts fail while letting queued
 * ones run. QtNotifier uses the same path: boxes asked for on a worker are queued to the
 * user-interface thread, and a question asked there comes back declined at once.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "resources/string_table.h"
#include "shell/qt_notifier.h"
#include "shell/qt_ui_post.h"

using namespace gpr;

namespace {
// Runs the event loop until pred holds or timeoutMs passes.
template <class P>
bool PumpUntil(P pred, int timeoutMs = 60000) {
    // Pumps in slices of at most 10 ms and returns the predicate's final value, so a condition met
    // during the last slice still counts.
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return pred();
}
}  // namespace

TEST(QtUiPost, PostsFromManyThreadsArriveOnTheUiThreadInOrderPerThread) {
    QtUiPost post;
    constexpr int kThreads = 4, kEach = 2000;
    constexpr uint32_t kMsg = WM_NEWTRACE, kOther = WM_POSITION;
    // Keyed by the wParam, which each worker sets to its own index, so every thread's sequence can
    // be checked on its own.
    std::map<uintptr_t, std::vector<intptr_t>> got;
    int wrongThread = 0, others = 0;
    QThread* ui = QThread::currentThread();
    post.SetHandler(kMsg, [&](uintptr_t w, intptr_t l) {
        if (QThread::currentThread() != ui) ++wrongThread;
        got[w].push_back(l);
    });
    post.SetHandler(kOther, [&](uintptr_t, intptr_t) { ++others; });

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&post, t] {
            for (int i = 0; i < kEach; ++i) {
                post.Post(kMsg, static_cast<uintptr_t>(t), i);
                if (i % 100 == 0) post.Post(kOther);
                post.Post(0x7777);  // no handler: dropped
            }
        });
    for (auto& th : threads) th.join();
    // Only kMsg is counted here; each thread's kOther posts come before its later kMsg posts, so
    // they have arrived by the time all 8000 kMsg have.
    ASSERT_TRUE(PumpUntil([&] {
        size_t n = 0;
        for (auto& [k, v] : got) n += v.size();
        return n == size_t(kThreads) * kEach;
    }));
    EXPECT_EQ(wrongThread, 0);
    // i % 100 == 0 holds for i = 0, 100, …, 1900, which is 20 times per thread, so 80 in all.
    EXPECT_EQ(others, kThreads * (kEach / 100));
    for (auto& [t, v] : got) {
        ASSERT_EQ(v.size(), size_t(kEach));
        // Position i must hold i: a single out-of-order delivery within one thread fails here.
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(v[i], i) << "thread " << t;
    }
}

// The worker keeps posting while the user-interface thread runs; the first handler runs a nested loop, as a
// message box does, and the rest must arrive inside it, in order. The ThreadSanitizer build checks the
// handover of each message and box between the threads.
TEST(QtUiPost, PostsAndBoxesFromARunningThreadReachNestedLoopsInOrder) {
    QtUiPost post;
    QtNotifier notifier;
    constexpr intptr_t kCount = 200;
    std::vector<intptr_t> got;
    std::vector<std::string> boxes;
    bool allInNestedLoop = false;
    // Atomic because the handler sets it on the user-interface thread while the worker spins on
    // it.
    std::atomic<bool> nestedRunning{false};
    notifier.SetBoxRunner([&](const Notice& n, QWidget*) {
        boxes.push_back(n.text);
        return Answer::Ok;
    });
    post.SetHandler(WM_POSITION, [&](uintptr_t, intptr_t l) {
        got.push_back(l);
        if (l != 0) return;
        nestedRunning = true;
        allInNestedLoop = PumpUntil([&] { return got.size() == size_t(kCount) && boxes.size() == 1; });
    });
    std::thread worker([&] {
        // Message 0 goes out first; the worker then waits until its handler is inside the nested
        // loop, so the other 199 posts and the box are all made while that loop runs.
        post.Post(WM_POSITION, 0, 0);
        while (!nestedRunning) std::this_thread::yield();
        for (intptr_t i = 1; i < kCount; ++i) {
            post.Post(WM_POSITION, 0, i);
            // The box is posted between position 100 and position 101.
            if (i == kCount / 2) notifier.PostText("from the worker");
        }
    });
    const bool all = PumpUntil([&] { return got.size() == size_t(kCount) && boxes.size() == 1; });
    // Joined only after pumping: the worker waits on nestedRunning, which is set only by a handler
    // that pumping runs, so joining first would never return.
    worker.join();
    ASSERT_TRUE(all);
    EXPECT_TRUE(allInNestedLoop);
    for (intptr_t i = 0; i < kCount; ++i) ASSERT_EQ(got[size_t(i)], i);
    EXPECT_EQ(boxes, std::vector<std::string>{"from the worker"});
}

// Posts already waiting behind the one whose handler runs a nested loop are not held back until it returns.
TEST(QtUiPost, PostsQueuedBehindANestedLoopRunInsideIt) {
    QtUiPost post;
    std::vector<intptr_t> got;
    bool restInNestedLoop = false;
    post.SetHandler(WM_POSITION, [&](uintptr_t, intptr_t l) {
        got.push_back(l);
        if (l == 0) restInNestedLoop = PumpUntil([&] { return got.size() == 3; });
    });
    // All three are queued before any event is processed, so 1 and 2 are already waiting when the
    // handler for 0 starts its loop.
    for (intptr_t i = 0; i < 3; ++i) post.Post(WM_POSITION, 0, i);
    ASSERT_TRUE(PumpUntil([&] { return got.size() == 3; }));
    EXPECT_TRUE(restInNestedLoop);
    EXPECT_EQ(got, (std::vector<intptr_t>{0, 1, 2}));
}

TEST(QtUiPost, HandlersRunInPostOrderAndCloseRefusesFurtherPosts) {
    QtUiPost post;
    std::vector<uint32_t> order;
    for (uint32_t m : {WM_NEWTRACE, WM_GPS_FIX, WM_MARKER_KEY + 2})
        post.SetHandler(m, [&order, m](uintptr_t, intptr_t) { order.push_back(m); });
    EXPECT_TRUE(post.Post(WM_GPS_FIX));
    EXPECT_TRUE(post.Post(WM_MARKER_KEY + 2));
    EXPECT_TRUE(post.Post(WM_NEWTRACE));
    EXPECT_TRUE(order.empty());  // nothing runs inside Post
    // Close comes after three accepted posts: those still run, and only the post after Close is
    // refused.
    post.Close();
    EXPECT_FALSE(post.Post(WM_NEWTRACE));
    ASSERT_TRUE(PumpUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<uint32_t>{WM_GPS_FIX, WM_MARKER_KEY + 2, WM_NEWTRACE}));
    // One more round of events shows that the refused post never arrives later.
    QCoreApplication::processEvents();
    EXPECT_EQ(order.size(), 3u);
}

TEST(QtUiPost, AHandlerMayReplaceItself) {
    QtUiPost post;
    int first = 0, second = 0;
    post.SetHandler(WM_POSITION, [&](uintptr_t, intptr_t) {
        ++first;
        // The replacement takes effect for the second post, which is already queued, so each
        // handler runs once.
        post.SetHandler(WM_POSITION, [&](uintptr_t, intptr_t) { ++second; });
    });
    post.Post(WM_POSITION);
    post.Post(WM_POSITION);
    ASSERT_TRUE(PumpUntil([&] { return first + second == 2; }));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST(QtNotifier, BoxesFromOtherThreadsAreQueuedToTheUiThread) {
    QtNotifier notifier;
    std::vector<Notice> shown;
    std::vector<bool> onUi;
    QThread* ui = QThread::currentThread();
    notifier.SetBoxRunner([&](const Notice& n, QWidget*) {
        shown.push_back(n);
        onUi.push_back(QThread::currentThread() == ui);
        return n.buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    });
    Answer offThread = Answer::Yes;
    std::thread worker([&] {
        notifier.PostText("Write to disk Error Disk is full");
        notifier.PostId(IDS_TOO_MANY_SAMPLES);
        offThread = notifier.ShowText("asked from a worker", {}, Buttons::YesNo);
    });
    worker.join();
    EXPECT_EQ(offThread, Answer::No);  // never waits for the UI thread; answers as declined
    // The box runner is called only on the user-interface thread, so nothing has run before the
    // loop is pumped.
    EXPECT_TRUE(shown.empty());
    ASSERT_TRUE(PumpUntil([&] { return shown.size() == 3; }));
    EXPECT_EQ(shown[0].text, "Write to disk Error Disk is full");
    // The string id is kept on the notice, and its text is filled in from the string table.
    EXPECT_EQ(shown[1].stringId, 57645u);
    EXPECT_EQ(shown[1].text, LoadStringText(IDS_TOO_MANY_SAMPLES));
    // The third notice is the worker's question; it is shown later, marked as posted, while the
    // worker already has its answer.
    EXPECT_TRUE(shown[2].posted);
    for (bool b : onUi) EXPECT_TRUE(b);

    // On the UI thread the box runs at once and its answer comes back.
    EXPECT_EQ(notifier.ShowText("question", {}, Buttons::YesNo), Answer::Yes);
    // On its own thread the runner is called synchronously, so the count rises before ShowText
    // returns.
    EXPECT_EQ(shown.size(), 4u);
}
