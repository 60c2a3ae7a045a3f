#pragma once
// The radargram's axes: frame, ticks, labels, titles and the time-zero pointers, laid out for a pixel
// rectangle and the trace and sample indexes it shows. The same object draws on screen and on paper.
#include <cstdint>
#include <functional>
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
// runs upwards and its anchor is the middle of its left side. w and h are its measured width and height.
struct AxisText {
    enum class Align { Left, Centre, Right };
    std::string text;
    int x = 0;
    int y = 0;
    Align align = Align::Centre;
    bool turned = false;
    int w = 0;
    int h = 0;
    // The box the text covers, in the axes' units.
    IntRect Box() const;
};

// How wide a text of the axes' font is, and how high its lines are.
struct AxisTextMeasure {
    std::function<int(const std::string&)> width;
    int height = 0;
    // The measure of the axes' own font (12-pixel "Arial", or what the system gives for it).
    static AxisTextMeasure Font();
};

class CAxisScale {
public:
    static constexpr int kMajorEvery = 5;

    void Set(const IntRect& pixel, const IntRect& value, Vec2f scale, int timeZero);
    // The area the axes may draw in (an empty one: the painter's whole device). A vertical title that
    // finds no room left of the labels stays inside it, and the left labels under it are left out (the
    // right side still shows them).
    void SetBounds(const IntRect& bounds) { m_rcBounds = bounds; }
    void SetTitle(bool horizontal, const std::string& text);
    // Fills the formats, the tick rows and columns and the label values. Leaves the vectors empty when
    // either spacing is zero, negative, not finite, or too small or too large to give a tick spacing.
    void ComputeTicks();
    // Whether anything is drawn: both spacings usable and a non-empty value rectangle.
    bool HasAxes() const;
    // The frame: the pixel rectangle grown by 5 on every side.
    IntRect Frame() const;
    // Every text Draw draws: the two titles, then the vertical labels (left, right), then the horizontal
    // ones (top, bottom); a label that would cover a title or an earlier label is left out. Computes the
    // ticks. Laid out with the measure given, or with the axes' font.
    std::vector<AxisText> Texts();
    std::vector<AxisText> Texts(const AxisTextMeasure& measure);
    // The box of everything Draw draws (frame, ticks, pointers, texts); empty without axes.
    IntRect DrawnBox(const AxisTextMeasure& measure);
    // Whether the last Texts() left out a label for want of room.
    bool LeftOutLabels() const { return m_bLeftOut; }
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
    IntRect m_rcBounds;

private:
    // Output units per trace across and per sample down: the pixel rectangle over the value rectangle
    // (1 on screen, where one trace is one pixel column).
    double PerTrace() const;
    double PerSample() const;
    // Row of the time-zero pointers, or false when time zero is not on the radargram.
    bool PointerRow(int& row) const;
    bool m_bLeftOut = false;
    // Tick index of the first entry of m_ticksY: ticks above the radargram are left out, and whether a
    // tick is major still counts from time zero.
    int m_nFirstTickY = 0;
};

}  // namespace gpr
