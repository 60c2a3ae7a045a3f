/*
 * Paints the MDI background: the stock grey over the region to update, then the picture centred in
 * the viewport.
 */
#include "shell/wall_frame.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include "resources/colours.h"
#include "resources/pictures.h"

namespace gpr {

CWallFrame::CWallFrame(QWidget* parent)
    : QMdiArea(parent), m_bitmap(QImage(kBackgroundPicture).convertToFormat(QImage::Format_RGB32)) {}

void CWallFrame::paintEvent(QPaintEvent* event) {
    QPainter dc(viewport());
    dc.fillRect(event->rect(), QColor(kStockGrey.r, kStockGrey.g, kStockGrey.b));
    const QSize area = viewport()->size();
    // Example: an 800x600 area with a 400x300 picture gives (200, 150); a smaller area gives
    // negative offsets and the picture is cut on both sides.
    const PictureOrigin o = CentredOrigin(area.width(), area.height(), m_bitmap.width(), m_bitmap.height());
    dc.drawImage(o.x, o.y, m_bitmap);
}

void CWallFrame::resizeEvent(QResizeEvent* event) {
    // The picture moves with the middle, so the whole area is painted again.
    viewport()->update();
    QMdiArea::resizeEvent(event);
}

}  // namespace gpr
