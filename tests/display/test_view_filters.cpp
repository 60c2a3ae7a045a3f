// The view's filter branch: the visible traces go through the document's filter list into the shown buffer.
#include <gtest/gtest.h>

#include <fstream>

#include "display/filter_list.h"
#include "fake_filter_library.h"
#include "temp_dir.h"
#include "view_fixture.h"

using namespace gpr;
using namespace gpr::test;

namespace {

class ViewFilters : public ::testing::Test {
protected:
    ViewFilters() {
        SetDistinctPalette(state.display);
        state.display.m_nGain = 11;
        state.radPath = dir.File("line.rad");
        std::ofstream(state.radPath, std::ios::binary) << "SAMPLES:512\r\nFREQUENCY:1000\r\n";
        doc.m_bFiltersOn = true;
        view = std::make_unique<CDK_RX5View>(&state, &doc);
        view->resize(800, 600);  // W 690, H 503
    }
    QImage Grab() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    uint32_t Entry(int sample) const { return state.display.m_colors[PaletteIndex(sample, state.display.m_nGain)]; }

    TempDir dir;
    FakeViewState state;
    FakeViewDocument doc;
    std::unique_ptr<CDK_RX5View> view;
};

// A trace's own shape around an offset of its own.
int16_t WithOffset(int t, int s) { return static_cast<int16_t>(1500 + (t % 7) * 200 + ((s % 64) - 32) * 20); }

TEST_F(ViewFilters, ADcRemovalChainChangesThePictureAndCtrlFOffDrawsItUnfiltered) {
    state.StoreTraces(300, WithOffset);
    doc.m_bFiltersOn = false;
    const QImage plain = Grab();

    std::ofstream(dir.File("def_filter_list"), std::ios::binary)
        << "FILTER LIST VERSION:1\r\nFILTER:DC removal\r\nENABLED:1\r\nEND\r\n";
    CFilterList list;  // the real library
    ASSERT_EQ(list.Load(dir.File("def_filter_list")), 1);
    doc.m_pFilterList = &list;
    doc.m_bFiltersOn = true;
    const QImage filtered = Grab();
    // Each trace's mean over its 512 stored samples is its offset: what is left is its shape.
    for (int col : {0, 3, 150, 299})
        for (int row : {0, 17, 300})
            EXPECT_EQ(Px(filtered, 50 + col, 50 + row), Entry(((row % 64) - 32) * 20 + 10)) << col << "," << row;
    EXPECT_NE(filtered, plain);
    doc.m_bFiltersOn = false;
    EXPECT_EQ(Grab(), plain);
    doc.m_pFilterList = nullptr;
}

TEST_F(ViewFilters, ColumnsPastAShorterChannelShowZerosNotTheLastPaint) {
    FakeFilterLibrary lib;
    lib.measureFill.loadedMark = MEASURE_INFO_LOADED;
    lib.measureFill.headerSamples = 512;
    std::vector<MeasureInfo> records;
    // Like any library: writes exactly the traces the record describes.
    lib.onApply = [&](const int16_t* src, int16_t* dst, const MeasureInfo& info) {
        records.push_back(info);
        std::copy(src, src + static_cast<size_t>(info.samplesPerTrace) * info.traceCount, dst);
        return 1;
    };
    lib.probeLock = &state.lock;
    CFilterList list(lib.Table());
    doc.m_pFilterList = &list;

    state.StoreTraces(1000, [](int, int) { return 20000; });
    Grab();
    state.StoreTraces(100, [](int, int) { return -20000; });
    const QImage img = Grab();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].traceCount, 690);
    EXPECT_EQ(records[1].traceCount, 100);
    EXPECT_EQ(records[1].samplesPerTrace, 2048);
    EXPECT_EQ(records[1].headerSamples, 512);  // passed on as loaded
    for (int col : {0, 99}) EXPECT_EQ(Px(img, 50 + col, 60), Entry(-20000)) << col;
    for (int col : {100, 101, 400, 689}) EXPECT_EQ(Px(img, 50 + col, 60), state.display.m_colors[32]) << col;
    // The header is read with the trace lock free; the filters run while it is held.
    for (const auto& [call, held] : lib.lockHeld) {
        if (call.rfind("measure ", 0) == 0) {
            EXPECT_FALSE(held) << call;
        }
        if (call == "apply") {
            EXPECT_TRUE(held) << call;
        }
    }
    EXPECT_EQ(lib.calls[lib.calls.size() - 2], "measure " + state.radPath);
    doc.m_pFilterList = nullptr;
}

TEST_F(ViewFilters, FiltersOnWithoutAListDrawTheCopy) {
    state.StoreTraces(300, WithOffset);
    const QImage on = Grab();
    doc.m_bFiltersOn = false;
    EXPECT_EQ(Grab(), on);
    EXPECT_EQ(Px(on, 50 + 5, 50 + 5), Entry(WithOffset(5, 5)));
}

}  // namespace
