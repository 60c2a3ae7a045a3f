#pragma once
// The MDI area behind the child frames: the stock grey with the background picture in its middle.
#include <QImage>
#include <QMdiArea>

namespace gpr {

struct PictureOrigin {
    int x = 0;
    int y = 0;
    bool operator==(const PictureOrigin&) const = default;
};

// Top-left corner of a picture of bw x bh centred in an area of cw x ch, in integer division, so that a
// smaller area cuts the picture evenly on both sides.
constexpr PictureOrigin CentredOrigin(int cw, int ch, int bw, int bh) { return {(cw - bw) / 2, (ch - bh) / 2}; }

class CWallFrame : public QMdiArea {
public:
    explicit CWallFrame(QWidget* parent = nullptr);
    const QImage& Picture() const { return m_bitmap; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage m_bitmap;
};

}  // namespace gpr
