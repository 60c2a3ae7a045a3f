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
    // Answers the box or dialog that is up as cancelled, so that a way down never waits for the operator.
    void DismissOpenBox();
    // While quiet, boxes are not shown and answer as cancelled (the rest of a start-up that a signal ended).
    void SetQuiet(bool quiet) { m_bQuiet = quiet; }
    bool Quiet() const { return m_bQuiet; }
    // True while a box runs on the user-interface thread (its own event loop is then on the stack).
    bool ShowingBox() const { return m_nShowing > 0; }
    // Called each time the last box that was up has returned to the code that showed it.
    void SetAfterLastBox(std::function<void()> fn) { m_afterLastBox = std::move(fn); }
    // The box itself: a QMessageBox with the notice's text, caption, buttons and icon.
    static Answer RunMessageBox(const Notice& notice, QWidget* parent);

protected:
    Answer Show(const Notice& notice) override;
    void Post(const Notice& notice) override;

private:
    Answer ShowHere(const Notice& notice);

    std::function<QWidget*()> m_parentFn;
    BoxRunner m_runner;
    std::function<void()> m_afterLastBox;
    int m_nShowing = 0;
    bool m_bQuiet = false;
    UiThreadQueue m_queue;
};

}  // namespace gpr
