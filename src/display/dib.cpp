/*
 * Builds a zero-filled QImage whose format matches a bitmap depth, keeps the row-padded image size
 * for that depth, and stretches the image onto a painter. The size is computed before the depth
 * and size are checked, so ImageSize holds the arithmetic even when no image was made.
 */
#include "display/dib.h"

#include <QPainter>

namespace gpr {

int CDib::ColourEntries(int bitCount) {
    switch (bitCount) {
        case 1: return 2;
        case 4: return 16;
        case 8: return 256;
        default: return 0;
    }
}

QImage::Format CDib::FormatFor(int bitCount) {
    switch (bitCount) {
        case 1: return QImage::Format_Mono;
        case 4:
        case 8: return QImage::Format_Indexed8;
        case 16: return QImage::Format_RGB555;
        case 24: return QImage::Format_RGB888;
        case 32: return QImage::Format_RGB32;
        default: return QImage::Format_Invalid;
    }
}

CDib::CDib(int width, int height, int bitCount) : m_nColours(ColourEntries(bitCount)) {
    // Rows are whole 32-bit words: width 3 at 24 bits gives (72 - 1) / 32 + 1 = 3 words, 12 bytes
    // per row. The 64-bit product keeps wide images from overflowing.
    m_nImageSize = ((static_cast<int64_t>(bitCount) * width - 1) / 32 + 1) * 4 * height;
    const QImage::Format format = FormatFor(bitCount);
    if (format == QImage::Format_Invalid || width < 1 || height < 1) return;
    m_image = QImage(width, height, format);
    if (m_image.isNull()) return;  // too large to allocate
    // Indexed formats need a table; every entry starts black, 16 entries for 4 bits on an 8-bit
    // image.
    if (m_nColours > 0) m_image.setColorTable(QList<QRgb>(m_nColours, qRgb(0, 0, 0)));
    m_image.fill(0);
}

int CDib::Draw(QPainter& dc, int x, int y, int width, int height) const {
    if (m_image.isNull()) return 0;
    dc.save();
    // Pixels scale as blocks; save and restore keep the caller's hints.
    dc.setRenderHint(QPainter::SmoothPixmapTransform, false);
    dc.drawImage(QRect(x, y, width, height), m_image);
    dc.restore();
    return 1;
}

}  // namespace gpr
