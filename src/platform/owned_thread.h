#pragma once
// A thread that belongs to one object: started explicitly, stopped by a flag that also wakes any pending
// wait, and always joined before the owner goes away.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace gpr {

class OwnedThread {
public:
    using Body = std::function<void(OwnedThread&)>;

    OwnedThread() = default;
    ~OwnedThread() { Stop(); }
    OwnedThread(const OwnedThread&) = delete;
    OwnedThread& operator=(const OwnedThread&) = delete;

    // Starts the body on a new thread. Returns false when a thread is already running (joinable).
    bool Start(Body body);
    // Asks the body to end and wakes any WaitFor; does not wait.
    void RequestStop();
    // RequestStop, then join. Safe to call from any thread but the owned one, and more than once.
    void Stop();
    // Joins a thread whose body has ended (or waits for it to end).
    void Join();

    bool StopRequested() const { return m_stop.load(std::memory_order_acquire); }
    bool Joinable() const { return m_thread.joinable(); }
    bool Running() const { return m_running.load(std::memory_order_acquire); }
    bool IsCurrentThread() const { return m_thread.get_id() == std::this_thread::get_id(); }

    // Waits up to ms milliseconds or until a stop is requested. Returns true when a stop was requested.
    bool WaitFor(std::chrono::milliseconds ms);
    bool WaitForMs(long ms) { return WaitFor(std::chrono::milliseconds(ms)); }
    // Wakes a pending WaitFor without asking for a stop (the caller changed something the body waits on).
    void Wake();

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_woken = false;
};

}  // namespace gpr
