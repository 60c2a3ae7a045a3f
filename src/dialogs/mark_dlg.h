#pragma once
// "Markers configuration": per key whether it sets markers, its colour (a square; a double-click chooses a
// new one, kept in the set at once) and its comment. OK writes the set to the profile; Cancel keeps only
// the colours already chosen.
#include <QDialog>
#include <QFont>

#include <array>
#include <cstdint>
#include <functional>

class QCheckBox;
class QLineEdit;

namespace gpr {

class CMarkerSet;
class DialogRunner;
class ProfileStore;

// 0x00BBGGRR and QColor, red and blue exchanged.
QColor ColourFromBgr(uint32_t bgr);
uint32_t BgrFromColour(const QColor& c);

class CMarkDlg : public QDialog {
public:
    static constexpr int kKeys = 9;

    CMarkDlg(CMarkerSet* markerSet, ProfileStore* profile, QWidget* parent = nullptr);

    int DoModal() { return exec(); }

    // The colour chooser: true with the chosen colour (0x00BBGGRR) when the operator took one. The program
    // asks the standard colour dialog; tests answer it themselves.
    std::function<bool(uint32_t& colour)> chooseColour;
    // The chooser above through the program's runner.
    void RouteChoosers(DialogRunner& dialogs);

    // The square of key index i (0..8), in dialog coordinates: right of its check box by the box's width
    // plus 10, as wide as high.
    QRect ColourSquare(int i) const;
    QCheckBox* Check(int i) const { return m_checks[static_cast<size_t>(i)]; }
    QLineEdit* Edit(int i) const { return m_edits[static_cast<size_t>(i)]; }

    CMarkerSet* m_pMarkerSet;
    QFont m_font;
    std::array<int32_t, kKeys> m_bCheck{};

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void OnInitDialog();
    // The check boxes into m_bCheck (toControls false) or back.
    void DoDataExchange(bool toControls);
    // A text over 10 bytes is cut back, keeping the operator's selection.
    void OnChangeText(QLineEdit* edit);
    void OnOK();

    ProfileStore* m_pProfile;
    std::array<QCheckBox*, kKeys> m_checks{};
    std::array<QLineEdit*, kKeys> m_edits{};
};

}  // namespace gpr
