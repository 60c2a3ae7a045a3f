/*
 * Builds a print preview that holds one page image at a time. ShowPage keeps the page number
 * within range, drops the old image and calls Render, which draws the page through the caller's
 * paint callback into an image 1000 pixels high, scaled down from the printer's device-pixel page.
 * The buttons and the spin box all turn pages through ShowPage. Print sets a flag and accepts, so
 * the caller can open the print dialog.
 */
#include "shell/page_preview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace gpr {
namespace {

// The page image's height in screen pixels: enough to read the axes, small whatever the printer.
constexpr int kImageHeight = 1000;
constexpr double kInchesPerMetre = 1.0 / 0.0254;

// Shows the page image scaled to fit, keeping its proportions.
class PageView : public QWidget {
public:
    PageView(QWidget* parent, const QImage& image) : QWidget(parent), m_image(image) {
        setMinimumSize(300, 400);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Dark));
        if (m_image.isNull()) return;
        // Subtracting 8 leaves a 4-pixel margin on each side around the fitted page.
        const QSize fit = m_image.size().scaled(size() - QSize(8, 8), Qt::KeepAspectRatio);
        const QRect to(QPoint((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(to, m_image);
    }

private:
    // A reference to the dialog's m_image, so each paint shows whatever image the dialog holds at
    // that moment.
    const QImage& m_image;
};

}  // namespace

PagePreview::PagePreview(const QPrinter& printer, int pages, PaintPage paint, QWidget* parent)
    : QDialog(parent),
      m_page(QPoint(0, 0), printer.pageRect(QPrinter::DevicePixel).toRect().size()),
      m_resolution(std::max(1, printer.resolution())),
      m_pages(std::max(1, pages)),
      m_paint(std::move(paint)) {
    setWindowTitle(QStringLiteral("Print Preview"));
    auto* top = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* print = new QPushButton(QStringLiteral("&Print..."), this);
    auto* prev = new QPushButton(QStringLiteral("P&rev Page"), this);
    auto* next = new QPushButton(QStringLiteral("&Next Page"), this);
    m_pageBox = new QSpinBox(this);
    m_pageBox->setRange(1, m_pages);
    m_ofPages = new QLabel(QStringLiteral("of %1").arg(m_pages), this);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    for (QWidget* w : std::initializer_list<QWidget*>{print, prev, next, m_pageBox, m_ofPages}) bar->addWidget(w);
    bar->addStretch(1);
    bar->addWidget(close);
    top->addLayout(bar);
    m_view = new PageView(this, m_image);
    top->addWidget(m_view, 1);
    resize(700, 900);

    connect(print, &QPushButton::clicked, this, [this] {
        m_printRequested = true;
        accept();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(prev, &QPushButton::clicked, this, [this] { ShowPage(m_current - 1); });
    connect(next, &QPushButton::clicked, this, [this] { ShowPage(m_current + 1); });
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int p) { ShowPage(p); });
    ShowPage(1);
}

void PagePreview::ShowPage(int p) {
    p = std::clamp(p, 1, m_pages);
    // The first call always renders, because m_current starts at 0 and the image starts null.
    if (p == m_current && !m_image.isNull()) return;
    m_current = p;
    m_image = QImage();  // the page on show is the only one held, also while the next renders
    m_image = Render(p);
    ++m_rendered;
    {
        // Blocks valueChanged, so setting the box does not call ShowPage a second time.
        const QSignalBlocker block(m_pageBox);
        m_pageBox->setValue(p);
    }
    m_view->update();
}

QImage PagePreview::Render(int p) const {
    if (m_page.isEmpty()) return QImage();
    // Example: a page 5100 wide and 6600 high gives s ≈ 0.1515 and w = 773.
    const double s = static_cast<double>(kImageHeight) / m_page.height();
    const int w = std::max(1, static_cast<int>(std::lround(m_page.width() * s)));
    QImage image(w, kImageHeight, QImage::Format_RGB32);
    // When the image cannot be allocated it is returned null and unpainted, and PagesHeld then
    // counts zero.
    if (image.isNull()) return image;
    image.fill(Qt::white);
    // The page is drawn in the printer's pixels and at its resolution (the image reports the printer's), so
    // it lays out as the print does.
    const int dpm = static_cast<int>(std::lround(m_resolution * kInchesPerMetre));
    // Example: 600 dpi × 39.37 gives about 23622 dots per metre.
    image.setDotsPerMeterX(std::max(1, dpm));
    image.setDotsPerMeterY(std::max(1, dpm));
    QPainter dc(&image);
    dc.scale(s, s);
    if (m_paint) m_paint(dc, m_page, p);
    return image;
}

}  // namespace gpr
