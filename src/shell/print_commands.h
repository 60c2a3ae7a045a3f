#pragma once
// File Print, Print Direct, Print Preview and Print Setup on the application's one printer, which keeps
// its settings while the program runs. Each dialog runs through a replaceable runner, so tests answer it
// without a modal loop.
#include <QPrinter>
#include <QRect>

#include <functional>
#include <memory>

class QProgressDialog;

namespace gpr {

class CDK_RX5View;
class DialogRunner;
class PagePreview;

class PrintCommands {
public:
    // parent: the window the dialogs belong to (may give null); log: a line for a job that cannot start.
    PrintCommands(std::function<QWidget*()> parent, std::function<void(const char*)> log);
    ~PrintCommands();

    QPrinter& Printer() { return *m_printer; }

    // The printer's page in device pixels, at the painter's origin.
    static QRect PageRect(const QPrinter& printer);
    // The pages the view's channel needs on printer.
    static int PageCount(CDK_RX5View& view, const QPrinter& printer);
    // Prints pages from..to (0, 0: all) of the view on printer, the range clamped to the pages the printer
    // needs and put in order; the number of pages printed, 0 when the printer did not start.
    int PrintPages(CDK_RX5View& view, QPrinter& printer, int from, int to);

    void OnFilePrintSetup();
    void OnFilePrint(CDK_RX5View& view);
    void OnFilePrintDirect(CDK_RX5View& view);
    void OnFilePrintPreview(CDK_RX5View& view);

    // Printer, paper and orientation, without printing; true when accepted.
    std::function<bool(QPrinter&, QWidget* parent)> runPrintSetup;
    // The print dialog offering pages 1..pages; true when accepted, the chosen range left in the printer.
    std::function<bool(QPrinter&, int pages, QWidget* parent)> runPrintDialog;
    // The preview of the printer's pages, rendered one at a time as the operator turns them.
    std::function<void(PagePreview&)> runPrintPreview;
    // Told after each printed page (pages printed so far, pages of the job); false cancels the job. Unset:
    // a progress window with Cancel, for jobs of more than one page.
    std::function<bool(int printed, int total)> onPagePrinted;
    // Counts a job of more than one page as a loop while it prints (its progress window runs events), and
    // stops it between pages once everything is being cancelled.
    DialogRunner* dialogs = nullptr;

private:
    // Told after each page: whether the job goes on.
    bool GoesOn(QProgressDialog* progress, int printed, int total);

    std::unique_ptr<QPrinter> m_printer;
    std::function<QWidget*()> m_parent;
    std::function<void(const char*)> m_log;
};

}  // namespace gpr
