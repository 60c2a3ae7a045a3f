#pragma once
// The program's Notifier: message boxes on the user-interface thread. A box asked for from another thread
// is queued instead (no thread may wait for the user-interface thread) and answers as cancelled.
// A box that only informs (one OK button) stands beside the program once the main window exists: it is
// shown without a loop of its own, so nothing waits for the operator to close it (remote commands, the
// measurement), and each such notice gets its own window. Questions, and every box while a dialog, box or
// menu is up, run modally through the dialog runner, which knows that their loop is up. What a box says
// reaches the quiet report whenever the operator cannot have read it: shown while quiet, ended by a signal,
// standing unanswered at the way down, or queued and never shown. A standing box never takes the keyboard
// from the main window (it opens without activation, and its keys count as the main window's), and only a
// few stand at once: further notices fold into one window that lists them, newest first.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "dialogs/dialog_runner.h"
#include "platform/notifier.h"
#include "shell/ui_thread_queue.h"

class QMessageBox;

namespace gpr {

class QtNotifier : public QObject, public Notifier {
public:
    // Shows one box and returns the answer; replaceable so that tests need no modal loop.
    using BoxRunner = std::function<Answer(const Notice&, QWidget* parent)>;
    // Opens one standing box and returns its window (null: nothing stands, the notice counts as read);
    // replaceable so that tests can record notices without windows.
    using StandingOpener = std::function<QWidget*(const Notice&, QWidget* parent)>;

    // Create on the user-interface thread. parentFn gives the owner window of each box (may return null).
    explicit QtNotifier(std::function<QWidget*()> parentFn = {}, QObject* parent = nullptr);
    ~QtNotifier() override;

    // The box itself, as the runner builds it; replaceable for a notifier without an application.
    void SetBoxRunner(BoxRunner runner) { m_runner = std::move(runner); }
    void SetStandingOpener(StandingOpener opener) { m_openStanding = std::move(opener); }
    // The runner every box goes through; null: boxes run directly.
    void SetDialogs(DialogRunner* dialogs) { m_dialogs = dialogs; }
    // While quiet, boxes are not shown and answer as cancelled (the rest of a start-up that a signal ended, a
    // close that a signal began); what they would have said goes to the quiet report. Turning quiet ends the
    // boxes that stand, their texts to the report too.
    void SetQuiet(bool quiet);
    bool Quiet() const { return m_bQuiet; }
    void SetQuietReport(std::function<void(const Notice&)> report) { m_quietReport = std::move(report); }
    // Whether boxes that only inform may stand (on from the start). The way down turns it off: once the
    // program's loop has ended, a standing box would never be seen, so the exit's boxes run modally again.
    void SetStandingAllowed(bool allowed) { m_bStandingAllowed = allowed; }
    // Every box shown goes here first (the log keeps what the operator was told, and when).
    void SetShownReport(std::function<void(const Notice&)> report) { m_shownReport = std::move(report); }
    // The window title of a notice without a caption of its own; empty: the program's title.
    void SetCaptionFor(std::function<std::string(const Notice&)> captionFor) { m_captionFor = std::move(captionFor); }
    // Windows of their own at most; the notices beyond stand in one more window that lists them.
    static constexpr size_t kMaxStandingWindows = 3;
    // The notices whose boxes stand now, unanswered (folded ones included).
    size_t StandingCount() const { return m_standing.size() + m_folded.size(); }
    // The windows that stand now.
    size_t StandingWindows() const;
    // Marks a standing box: its keys are the main window's (see IsFirstReceiver).
    static constexpr const char* kStandingProperty = "gprStandingNotice";
    // Ends every standing box and drops every queued notice; what each said goes to the quiet report.
    void ReportUnread();

    // A box's answer as the runner carries it, and back (0: cancelled, the box's safe answer).
    static DialogResult BoxResult(Answer answer) { return DialogResult{static_cast<int>(answer) + 1, {}}; }
    static Answer BoxAnswer(const DialogResult& result, Buttons buttons);
    // The box as both ways show it: the notice's text as plain text (a name may hold markup), caption,
    // buttons, default button and icon.
    static QMessageBox* MakeMessageBox(const Notice& notice, QWidget* parent);
    // The modal box: runs MakeMessageBox's box and gives the answer.
    static Answer RunMessageBox(const Notice& notice, QWidget* parent);
    // The standing box: MakeMessageBox's box, non-modal, shown, freed when closed.
    static QWidget* OpenStandingBox(const Notice& notice, QWidget* parent);

protected:
    Answer Show(const Notice& notice) override;
    void Post(const Notice& notice) override;

private:
    struct Standing {
        QPointer<QWidget> box;  // null once its owner window took it along
        Notice notice;
    };
    Answer ShowHere(const Notice& notice);
    Notice WithCaption(const Notice& asked) const;
    bool MayStand(const Notice& notice, QWidget* parent) const;
    void ShowStanding(const Notice& notice, QWidget* parent);
    void OpenStanding(const Notice& notice, QWidget* parent);
    void ShowPosted();
    void Fold(const Notice& notice, QWidget* parent);
    static void Cascade(QWidget* box, const QWidget* below);
    void EndStanding();
    void Report(const Notice& notice) const;

    std::function<QWidget*()> m_parentFn;
    BoxRunner m_runner;
    StandingOpener m_openStanding;
    std::function<void(const Notice&)> m_quietReport;
    DialogRunner* m_dialogs = nullptr;
    bool m_bQuiet = false;
    bool m_bStandingAllowed = true;
    std::function<void(const Notice&)> m_shownReport;
    std::function<std::string(const Notice&)> m_captionFor;
    std::vector<Standing> m_standing;
    // The notices beyond the windows of their own, newest first, and the one window that lists them.
    std::deque<Notice> m_folded;
    QPointer<QWidget> m_foldBox;
    // Notices posted from any thread and not yet shown, in their order.
    std::mutex m_postedMutex;
    std::deque<Notice> m_posted;
    UiThreadQueue m_queue;
};

}  // namespace gpr
