/*
 * Runs one body on a std::thread that other threads can stop or nudge: RequestStop and Wake set
 * flags under m_mutex and notify m_cv, and WaitFor sleeps on m_cv until either flag is set. Start
 * resets both flags, so a stop from an earlier run does not end the new one.
 */
#include "platform/owned_thread.h"

namespace gpr {

bool OwnedThread::Start(Body body) {
    if (m_thread.joinable()) return false;
    m_stop.store(false, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_woken = false;
    }
    m_running.store(true, std::memory_order_release);
    m_thread = std::thread([this, body = std::move(body)]() mutable {
        body(*this);
        m_running.store(false, std::memory_order_release);
    });
    return true;
}

void OwnedThread::RequestStop() {
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        // Set under the mutex so the store cannot fall between WaitFor's check and its sleep and
        // lose the notify.
        m_stop.store(true, std::memory_order_release);
    }
    m_cv.notify_all();
}

void OwnedThread::Stop() {
    RequestStop();
    Join();
}

void OwnedThread::Join() {
    if (m_thread.joinable() && !IsCurrentThread()) m_thread.join();
}

bool OwnedThread::WaitFor(std::chrono::milliseconds ms) {
    std::unique_lock<std::mutex> lk(m_mutex);
    m_cv.wait_for(lk, ms, [this] { return m_stop.load(std::memory_order_acquire) || m_woken; });
    m_woken = false;
    return m_stop.load(std::memory_order_acquire);
}

void OwnedThread::Wake() {
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_woken = true;
    }
    m_cv.notify_all();
}

}  // namespace gpr
