#include "shell/qt_notifier.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QThread>
#include <memory>
#include <utility>

#include "resources/string_table.h"

namespace gpr {

namespace {
Answer SafeAnswer(Buttons b) {
    switch (b) {
        case Buttons::Ok: return Answer::Ok;
        case Buttons::YesNo: return Answer::No;
        case Buttons::OkCancel:
        case Buttons::YesNoCancel: return Answer::Cancel;
    }
    return Answer::Cancel;
}
}  // namespace

QtNotifier::QtNotifier(std::function<QWidget*()> parentFn, QObject* parent)
    : QObject(parent),
      m_parentFn(std::move(parentFn)),
      m_runner(&QtNotifier::RunMessageBox),
      m_openStanding(&QtNotifier::OpenStandingBox) {}

QtNotifier::~QtNotifier() {
    for (Standing& s : m_standing) delete s.box.data();
    delete m_foldBox.data();
}

size_t QtNotifier::StandingWindows() const {
    size_t n = m_foldBox ? 1 : 0;
    for (const Standing& s : m_standing) n += s.box ? 1 : 0;
    return n;
}

QMessageBox* QtNotifier::MakeMessageBox(const Notice& notice, QWidget* parent) {
    auto* box = new QMessageBox(parent);
    box->setWindowTitle(QString::fromStdString(notice.caption.empty() ? LoadStringText(IDS_APP_TITLE)
                                                                      : notice.caption));
    // A file or folder name can hold anything but "/": shown as typed, never as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdString(notice.text));
    switch (notice.icon) {
        case Icon::None: break;
        case Icon::Information: box->setIcon(QMessageBox::Information); break;
        case Icon::Warning: box->setIcon(QMessageBox::Warning); break;
        case Icon::Error: box->setIcon(QMessageBox::Critical); break;
        case Icon::Question: box->setIcon(QMessageBox::Question); break;
    }
    switch (notice.buttons) {
        case Buttons::Ok: box->setStandardButtons(QMessageBox::Ok); break;
        case Buttons::YesNo: box->setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        case Buttons::OkCancel: box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case Buttons::YesNoCancel:
            box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
    }
    if (notice.defaultAnswer) {
        switch (*notice.defaultAnswer) {
            case Answer::Ok: box->setDefaultButton(QMessageBox::Ok); break;
            case Answer::Cancel: box->setDefaultButton(QMessageBox::Cancel); break;
            case Answer::Yes: box->setDefaultButton(QMessageBox::Yes); break;
            case Answer::No: box->setDefaultButton(QMessageBox::No); break;
        }
    }
    return box;
}

Answer QtNotifier::RunMessageBox(const Notice& notice, QWidget* parent) {
    const std::unique_ptr<QMessageBox> box(MakeMessageBox(notice, parent));
    switch (box->exec()) {
        case QMessageBox::Ok: return Answer::Ok;
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        default: return SafeAnswer(notice.buttons);
    }
}

QWidget* QtNotifier::OpenStandingBox(const Notice& notice, QWidget* parent) {
    QMessageBox* box = MakeMessageBox(notice, parent);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The recording behind it goes on: marker keys, F5 and F6 stay with the main window. The operator
    // clicks it (or focuses it and presses Enter) to answer.
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->setProperty(kStandingProperty, true);
    box->show();
    return box;
}

Answer QtNotifier::BoxAnswer(const DialogResult& result, Buttons buttons) {
    switch (result.code) {
        case 1: return Answer::Ok;
        case 2: return Answer::Cancel;
        case 3: return Answer::Yes;
        case 4: return Answer::No;
        default: return SafeAnswer(buttons);
    }
}

void QtNotifier::Report(const Notice& notice) const {
    if (m_quietReport) m_quietReport(notice);
}

void QtNotifier::EndStanding() {
    std::vector<Standing> standing = std::exchange(m_standing, {});
    std::deque<Notice> folded = std::exchange(m_folded, {});
    for (Standing& s : standing) {
        Report(s.notice);
        if (s.box) s.box->close();
    }
    for (const Notice& n : folded) Report(n);
    if (m_foldBox) m_foldBox->close();
}

void QtNotifier::SetQuiet(bool quiet) {
    m_bQuiet = quiet;
    // Nobody is asked any more: what still stands will not be read.
    if (quiet) EndStanding();
}

void QtNotifier::ReportUnread() {
    EndStanding();
    std::deque<Notice> posted;
    {
        std::lock_guard<std::mutex> lock(m_postedMutex);
        posted.swap(m_posted);
    }
    for (const Notice& n : posted) Report(n);
}

bool QtNotifier::MayStand(const Notice& notice, QWidget* parent) const {
    // Before the main window there is nothing to stand over (the window would cover the box); inside a
    // loop the box belongs to what is up, which holds everything anyway, and is answered there.
    return m_bStandingAllowed && notice.buttons == Buttons::Ok && parent && !(m_dialogs && m_dialogs->InLoop());
}

namespace {
bool SameNotice(const Notice& a, const Notice& b) { return a.text == b.text && a.caption == b.caption; }

// The folded notices' window text: the newest first, so many of them, the rest counted (the log has all).
constexpr size_t kFoldedListed = 12;
std::string FoldedText(const std::deque<Notice>& folded) {
    std::string text = std::to_string(folded.size()) + " further notices, the newest first:";
    for (size_t i = 0; i < folded.size() && i < kFoldedListed; ++i) text += "\n\n" + folded[i].text;
    if (folded.size() > kFoldedListed)
        text += "\n\n... and " + std::to_string(folded.size() - kFoldedListed) + " older ones, all in the log.";
    return text;
}
}  // namespace

void QtNotifier::Cascade(QWidget* box, const QWidget* below) {
    // A little down and right of the one before: the operator sees that several stand.
    constexpr int kStep = 28;
    if (below && below->isVisible()) box->move(below->pos() + QPoint(kStep, kStep));
}

void QtNotifier::Fold(const Notice& notice, QWidget* parent) {
    m_folded.push_front(notice);
    Notice list;
    list.text = FoldedText(m_folded);
    list.icon = Icon::Warning;
    if (auto* box = qobject_cast<QMessageBox*>(m_foldBox.data())) {
        box->setText(QString::fromStdString(list.text));
        return;
    }
    if (m_foldBox) m_foldBox->close();
    QWidget* last = m_standing.empty() ? nullptr : m_standing.back().box.data();
    m_foldBox = m_openStanding ? m_openStanding(list, parent) : nullptr;
    if (m_foldBox) Cascade(m_foldBox, last);
    if (!m_foldBox) {
        m_folded.clear();  // nothing stands: read, as for a window of its own
        return;
    }
    // Its OK reads all it lists.
    if (auto* dialog = qobject_cast<QDialog*>(m_foldBox.data()))
        connect(dialog, &QDialog::finished, this, [this, dialog] {
            if (m_foldBox != dialog) return;
            m_folded.clear();
            m_foldBox = nullptr;
        });
}

void QtNotifier::OpenStanding(const Notice& notice, QWidget* parent) {
    // The same notice again (a command repeated while its failure stands): the one window is enough.
    for (const Standing& s : m_standing)
        if (s.box && SameNotice(s.notice, notice)) {
            s.box->raise();
            return;
        }
    for (const Notice& n : m_folded)
        if (SameNotice(n, notice)) return;
    size_t own = 0;
    for (const Standing& s : m_standing) own += s.box ? 1 : 0;
    if (own >= kMaxStandingWindows) {
        Fold(notice, parent);
        return;
    }
    QWidget* last = m_standing.empty() ? nullptr : m_standing.back().box.data();
    QWidget* box = m_openStanding ? m_openStanding(notice, parent) : nullptr;
    if (!box) return;
    Cascade(box, last);
    m_standing.push_back({box, notice});
    // The operator's OK (or its close box): read. A box that goes with its owner window stays listed, unread.
    if (auto* dialog = qobject_cast<QDialog*>(box))
        connect(dialog, &QDialog::finished, this, [this, box] {
            std::erase_if(m_standing, [box](const Standing& s) { return s.box == box; });
        });
}

void QtNotifier::ShowStanding(const Notice& notice, QWidget* parent) {
    if (!m_dialogs) {
        OpenStanding(notice, parent);
        return;
    }
    m_dialogs->Open({DialogId::MessageBox, parent, &notice, [this, &notice](QWidget* p) {
                         OpenStanding(notice, p);
                         return BoxResult(Answer::Ok);
                     }});
}

Notice QtNotifier::WithCaption(const Notice& asked) const {
    Notice notice = asked;
    if (notice.caption.empty() && m_captionFor) notice.caption = m_captionFor(asked);
    return notice;
}

Answer QtNotifier::ShowHere(const Notice& asked) {
    const Notice notice = WithCaption(asked);
    if (m_bQuiet || (m_dialogs && m_dialogs->Cancelled())) {
        Report(notice);
        return SafeAnswer(notice.buttons);
    }
    if (m_shownReport) m_shownReport(notice);
    QWidget* parent = m_parentFn ? m_parentFn() : nullptr;
    if (MayStand(notice, parent)) {
        ShowStanding(notice, parent);
        return Answer::Ok;
    }
    if (!m_dialogs) return m_runner(notice, parent);
    const DialogResult result = m_dialogs->Run(
        {DialogId::MessageBox, parent, &notice, [this, &notice](QWidget* p) { return BoxResult(m_runner(notice, p)); }});
    // A box ended by a shut-down gives its safe answer, whatever the loop returned; the operator may not
    // have read it.
    if (m_dialogs->Cancelled()) {
        Report(notice);
        return SafeAnswer(notice.buttons);
    }
    return BoxAnswer(result, notice.buttons);
}

Answer QtNotifier::Show(const Notice& notice) {
    if (QThread::currentThread() == thread()) return ShowHere(notice);
    Notice queued = notice;
    queued.posted = true;
    Post(queued);
    return SafeAnswer(notice.buttons);
}

void QtNotifier::Post(const Notice& notice) {
    {
        std::lock_guard<std::mutex> lock(m_postedMutex);
        m_posted.push_back(notice);
    }
    m_queue.Push([this] { ShowPosted(); });
}

void QtNotifier::ShowPosted() {
    Notice notice;
    {
        std::lock_guard<std::mutex> lock(m_postedMutex);
        // Reported already (the way down took the rest).
        if (m_posted.empty()) return;
        notice = std::move(m_posted.front());
        m_posted.pop_front();
    }
    ShowHere(notice);
}

}  // namespace gpr
