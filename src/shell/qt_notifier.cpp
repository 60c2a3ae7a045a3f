#include "shell/qt_notifier.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QThread>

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
    : QObject(parent), m_parentFn(std::move(parentFn)), m_runner(&QtNotifier::RunMessageBox) {}

Answer QtNotifier::RunMessageBox(const Notice& notice, QWidget* parent) {
    QMessageBox box(parent);
    box.setWindowTitle(QString::fromStdString(notice.caption.empty() ? LoadStringText(IDS_APP_TITLE)
                                                                     : notice.caption));
    box.setText(QString::fromStdString(notice.text));
    switch (notice.icon) {
        case Icon::None: break;
        case Icon::Information: box.setIcon(QMessageBox::Information); break;
        case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
        case Icon::Error: box.setIcon(QMessageBox::Critical); break;
        case Icon::Question: box.setIcon(QMessageBox::Question); break;
    }
    switch (notice.buttons) {
        case Buttons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
        case Buttons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        case Buttons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case Buttons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
    }
    if (notice.defaultAnswer) {
        switch (*notice.defaultAnswer) {
            case Answer::Ok: box.setDefaultButton(QMessageBox::Ok); break;
            case Answer::Cancel: box.setDefaultButton(QMessageBox::Cancel); break;
            case Answer::Yes: box.setDefaultButton(QMessageBox::Yes); break;
            case Answer::No: box.setDefaultButton(QMessageBox::No); break;
        }
    }
    switch (box.exec()) {
        case QMessageBox::Ok: return Answer::Ok;
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        default: return SafeAnswer(notice.buttons);
    }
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

Answer QtNotifier::ShowHere(const Notice& notice) {
    if (m_bQuiet || (m_dialogs && m_dialogs->Cancelled())) {
        if (m_quietReport) m_quietReport(notice);
        return SafeAnswer(notice.buttons);
    }
    QWidget* parent = m_parentFn ? m_parentFn() : nullptr;
    if (!m_dialogs) return m_runner(notice, parent);
    const DialogResult result = m_dialogs->Run(
        {DialogId::MessageBox, parent, &notice, [this, &notice](QWidget* p) { return BoxResult(m_runner(notice, p)); }});
    // A box ended by a shut-down gives its safe answer, whatever the loop returned.
    return m_dialogs->Cancelled() ? SafeAnswer(notice.buttons) : BoxAnswer(result, notice.buttons);
}

Answer QtNotifier::Show(const Notice& notice) {
    if (QThread::currentThread() == thread()) return ShowHere(notice);
    Notice queued = notice;
    queued.posted = true;
    Post(queued);
    return SafeAnswer(notice.buttons);
}

void QtNotifier::Post(const Notice& notice) {
    m_queue.Push([this, notice] { ShowHere(notice); });
}

}  // namespace gpr
