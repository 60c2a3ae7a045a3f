/*
 * Shows the start-up picture in a frameless top-most window, masked to a rounded rectangle and
 * centred on the primary screen; a single-shot timer or a left click hides it.
 */
#include "shell/splash_wnd.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>

#include "resources/pictures.h"

namespace gpr {

CSplashWnd::CSplashWnd()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_picture(QImage(kSplashPicture).convertToFormat(QImage::Format_RGB32)) {
    setFixedSize(m_picture.size());
    QPainterPath rounded;
    // Each corner's radius is half of kCornerEllipse, 10 pixels.
    rounded.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(m_picture.size())), kCornerEllipse / 2.0,
                           kCornerEllipse / 2.0);
    // The mask is a polygon built from the rounded path, so pixels outside the rounded corners are
    // cut from the window.
    setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { Dismiss(); });
}

void CSplashWnd::ShowSplash(int ms) {
    // Shows only once; later calls do nothing, even after the window is hidden.
    if (m_bShown) return;
    m_bShown = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    show();
    raise();
    repaint();  // the connect and module queries that follow keep the loop from painting
    // The timer starts only after the forced repaint, so the full ms counts from the moment the
    // picture is visible.
    m_timer.start(ms);
}

void CSplashWnd::Dismiss() {
    m_timer.stop();
    hide();  // the object stays with the frame and is not shown again
}

void CSplashWnd::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    dc.drawImage(0, 0, m_picture);
}

void CSplashWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) Dismiss();
}

}  // namespace gpr
