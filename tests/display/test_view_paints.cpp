// When the radargram is coloured: once for each repaint of the view's own area, never for the strips of
// its scroll bars, which repaint the view beneath them whenever they move.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollBar>

#include "view_fixture.h"

using namespace gpr;
using namespace gpr::test;

namespace {

int16_t Pattern(int t, int s) { return static_cast<int16_t>((t * 977 + s * 131) % 6000 - 3000); }

// The view, telling whether it is inside its own paint.
class WatchedView : public CDK_RX5View {
public:
    using CDK_RX5View::CDK_RX5View;
    bool Painting() const { return m_painting; }

protected:
    void paintEvent(QPaintEvent* event) override {
        m_painting = true;
        CDK_RX5View::paintEvent(event);
        m_painting = false;
    }

private:
    bool m_painting = false;
};

void Settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

TEST(ViewPaints, ScrollBarsMoveWithoutColourPasses) {
    FakeViewState state;
    FakeViewDocument doc;
    SetDistinctPalette(state.display);
    state.measuring = true;
    state.trigType = 0x80;
    state.StoreTraces(1000, Pattern);
    WatchedView view(&state, &doc);
    // Every change of a bar, and whether the view was painting then: a bar changed inside the paint asks
    // for a repaint of the view beneath it while the view paints.
    int barChanges = 0, barChangesInPaint = 0;
    for (QScrollBar* bar : {view.m_wndHScroll, view.m_wndVScroll}) {
        auto changed = [&] {
            ++barChanges;
            if (view.Painting()) ++barChangesInPaint;
        };
        QObject::connect(bar, &QScrollBar::valueChanged, changed);
        QObject::connect(bar, &QScrollBar::rangeChanged, changed);
    }
    view.resize(800, 600);
    view.show();
    Settle();
    ASSERT_GT(view.ColourPasses(), 0);

    // New traces while recording: each refresh colours once; the bars follow after the paint, never inside
    // it, and their own repaints colour nothing.
    int lastValue = view.m_wndHScroll->value();
    for (int step = 1; step <= 5; ++step) {
        {
            ScopedLock lock(state.lock);
            state.StoreTraces(1000 + 50 * step, Pattern);
        }
        const int before = view.ColourPasses();
        view.update();
        Settle();
        EXPECT_EQ(view.ColourPasses(), before + 1) << step;
        EXPECT_GT(view.m_wndHScroll->value(), lastValue) << step;
        lastValue = view.m_wndHScroll->value();
    }
    EXPECT_GE(barChanges, 5);
    EXPECT_EQ(barChangesInPaint, 0);

    // A repaint of either bar alone, as the window system asks for it: the strip, not the radargram.
    const int before = view.ColourPasses();
    view.m_wndHScroll->repaint();
    view.m_wndVScroll->repaint();
    view.repaint(QRect(0, 584, 784, 16));
    Settle();
    EXPECT_EQ(view.ColourPasses(), before);
    // A repaint that reaches the radargram colours it.
    view.repaint(QRect(100, 100, 10, 10));
    EXPECT_EQ(view.ColourPasses(), before + 1);
}

}  // namespace
