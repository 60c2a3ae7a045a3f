/*
 * Watches every key release in the application and, when it reaches the main window first and no
 * text-entry widget has focus, turns it into a marker key through MarkerKeyFromRelease and posts
 * any nonzero result. The filter returns the base class's answer, so the release still goes on to
 * its widget.
 */
#include "shell/marker_key_filter.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "shell/command_ui.h"
#include "shell/marker_keys.h"

namespace gpr {

MarkerKeyFilter::MarkerKeyFilter(QWidget* window, std::function<void(int)> post, QObject* parent)
    : QObject(parent), m_window(window), m_post(std::move(post)) {
    // Installed on the application instance, so events for every object pass through eventFilter;
    // the destructor removes it only while that instance still exists.
    QCoreApplication::instance()->installEventFilter(this);
}

MarkerKeyFilter::~MarkerKeyFilter() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

bool IsTextEntry(const QWidget* w) {
    if (!w) return false;
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
        qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(w);
    return combo && combo->isEditable();
}

bool MarkerKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    // A digit typed into a text field (the pane's amplitude, a dialog's box) is text, not a marker.
    if (event->type() == QEvent::KeyRelease && IsFirstReceiver(watched, m_window) &&
        !IsTextEntry(QApplication::focusWidget())) {
        auto* k = static_cast<QKeyEvent*>(event);
        KeyReleaseInfo info;
        info.nativeScanCode = k->nativeScanCode();
        info.key = k->key();
        info.keypad = k->modifiers() & Qt::KeypadModifier;
        info.autoRepeat = k->isAutoRepeat();
        // Scan code 10 gives 1 and 18 gives 9; a keypad or auto-repeated release gives 0 and posts
        // nothing.
        if (const int n = MarkerKeyFromRelease(info)) m_post(n);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace gpr
