#pragma once
// The program's Notifier: message boxes on the user-interface thread. A box asked for from another thread
// is queued instead (no thread may wait for the user-interface thread) and answers as cancelled. Every box
// runs through the dialog runner, which knows that its loop is up.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "dialogs/dialog_runner.h"
#include "platform/notifier.h"
#include "shell/ui_thread_queue.h"

namespace gpr {

class QtNotifier : public QObject, public Notifier {
public:
    // Shows one box and returns the answer; replaceable so that tests need no modal loop.
    using BoxRunner = std::function<Answer(const Notice&, QWidget* parent)>;

    // Create on the user-interface thread. parentFn gives the owner window of each box (may return null).
    explicit QtNotifier(std::function<QWidget*()> parentFn = {}, QObject* parent = nullptr);

    // The box itself, as the runner builds it; replaceable for a notifier without an application.
    void SetBoxRunner(BoxRunner runner) { m_runner = std::move(runner); }
    // The runner every box goes through; null: boxes run directly.
    void SetDialogs(DialogRunner* dialogs) { m_dialogs = dialogs; }
    // While quiet, boxes are not shown and answer as cancelled (the rest of a start-up that a signal ended, a
    // close that a signal began); what they would have said goes to the quiet report.
    void SetQuiet(bool quiet) { m_bQuiet = quiet; }
    bool Quiet() const { return m_bQuiet; }
    void SetQuietReport(std::function<void(const Notice&)> report) { m_quietReport = std::move(report); }
    // A box's answer as the runner carries it, and back (0: cancelled, the box's safe answer).
    static DialogResult BoxResult(Answer answer) { return DialogResult{static_cast<int>(answer) + 1, {}}; }
    static Answer BoxAnswer(const DialogResult& result, Buttons buttons);
    // The box itself: a QMessageBox with the notice's text, caption, buttons and icon.
    static Answer RunMessageBox(const Notice& notice, QWidget* parent);

protected:
    Answer Show(const Notice& notice) override;
    void Post(const Notice& notice) override;

private:
    Answer ShowHere(const Notice& notice);

    std::function<QWidget*()> m_parentFn;
    BoxRunner m_runner;
    std::function<void(const Notice&)> m_quietReport;
    DialogRunner* m_dialogs = nullptr;
    bool m_bQuiet = false;
    UiThreadQueue m_queue;
};

}  // namespace gpr
