/*
 * Edits the keys of a CMarkerSet: for each key, a check box for whether it is active, a colour
 * square and a comment edit, placed at fixed pixel positions. The constructor lays out the widgets
 * and calls OnInitDialog, which loads the set into the controls; DoDataExchange moves the check
 * states between m_bCheck and the check boxes in either direction. Comments are cut to the set's
 * byte limit as they change, and a double-click on a colour square runs chooseColour and stores
 * the result in the set at once. OK writes the flags and texts back and saves the set when a
 * profile was given.
 */
#include "dialogs/mark_dlg.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <algorithm>

#include "acquisition/marker_set.h"
#include "dialogs/dialog_requests.h"
#include "model/text_helpers.h"

namespace gpr {

namespace {
constexpr int kRowTop = 50;
constexpr int kRowStep = 28;
constexpr int kCheckLeft = 24;
constexpr int kCheckWidth = 70;
constexpr int kRowHeight = 20;
// 24 + 70 + 10 + 20 + 16 = 140: the check box, a 10-pixel gap, a 20-pixel colour square and a
// 16-pixel gap before the comment edit.
constexpr int kEditLeft = kCheckLeft + kCheckWidth + 10 + kRowHeight + 16;
constexpr int kEditWidth = 150;

// One key's colour square. It sits above the group box, which would otherwise paint over it; the dialog
// gets its double-clicks.
class ColourSquareWidget : public QWidget {
public:
    ColourSquareWidget(QWidget* parent, const uint32_t* colour) : QWidget(parent), m_colour(colour) {
        // Mouse events pass through to the dialog, whose mouseDoubleClickEvent matches the click
        // against ColourSquare.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Reads the set's colour through the stored pointer at each paint, so a changed colour
        // shows on the next repaint; the marker set must outlive the widget.
        p.fillRect(rect(), ColourFromBgr(*m_colour));
    }

private:
    const uint32_t* m_colour;
};
}  // namespace

QColor ColourFromBgr(uint32_t bgr) {
    // The low byte is red, the next green, the third blue: 0x00FF0000 gives red 0, green 0, blue
    // 255.
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF), static_cast<int>((bgr >> 16) & 0xFF));
}

uint32_t BgrFromColour(const QColor& c) {
    return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
           (static_cast<uint32_t>(c.blue()) << 16);
}

CMarkDlg::CMarkDlg(CMarkerSet* markerSet, ProfileStore* profile, QWidget* parent)
    : QDialog(parent), m_pMarkerSet(markerSet), m_pProfile(profile) {
    setWindowTitle(QStringLiteral("Markers configuration"));
    const int groupBottom = kRowTop + kKeys * kRowStep;
    auto* group = new QGroupBox(QStringLiteral("Markers"), this);
    group->setGeometry(10, 8, kEditLeft + kEditWidth + 14, groupBottom);
    // Lowered below its sibling widgets so the headings, checks, edits and colour squares paint
    // above it.
    group->lower();
    const struct {
        const char* text;
        int left;
    } headings[] = {{"Keys", kCheckLeft}, {"Color", kCheckLeft + kCheckWidth}, {"Comment", kEditLeft}};
    for (const auto& h : headings) (new QLabel(QString::fromUtf8(h.text), this))->move(h.left, 28);
    // The separator of the stored texts cannot be typed or pasted.
    auto* noSeparator = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^|]*")), this);
    for (int i = 0; i < kKeys; ++i) {
        const int y = kRowTop + i * kRowStep;
        auto* check = new QCheckBox(QStringLiteral("Key %1").arg(i + 1), this);
        check->setObjectName(QStringLiteral("check%1").arg(1061 + i));
        check->setGeometry(kCheckLeft, y, kCheckWidth, kRowHeight);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("edit%1").arg(1070 + i));
        edit->setGeometry(kEditLeft, y, kEditWidth, kRowHeight);
        edit->setValidator(noSeparator);
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { OnChangeText(edit); });
        m_checks[static_cast<size_t>(i)] = check;
        m_edits[static_cast<size_t>(i)] = edit;
    }
    for (int i = 0; i < kKeys; ++i)
        (new ColourSquareWidget(this, &m_pMarkerSet->m_colour[i]))->setGeometry(ColourSquare(i));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    ok->setDefault(true);
    ok->setGeometry(kEditLeft + kEditWidth - 160, groupBottom + 18, 75, 24);
    cancel->setGeometry(kEditLeft + kEditWidth - 75, groupBottom + 18, 75, 24);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(kEditLeft + kEditWidth + 34, groupBottom + 54);
    // The default chooser opens the colour dialog at the current colour and returns false when no
    // valid colour comes back.
    chooseColour = [this](uint32_t& colour) {
        const QColor c = QColorDialog::getColor(ColourFromBgr(colour), this);
        if (!c.isValid()) return false;
        colour = BgrFromColour(c);
        return true;
    };
    // Called from the constructor, so the controls show the set's state as soon as the dialog
    // exists.
    OnInitDialog();
}

void CMarkDlg::RouteChoosers(DialogRunner& dialogs) {
    // real is the previous chooser; the request goes through ChooseColour with the runner,
    // together with a function that runs real from the start colour and gives nullopt when real is
    // empty or returns false. dialogs is held by reference and must outlive this dialog.
    chooseColour = [this, &dialogs, real = chooseColour](uint32_t& colour) {
        const std::optional<uint32_t> c =
            ChooseColour(dialogs, DialogId::MarkerColour, this, colour, [&real](uint32_t start) {
                uint32_t chosen = start;
                return real && real(chosen) ? std::optional<uint32_t>(chosen) : std::nullopt;
            });
        if (c) colour = *c;
        return c.has_value();
    };
}

void CMarkDlg::OnInitDialog() {
    m_font = QFont(QStringLiteral("Courier New"));
    m_font.setPixelSize(14);
    for (int i = 0; i < kKeys; ++i) {
        m_bCheck[static_cast<size_t>(i)] = m_pMarkerSet->m_bActive[i];
        QLineEdit* edit = m_edits[static_cast<size_t>(i)];
        // setText fires textChanged, so a stored text longer than the limit is cut by OnChangeText
        // here.
        edit->setText(QString::fromUtf8(m_pMarkerSet->m_szText[i]));
        edit->setFont(m_font);
    }
    DoDataExchange(true);
}

void CMarkDlg::DoDataExchange(bool toControls) {
    for (size_t i = 0; i < m_checks.size(); ++i) {
        if (toControls)
            m_checks[i]->setChecked(m_bCheck[i] != 0);
        else
            m_bCheck[i] = m_checks[i]->isChecked() ? 1 : 0;
    }
}

void CMarkDlg::OnChangeText(QLineEdit* edit) {
    const std::string text = edit->text().toStdString();
    // The setText below fires textChanged again, but the cut text is within the limit, so that
    // second call returns here.
    if (text.size() <= CMarkerSet::kTextBytes) return;
    const int start = edit->selectionStart();
    const int length = edit->selectionLength();
    const int cursor = edit->cursorPosition();
    const QString cut = QString::fromStdString(std::string(CutUtf8(text, CMarkerSet::kTextBytes)));
    edit->setText(cut);
    const int size = static_cast<int>(cut.size());
    // Selection and cursor are clamped to the cut text's length in UTF-16 units: a selection of 10
    // from position 3 in a text cut to 8 units keeps positions 3 to 8 selected.
    if (start >= 0 && length > 0)
        edit->setSelection(std::min(start, size), std::min(length, size - std::min(start, size)));
    else
        edit->setCursorPosition(std::min(cursor, size));
}

QRect CMarkDlg::ColourSquare(int i) const {
    const QRect r = m_checks[static_cast<size_t>(i)]->geometry();
    // The square sits 10 pixels right of the check box and is as tall as it: with the layout
    // constants, x = 24 + 70 + 10 = 104 and 20 by 20 pixels.
    return QRect(r.left() + r.width() + 10, r.top(), r.height(), r.height());
}

void CMarkDlg::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    for (int i = 0; i < kKeys; ++i) {
        if (!ColourSquare(i).contains(point)) continue;
        uint32_t colour = m_pMarkerSet->m_colour[i];
        if (chooseColour && chooseColour(colour)) {
            // Kept in the set at once: a later Cancel does not take it back.
            m_pMarkerSet->m_colour[i] = colour;
            update();
        }
        // The squares do not overlap, so one match ends the search.
        break;
    }
    QDialog::mouseDoubleClickEvent(event);
}

void CMarkDlg::OnOK() {
    DoDataExchange(false);
    for (int i = 0; i < kKeys; ++i) {
        m_pMarkerSet->m_bActive[i] = m_bCheck[static_cast<size_t>(i)];
        // SetText numbers keys from 1, while the arrays count from 0.
        m_pMarkerSet->SetText(i + 1, m_edits[static_cast<size_t>(i)]->text().toStdString());
    }
    // Without a profile, the set is changed in memory only.
    if (m_pProfile) m_pMarkerSet->Save(*m_pProfile);
    accept();
}

}  // namespace gpr
