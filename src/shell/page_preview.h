#pragma once
// Print Preview that renders the page on show and nothing else: however many pages a long file needs, one
// page image is held at a time, drawn when the operator turns to it.
#include <QDialog>
#include <QImage>
#include <QRect>

#include <functional>

class QLabel;
class QPainter;
class QPrinter;
class QSpinBox;

namespace gpr {

class PagePreview : public QDialog {
public:
    // Draws page p (from 1) into page, a rectangle of the printer's device pixels.
    using PaintPage = std::function<void(QPainter& dc, const QRect& page, int p)>;

    PagePreview(const QPrinter& printer, int pages, PaintPage paint, QWidget* parent);

    int PageCount() const { return m_pages; }
    int CurrentPage() const { return m_current; }
    // Turns to page p (kept to 1..PageCount) and renders it.
    void ShowPage(int p);
    // Page images held in memory now: at most one.
    int PagesHeld() const { return m_image.isNull() ? 0 : 1; }
    // Pages rendered since the preview opened.
    int PagesRendered() const { return m_rendered; }
    const QImage& PageImage() const { return m_image; }
    // The operator chose "Print..." (the preview closed for the print dialog).
    bool PrintRequested() const { return m_printRequested; }

private:
    QImage Render(int p) const;

    QRect m_page;       // the printer's page, device pixels
    int m_resolution;   // the printer's dots per inch
    int m_pages;
    PaintPage m_paint;
    int m_current = 0;
    int m_rendered = 0;
    bool m_printRequested = false;
    QImage m_image;
    QWidget* m_view = nullptr;
    QLabel* m_ofPages = nullptr;
    QSpinBox* m_pageBox = nullptr;
};

}  // namespace gpr
