/*
 * Queues numbered messages from any thread onto the user-interface thread, where Deliver looks up
 * the handler registered for the number and calls it. Close stops new posts from being accepted.
 */
#include "shell/qt_ui_post.h"

namespace gpr {

QtUiPost::QtUiPost(QObject* parent) : QObject(parent) {}

QtUiPost::~QtUiPost() { Close(); }

bool QtUiPost::Post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    std::lock_guard<std::mutex> lk(m_mutex);
    // The flag is read under the same mutex that Close takes, so no post is queued after Close has
    // returned.
    if (!m_open) return false;
    const UiMessage m{message, wParam, lParam};
    m_queue.Push([this, m] { Deliver(m); });
    return true;
}

void QtUiPost::SetHandler(uint32_t message, Handler handler) { m_handlers[message] = std::move(handler); }

void QtUiPost::ClearHandler(uint32_t message) { m_handlers.erase(message); }

void QtUiPost::Close() {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_open = false;
}

void QtUiPost::Deliver(const UiMessage& m) {
    auto it = m_handlers.find(m.message);
    if (it == m_handlers.end()) return;
    Handler copy = it->second;  // a handler may change the table
    copy(m.wParam, m.lParam);
}

}  // namespace gpr
