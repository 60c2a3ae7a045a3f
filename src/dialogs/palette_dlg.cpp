/*
 * Builds the palette manager: a CColorPalette control fed from a working copy of the display
 * settings, beside a column of buttons whose handlers edit the control's model and repaint it.
 * Colour picking and .pal file choice go through three replaceable functions, which RouteChoosers
 * wraps for the program's runner. Edits stay in the control's model until OnOK copies them into
 * m_work and accepts; Cancel leaves m_work as first copied.
 */
#include "dialogs/palette_dlg.h"

#include <QColorDialog>
#include <QFileDialog>

#include "dialogs/dialog_requests.h"
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/notifier.h"
#include "platform/text_file.h"
#include "resources/string_ids.h"
#include "resources/string_table.h"

namespace gpr {

namespace {
constexpr const char* kPalFilter = "Palette (*.pal);;All files (*)";

// Creates a named button owned by the dialog and appends it to the given column.
QPushButton* AddButton(QWidget* parent, QVBoxLayout* column, const char* text, const char* name) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromUtf8(name));
    column->addWidget(b);
    return b;
}

// Save mode accepts any name, suggests "Palette" and appends .pal when no suffix is typed; open
// mode takes only an existing file. An empty string means Cancel or no selection.
std::string ChoosePalFile(QWidget* parent, bool save) {
    QFileDialog dlg(parent);
    dlg.setNameFilter(QString::fromUtf8(kPalFilter));
    dlg.setDefaultSuffix("pal");
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save) dlg.selectFile("Palette");
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().front().toStdString();
}
}  // namespace

CPaletteDlg::CPaletteDlg(const CDisplaySettings& app, QWidget* parent)
    : QDialog(parent), m_palette(new CColorPalette(this)) {
    setWindowTitle("Palette Manager");
    // The control's range is set from the working gain before the working colours are copied in.
    m_work.CopyPalette(app);
    m_palette->setObjectName("palette102");
    m_palette->Model().SetRangeFromGain(m_work.m_nGain);
    m_palette->Model().CopyFrom(m_work);
    m_palette->setWhatsThis("The 64 colours of the radargram, from the most negative amplitude at the top to the "
                            "most positive at the bottom. Click a cell to select it, right-click to mark it as a "
                            "key cell, double-click to choose its colour.");
    // The control calls this when a cell's colour is to be chosen.
    m_palette->onChooseColor = [this] { OnChooseColor(); };

    auto* column = new QVBoxLayout;
    connect(AddButton(this, column, "Add node", "button1160"), &QPushButton::clicked, this, [this] { OnAddNode(); });
    connect(AddButton(this, column, "Interpolate", "button1084"), &QPushButton::clicked, this,
            [this] { OnInterpolate(); });
    connect(AddButton(this, column, "Default", "button1157"), &QPushButton::clicked, this, [this] { OnDefault(); });
    QPushButton* load = AddButton(this, column, "Load Palette", "button1166");
    load->setWhatsThis("Replaces the colours by those of a palette file (.pal).");
    connect(load, &QPushButton::clicked, this, [this] { OnLoadPalette(); });
    QPushButton* save = AddButton(this, column, "Save Palette", "button1167");
    save->setWhatsThis("Writes the colours shown to a palette file (.pal) of 256 bytes.");
    connect(save, &QPushButton::clicked, this, [this] { OnSavePalette(); });
    column->addStretch(1);
    QPushButton* ok = AddButton(this, column, "OK", "button1");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(AddButton(this, column, "Cancel", "button2"), &QPushButton::clicked, this, &QDialog::reject);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(CColorPalette::kLeft, CColorPalette::kTop, 10, 10);
    row->addWidget(m_palette, 0, Qt::AlignTop);
    row->addSpacing(60);  // room for the scale labels drawn beside the cells
    row->addLayout(column);

    chooseColor = [this](uint32_t bgr) -> std::optional<uint32_t> {
        // The colour arrives as 0x00BBGGRR, red in the low byte, so 0x000000FF starts the picker
        // at pure red; the result is packed back the same way, and an invalid colour (Cancel)
        // gives nothing.
        const QColor start(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
        const QColor c = QColorDialog::getColor(start, this);
        if (!c.isValid()) return std::nullopt;
        return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 |
               static_cast<uint32_t>(c.blue()) << 16;
    };
    // Both file choosers open without a parent window.
    chooseOpenFile = [] { return ChoosePalFile(nullptr, false); };
    chooseSaveFile = [] { return ChoosePalFile(nullptr, true); };
}

void CPaletteDlg::OnAddNode() {
    // Toggles the key mark of the selected cell, adding or removing a node.
    m_palette->Model().ToggleKey();
    m_palette->update();
}

void CPaletteDlg::OnInterpolate() {
    // Without key cells there is nothing to interpolate between, so nothing happens.
    if (!m_palette->Model().HasKeys()) return;
    m_palette->Model().Interpolate();
    m_palette->update();
}

void CPaletteDlg::OnDefault() {
    m_palette->Model().SetGreyRamp();
    m_palette->update();
}

void CPaletteDlg::RouteChoosers(DialogRunner& dialogs) {
    // Each wrapper captures the current chooser by value as the fallback and this dialog as owner;
    // dialogs must outlive the dialog.
    chooseColor = [this, &dialogs, real = chooseColor](uint32_t bgr) {
        return ChooseColour(dialogs, DialogId::PaletteColour, this, bgr, real);
    };
    chooseOpenFile = [this, &dialogs, real = chooseOpenFile] {
        return ChooseFile(dialogs, DialogId::PaletteLoad, this, real);
    };
    chooseSaveFile = [this, &dialogs, real = chooseSaveFile] {
        return ChooseFile(dialogs, DialogId::PaletteSave, this, real);
    };
}

void CPaletteDlg::OnLoadPalette() {
    const std::string path = chooseOpenFile ? chooseOpenFile() : std::string();
    // Only a successful load repaints.
    if (!path.empty() && m_palette->Model().LoadPal(path)) m_palette->update();
}

void CPaletteDlg::OnSavePalette() {
    const std::string path = chooseSaveFile ? chooseSaveFile() : std::string();
    // Cancel and a successful save both return here; only a failed write shows a message.
    if (path.empty() || m_palette->Model().SavePal(path)) return;
    if (Notifier* n = GetNotifier()) {
        // The resource text serves as the printf format that receives the path.
        const std::string format = LoadStringText(IDS_PALETTE_FILE_SAVE_FAILED);
        n->ShowIdText(IDS_PALETTE_FILE_SAVE_FAILED, CFormat(format.c_str(), path.c_str()), Buttons::Ok,
                      Icon::Warning);
    }
}

void CPaletteDlg::OnChooseColor() {
    ColorPaletteModel& m = m_palette->Model();
    // The picker starts from the selected cell's colour; with no chooser or on Cancel nothing
    // changes.
    const std::optional<uint32_t> c = chooseColor ? chooseColor(m.GetSelectedColor()) : std::nullopt;
    if (!c) return;
    // A newly coloured plain cell becomes a key cell; a recoloured key cell loses its mark.
    m.SetSelectedColor(*c);
    m.ToggleKey();
    m_palette->update();
}

void CPaletteDlg::OnOK() {
    // Only here do the edited colours reach m_work, which the caller reads after Accepted.
    m_palette->Model().CopyTo(m_work);
    accept();
}

}  // namespace gpr
