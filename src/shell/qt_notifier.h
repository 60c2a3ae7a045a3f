#pragma once
// The program's Notifier: message boxes on the user-interface thread. A box asked for from another thread
// is queued instead (no thread may wait for the user-interface thread) and answers as cancelled.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "platform/notifier.h"
#include "shell/ui_thread_queue.h"

namespace gpr {

class QtNotifier : public QObject, public Notifier {
public:
    // Shows one box and returns the answer; replaceable so that tests need no modal loop.
    using BoxRunner = std::function<Answer(const Notice&, QWidget* parent)>;

    // Create on the user-interface thread. parentFn gives the owner window of each box (may return null).
    explicit QtNotifier(std::function<QWidget*()> parentFn = {}, QObject* parent = nullptr);

    void SetBoxRunner(BoxRunner runner) { m_runner = std::move(runner); }
    // The box itself: a QMessageBox with the notice's text, caption, buttons and icon.
    static Answer RunMessageBox(const Notice& notice, QWidget* parent);

protected:
    Answer Show(const Notice& notice) override;
    void Post(const Notice& notice) override;

private:
    Answer ShowHere(const Notice& notice);

    std::function<QWidget*()> m_parentFn;
    BoxRunner m_runner;
    UiThreadQueue m_queue;
};

}  // namespace gpr
