#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/ui_post.h"

namespace gpr {

// A thread-safe FIFO that keeps the posts for the test (or a headless controller) to take.
class RecordingUiPost : public UiPost {
public:
    bool Post(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) override;
    std::optional<UiMessage> TryTake();
    // Waits up to timeoutMs for a message.
    std::optional<UiMessage> Take(int timeoutMs);
    std::deque<UiMessage> TakeAll();
    size_t Size() const;
    // Runs handler for every queued message (and those posted meanwhile) until the queue is empty.
    size_t Pump(const std::function<void(const UiMessage&)>& handler);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<UiMessage> m_queue;
};

}  // namespace gpr
