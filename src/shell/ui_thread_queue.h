#pragma once
// Runs functions on the user-interface thread, in the order they were queued, from any thread. The queue is
// our own (a std::mutex and an eventfd watched by a socket notifier), not Qt's posted events: Qt hands its
// events over under locks that ThreadSanitizer cannot see, so every object that crossed that way read as a
// race. Here the handover is a lock the checker sees. Queued functions also run inside nested event loops
// (a message box), as posted events did.
#include <QObject>
#include <QSocketNotifier>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace gpr {

class UiThreadQueue : public QObject {
public:
    // Create on the user-interface thread.
    explicit UiThreadQueue(QObject* parent = nullptr);
    ~UiThreadQueue() override;  // what is still queued is dropped

    // Any thread; never runs fn at once, even on the user-interface thread.
    void Push(std::function<void()> fn);

private:
    void RunQueued();
    void Wake();  // makes the user-interface thread's loop (or a nested one) call RunQueued

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_queue;
    int m_wakeFd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace gpr
