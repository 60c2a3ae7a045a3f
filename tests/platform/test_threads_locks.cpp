#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "hang_guard.h"
#include "platform/clock.h"
#include "platform/critical_section.h"
#include "platform/owned_thread.h"

using namespace gpr;
using gpr::test::WithHangGuard;

TEST(CriticalSection, SameThreadReentersAndOtherThreadWaits) {
    CCriticalSection cs;
    ScopedLock outer(cs);
    {
        ScopedLock inner(cs);  // would deadlock with a plain mutex
    }
    std::atomic<bool> got{false};
    std::thread t([&] {
        ScopedLock l(cs);
        got = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(got.load());
    outer.Unlock();
    t.join();
    EXPECT_TRUE(got.load());
}

// A lock pointer that was never wired stops a debug build at once instead of running unguarded.
TEST(CriticalSection, NullLockIsRefusedInDebugBuilds) {
#ifdef NDEBUG
    GTEST_SKIP() << "checked in debug builds only";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CCriticalSection* unwired = nullptr;
    EXPECT_DEATH({ ScopedLock l(unwired); }, "null lock");
#endif
}

TEST(OwnedThread, StopWakesAPendingWaitAndJoins) {
    OwnedThread th;
    std::atomic<int> passes{0};
    std::atomic<bool> waiting{false};
    // A wait far longer than the hang guard: Stop returns only if it wakes the wait.
    ASSERT_TRUE(th.Start([&](OwnedThread& self) {
        waiting = true;
        while (!self.WaitFor(std::chrono::hours(24))) ++passes;
    }));
    EXPECT_FALSE(th.Start([](OwnedThread&) {}));  // one thread at a time
    while (!waiting) std::this_thread::yield();
    WithHangGuard("OwnedThread::Stop", [&] { th.Stop(); });
    EXPECT_FALSE(th.Joinable());
    EXPECT_FALSE(th.Running());
    EXPECT_EQ(passes.load(), 0);
    // It can be started again after the join.
    std::atomic<bool> ran{false};
    ASSERT_TRUE(th.Start([&](OwnedThread&) { ran = true; }));
    th.Join();
    EXPECT_TRUE(ran.load());
}

TEST(OwnedThread, DestructorJoins) {
    std::atomic<bool> ended{false};
    {
        OwnedThread th;
        th.Start([&](OwnedThread& self) {
            while (!self.StopRequested()) self.WaitFor(std::chrono::milliseconds(5));
            ended = true;
        });
    }
    EXPECT_TRUE(ended.load());
}

TEST(Clock, TickDifferenceSurvivesTheWrap) {
    SetTickOffsetForTest(0xFFFFFFF0u);
    uint32_t before = GetTickCount();
    SleepMs(40);
    uint32_t after = GetTickCount();
    SetTickOffsetForTest(GetTickCount());  // leave it near the real value for other tests
    EXPECT_LT(after, before);  // wrapped
    EXPECT_GE(TickElapsed(before, after), 40u);
    EXPECT_LT(TickElapsed(before, after), 2000u);
}

TEST(Clock, LocalTimeFieldsInRange) {
    LocalTime t = GetLocalTime();
    EXPECT_GE(t.year, 2020);
    EXPECT_TRUE(t.month >= 1 && t.month <= 12);
    EXPECT_TRUE(t.millisecond >= 0 && t.millisecond <= 999);
}
