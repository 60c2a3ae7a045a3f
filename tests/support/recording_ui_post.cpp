/*
 * Queues posts from any thread under one mutex for the test thread to take. Post wakes waiters
 * through the condition variable. TryTake, Take, TakeAll and Pump remove messages in FIFO order.
 */
#include "recording_ui_post.h"

#include <chrono>

namespace gpr {

bool RecordingUiPost::Post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_queue.push_back({message, wParam, lParam});
    }
    // The notify comes after the lock is released, so a woken waiter does not block again on the
    // mutex.
    m_cv.notify_all();
    return true;
}

std::optional<UiMessage> RecordingUiPost::TryTake() {
    std::lock_guard<std::mutex> lk(m_mutex);
    if (m_queue.empty()) return std::nullopt;
    UiMessage m = m_queue.front();
    m_queue.pop_front();
    return m;
}

std::optional<UiMessage> RecordingUiPost::Take(int timeoutMs) {
    std::unique_lock<std::mutex> lk(m_mutex);
    // The predicate covers spurious wakeups and a message already queued before the wait began.
    if (!m_cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [this] { return !m_queue.empty(); }))
        return std::nullopt;
    UiMessage m = m_queue.front();
    m_queue.pop_front();
    return m;
}

std::deque<UiMessage> RecordingUiPost::TakeAll() {
    std::lock_guard<std::mutex> lk(m_mutex);
    std::deque<UiMessage> out;
    // Swapping empties the queue in one step under the lock.
    out.swap(m_queue);
    return out;
}

size_t RecordingUiPost::Size() const {
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_queue.size();
}

size_t RecordingUiPost::Pump(const std::function<void(const UiMessage&)>& handler) {
    size_t n = 0;
    // Each message is taken separately and the handler runs unlocked, so it may post; posts added
    // meanwhile are handled in this same call.
    while (auto m = TryTake()) {
        handler(*m);
        ++n;
    }
    return n;
}

}  // namespace gpr
