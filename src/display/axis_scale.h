#pragma once
// The radargram's axes: frame, ticks, labels, titles and the time-zero pointers, laid out for a pixel
// rectangle and the trace and sample indexes it shows. The same object draws on screen and on paper.
#include <cstdint>
#include <string>
#include <vector>

#include "display/vec2f.h"
#include "display/view_geometry.h"

class QPainter;

namespace gpr {

// A filled triangle 12 high and 10 wide pointing right from (x, y +- 6) to (x + 10, y), or left from
// (x + 10, y +- 6) to (x, y); filled with colour (0x00RRGGBB), outlined with the painter's pen.
void DrawMarkerTriangle(QPainter& dc, bool pointsRight, int x, int y, uint32_t colour);
// A tick at column x reaching up from row y (rows y - len .. y - 1) or down (rows y .. y + len - 1), len
// being 8 x factor, or 4 x factor for a minor tick. Drawn with the painter's pen.
void DrawColumnTick(QPainter& dc, int x, int y, bool outwardDown, bool minor, int factor);
// The same across: reaching left from column x (x - len .. x - 1) or right (x .. x + len - 1).
void DrawRowTick(QPainter& dc, int x, int y, bool outwardRight, bool minor, int factor);

// One text the axes draw: anchored at (x, y) with its top there, aligned on x as given; the turned one
// runs upwards and its anchor is the middle of its left side.
struct AxisText {
    enum class Align { Left, Centre, Right };
    std::string text;
    int x = 0;
    int y = 0;
    Align align = Align::Centre;
    bool turned = false;
};

class CAxisScale {
public:
    static constexpr int kMajorEvery = 5;

    void Set(const IntRect& pixel, const IntRect& value, Vec2f scale, int timeZero);
    void SetTitle(bool horizontal, const std::string& text);
    // Fills the formats, the tick rows and columns and the label values. Leaves the vectors empty when
    // either spacing is zero, negative, not finite, or too small or too large to give a tick spacing.
    void ComputeTicks();
    // Whether anything is drawn: both spacings usable and a non-empty value rectangle.
    bool HasAxes() const;
    // The frame: the pixel rectangle grown by 5 on every side.
    IntRect Frame() const;
    // Every text Draw draws, in its order: the two titles, then the labels. Computes the ticks.
    std::vector<AxisText> Texts();
    // The label text of a value in an axis' format.
    static std::string FormatLabel(const std::string& format, float value);
    void Draw(QPainter& dc);

    IntRect m_rcPixel;
    IntRect m_rcValue;
    Vec2f m_scale;
    std::string m_strTitleX;
    std::string m_strTitleY;
    std::string m_strFormatX;
    std::string m_strFormatY;
    int m_nTimeZero = 0;
    int m_nRows = 0;
    int m_nCols = 0;
    std::vector<int> m_ticksY;
    std::vector<int> m_ticksX;
    std::vector<float> m_labelsY;
    std::vector<float> m_labelsX;

private:
    // Tick index of the first entry of m_ticksY: ticks above the radargram are left out, and whether a
    // tick is major still counts from time zero.
    int m_nFirstTickY = 0;
};

}  // namespace gpr
