#include "shell/marker_key_filter.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "shell/command_ui.h"
#include "shell/marker_keys.h"

namespace gpr {

MarkerKeyFilter::MarkerKeyFilter(QWidget* window, std::function<void(int)> post, QObject* parent)
    : QObject(parent), m_window(window), m_post(std::move(post)) {
    QCoreApplication::instance()->installEventFilter(this);
}

MarkerKeyFilter::~MarkerKeyFilter() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

bool MarkerKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease && IsFirstReceiver(watched, m_window)) {
        auto* k = static_cast<QKeyEvent*>(event);
        KeyReleaseInfo info;
        info.nativeScanCode = k->nativeScanCode();
        info.key = k->key();
        info.keypad = k->modifiers() & Qt::KeypadModifier;
        info.autoRepeat = k->isAutoRepeat();
        if (const int n = MarkerKeyFromRelease(info)) m_post(n);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace gpr
