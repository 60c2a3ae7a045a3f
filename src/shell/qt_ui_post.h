#pragma once
// The program's UiPost: posts are queued to the user-interface thread, which hands each message to the
// handler registered for its number. Posts arrive in the order they were made.
#include <QObject>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "platform/ui_post.h"
#include "shell/ui_thread_queue.h"

namespace gpr {

class QtUiPost : public QObject, public UiPost {
public:
    using Handler = std::function<void(uintptr_t wParam, intptr_t lParam)>;

    // Create on the user-interface thread.
    explicit QtUiPost(QObject* parent = nullptr);
    ~QtUiPost() override;

    // Any thread. False once Close() has run.
    bool Post(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) override;

    // User-interface thread. Messages without a handler are dropped.
    void SetHandler(uint32_t message, Handler handler);
    void ClearHandler(uint32_t message);
    // Refuses further posts; queued ones are still delivered while the object lives.
    void Close();

private:
    void Deliver(const UiMessage& m);

    std::mutex m_mutex;
    bool m_open = true;
    std::unordered_map<uint32_t, Handler> m_handlers;  // user-interface thread only
    UiThreadQueue m_queue;  // last: dropped, with what it still holds, before the handlers
};

}  // namespace gpr
