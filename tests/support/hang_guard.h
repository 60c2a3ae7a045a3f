#pragma once
// A bound on a call that should return, for tests that wait on a state and must not stall the run instead.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <type_traits>

namespace gpr::test {

// Runs f and returns what it returns. Should f not return within the bound, the process aborts with the
// message: a hang guard, so that a fault shows as a failure and not as a stalled run. The bound is far
// beyond any normal duration and is never what a test checks.
template <class F>
auto WithHangGuard(const char* what, F&& f, std::chrono::seconds bound = std::chrono::seconds(120)) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread guard([&] {
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, bound, [&] { return done; })) {
            std::fprintf(stderr, "hang guard: %s did not return\n", what);
            std::abort();
        }
    });
    auto finish = [&] {
        {
            std::lock_guard lock(m);
            done = true;
        }
        cv.notify_one();
        guard.join();
    };
    if constexpr (std::is_void_v<decltype(f())>) {
        f();
        finish();
    } else {
        auto r = f();
        finish();
        return r;
    }
}

}  // namespace gpr::test
