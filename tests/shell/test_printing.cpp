// Printing end to end: a stored measurement opened as the operator would, printed through the router to a
// PDF file on an 8 x 11 inch page at 600 dpi, and the pages read back with poppler's tools.
#include "sim_app_fixture.h"  // first: the simulator's headers come before Qt's

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QPrinter>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GPR_HEAP_BY_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GPR_HEAP_BY_SANITIZER 1
#endif
#endif
#ifndef GPR_HEAP_BY_SANITIZER
#define GPR_HEAP_BY_SANITIZER 0
#endif
#if GPR_HEAP_BY_SANITIZER
// The sanitizer's runtime counts what its allocator hands out (its header is not always installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "app_fixture.h"
#include "display/color_table.h"
#include "display/print_layout.h"
#include "display/rx5_view.h"
#include "model/app_state.h"
#include "model/logger.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"
#include "shell/dk_rx5_doc.h"
#include "shell/page_preview.h"
#include "shell/print_commands.h"
#include "stored_set.h"

using namespace gpr;
using gpr::test::AppFixture;

namespace {
namespace fs = std::filesystem;

// Bytes the process holds on its heap now (freed memory not counted).
long long LiveHeapBytes() {
#if GPR_HEAP_BY_SANITIZER
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long long>(m.uordblks + m.hblkhd);
#endif
}

constexpr int kTraces = 1000, kSamples = 512;
// Bands of constant samples, palette entries 8, 18, ... 48; the last trace in entry 58 of its own.
int16_t BandValue(int band) { return static_cast<int16_t>((8 + 10 * band - 32) * 1024 + 512); }
int BandOf(int sample) { return std::min(sample / 103, 4); }
int16_t Banded(int t, int s) { return t == kTraces - 1 ? BandValue(5) : BandValue(BandOf(s)); }

std::string Run(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen((cmd + " 2>&1").c_str(), "r")) {
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        pclose(p);
    }
    return out;
}

bool HaveTool(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

int PdfPages(const std::string& pdf) {
    const std::string info = Run("pdfinfo '" + pdf + "'");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// A page of the PDF as RGB pixels (pdftoppm's PPM), whole at dpi or the crop x, y, w, h of it.
struct Raster {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    uint32_t At(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * w + x) * 3;
        return (uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
    }
};
Raster Render(const std::string& pdf, int page, int dpi, const std::string& crop, const std::string& out) {
    Run("pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
        crop + " -singlefile '" + pdf + "' '" + out + "'");
    Raster r;
    std::ifstream in(out + ".ppm", std::ios::binary);
    std::string magic;
    int maxv = 0;
    in >> magic >> r.w >> r.h >> maxv;
    in.get();
    if (magic != "P6" || r.w <= 0 || r.h <= 0) return {};
    r.rgb.resize(static_cast<size_t>(r.w) * r.h * 3);
    in.read(reinterpret_cast<char*>(r.rgb.data()), static_cast<std::streamsize>(r.rgb.size()));
    return r;
}

bool Near(uint32_t a, uint32_t b, int tol = 14) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tol) return false;
    return true;
}
std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%06X", v);
    return b;
}

struct PrintFixture : AppFixture {
    std::string pdf;
    void SetUp() override {
        AppFixture::SetUp();
        CDisplaySettings& d = app->AppState().m_display;
        for (int i = 0; i < 64; ++i)
            d.m_colors[i] = (static_cast<uint32_t>(250 - i * 3) << 16) | (static_cast<uint32_t>(i * 4) << 8) |
                            static_cast<uint32_t>((i * 37) % 256);
        d.SetGain(1);
        pdf = dir.Path() + "/out.pdf";
        // The page of the example: 8 x 11 inches at 600 dpi, the full page: 4800 x 6600 pixels.
        QPrinter& p = app->Print().Printer();
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(pdf));
        p.setResolution(600);
        p.setFullPage(true);
        p.setPageSize(QPageSize(QSizeF(8, 11), QPageSize::Inch, QStringLiteral("8 x 11"), QPageSize::ExactMatch));
        p.setPageOrientation(QPageLayout::Portrait);
        p.setPageMargins(QMarginsF(0, 0, 0, 0));
    }
    std::string OpenBands(int traces = kTraces) {
        const std::string rd3 = gpr::test::WriteStoredSet(dir.Path() + "/data/bands", traces, kSamples, Banded);
        EXPECT_NE(app->OpenDocumentFile(rd3), nullptr);
        return rd3;
    }
    // The pixel a sample value becomes in the 5-5-5 bitmap.
    uint32_t Colour(int16_t v) {
        const uint16_t p = ToRgb555(SampleToColor(app->AppState().m_display, v) & 0xFFFFFF);
        auto widen = [](uint32_t c) { return (c << 3) | (c >> 2); };
        return (widen((p >> 10) & 31) << 16) | (widen((p >> 5) & 31) << 8) | widen(p & 31);
    }
    void RequireTools() {
        ASSERT_TRUE(HaveTool("pdfinfo") && HaveTool("pdftoppm"))
            << "pdfinfo and pdftoppm are missing: install poppler-utils (scripts/setup does)";
    }
};

const PrintLayout kPage = MakePrintLayout(4800, 6600, kSamples, kTraces);
// Device pixel of the centre of trace j of a full page and of sample q.
int TraceX(int j) {
    const int strip = j / kPrintStripTraces, inStrip = j % kPrintStripTraces;
    const int count = std::min(kPrintStripTraces, kPage.perPage - strip * kPrintStripTraces);
    return kPage.margin + strip * DrawnExtent(kPrintStripTraces, kPage.scale) +
           static_cast<int>((inStrip + 0.5) * DrawnExtent(count, kPage.scale) / count);
}
int SampleY(int q) {
    return kPage.margin + static_cast<int>((q + 0.5) * DrawnExtent(kSamples, kPage.scale) / kSamples);
}

TEST_F(PrintFixture, PrintDirectWritesEveryPageOfTheStoredMeasurement) {
    RequireTools();
    OpenBands();
    ASSERT_EQ(PrintCommands::PageRect(app->Print().Printer()), QRect(0, 0, 4800, 6600));
    ASSERT_TRUE(app->Router().Dispatch(ID_FILE_PRINT_DIRECT));
    ASSERT_EQ(PdfPages(pdf), 4);

    const std::string tmp = dir.Path() + "/page";
    constexpr int kLowDpi = 30;  // 240 x 330 pixels, 1/20 of the device pixels
    for (int page : {1, 4}) {
        const Raster low = Render(pdf, page, kLowDpi, "", tmp);
        ASSERT_EQ(low.w, 240);
        ASSERT_EQ(low.h, 330);
        SCOPED_TRACE(testing::Message() << "page " << page);
        EXPECT_TRUE(Near(low.At(2, 2), 0xFFFFFF)) << Hex(low.At(2, 2));
        EXPECT_TRUE(Near(low.At(237, 327), 0xFFFFFF)) << Hex(low.At(237, 327));
        if (page == 1) {
            for (int band = 0; band < 5; ++band) {
                const int x = TraceX(160) / 20, y = SampleY(band * 103 + 51) / 20;
                EXPECT_TRUE(Near(low.At(x, y), Colour(BandValue(band))))
                    << "band " << band << ": " << Hex(low.At(x, y)) << " for " << Hex(Colour(BandValue(band)));
            }
        }
    }
    // Page 4 at full resolution: trace 999 alone, ten pixels wide, in its own colour; white after it.
    const Raster crop = Render(pdf, 4, 600, "-x 700 -y 700 -W 60 -H 5300", tmp);
    ASSERT_EQ(crop.w, 60);
    for (int band = 0; band < 5; ++band) {
        const int y = SampleY(band * 103 + 51) - 700;
        EXPECT_TRUE(Near(crop.At(kPage.margin + 5 - 700, y), Colour(BandValue(5)))) << Hex(crop.At(25, y));
        EXPECT_TRUE(Near(crop.At(kPage.margin + 14 - 700, y), 0xFFFFFF)) << Hex(crop.At(34, y));
    }
    // Page 1 at full resolution: sample 0 in the strip's top row, white above it; the trace 332 of the
    // odd last strip printed; the axis frame's left line dark 5 screen pixels (at 600 dpi) left of the strips.
    const Raster top = Render(pdf, 1, 600, "-x 700 -y 700 -W 60 -H 60", tmp);
    EXPECT_TRUE(Near(top.At(40, kPage.margin + 2 - 700), Colour(BandValue(0)))) << Hex(top.At(40, 22));
    EXPECT_TRUE(Near(top.At(40, kPage.margin - 4 - 700), 0xFFFFFF)) << Hex(top.At(40, 16));
    const int x332 = TraceX(332);
    const int y2 = SampleY(2 * 103 + 51);
    const Raster last = Render(pdf, 1, 600, "-x " + std::to_string(x332) + " -y " + std::to_string(y2) + " -W 1 -H 1", tmp);
    EXPECT_TRUE(Near(last.At(0, 0), Colour(BandValue(2)))) << Hex(last.At(0, 0));
    const int frameX = kPage.margin - static_cast<int>(5 * 600 / 96.0);
    const Raster frame = Render(pdf, 1, 600, "-x " + std::to_string(frameX - 10) + " -y 3300 -W 30 -H 1", tmp);
    int darkest = 255;
    for (int x = 0; x < frame.w; ++x) darkest = std::min(darkest, static_cast<int>(frame.At(x, 0) & 0xFF));
    EXPECT_LT(darkest, 60);
}

TEST_F(PrintFixture, PagesAreCountedOnThePrinterThatPrints) {
    RequireTools();
    OpenBands();
    int offered = 0;
    // The operator picks pages 1 to 4 of the portrait count, then turns the paper to landscape.
    app->Print().runPrintDialog = [&](QPrinter& p, int pages, QWidget*) {
        offered = pages;
        p.setPrintRange(QPrinter::PageRange);
        p.setFromTo(1, pages);
        p.setPageOrientation(QPageLayout::Landscape);
        return true;
    };
    ASSERT_TRUE(app->Router().Dispatch(ID_FILE_PRINT));
    EXPECT_EQ(offered, 4);
    EXPECT_EQ(PdfPages(pdf), 2);  // 764 traces a landscape page

    // A range past the count or reversed prints what exists of it.
    app->Print().runPrintDialog = [&](QPrinter& p, int, QWidget*) {
        p.setPrintRange(QPrinter::PageRange);
        p.setFromTo(2, 9);
        return true;
    };
    fs::remove(pdf);
    ASSERT_TRUE(app->Router().Dispatch(ID_FILE_PRINT));
    EXPECT_EQ(PdfPages(pdf), 1);
    fs::remove(pdf);
    auto* view = dynamic_cast<CDK_RX5View*>(app->DocManager()->GetActiveFrame()->widget());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(app->Print().PrintPages(*view, app->Print().Printer(), 2, 1), 2);
    EXPECT_EQ(PdfPages(pdf), 2);
}

TEST_F(PrintFixture, PreviewCountsThePagesThePdfHas) {
    RequireTools();
    OpenBands();
    int previewPages = -1;
    app->Print().runPrintPreview = [&](PagePreview& dlg) {
        previewPages = dlg.PageCount();
        // The first page as printed: white corners, the bands in the middle.
        const QImage& img = dlg.PageImage();
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.pixel(2, 2) & 0xFFFFFF, 0xFFFFFFu);
        const double s = static_cast<double>(img.height()) / 6600;
        const QRgb mid = img.pixel(static_cast<int>(TraceX(160) * s), static_cast<int>(SampleY(2 * 103 + 51) * s));
        EXPECT_TRUE(Near(mid & 0xFFFFFF, Colour(BandValue(2)), 24)) << Hex(mid & 0xFFFFFF);
    };
    ASSERT_TRUE(app->Router().Dispatch(ID_FILE_PRINT_PREVIEW));
    ASSERT_TRUE(app->Router().Dispatch(ID_FILE_PRINT_DIRECT));
    EXPECT_EQ(previewPages, 4);
    EXPECT_EQ(PdfPages(pdf), previewPages);
}

// A long file: the preview renders the page the operator turns to and holds only that one, however many
// pages the file needs: the heap does not grow with the pages turned; "Print..." goes on to the print dialog.
TEST_F(PrintFixture, PreviewOfALongFileHoldsOnePageAtATime) {
    const std::string rd3 =
        gpr::test::WriteStoredSet(dir.Path() + "/data/long", 60000, 80, [](int t, int s) { return (t * 7 + s) % 3000; });
    ASSERT_NE(app->OpenDocumentFile(rd3), nullptr);
    constexpr int kTurns = 40;
    int pages = 0, rendered = 0;
    long long pageBytes = 0, growth = 0;
    app->Print().runPrintPreview = [&](PagePreview& dlg) {
        pages = dlg.PageCount();
        pageBytes = dlg.PageImage().sizeInBytes();
        const long long base = LiveHeapBytes();
        auto turnTo = [&](int p) {
            dlg.ShowPage(p);
            growth = std::max(growth, LiveHeapBytes() - base);
        };
        for (int p = 2; p <= kTurns + 1; ++p) turnTo(p);
        for (int p : {pages / 2, pages, pages + 5, 1}) turnTo(p);
        EXPECT_EQ(dlg.CurrentPage(), 1);
        rendered = dlg.PagesRendered();
    };
    ASSERT_TRUE(app->Router().Dispatch(ID_FILE_PRINT_PREVIEW));
    EXPECT_GT(pages, 500);
    ASSERT_GT(pageBytes, 1000000);
    // The first page at opening, then every turn (past the end shows the last page again, rendered once).
    EXPECT_EQ(rendered, 1 + kTurns + 3);
    // One page on show and the next one while it renders, never the pages turned past.
    EXPECT_LT(growth, 2 * pageBytes) << "grew by " << growth << " bytes over " << kTurns + 4 << " turns";

    int offered = 0;
    app->Print().runPrintDialog = [&](QPrinter&, int n, QWidget*) {
        offered = n;
        return false;
    };
    app->Print().runPrintPreview = [&](PagePreview& dlg) {
        for (QPushButton* b : dlg.findChildren<QPushButton*>())
            if (b->text() == "&Print...") b->click();
    };
    ASSERT_TRUE(app->Router().Dispatch(ID_FILE_PRINT_PREVIEW));
    EXPECT_EQ(offered, pages);
}

TEST_F(PrintFixture, ALongPrintCanBeCancelled) {
    RequireTools();
    OpenBands();
    std::vector<std::pair<int, int>> told;
    app->Print().onPagePrinted = [&](int printed, int total) {
        told.emplace_back(printed, total);
        return printed < 2;
    };
    auto* view = dynamic_cast<CDK_RX5View*>(app->DocManager()->GetActiveFrame()->widget());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(app->Print().PrintPages(*view, app->Print().Printer(), 0, 0), 2);
    EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}}));
    EXPECT_LE(PdfPages(pdf), 2);
}

// The progress window's updates run events: while the job prints, a command
// that closes the document waits for it, and a signal cancels it between pages.
TEST_F(PrintFixture, APrintJobIsALoopForTheRunner) {
    RequireTools();
    OpenBands();
    auto* view = dynamic_cast<CDK_RX5View*>(app->DocManager()->GetActiveFrame()->widget());
    ASSERT_NE(view, nullptr);
    DialogRunner& runner = app->Dialogs();
    std::vector<bool> inLoop;
    bool closed = false;
    app->Print().onPagePrinted = [&](int printed, int) {
        inLoop.push_back(runner.InLoop());
        if (printed == 1) runner.AfterLoops([&] { closed = app->Router().Dispatch(ID_FILE_CLOSE); });
        // What the progress window's update does.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return true;
    };
    EXPECT_EQ(app->Print().PrintPages(*view, app->Print().Printer(), 0, 0), 4);
    EXPECT_EQ(inLoop, std::vector<bool>(4, true));
    EXPECT_FALSE(closed);
    EXPECT_FALSE(runner.InLoop());
    EXPECT_TRUE(gpr::test::PumpUntil([&] { return closed; }));
    EXPECT_EQ(app->DocManager()->DocumentCount(), 0u);

    OpenBands();
    view = dynamic_cast<CDK_RX5View*>(app->DocManager()->GetActiveFrame()->widget());
    ASSERT_NE(view, nullptr);
    app->Print().onPagePrinted = [&](int printed, int) {
        if (printed == 2) runner.CancelAll();
        return true;
    };
    EXPECT_EQ(app->Print().PrintPages(*view, app->Print().Printer(), 0, 0), 2);
}

TEST_F(PrintFixture, ShortFileAndAPrinterThatWillNotStart) {
    RequireTools();
    // More traces than the display store holds, and the file cut short after it opened: the traces past
    // its end print as zeros, and the read error is told once for each reload of the store's window (two
    // windows reach past the end), never once a trace.
    const std::string rd3 = OpenBands(2600);
    fs::resize_file(rd3, 1500ull * kSamples * 2);
    boxes.clear();
    ASSERT_TRUE(app->Router().Dispatch(ID_FILE_PRINT_DIRECT));
    QCoreApplication::processEvents();
    EXPECT_EQ(PdfPages(pdf), 8);
    const auto told = std::count(boxes.begin(), boxes.end(), IDS_DATA_FILE_READ_ERROR);
    EXPECT_GE(told, 1);
    EXPECT_LE(told, 2);

    g_bDebugLog = true;
    app->Print().Printer().setOutputFileName(QString::fromStdString(dir.Path() + "/no/such/folder/out.pdf"));
    ASSERT_TRUE(app->Router().Dispatch(ID_FILE_PRINT_DIRECT));
    g_bDebugLog = false;
    EXPECT_FALSE(fs::exists(dir.Path() + "/no/such/folder/out.pdf"));
    EXPECT_NE(gpr::test::ReadLog(dir.Path() + "/state").find("The printer did not start"), std::string::npos);
}

}  // namespace
