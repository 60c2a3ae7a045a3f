/*
 * Shows the preset names of an AntennaListModel in a list and copies the selection back and forth.
 * Pull writes the list's selected row into the model's m_sel before each button's action, and Push
 * rebuilds the list from m_entries and m_sel afterwards. The model holds all the state and the
 * window only mirrors it; OK hands the selection on through OnOK before closing.
 */
#include "dialogs/antenna_list_dlg.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace gpr {

CAntennaDlg::CAntennaDlg(QWidget* parent, AntennaListModel& model)
    : QDialog(parent), m_model(model), m_listPresets(new QListWidget(this)) {
    setWindowTitle(QStringLiteral("Antenna preset list"));
    // OnAddPreset passes m_pWnd as the parent of its name entry, so it has to point here before
    // any button can be pressed.
    m_model.m_pWnd = this;
    m_listPresets->setObjectName("list1008");
    auto* remove = new QPushButton(QStringLiteral("&Remove preset"), this);
    remove->setObjectName("button1151");
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    // The template's "&Add" is created hidden and disabled, and nothing shows it.
    auto* add = new QPushButton(QStringLiteral("&Add"), this);
    add->setObjectName("button1150");
    add->setEnabled(false);
    add->setVisible(false);
    auto* side = new QVBoxLayout;
    for (QPushButton* b : {remove, ok, cancel, add}) side->addWidget(b);
    side->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_listPresets, 1);
    layout->addLayout(side);
    connect(remove, &QPushButton::clicked, this, [this] {
        Pull();
        m_model.OnRemovePreset();
        Push();
    });
    connect(add, &QPushButton::clicked, this, [this] {
        Pull();
        m_model.OnAddPreset();
        Push();
    });
    connect(ok, &QPushButton::clicked, this, [this] {
        Pull();
        m_model.OnOK();
        accept();
    });
    // Cancel goes straight to reject without Pull or OnOK, so m_nSelected keeps whatever value it
    // had before.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CAntennaDlg::DoModal() {
    // Open refills m_entries and sets m_sel to the first row (or -1 on an empty list). Push reads
    // both, so Open has to come first.
    m_model.Open();
    Push();
    return exec();
}

void CAntennaDlg::Push() {
    m_listPresets->clear();
    for (const auto& e : m_model.m_entries) m_listPresets->addItem(QString::fromStdString(e));
    m_listPresets->setCurrentRow(m_model.m_sel);
    if (m_model.m_sel < 0) m_listPresets->clearSelection();
}

void CAntennaDlg::Pull() {
    const auto selected = m_listPresets->selectedItems();
    m_model.m_sel = selected.isEmpty() ? -1 : m_listPresets->row(selected.front());
}

}  // namespace gpr
