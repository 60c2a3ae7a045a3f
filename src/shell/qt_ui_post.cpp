#include "shell/qt_ui_post.h"

#include <QCoreApplication>
#include <QEvent>

namespace gpr {

namespace {
const QEvent::Type kUiPostEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class UiPostEvent : public QEvent {
public:
    explicit UiPostEvent(const UiMessage& m) : QEvent(kUiPostEvent), msg(m) {}
    UiMessage msg;
};
}  // namespace

QtUiPost::QtUiPost(QObject* parent) : QObject(parent) {}

QtUiPost::~QtUiPost() { Close(); }

bool QtUiPost::Post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    std::lock_guard<std::mutex> lk(m_mutex);
    if (!m_open) return false;
    QCoreApplication::postEvent(this, new UiPostEvent({message, wParam, lParam}));
    return true;
}

void QtUiPost::SetHandler(uint32_t message, Handler handler) { m_handlers[message] = std::move(handler); }

void QtUiPost::ClearHandler(uint32_t message) { m_handlers.erase(message); }

void QtUiPost::Close() {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_open = false;
}

void QtUiPost::customEvent(QEvent* event) {
    if (event->type() != kUiPostEvent) return QObject::customEvent(event);
    const UiMessage& m = static_cast<UiPostEvent*>(event)->msg;
    auto it = m_handlers.find(m.message);
    if (it == m_handlers.end()) return;
    Handler copy = it->second;  // a handler may change the table
    copy(m.wParam, m.lParam);
}

}  // namespace gpr
