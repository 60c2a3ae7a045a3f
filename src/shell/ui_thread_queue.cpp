#include "shell/ui_thread_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QMetaObject>
#include <cstdint>

namespace gpr {

UiThreadQueue::UiThreadQueue(QObject* parent) : QObject(parent) {
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) return;  // Push falls back to a queued call
    m_notifier = std::make_unique<QSocketNotifier>(m_wakeFd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { RunQueued(); });
}

UiThreadQueue::~UiThreadQueue() {
    m_notifier.reset();
    if (m_wakeFd >= 0) close(m_wakeFd);
}

void UiThreadQueue::Push(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_queue.push_back(std::move(fn));
    }
    Wake();
}

void UiThreadQueue::RunQueued() {
    if (m_wakeFd >= 0) {
        uint64_t count;
        [[maybe_unused]] ssize_t n = read(m_wakeFd, &count, sizeof count);
    }
    // Only what is queued now: a function that queues more gets a later pass, so a steady stream of posts
    // cannot keep the loop from painting. A nested loop inside fn may run later entries first; the order holds.
    size_t n;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        n = m_queue.size();
    }
    for (; n > 0; --n) {
        std::function<void()> fn;
        bool more = false;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            if (m_queue.empty()) return;
            fn = std::move(m_queue.front());
            m_queue.pop_front();
            more = !m_queue.empty();
        }
        // fn may run a nested loop (a message box): the entries behind it must reach that loop too.
        if (more) Wake();
        fn();
    }
}

void UiThreadQueue::Wake() {
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(m_wakeFd, &one, sizeof one);  // only fails at a counter of 2^64-2
    } else {
        QMetaObject::invokeMethod(this, [this] { RunQueued(); }, Qt::QueuedConnection);
    }
}

}  // namespace gpr
