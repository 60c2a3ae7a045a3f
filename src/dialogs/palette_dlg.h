#pragma once
// "Palette Manager": edits a working copy of the display settings in the palette control; only OK hands
// the edited colours back. The colour and file choosers are replaceable, so tests answer them directly.
#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "display/color_palette.h"
#include "model/display_settings.h"

class QPushButton;

namespace gpr {

class DialogRunner;

class CPaletteDlg : public QDialog {
public:
    // The working copy starts as a copy of the application's palette and gain.
    explicit CPaletteDlg(const CDisplaySettings& app, QWidget* parent = nullptr);

    // Runs the dialog; QDialog::Accepted after OK, when m_work holds the edited palette.
    int DoModal() { return exec(); }

    // The buttons' commands, also for tests.
    void OnAddNode();
    void OnInterpolate();
    void OnDefault();
    void OnLoadPalette();
    void OnSavePalette();
    void OnChooseColor();
    void OnOK();

    CColorPalette* Palette() const { return m_palette; }

    // A colour (0x00BBGGRR) picked starting from the given one; nothing when the operator cancelled.
    std::function<std::optional<uint32_t>(uint32_t)> chooseColor;
    // A path for "Load Palette" and "Save Palette"; empty when the operator cancelled.
    std::function<std::string()> chooseOpenFile;
    std::function<std::string()> chooseSaveFile;
    // The three choosers above through the program's runner.
    void RouteChoosers(DialogRunner& dialogs);

    CDisplaySettings m_work;  // 0x00RRGGBB, as the application holds it

private:
    CColorPalette* m_palette;
};

}  // namespace gpr
