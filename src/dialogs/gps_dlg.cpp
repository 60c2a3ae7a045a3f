/*
 * Qt window over a GpsSettingsModel: an editable port combo and six setting combos, filled from
 * the model's lists and read back into it. DoModal runs OnInitDialog, where the model notes the
 * port's state, switches it off and builds its lists, then runs exec. Accept copies the controls
 * into the model and calls its OnOK; reject calls its OnCancel. m_bInitialised lets each opening
 * reach the model's OnOK or OnCancel at most once, and only after OnInitDialog has run.
 */
#include "dialogs/gps_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace gpr {
namespace {

// Replaces the items with the list's texts, each carrying the matching data value, so data needs
// at least as many entries as texts; a selection of -1 leaves no current item.
void Fill(QComboBox* combo, const ChoiceList& list)
{
    combo->clear();
    for (size_t i = 0; i < list.texts.size(); ++i)
        combo->addItem(QString::fromStdString(list.texts[i]), list.data[i]);
    combo->setCurrentIndex(list.selection);
}

}  // namespace

CGPSDlg::CGPSDlg(CGPSPort& port, GpsSettingsModel::ListPorts listPorts, QWidget* parent)
    : QDialog(parent), m_model(port, std::move(listPorts)), m_port(new QComboBox(this))
{
    setWindowTitle("GPS Settings");
    m_port->setObjectName("combo1053");
    m_port->setEditable(true);
    // A typed device path is not added as an item; TakeControls reads it back as the current text.
    m_port->setInsertPolicy(QComboBox::NoInsert);
    m_port->setMinimumContentsLength(16);
    static const char* const kLabels[] = {"Protocol", "Baud rate", "Data bits", "Parity", "Stop bits"};
    // Six ids but five labels: the sixth combo, the file format, goes in its own form below the
    // group.
    static const char* const kIds[] = {"combo1055", "combo1047", "combo1050", "combo1049", "combo1051", "combo1044"};
    for (size_t i = 0; i < m_settings.size(); ++i) {
        m_settings[i] = new QComboBox(this);
        m_settings[i]->setObjectName(kIds[i]);
    }
    auto* group = new QGroupBox("Serial port settings", this);
    auto* serial = new QFormLayout(group);
    serial->addRow("Com port", m_port);
    for (size_t i = 0; i < 5; ++i) serial->addRow(kLabels[i], m_settings[i]);
    auto* output = new QFormLayout;
    output->addRow("Output file format:", m_settings[5]);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("&OK", QDialogButtonBox::AcceptRole);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(output);
    layout->addWidget(buttons);
}

void CGPSDlg::OnInitDialog()
{
    m_model.OnInitDialog();
    m_bInitialised = true;
    Fill(m_port, m_model.ports);
    // Set after Fill: when no item matches the port, the selection is -1 and the edit text is left
    // empty, so the model's text, such as a stored device path, is put back here.
    m_port->setEditText(QString::fromStdString(m_model.portText));
    const ChoiceList* lists[] = {&m_model.protocol, &m_model.baudRate, &m_model.dataBits,
                                 &m_model.parity,   &m_model.stopBits, &m_model.fileFormat};
    for (size_t i = 0; i < m_settings.size(); ++i) Fill(m_settings[i], *lists[i]);
}

int CGPSDlg::DoModal()
{
    OnInitDialog();
    return exec();
}

void CGPSDlg::TakeControls()
{
    // The text decides the port: an item chosen puts its text there, anything else is a typed path.
    m_model.TypePort(m_port->currentText().toStdString());
    ChoiceList* lists[] = {&m_model.protocol, &m_model.baudRate, &m_model.dataBits,
                           &m_model.parity,   &m_model.stopBits, &m_model.fileFormat};
    // Same order as the lists in OnInitDialog; an index of -1 makes the model's OnOK keep the
    // port's current value.
    for (size_t i = 0; i < m_settings.size(); ++i) lists[i]->selection = m_settings[i]->currentIndex();
}

void CGPSDlg::accept()
{
    if (m_bInitialised) {
        m_bInitialised = false;  // once: a second accept or reject must not switch the port again
        TakeControls();
        m_model.OnOK();
    }
    QDialog::accept();
}

void CGPSDlg::reject()
{
    if (m_bInitialised) {
        m_bInitialised = false;
        m_model.OnCancel();
    }
    QDialog::reject();
}

}  // namespace gpr
