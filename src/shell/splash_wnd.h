#pragma once
// The start-up picture: a frameless window on top of everything, cut to a rounded rectangle, that goes
// after a given time or at a left click and is never shown again.
#include <QImage>
#include <QTimer>
#include <QWidget>

namespace gpr {

class CSplashWnd : public QWidget {
public:
    static constexpr int kCornerEllipse = 20;

    CSplashWnd();

    // Shows the picture at once (start-up runs before the event loop) for ms milliseconds. Only the first
    // call shows anything.
    void ShowSplash(int ms);
    bool WasShown() const { return m_bShown; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Dismiss();

    QImage m_picture;
    QTimer m_timer;
    bool m_bShown = false;
};

}  // namespace gpr
