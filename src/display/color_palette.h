#pragma once
// The palette editor's control: 64 colour cells in a column with their key marks and the amplitude scale
// beside them. ColorPaletteModel holds the cells, the selection, the interpolation and the ".pal" files
// without a window; CColorPalette paints it and turns mouse presses into model calls.
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gpr {

class CDisplaySettings;

// 0x00RRGGBB <-> 0x00BBGGRR: red and blue change places; the top byte is dropped.
uint32_t SwapRedBlue(uint32_t c);

class ColorPaletteModel {
public:
    static constexpr int kCells = 64;
    static constexpr int kPalBytes = kCells * 4;

    ColorPaletteModel();

    void SetGreyRamp();
    // The cell height of a control of this height (0 for a control shorter than 64 px).
    void SetControlHeight(int height) { m_nCellHeight = height / kCells; }
    // The gain through the one 1..50 clamp, so the range never divides by zero.
    void SetRangeFromGain(long long gain);

    // The cell at y, -1 for the strip above the cells, below them, and for any y when cells have no height.
    int CellAt(int y) const;
    void SelectAt(int y) { m_nSelected = CellAt(y); }
    // A double click at y opens the colour chooser.
    bool ChooserAt(int y) const { return m_nCellHeight > 0 && y <= (kCells + 1) * m_nCellHeight; }
    bool HasSelection() const { return m_nSelected >= 0 && m_nSelected < kCells; }
    uint32_t GetSelectedColor() const { return HasSelection() ? m_colors[m_nSelected] : 0; }
    void SetSelectedColor(uint32_t c);
    void ToggleKey();
    bool HasKeys() const;
    // Fills the cells between key cells linearly, per channel, and clears every mark.
    void Interpolate();

    // Into the cells with red and blue exchanged, and back.
    void CopyFrom(const CDisplaySettings& s);
    void CopyTo(CDisplaySettings& s) const;

    // At most 256 bytes of a regular file, little-endian, into the leading bytes of the cells; false, the
    // cells unchanged, when it cannot be opened or read.
    bool LoadPal(const std::string& path);
    // The 256 bytes, written beside the target first and renamed over it: false, the old file unchanged,
    // when any step fails.
    bool SavePal(const std::string& path) const;

    // Scale labels: the text and the top of the row it is drawn at.
    struct Label {
        int y;
        std::string text;
    };
    std::vector<Label> Labels() const;

    uint32_t m_colors[kCells];  // 0x00BBGGRR
    int m_nSelected = -1;
    int m_nCellHeight = 0;
    int m_nRange = 0x8000;
    bool m_bKey[kCells];
};

class CColorPalette : public QWidget {
public:
    // The control's fixed place in the dialog: 64 cells of 6 px below a 6-px strip.
    static constexpr int kLeft = 10, kTop = 10, kWidth = 100, kHeight = 440;

    explicit CColorPalette(QWidget* parent = nullptr);

    ColorPaletteModel& Model() { return m_model; }
    const ColorPaletteModel& Model() const { return m_model; }
    // A double click on the cells: the dialog runs the colour chooser.
    std::function<void()> onChooseColor;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    ColorPaletteModel m_model;
};

}  // namespace gpr
