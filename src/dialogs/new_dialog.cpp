/*
 * Builds the "Measurement Settings" window over a NewDialogModel and keeps the two in step. Push
 * copies the model's lists, selections, enable flags and visibility into the controls, and Pull
 * copies the operator's edits back. Each extra button and each activated list runs its model
 * handler through Step, so the handler sees the current control values and the controls then show
 * what it changed. DoModal opens the model before the first Push, and OK closes the window only
 * when the model's OnOK allows it.
 */
#include "dialogs/new_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace gpr {

namespace {

QPushButton* Button(QWidget* parent, const char* text, const char* name) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(name);
    // Not auto-default, so focusing one of these buttons does not make it the button that Enter
    // presses.
    b->setAutoDefault(false);
    return b;
}

QComboBox* Combo(QWidget* parent, const char* name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    return c;
}

void Fill(QComboBox* combo, const std::vector<std::string>& entries, int sel) {
    // The blocker stops clear, addItem and setCurrentIndex from emitting the combo's signals while
    // Push refills it.
    const QSignalBlocker block(combo);
    combo->clear();
    for (const auto& e : entries) combo->addItem(QString::fromStdString(e));
    // A selection outside the entries becomes -1, which leaves no item current: sel 3 with two
    // entries shows an empty choice instead of failing.
    combo->setCurrentIndex(sel >= 0 && sel < combo->count() ? sel : -1);
}

}  // namespace

CNewDialog::CNewDialog(QWidget* parent, NewDialogModel& model)
    : QDialog(parent),
      m_model(model),
      m_editBaseName(new QLineEdit(this)),
      m_editDirectory(new QLineEdit(this)),
      m_labelSlot(new QLabel(QStringLiteral("Slot"), this)),
      m_comboSlot(Combo(this, "combo1057")),
      m_labelChannel(new QLabel(QStringLiteral("Channel"), this)),
      m_comboChannel(Combo(this, "combo1059")),
      m_checkActive(new QCheckBox(QStringLiteral("Active"), this)),
      m_editPresetName(new QLineEdit(this)),
      m_comboMode(Combo(this, "combo1056")),
      m_comboWheel(Combo(this, "combo1169")),
      m_labelWheelSource(new QLabel(QStringLiteral("Wheel source"), this)),
      m_comboWheelSource(Combo(this, "combo1170")),
      m_checkReverse(new QCheckBox(QStringLiteral("Reverse direction"), this)) {
    setWindowTitle(QStringLiteral("Measurement Settings"));
    // The model hands this window to its folder chooser and nested dialogs as their parent.
    m_model.m_pWnd = this;
    m_editBaseName->setObjectName("edit1006");
    m_editDirectory->setObjectName("edit1002");
    m_checkActive->setObjectName("check1087");
    m_editPresetName->setObjectName("edit1204");
    // The preset name changes only through the model (Load preset, a channel switch) and is never
    // typed.
    m_editPresetName->setReadOnly(true);
    m_checkReverse->setObjectName("check1138");
    QPushButton* browse = Button(this, "&Browse", "button1004");
    QPushButton* loadPreset = Button(this, "&Load preset", "button1164");
    QPushButton* settings = Button(this, "Antenna &Settings", "button1205");
    QPushButton* info = Button(this, "Additional &Info", "button1040");

    auto* grid = new QGridLayout;
    int row = 0;
    // Puts a new label in column 0, the widget in column 1 and an optional button in column 2,
    // then moves to the next row.
    auto add = [&](const QString& label, QWidget* w, QWidget* extra = nullptr) {
        grid->addWidget(new QLabel(label, this), row, 0);
        grid->addWidget(w, row, 1);
        if (extra) grid->addWidget(extra, row, 2);
        ++row;
    };
    add(QStringLiteral("Base file name"), m_editBaseName);
    add(QStringLiteral("Directory"), m_editDirectory, browse);
    // The slot and channel rows use member labels instead of add, because Push renames the slot
    // label and hides the channel label together with its controls.
    grid->addWidget(m_labelSlot, row, 0);
    grid->addWidget(m_comboSlot, row++, 1);
    grid->addWidget(m_labelChannel, row, 0);
    grid->addWidget(m_comboChannel, row, 1);
    // The Active tick shares the channel row, in column 2.
    grid->addWidget(m_checkActive, row++, 2);
    add(QStringLiteral("Antenna preset"), m_editPresetName, loadPreset);
    add(QStringLiteral("Acquisition mode"), m_comboMode);
    add(QStringLiteral("Measurement wheel"), m_comboWheel);
    grid->addWidget(m_labelWheelSource, row, 0);
    grid->addWidget(m_comboWheelSource, row++, 1);
    grid->addWidget(m_checkReverse, row++, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->addButton(settings, QDialogButtonBox::ActionRole);
    buttons->addButton(info, QDialogButtonBox::ActionRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    // OK goes through OnOK, not straight to accept, so the model can keep the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, [this] { Step([this] { m_model.OnBrowse(); }); });
    connect(loadPreset, &QPushButton::clicked, this, [this] { Step([this] { m_model.OnLoadPreset(); }); });
    connect(settings, &QPushButton::clicked, this, [this] { Step([this] { m_model.OnAntennaSettings(); }); });
    connect(info, &QPushButton::clicked, this, [this] { Step([this] { m_model.OnAdditionalInfo(); }); });
    // activated is emitted only for the operator's choice, so Push's own refills never call back
    // into the model.
    connect(m_comboMode, &QComboBox::activated, this, [this] { Step([this] { m_model.OnSelChangeMode(); }); });
    connect(m_comboSlot, &QComboBox::activated, this, [this] { Step([this] { m_model.OnSelChangeSlot(); }); });
    connect(m_comboChannel, &QComboBox::activated, this, [this] { Step([this] { m_model.OnSelChangeChannel(); }); });
}

int CNewDialog::DoModal() {
    // Open must run before Push: it fills the lists and selections that Push shows.
    m_model.Open();
    Push();
    return exec();
}

void CNewDialog::Pull() {
    NewDialogModel& m = m_model;
    m.m_strBaseName = m_editBaseName->text().toStdString();
    m.m_strDirectory = m_editDirectory->text().toStdString();
    // A list with no current item gives -1; the model checks each index against its own entries.
    m.m_slotSel = m_comboSlot->currentIndex();
    m.m_channelSel = m_comboChannel->currentIndex();
    m.m_modeSel = m_comboMode->currentIndex();
    m.m_wheelSel = m_comboWheel->currentIndex();
    m.m_wheelSourceSel = m_comboWheelSource->currentIndex();
    m.m_bActive = m_checkActive->isChecked();
    m.m_bReverse = m_checkReverse->isChecked();
}

void CNewDialog::Push() {
    const NewDialogModel& m = m_model;
    m_editBaseName->setText(QString::fromStdString(m.m_strBaseName));
    m_editDirectory->setText(QString::fromStdString(m.m_strDirectory));
    std::vector<std::string> letters;
    // The slot list shows only the letters; the selected index maps back to a slot number through
    // m_slotEntries in the model.
    for (const auto& e : m.m_slotEntries) letters.push_back(e.first);
    Fill(m_comboSlot, letters, m.m_slotSel);
    // The channel list is fixed, so index 0 and 1 match the model's m_channelSel values "Internal"
    // and "External".
    Fill(m_comboChannel, {"Internal", "External"}, m.m_channelSel);
    Fill(m_comboMode, m.m_modeEntries, m.m_modeSel);
    Fill(m_comboWheel, m.m_wheelEntries, m.m_wheelSel);
    Fill(m_comboWheelSource, m.m_wheelSourceEntries, m.m_wheelSourceSel);
    m_comboMode->setEnabled(m.m_bTriggerEnabled);
    m_comboWheel->setEnabled(m.m_wheelEnabled);
    m_comboWheelSource->setEnabled(m.m_wheelSourceEnabled);
    // Reverse follows the same flag as the mode list, since both write the trigger state.
    m_checkReverse->setEnabled(m.m_bTriggerEnabled);
    m_editPresetName->setText(QString::fromStdString(m.m_strPresetName));
    m_checkActive->setChecked(m.m_bActive);
    m_checkReverse->setChecked(m.m_bReverse);
    m_labelSlot->setText(QString::fromStdString(m.m_strSlotLabel));
    // On the one-slot unit these controls are hidden; the slot label stays and shows
    // m_strSlotLabel instead.
    const bool hidden = m.m_bSlotControlsHidden;
    for (QWidget* w : std::initializer_list<QWidget*>{m_labelChannel, m_checkActive, m_comboWheelSource,
                                                      m_labelWheelSource, m_comboSlot, m_comboChannel})
        w->setVisible(!hidden);
}

void CNewDialog::OnOK() {
    Pull();
    // Push runs even when the dialog stays open, so the channel and preset name that OnOK made
    // current are shown.
    const bool close = m_model.OnOK();
    Push();
    if (close) accept();
}

}  // namespace gpr
