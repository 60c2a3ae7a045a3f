#pragma once
// A device-independent bitmap: the header arithmetic of the bitmap files and print jobs (colour entries per
// depth, header bytes, padded image size) over a QImage of the matching format. Rows run top-down.
#include <QImage>

#include <cstdint>

class QPainter;

namespace gpr {

class CDib {
public:
    static constexpr int kHeaderBytes = 40;

    // A zeroed bitmap of width x height pixels at bitCount bits per pixel (1, 4, 8, 16, 24 or 32); any other
    // depth, or a size below 1, leaves it without an image.
    CDib(int width, int height, int bitCount);

    // Colour-table entries of a depth: 2, 16, 256; none for 16, 24 and 32 bits.
    static int ColourEntries(int bitCount);
    // The header with its colour table: 40 + 4 x entries bytes.
    int HeaderSize() const { return kHeaderBytes + 4 * m_nColours; }
    int Colours() const { return m_nColours; }
    // ((bits x width - 1) / 32 + 1) x 4 x height: rows padded to 4 bytes.
    int64_t ImageSize() const { return m_nImageSize; }
    // The image's format for a depth; Invalid for a depth a bitmap does not have. 4-bit pixels have no
    // format of their own and are kept one a byte.
    static QImage::Format FormatFor(int bitCount);

    QImage& Image() { return m_image; }
    const QImage& Image() const { return m_image; }

    // Stretches the whole bitmap onto (x, y, width, height) without smoothing; 1, or 0 without an image.
    int Draw(QPainter& dc, int x, int y, int width, int height) const;

private:
    int m_nColours = 0;
    int64_t m_nImageSize = 0;
    QImage m_image;
};

}  // namespace gpr
