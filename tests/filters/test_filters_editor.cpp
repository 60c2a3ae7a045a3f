// The filter editor, offscreen: its model, and the dialog driven through its widgets as an operator would.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include <fstream>

#include "filters/filter_editor.h"
#include "filters_fixture.h"
#include "temp_dir.h"

namespace gpr {
namespace {

using namespace gpr::test;
using filters::EditorModel;
using filters::FilterEditorDialog;
using filters::Kind;

template <class W>
W* Find(FilterEditorDialog& d, const char* name) {
    W* w = d.findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

void Click(FilterEditorDialog& d, const char* name) { Find<QPushButton>(d, name)->click(); }

void AddKind(FilterEditorDialog& d, const char* kind) {
    QComboBox* k = Find<QComboBox>(d, "kind");
    k->setCurrentIndex(k->findText(kind));
    Click(d, "add");
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int t = 0; t < kCount; ++t)
            for (int j = 0; j < kStride; ++j) traces[t * kStride + j] = static_cast<int16_t>(5000 + (j % 50) * 10 + t);
        std::ofstream(dir.File("f"), std::ios::binary) << ListText({"FILTER:AGC", "ENABLED:1"});
        ASSERT_EQ(FilterListLoad(list, dir.File("f").c_str()), 1);
    }
    void TearDown() override {
        filters::SetDialogRunner(nullptr);
        FilterListDestroy(list);
    }
    // Runs the editor with the operator's actions, ending in OK or Cancel.
    int Edit(const std::function<void(FilterEditorDialog&)>& act, bool ok) {
        filters::SetDialogRunner([&](FilterEditorDialog& d) {
            act(d);
            return ok ? QDialog::Accepted : QDialog::Rejected;
        });
        return FilterListEdit(list, nullptr, traces.data(), LoadedInfo(kStride, kCount, 100, 1000));
    }

    static constexpr int kCount = 30, kStride = 128;
    std::vector<int16_t> traces = std::vector<int16_t>(kCount * kStride);
    TempDir dir;
    FilterListHandle list = FilterListCreate();
};

TEST_F(EditorTest, OkWithAChangeCommitsTheChainBuiltInTheDialog) {
    const int r = Edit(
        [](FilterEditorDialog& d) {
            AddKind(d, "DC removal");
            AddKind(d, "Time gain");
            AddKind(d, "Background removal");
            QListWidget* chain = Find<QListWidget>(d, "chain");
            ASSERT_EQ(chain->count(), 4);
            // Background removal up before time gain, then AGC removed.
            chain->setCurrentRow(3);
            Click(d, "up");
            chain->setCurrentRow(0);
            Click(d, "remove");
            ASSERT_EQ(chain->count(), 3);
            // Time gain's parameters: each widget type once.
            chain->setCurrentRow(2);
            Find<QComboBox>(d, "param_Type")->setCurrentIndex(1);
            Find<QDoubleSpinBox>(d, "param_Rate")->setValue(0.5);
            Find<QDoubleSpinBox>(d, "param_Max gain")->setValue(5000);  // past the range: held at 1000
            Find<QSpinBox>(d, "param_Start sample")->setValue(12);
            // DC removal switched off by its check box.
            chain->item(0)->setCheckState(Qt::Unchecked);
        },
        true);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(Describe(list), (std::vector<std::string>{
                                  "DC removal 0", "Background removal 1",
                                  "Time gain 1 Type/4=Exponential Rate/2=0.500000 Max gain/2=1000.000000 Start sample/3=12"}));
}

TEST_F(EditorTest, OkWithoutAChangeAndCancelReturnZeroAndKeepTheList) {
    const auto before = Describe(list);
    EXPECT_EQ(Edit([](FilterEditorDialog& d) { Find<QListWidget>(d, "chain")->setCurrentRow(0); }, true), 0);
    EXPECT_EQ(Edit([](FilterEditorDialog& d) {
                  AddKind(d, "DC removal");
                  Click(d, "remove");  // back to where it started
              }, true), 0);
    EXPECT_EQ(Edit([](FilterEditorDialog& d) { AddKind(d, "DC removal"); }, false), 0);
    EXPECT_EQ(Describe(list), before);
}

TEST_F(EditorTest, ThePreviewShowsTheFilteredTraces) {
    Edit(
        [](FilterEditorDialog& d) {
            const QImage agc = d.AfterImage();
            Find<QListWidget>(d, "chain")->setCurrentRow(0);
            Click(d, "remove");
            const QImage none = d.AfterImage();
            const QImage before = Find<QLabel>(d, "before")->pixmap().toImage();
            AddKind(d, "DC removal");
            const QImage dc = d.AfterImage();
            EXPECT_EQ(none, before);  // an empty chain shows the traces as they are
            EXPECT_NE(dc, none);
            EXPECT_NE(agc, none);
            // The traces sit at +5000 and more, so they show lighter than mid-grey; without their mean they
            // straddle it.
            EXPECT_GT(qGray(none.pixel(none.width() / 2, 5)), 140);
            EXPECT_LT(qGray(dc.pixel(dc.width() / 2, 5)), 130);
        },
        false);
}

TEST(EditorModelTest, EditsStayInsideTheChainAndTheRanges) {
    filters::Chain chain;
    std::vector<int16_t> traces(4 * 10, 1);
    EditorModel m(chain, traces.data(), LoadedInfo(10, 4, 20, 1000));
    EXPECT_EQ(m.Rows(), 10);  // header samples past the stride: the stride
    EXPECT_FALSE(m.Changed());
    m.Add(Kind::Agc);
    m.Add(Kind::DcRemoval);
    EXPECT_FALSE(m.Move(1, 1));
    EXPECT_FALSE(m.Move(-1, 1));
    EXPECT_TRUE(m.Move(1, -1));
    EXPECT_EQ(m.Working().filters[1].kind, Kind::Agc);
    m.SetValue(1, 0, 1e9);
    m.SetValue(1, 1, std::nan(""));
    m.SetValue(1, 7, 3);  // no such parameter
    EXPECT_EQ(m.Working().filters[1].values, (std::vector<double>{2048, 10000, 100}));
    EXPECT_FALSE(m.Remove(2));
    EXPECT_TRUE(m.Remove(0));
    EXPECT_TRUE(m.Changed());
    // A record that describes no array gives the editor no traces.
    EditorModel empty(chain, nullptr, LoadedInfo(10, 4, 10, 1000));
    EXPECT_EQ(empty.TraceCount(), 0);
    EXPECT_TRUE(empty.After().empty());
}

}  // namespace
}  // namespace gpr
