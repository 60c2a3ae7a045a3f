// The document over the radar data store: opening stored measurements for viewing, refusing broken ones,
// closing, the recent-file list and File Open.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "app_fixture.h"
#include "model/app_state.h"
#include "model/rad_header.h"
#include "model/text_helpers.h"
#include "resources/command_ids.h"
#include "shell/dk_rx5_doc.h"

using namespace gpr;
using gpr::test::AppFixture;
using gpr::test::ReadFileBytes;

namespace {
namespace fs = std::filesystem;

// Opens in binary mode so the text is written byte for byte, and replaces whatever the file held
// before.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A stored measurement: "<base>.rad" with the given "SAMPLES:" value and "<base>.rd3" of rd3Bytes bytes.
// An empty samples text leaves the ".rad" out.
void WriteSet(const std::string& base, const std::string& samples, size_t rd3Bytes) {
    // Makes every missing parent folder first, so the long nested folder and the "data" folder
    // need no separate setup. A folder that already exists is left as it is.
    fs::create_directories(fs::path(base).parent_path());
    // The "norad" case passes an empty text to get a ".rd3" with no header beside it.
    if (!samples.empty()) {
        CRadHeader h;
        h.Reset();
        // The samples are set to 7 so the formatted text holds the exact string "SAMPLES:7" that
        // is searched for below.
        h.m_nSamples = 7;
        h.m_nTrigger = 0x81;
        h.m_nLastTrace = 3;
        std::string text = h.Format();
        // The 9 characters of "SAMPLES:7" are replaced by "SAMPLES:" plus the given text. This
        // writes values verbatim that a header field could not hold: "-4" gives "SAMPLES:-4" and
        // "x12" gives "SAMPLES:x12".
        const size_t at = text.find("SAMPLES:7");
        text.replace(at, 9, "SAMPLES:" + samples);
        WriteText(base + ".rad", text);
    }
    // Every byte is 0x01, and a size of 0 leaves an empty ".rd3".
    WriteText(base + ".rd3", std::string(rd3Bytes, '\x01'));
}

// S() and Cur() are shorthands for the application state and the measurement parameters at (0, 0).
// These are the values opening a file would overwrite.
struct DocFixture : AppFixture {
    CAppState& S() { return app->AppState(); }
    CMeasParam& Cur() { return *S().m_measParams.ParamAt(0, 0); }
    // Distinct values that a stored header would overwrite.
    void SetKnownParams() {
        Cur().m_nSamples = 512;
        Cur().m_nStacks = 8;
        S().m_measParams.m_nTrigType = 0xFF;
        S().m_measParams.SetSysCal(0, 1, 1.5e-6);
    }
    // Checks the same four values SetKnownParams wrote. Run after an open and close, or after a
    // refusal, it shows the parameters in use before the open came back.
    void ExpectKnownParams(const std::string& what) {
        EXPECT_EQ(Cur().m_nSamples, 512) << what;
        EXPECT_EQ(Cur().m_nStacks, 8) << what;
        EXPECT_EQ(S().m_measParams.m_nTrigType, 0xFF) << what;
        EXPECT_DOUBLE_EQ(S().m_measParams.SysCal(0, 1), 1.5e-6) << what;
    }
};
}  // namespace

TEST_F(DocFixture, StoredFilesOpenForViewingOrAreRefusedWithTheParametersRestored) {
    const std::string d = dir.Path() + "/data";
    // Three nested folders of 120, 120 and 60 characters make the path more than 300 characters
    // longer than the data folder.
    const std::string longFolder = d + "/" + std::string(120, 'l') + "/" + std::string(120, 'm') + "/" +
                                   std::string(60, 'n');
    struct Case {
        std::string what, path;
        std::optional<uint32_t> refusal;  // none: opens
        // The sample count the header must leave in the current parameters while the file is open;
        // used only when the case opens.
        int samples = 0;
    };
    // Sizes are traces × samples × 2 bytes: 3 × 2048 × 2 = 12288 bytes, three traces at the
    // largest accepted sample count.
    WriteSet(d + "/ok2048", "2048", 3 * 2048 * 2);
    // One sample over 2048 is refused with the too-many-samples message, not the generic open
    // failure.
    WriteSet(d + "/over2049", "2049", 3 * 2049 * 2);
    WriteSet(d + "/huge", "100000", 200000);
    WriteSet(d + "/zero", "0", 100);
    WriteSet(d + "/negative", "-4", 100);
    WriteSet(d + "/garbled", "x12", 100);
    WriteSet(d + "/empty", "64", 0);
    WriteSet(d + "/norad", "", 256);
    WriteSet(d + "/a b ü", "16", 5 * 16 * 2);
    WriteSet(longFolder + "/Profile_0001", "32", 2 * 32 * 2);
    // 64 bytes at 16 samples of 2 bytes hold 2 traces; this set is opened through its ".rad".
    WriteSet(d + "/other", "16", 64);
    WriteSet(d + "/FAT", "16", 3 * 16 * 2);  // a set copied from media that upper-cases names
    // Only the extensions are upper-cased; the base name stays "FAT".
    fs::rename(d + "/FAT.rad", d + "/FAT.RAD");
    fs::rename(d + "/FAT.rd3", d + "/FAT.RD3");
    // A folder named like a data file, to be refused like a missing file.
    fs::create_directories(d + "/folder.rd3");
    WriteText(d + "/notes.txt", "no measurement\n");
    const Case cases[] = {
        {"2048 samples", d + "/ok2048.rd3", std::nullopt, 2048},
        {"2049 samples", d + "/over2049.rd3", IDS_TOO_MANY_SAMPLES},
        {"100000 samples", d + "/huge.rd3", IDS_TOO_MANY_SAMPLES},
        {"0 samples", d + "/zero.rd3", IDS_FAILED_TO_OPEN_DOC},
        {"negative samples", d + "/negative.rd3", IDS_FAILED_TO_OPEN_DOC},
        {"garbled samples", d + "/garbled.rd3", IDS_FAILED_TO_OPEN_DOC},
        {"empty .rd3", d + "/empty.rd3", IDS_FAILED_TO_OPEN_DOC},
        {"missing .rad", d + "/norad.rd3", IDS_FAILED_TO_OPEN_DOC},
        {"missing file", d + "/absent.rd3", IDS_FAILED_TO_OPEN_DOC},
        {"a folder", d + "/folder.rd3", IDS_FAILED_TO_OPEN_DOC},
        {"another extension, no set", d + "/notes.txt", IDS_FAILED_TO_OPEN_DOC},
        {"the header of a set", d + "/other.rad", std::nullopt, 16},
        {"upper-case extensions", d + "/FAT.RD3", std::nullopt, 16},
        {"its upper-case header", d + "/FAT.RAD", std::nullopt, 16},
        {"spaces and UTF-8", d + "/a b ü.rd3", std::nullopt, 16},
        {"long path", longFolder + "/Profile_0001.rd3", std::nullopt, 32},
    };
    // Each case starts from the known parameters and no boxes, so every expectation below sees
    // only this open's effects.
    for (const Case& c : cases) {
        SetKnownParams();
        boxes.clear();
        CDK_RX5Doc* doc = app->OpenDocumentFile(c.path);
        // An open needs no box, sets view-only and takes the header's samples. It also makes the
        // file's folder, with a trailing slash, the current directory: "/x/data/ok2048.rd3" gives
        // "/x/data/".
        if (!c.refusal) {
            ASSERT_NE(doc, nullptr) << c.what;
            EXPECT_TRUE(boxes.empty()) << c.what;
            EXPECT_TRUE(S().m_bViewOnly) << c.what;
            EXPECT_EQ(Cur().m_nSamples, c.samples) << c.what;
            EXPECT_EQ(S().m_strCurrentDir, fs::path(c.path).parent_path().string() + "/") << c.what;
            EXPECT_EQ(app->RecentFiles().Entries().front(), c.path) << c.what;
            EXPECT_EQ(app->ActiveDoc(), doc) << c.what;
            // The document is closed here so the next case starts with none open; closing must
            // clear view-only.
            doc->OnCloseDocument();
            EXPECT_FALSE(S().m_bViewOnly) << c.what;
        } else {
            EXPECT_EQ(doc, nullptr) << c.what;
            EXPECT_EQ(boxes, std::vector<uint32_t>{*c.refusal}) << c.what;
            EXPECT_FALSE(S().m_bViewOnly) << c.what;
            EXPECT_EQ(app->DocManager()->DocumentCount(), 0u) << c.what;
            EXPECT_EQ(GetActiveDocument(), nullptr) << c.what;
            const auto& recent = app->RecentFiles().Entries();
            EXPECT_EQ(std::find(recent.begin(), recent.end(), c.path), recent.end()) << c.what;
        }
        // Checked in both branches: after the close or refusal, the parameters are back and
        // channel (0, 0) is closed.
        ExpectKnownParams(c.what);
        EXPECT_FALSE(S().m_radarData.Channel(0, 0).IsOpen()) << c.what;
    }
    // A refused file's close still saved the last used parameters, as every close does.
    EXPECT_TRUE(fs::exists(dir.Path() + "/appdata/last_used_param"));
}

TEST_F(DocFixture, OpeningClosesTheOpenDocumentFirstEvenWhenTheOpenFails) {
    const std::string d = dir.Path() + "/data";
    WriteSet(d + "/first", "64", 4 * 64 * 2);
    SetKnownParams();
    // The first set holds 4 × 64 × 2 = 512 bytes.
    ASSERT_NE(app->OpenDocumentFile(d + "/first.rd3"), nullptr);
    EXPECT_EQ(Cur().m_nSamples, 64);
    // The 4 traces come from 512 bytes / (64 samples × 2 bytes), not from the header's last trace
    // of 3 that WriteSet stores.
    EXPECT_EQ(S().m_radarData.Channel(0, 0).m_nLastTrace, 4);

    // The open of a missing file returns null, but the first document has already been closed by
    // then. That is why no document and the restored parameters are expected next.
    EXPECT_EQ(app->OpenDocumentFile(d + "/missing.rd3"), nullptr);
    EXPECT_EQ(app->DocManager()->DocumentCount(), 0u);
    EXPECT_FALSE(S().m_bViewOnly);
    EXPECT_FALSE(S().m_radarData.Channel(0, 0).IsOpen());
    ExpectKnownParams("after the first document closed");
    // The menu falls back to IDR_MAINFRAME, the one used with no document.
    EXPECT_EQ(Ui().MenuId(), IDR_MAINFRAME);
}

TEST_F(DocFixture, RecentFilesOpenAndAnEntryThatFailsIsDropped) {
    const std::string d = dir.Path() + "/data";
    WriteSet(d + "/kept", "16", 16 * 2);
    app->RecentFiles().Add(d + "/kept.rd3");
    app->RecentFiles().Add(d + "/gone.rd3");  // newest: entry 1
    // ID_FILE_MRU_FILE1 + n is entry n + 1, so this queries the second and last entry.
    EXPECT_TRUE(app->Router().Query(ID_FILE_MRU_FILE1 + 1).Enabled());
    EXPECT_FALSE(app->Router().Query(ID_FILE_MRU_FILE1 + 2).Enabled());  // no third entry

    // Entry 1 is "gone.rd3". The command is still handled, but the open fails with one box and the
    // entry is removed from the list.
    EXPECT_TRUE(app->Router().Dispatch(ID_FILE_MRU_FILE1));
    EXPECT_EQ(boxes, std::vector<uint32_t>{IDS_FAILED_TO_OPEN_DOC});
    EXPECT_EQ(app->RecentFiles().Entries(), std::vector<std::string>{d + "/kept.rd3"});

    // After the drop, "kept.rd3" has moved up to entry 1.
    EXPECT_TRUE(app->Router().Dispatch(ID_FILE_MRU_FILE1));
    ASSERT_NE(app->ActiveDoc(), nullptr);
    EXPECT_EQ(app->ActiveDoc()->GetPathName(), d + "/kept.rd3");
    // With a document open its rule decides: entries are off while measuring.
    S().m_bMeasuring = true;
    EXPECT_FALSE(app->Router().Dispatch(ID_FILE_MRU_FILE1));
    S().m_bMeasuring = false;
}

TEST_F(DocFixture, FileOpenOpensTheChosenFileAndCtrlSLeavesItsBytes) {
    const std::string d = dir.Path() + "/data";
    WriteSet(d + "/viewed", "32", 3 * 32 * 2);
    // Bytes taken before the open, to compare after the close.
    const std::string rd3 = ReadFileBytes(d + "/viewed.rd3"), rad = ReadFileBytes(d + "/viewed.rad");
    int asked = 0;
    // An empty answer stands for a cancelled dialog; the second call names the file.
    dialogs.AnswerText(DialogId::FileOpen, [&] {
        ++asked;
        return asked == 1 ? std::string() : d + "/viewed.rd3";  // cancelled first
    });
    // A cancelled File Open still counts as handled, but no document is made.
    EXPECT_TRUE(app->Router().Dispatch(ID_FILE_OPEN));
    EXPECT_EQ(app->DocManager()->DocumentCount(), 0u);
    EXPECT_TRUE(app->Router().Dispatch(ID_FILE_OPEN));
    ASSERT_NE(app->ActiveDoc(), nullptr);

    // Save is refused for a view-only document.
    EXPECT_FALSE(app->Router().Dispatch(ID_FILE_SAVE));
    EXPECT_TRUE(Ui().TranslateAccelerator(Qt::Key_S, Qt::ControlModifier));  // the key is taken, nothing runs
    app->ActiveDoc()->OnCloseDocument();
    EXPECT_EQ(ReadFileBytes(d + "/viewed.rd3"), rd3);
    EXPECT_EQ(ReadFileBytes(d + "/viewed.rad"), rad);
}

TEST_F(DocFixture, NewDocumentAndTraceWindow) {
    // Both values are set first so the new document's reset of them can be seen.
    S().m_nTraceWndWidth = 150;
    S().m_bMeasuring = true;
    auto* doc = static_cast<CDK_RX5Doc*>(app->DocManager()->OnFileNew());
    ASSERT_NE(doc, nullptr);
    // A new document starts with neither a measurement nor a trace window.
    EXPECT_FALSE(S().m_bMeasuring);
    EXPECT_EQ(S().m_nTraceWndWidth, 0);
    // Its filter list is made and loaded (empty: there is no file yet).
    ASSERT_NE(doc->m_pFilterList, nullptr);
    EXPECT_TRUE(doc->m_pFilterList->m_filters.empty());
    // The first toggle opens the window at the 150 set before the document was made; the second
    // closes it to 0 again.
    EXPECT_TRUE(app->Router().Dispatch(ID_VIEW_TRACE_WINDOW));
    EXPECT_EQ(S().m_nTraceWndWidth, 150);
    EXPECT_TRUE(app->Router().Query(ID_VIEW_TRACE_WINDOW).Checked());
    EXPECT_TRUE(app->Router().Dispatch(ID_VIEW_TRACE_WINDOW));
    EXPECT_EQ(S().m_nTraceWndWidth, 0);
    EXPECT_FALSE(app->Router().Query(ID_VIEW_TRACE_WINDOW).Checked());
}

TEST_F(DocFixture, OpenAndPrintFollowTheViewWhileADocumentIsOpen) {
    EXPECT_TRUE(app->Router().Query(ID_FILE_OPEN).Enabled());
    // With neither a document nor a view, Print is off while Open stays on.
    EXPECT_FALSE(app->Router().Query(ID_FILE_PRINT).Enabled());  // no document, no view: nothing prints
    app->DocManager()->OnFileNew();
    EXPECT_TRUE(app->Router().Query(ID_FILE_OPEN).Enabled());
    EXPECT_TRUE(app->Router().Query(ID_FILE_PRINT).Enabled());
    // Print runs: its dialog is asked, for the one blank page of a channel without traces.
    int printDialogs = 0, pages = -1;
    // Counts calls and keeps the page count n it is given, then returns false.
    app->Print().runPrintDialog = [&](QPrinter&, int n, QWidget*) {
        ++printDialogs;
        pages = n;
        return false;
    };
    EXPECT_TRUE(app->Router().Dispatch(ID_FILE_PRINT));
    EXPECT_EQ(printDialogs, 1);
    EXPECT_EQ(pages, 1);
    // While measuring, Open, Print and Print Direct are all off, and their commands are not
    // handled.
    S().m_bMeasuring = true;
    EXPECT_FALSE(app->Router().Query(ID_FILE_OPEN).Enabled());
    EXPECT_FALSE(app->Router().Query(ID_FILE_PRINT).Enabled());
    // Print Direct has Print's rule: never while measuring.
    EXPECT_FALSE(app->Router().Query(ID_FILE_PRINT_DIRECT).Enabled());
    EXPECT_FALSE(app->Router().Dispatch(ID_FILE_PRINT_DIRECT));
    EXPECT_FALSE(app->Router().Dispatch(ID_FILE_PRINT));
    EXPECT_EQ(printDialogs, 1);
    // A zero count after the refused dispatch shows File Open is stopped before its dialog is
    // asked.
    int asked = 0;
    dialogs.AnswerText(DialogId::FileOpen, [&] {
        ++asked;
        return std::string();
    });
    EXPECT_FALSE(app->Router().Dispatch(ID_FILE_OPEN));
    EXPECT_EQ(asked, 0);
    S().m_bMeasuring = false;
}
