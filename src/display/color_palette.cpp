/*
 * Edits a 64-cell colour palette held without a window and painted by a fixed-size widget. The
 * model keeps the cells as 0x00BBGGRR, a selected index and a key mark per cell. A press selects
 * the cell under the pointer and a right press also toggles its key; Interpolate later fills
 * between keys. CopyFrom and CopyTo swap red and blue at the boundary with CDisplaySettings, and
 * LoadPal and SavePal read and write the raw cell bytes. CellAt and painting both depend on
 * SetControlHeight, which the widget calls with its height.
 */
#include "display/color_palette.h"

#include <QMouseEvent>
#include <QPainter>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/display_settings.h"
#include "platform/text_file.h"

namespace gpr {

// For example, 0x00123456 becomes 0x00563412.
uint32_t SwapRedBlue(uint32_t c) { return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu); }

ColorPaletteModel::ColorPaletteModel() {
    SetGreyRamp();
    // m_bKey has no initializer, so it is cleared here.
    for (bool& k : m_bKey) k = false;
}

void ColorPaletteModel::SetGreyRamp() {
    // Cell 0 is black and cell 63 is 0xFCFCFC, each channel rising by 4 per cell.
    for (int i = 0; i < kCells; ++i) m_colors[i] = static_cast<uint32_t>(i) * 0x040404u;
}

// Gain 4, for example, gives a range of 8192, the label at either end.
void ColorPaletteModel::SetRangeFromGain(long long gain) { m_nRange = 0x8000 / CDisplaySettings::ClampGain(gain); }

int ColorPaletteModel::CellAt(int y) const {
    if (m_nCellHeight <= 0 || y < 0) return -1;
    // The first cell-height strip maps to -1. With 6-px cells, y 0..5 gives -1, 6..11 gives cell
    // 0, and 390 gives 64, which is rejected.
    const int cell = y / m_nCellHeight - 1;
    return cell < kCells ? cell : -1;
}

void ColorPaletteModel::SetSelectedColor(uint32_t c) {
    if (HasSelection()) m_colors[m_nSelected] = c;
}

void ColorPaletteModel::ToggleKey() {
    if (HasSelection()) m_bKey[m_nSelected] = !m_bKey[m_nSelected];
}

bool ColorPaletteModel::HasKeys() const {
    for (bool k : m_bKey)
        if (k) return true;
    return false;
}

namespace {
// Cells a+1 .. b-1 along the straight line from a to b, each channel on its own; the step is truncated
// toward zero, so the fill may stay behind the exact line on a's side.
void FillBetween(uint32_t* colors, int a, int b) {
    // Always at least 2, since Interpolate fills only keys more than one cell apart.
    const int n = b - a;
    uint32_t steps[3];
    for (int ch = 0; ch < 3; ++ch) {
        const int ca = static_cast<int>((colors[a] >> (8 * ch)) & 0xFF);
        const int cb = static_cast<int>((colors[b] >> (8 * ch)) & 0xFF);
        // A falling channel gives a negative step that wraps as unsigned; the & 0xFF below still
        // yields the right byte. For example, 200 to 100 over 4 cells fills 175, 150, 125, and 0
        // to 10 over 3 fills 3, 6.
        steps[ch] = static_cast<uint32_t>((cb - ca) / n);
    }
    for (int k = 1; k < n; ++k) {
        uint32_t c = 0;
        for (int ch = 0; ch < 3; ++ch) {
            const uint32_t ca = (colors[a] >> (8 * ch)) & 0xFF;
            c |= ((ca + static_cast<uint32_t>(k) * steps[ch]) & 0xFF) << (8 * ch);
        }
        colors[a + k] = c;
    }
}
}  // namespace

void ColorPaletteModel::Interpolate() {
    int last = -1;
    for (int i = 0; i < kCells; ++i) {
        if (!m_bKey[i]) continue;
        // Cells before the first key and after the last are untouched; a lone key changes no
        // colour.
        if (last >= 0 && i - last > 1) FillBetween(m_colors, last, i);
        // Every visited key is cleared, so after this HasKeys is false.
        m_bKey[i] = false;
        last = i;
    }
}

void ColorPaletteModel::CopyFrom(const CDisplaySettings& s) {
    for (int i = 0; i < kCells; ++i) m_colors[i] = SwapRedBlue(s.m_colors[i]);
}

void ColorPaletteModel::CopyTo(CDisplaySettings& s) const {
    for (int i = 0; i < kCells; ++i) s.m_colors[i] = SwapRedBlue(m_colors[i]);
}

bool ColorPaletteModel::LoadPal(const std::string& path) {
    // Non-blocking, so that a FIFO or a device named by the operator cannot hang the dialog.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    uint8_t bytes[kPalBytes];
    size_t got = 0;
    // Only regular files are read; a directory or FIFO fails without reading.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // Reads until 256 bytes or end of file; a short file leaves got below 256.
    while (ok && got < sizeof bytes) {
        const ssize_t n = ::read(fd, bytes + got, sizeof bytes - got);
        if (n < 0) ok = false;
        // 0 is end of file; a negative count has already marked failure.
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (!ok) return false;
    // Only the got bytes read are passed; an empty regular file still returns true.
    OverlayColourBytes(m_colors, kCells, bytes, got);
    return true;
}

bool ColorPaletteModel::SavePal(const std::string& path) const {
    const std::vector<uint8_t> bytes = ColourBytes(m_colors, kCells);
    return SaveTextFileAtomic(path, [&](TextWriter& w) { return w.WriteBytes(bytes.data(), bytes.size()); });
}

std::vector<ColorPaletteModel::Label> ColorPaletteModel::Labels() const {
    std::vector<Label> labels;
    for (int i = 0; i < kCells; i += 4) {
        // With range 32768: i 0 gives -32768, i 32 gives 0 (shown as "0", without a sign), and i
        // 60 gives 28672.
        const int value = i * 2 * m_nRange / kCells - m_nRange;
        labels.push_back({i * m_nCellHeight, value == 0 ? std::string("0") : CFormat("%+d", value)});
    }
    // The closing label, always +range, below the last cell.
    labels.push_back({kCells * m_nCellHeight, CFormat("%+d", m_nRange)});
    return labels;
}

// ---- CColorPalette ----

CColorPalette::CColorPalette(QWidget* parent) : QWidget(parent) {
    setGeometry(kLeft, kTop, kWidth, kHeight);
    setFixedSize(kWidth, kHeight);
    // 440 / 64 gives 6-px cells.
    m_model.SetControlHeight(kHeight);
}

void CColorPalette::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    const int h = m_model.m_nCellHeight;
    const int w = width() / 2;
    for (int i = 0; i < ColorPaletteModel::kCells; ++i) {
        const uint32_t c = m_model.m_colors[i];
        // Cell i sits one row down, leaving the top strip that CellAt maps to -1.
        const QRect cell(0, (i + 1) * h, w, h);
        dc.fillRect(cell, QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
        QColor edge(64, 64, 64);
        // A key mark's red outline wins over the selection's white.
        if (m_model.m_bKey[i])
            edge = QColor(255, 0, 0);
        else if (i == m_model.m_nSelected)
            edge = Qt::white;
        dc.setPen(edge);
        dc.setBrush(Qt::NoBrush);
        dc.drawRect(cell.adjusted(0, 0, -1, -1));
    }
    QFont font("Arial");
    font.setPixelSize(14);
    dc.setFont(font);
    dc.setPen(Qt::black);
    for (const auto& label : m_model.Labels())
        dc.drawText(QPoint(w + 6, label.y + dc.fontMetrics().ascent()), QString::fromStdString(label.text));
}

void CColorPalette::mousePressEvent(QMouseEvent* event) {
    const int y = static_cast<int>(event->position().y());
    // Any button moves the selection; a press on the strip or below clears it, and ToggleKey then
    // does nothing.
    m_model.SelectAt(y);
    if (event->button() == Qt::RightButton) m_model.ToggleKey();
    update();
}

void CColorPalette::mouseDoubleClickEvent(QMouseEvent* event) {
    // Accepts any y down to the bottom of the last cell (390 with 6-px cells).
    if (event->button() == Qt::LeftButton && m_model.ChooserAt(static_cast<int>(event->position().y())) &&
        onChooseColor)
        onChooseColor();
}

}  // namespace gpr
