#pragma once
// The radargram view: the current channel's traces as one pixel column per trace and one pixel row per
// sample, framed by the axes, with the trace window, the position and cursor lines and the markers.
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

#include "display/axis_scale.h"
#include "display/color_table.h"
#include "display/print_page.h"
#include "display/view_document.h"
#include "display/view_geometry.h"
#include "display/view_interaction.h"
#include "display/view_state.h"

class QMenu;
class QPainter;
class QScrollBar;

namespace gpr {

// Marker colours while there is no marker set, as 0x00BBGGRR.
extern const uint32_t kDefaultMarkerColours[9];

class CDK_RX5View : public QWidget {
public:
    CDK_RX5View(CViewState* state, CViewDocument* doc, QWidget* parent = nullptr);
    ~CDK_RX5View() override;

    IntRect GetRadargramRect() const;
    IntRect GetTraceWindowRect() const;
    // The pixel of a sample in the current palette and gain (top byte set).
    uint32_t SampleToColor(int16_t sample) const;

    // Runs after every paint with the cursor trace and the selected samples: the trace-information pane
    // and the sensor window attach here.
    void SetAfterPaint(std::function<void(CDK_RX5View&)> hook) { m_afterPaint = std::move(hook); }
    // Both bars' range, page and position; a bar that is not needed is disabled. Nothing while N is 0.
    void UpdateScrollBars();
    // After a document was made or opened: the sample range 30/50 and amplitude 32000; while measuring the
    // child frame loses its minimise and maximise buttons and keeps its size.
    void OnInitialUpdate();
    // The trace window's full-scale amplitude, from the trace-information pane.
    void OnSetTraceAmplitude(uint16_t amplitude);

    // The scroll-bar, key and mouse handlers, as the Qt events call them.
    void OnHScroll(int code, int thumb);
    void OnVScroll(int code, int thumb);
    void OnKeyDown(NavKey key);
    void OnKeyUp(NavKey key);
    void OnLButtonUp(int x, int y, bool ctrl);
    void OnMouseMove(int x, int y, bool leftButton, bool ctrl);
    void OnRButtonUp(QPoint point);

    ViewNav Nav() const;
    ViewDims Dims() const;
    CViewState* State() const { return m_pState; }
    CViewDocument* Document() const { return m_pDoc; }

    // The context menu's commands: whether one is enabled now, and running it. Item 2 is never greyed.
    std::function<bool(uint32_t id)> isCommandEnabled;
    std::function<void(uint32_t id)> dispatchCommand;
    // Shows the menu at a global point; returns the chosen item's index (0, 1) or -1. Replaceable so that
    // tests need no popup loop.
    std::function<int(QMenu& menu, QPoint global)> runMenu;

    bool HasBuffers() const { return !m_pixels.empty(); }
    // Times the radargram was coloured: a paint that only refreshes the scroll bars' strip does not count.
    int ColourPasses() const { return m_nColourPasses; }

    // Printing: the pages the current channel needs on a page of w x h device pixels, and page p (from 1)
    // drawn into page (device pixels). Run on the UI thread while no measurement runs.
    int PrintPageCount(int w, int h) { return PrintLayoutFor(*m_pState, w, h).pages; }
    void OnPrint(QPainter& dc, const QRect& page, int p) { PrintRadargramPage(dc, page, p, *m_pState, *m_pDoc); }

    int m_nLeftMargin = kViewLeftMargin;
    int m_nTopMargin = kViewTopMargin;
    int m_nCursorTrace = 0;
    int m_nCursorSample = 0;
    CAxisScale m_axis;
    QScrollBar* m_wndVScroll = nullptr;
    QScrollBar* m_wndHScroll = nullptr;
    bool m_bShift = false;
    uint16_t m_nRangeStart = 0;
    uint16_t m_nRangeEnd = 0;
    uint16_t m_nTraceAmplitude = 0;
    std::vector<int16_t> m_cursorTrace;
    int m_nFirstTrace = 0;
    int m_nFirstSample = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void SetNav(const ViewNav& v);
    // A slider action of a bar as its scroll code; the bar is then put where the handler decided.
    void OnBarAction(QScrollBar* bar, int action);
    // A new client size: places the scroll bars, then FitToSize and UpdateScrollBars.
    void OnSize(int cx, int cy);
    // The resize rules for the current trace count and the buffers for the radargram's size.
    void FitToSize(int cx, int cy);
    // UpdateScrollBars once the current event is done (at most one pending).
    void ScheduleScrollBars();
    void OnDraw(QPainter& dc);
    // The trace count, read under the trace lock.
    int LockedTraceCount() const;
    // The off-screen image of the client area, sized to it.
    QImage& BackBuffer(int cx, int cy);
    // The frame and the background, yellow while measuring.
    void PaintBackground(QPainter& mem, int cx, int cy, bool measuring);
    // The corner between the two scroll bars, in the window's own colour.
    void PaintScrollBarCorner(QPainter& dc, int cx, int cy) const;
    // Scrolls so that the newest trace lies one column past the right edge.
    void FollowNewestTraces(int n, int w);
    // Copies the visible traces and colours them into rc; returns the rows the lines and axes span.
    int DrawRadargram(QPainter& mem, const IntRect& rc, int n);
    // Copies the w visible columns (their stored samples) out of the display store under the trace lock
    // and, with filtering on and a filter list, applies it into the shown buffer.
    void CopyAndFilter(int w, int storedSamples);
    // The position line while measuring (it also moves the cursor there), else the cursor line.
    void DrawPositionLines(QPainter& mem, const IntRect& rc, int rows, int n, uint8_t trig, bool measuring);
    // The axes around the drawn rows, titled for the trigger and units.
    void DrawAxes(QPainter& mem, const IntRect& rc, int rows, uint8_t trig);
    // The off-screen image onto the window, clipped off the scroll bars.
    void CopyBackBuffer(QPainter& dc, int cx, int cy) const;
    void DrawTraceWindow(QPainter& dc);
    // The shown samples of the cursor column, or null when it lies outside the buffers.
    const int16_t* CursorColumn() const;
    // The cursor trace for the trace-information pane, refreshed on every paint.
    void CopyCursorTrace();
    void DrawMarkers(QPainter& dc);

    CViewState* m_pState;
    CViewDocument* m_pDoc;
    // W traces of kMaxTraceSamples samples (raw: before filtering; shown: as drawn) and W x H pixels.
    std::vector<int16_t> m_rawTraces;
    std::vector<int16_t> m_shownTraces;
    std::vector<uint32_t> m_pixels;
    int m_nBufWidth = 0;
    int m_nBufHeight = 0;
    int m_nBufSamples = 0;  // samples per column copied into the trace buffers; zeros past them
    bool m_bBarsPending = false;
    int m_nColourPasses = 0;
    QImage m_memImage;  // the whole client area, drawn first and then copied to the window
    CColorTable m_colors;
    std::function<void(CDK_RX5View&)> m_afterPaint;
};

}  // namespace gpr
