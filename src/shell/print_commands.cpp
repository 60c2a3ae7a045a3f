/*
 * Carries the File menu's print commands over one high-resolution printer owned here, so its
 * settings carry from one command to the next. OnFilePrint asks for a range through
 * runPrintDialog. OnFilePrintDirect skips the dialog. OnFilePrintPreview shows pages through
 * runPrintPreview and can hand on to OnFilePrint. Each of these ends in PrintPages, which sizes
 * pages with PageRect on the printer at hand, orders and clamps the range, paints each page with
 * the view's OnPrint, and asks GoesOn after every page whether to continue. An event loop run by
 * these commands can destroy the view, so each one guards it with a QPointer.
 */
#include "shell/print_commands.h"

#include <QDialogButtonBox>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QProgressDialog>
#include <QPushButton>

#include <algorithm>
#include <memory>
#include <optional>

#include "dialogs/dialog_runner.h"
#include "display/rx5_view.h"
#include "shell/page_preview.h"

namespace gpr {

// The default runners show real Qt dialogs; because they are public members, tests can replace
// them after construction.
PrintCommands::PrintCommands(std::function<QWidget*()> parent, std::function<void(const char*)> log)
    : m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)),
      m_parent(std::move(parent)),
      m_log(std::move(log)) {
    runPrintSetup = [](QPrinter& printer, QWidget* owner) {
        QPrintDialog dlg(&printer, owner);
        dlg.setWindowTitle(QStringLiteral("Print Setup"));
        // No page range is offered here, since the setup only chooses printer, paper and
        // orientation.
        dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
        // The setup only keeps the choice; its button must not promise a print.
        if (auto* box = dlg.findChild<QDialogButtonBox*>())
            if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) ok->setText(QStringLiteral("OK"));
        return dlg.exec() == QDialog::Accepted;
    };
    runPrintDialog = [](QPrinter& printer, int pages, QWidget* owner) {
        QPrintDialog dlg(&printer, owner);
        dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
        // Pages 1..pages are offered, and the range chosen stays in the printer for OnFilePrint to
        // read.
        dlg.setMinMax(1, pages);
        return dlg.exec() == QDialog::Accepted;
    };
    runPrintPreview = [](PagePreview& dlg) { dlg.exec(); };
}

PrintCommands::~PrintCommands() = default;

QRect PrintCommands::PageRect(const QPrinter& printer) {
    return QRect(QPoint(0, 0), printer.pageRect(QPrinter::DevicePixel).toRect().size());
}

int PrintCommands::PageCount(CDK_RX5View& view, const QPrinter& printer) {
    const QRect page = PageRect(printer);
    return view.PrintPageCount(page.width(), page.height());
}

int PrintCommands::PrintPages(CDK_RX5View& view, QPrinter& printer, int from, int to) {
    // Counted on the printer that prints: the dialog may have changed printer, paper or orientation.
    const QRect page = PageRect(printer);
    const int count = view.PrintPageCount(page.width(), page.height());
    // Worked example with a count of 5: from 7 and to 3 are swapped to 3 and 7, then clamped to
    // pages 3..5. A request of 0 and 0 becomes every page, 1..5.
    if (from > to) std::swap(from, to);
    if (from <= 0 && to <= 0) {
        from = 1;
        to = count;
    }
    from = std::clamp(from, 1, count);
    to = std::clamp(to, from, count);
    QPainter dc;
    if (!dc.begin(&printer)) {
        if (m_log) m_log("The printer did not start; nothing was printed");
        return 0;
    }
    const int total = to - from + 1;
    // A long job can be cancelled between pages; the progress window's loop may close the view.
    std::unique_ptr<QProgressDialog> progress;
    // A caller's onPagePrinted replaces the progress window, and a single-page job gets no window
    // at all. The window appears only after 500 ms.
    if (!onPagePrinted && total > 1) {
        progress = std::make_unique<QProgressDialog>(QStringLiteral("Printing..."), QStringLiteral("Cancel"), 0,
                                                     total, m_parent ? m_parent() : nullptr);
        progress->setWindowModality(Qt::ApplicationModal);
        progress->setMinimumDuration(500);
    }
    // Remote commands and a signal's close wait for the job; a signal cancels it between pages.
    std::optional<DialogRunner::LoopGuard> loop;
    if (dialogs && total > 1) loop.emplace(*dialogs);
    const QPointer<CDK_RX5View> alive(&view);
    int printed = 0;
    for (int p = from; p <= to; ++p) {
        // Every page after the first starts on a new sheet.
        if (p > from) printer.newPage();
        view.OnPrint(dc, page, p);
        ++printed;
        const bool go = GoesOn(progress.get(), printed, total);
        // A cancel that arrives after the last page changes nothing, so the job is aborted only
        // while pages remain; a destroyed view aborts it in every case. printed still counts the
        // pages finished before the stop.
        if (!alive || (!go && printed < total)) {
            printer.abort();
            if (m_log) m_log("Printing was cancelled");
            break;
        }
    }
    dc.end();
    return printed;
}

bool PrintCommands::GoesOn(QProgressDialog* progress, int printed, int total) {
    bool go = true;
    // onPagePrinted takes precedence over the progress window, and a cancel from the dialog runner
    // stops the job whichever of them answered.
    if (onPagePrinted) {
        go = onPagePrinted(printed, total);
    } else if (progress) {
        progress->setValue(printed);
        go = !progress->wasCanceled();
    }
    return go && !(dialogs && dialogs->Cancelled());
}

void PrintCommands::OnFilePrintSetup() {
    if (runPrintSetup) runPrintSetup(*m_printer, m_parent ? m_parent() : nullptr);
}

void PrintCommands::OnFilePrint(CDK_RX5View& view) {
    QPrinter& printer = *m_printer;
    // The range is reset to all pages so that a range chosen for an earlier job does not preselect
    // this one.
    printer.setPrintRange(QPrinter::AllPages);
    printer.setFromTo(0, 0);
    // The dialog's loop can close the document and its view.
    const QPointer<CDK_RX5View> alive(&view);
    // The page count offered comes from the printer as it was before the dialog; PrintPages counts
    // again on whatever the operator chose.
    if (!runPrintDialog || !runPrintDialog(printer, PageCount(view, printer), m_parent ? m_parent() : nullptr))
        return;
    if (!alive) return;
    if (printer.printRange() == QPrinter::PageRange)
        PrintPages(view, printer, printer.fromPage(), printer.toPage());
    else
        PrintPages(view, printer, 0, 0);
}

void PrintCommands::OnFilePrintDirect(CDK_RX5View& view) { PrintPages(view, *m_printer, 0, 0); }

void PrintCommands::OnFilePrintPreview(CDK_RX5View& view) {
    if (!runPrintPreview) return;
    const QPointer<CDK_RX5View> alive(&view);
    // Each page is drawn only while the view still exists; once the view is gone, the callback
    // draws nothing.
    PagePreview dlg(*m_printer, PageCount(view, *m_printer), [alive](QPainter& dc, const QRect& page, int p) {
        if (alive) alive->OnPrint(dc, page, p);
    }, m_parent ? m_parent() : nullptr);
    runPrintPreview(dlg);
    // Print from the preview opens the full print dialog rather than printing directly.
    if (dlg.PrintRequested() && alive) OnFilePrint(*alive);
}

}  // namespace gpr
