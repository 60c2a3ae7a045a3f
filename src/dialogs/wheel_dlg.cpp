/*
 * Shows the wheel presets of a WheelListModel as a list beside New, Delete, Close and Cancel
 * buttons, and leaves the work to the model. DoModal runs OnInitDialog first, which fills the
 * model's labels, draws the list and starts a 250 ms timer that re-reads the gate so the buttons
 * follow the measurement state while the dialog is open. After each New or Delete the list is
 * rebuilt from the model's labels and selection.
 */
#include "dialogs/wheel_dlg.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace gpr {

CWheelDlg::CWheelDlg(CMeasParamSet& params, Notifier* notifier, WheelListModel::RunCalibration runCalibration,
                     std::function<WheelListGate()> gate, QWidget* parent)
    : QDialog(parent),
      m_model(params, notifier, std::move(runCalibration), std::move(gate)),
      m_list(new QListWidget(this)),
      m_new(new QPushButton("&New", this)),
      m_delete(new QPushButton("&Delete", this))
{
    setWindowTitle("Wheel Calibration List");
    m_list->setObjectName("list1009");
    auto* close = new QPushButton("&Close", this);
    auto* cancel = new QPushButton("&Cancel", this);
    auto* side = new QVBoxLayout;
    // With auto-default off, a focused button does not become the default that Enter presses, so
    // Enter cannot start a calibration or a delete.
    for (QPushButton* b : {m_new, m_delete, close, cancel}) {
        b->setAutoDefault(false);
        side->addWidget(b);
    }
    side->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(side);
    connect(m_new, &QPushButton::clicked, this, [this] { OnNew(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A row change writes straight into the model's selection, which OnDelete then acts on.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) { m_model.selection = row; });
    m_refresh.setInterval(250);
    connect(&m_refresh, &QTimer::timeout, this, [this] { UpdateButtons(); });
}

void CWheelDlg::OnInitDialog()
{
    m_model.OnInitDialog();
    ShowList();
    m_refresh.start();
}

int CWheelDlg::DoModal()
{
    OnInitDialog();
    return exec();
}

void CWheelDlg::ShowList()
{
    // Blocked so that clearing and refilling do not fire currentRowChanged and overwrite the
    // model's selection.
    const QSignalBlocker block(m_list);
    m_list->clear();
    for (const std::string& label : m_model.labels) m_list->addItem(QString::fromStdString(label));
    m_list->setCurrentRow(m_model.selection);
    // A selection of -1 leaves no current row, and this also drops any highlight left behind.
    if (m_model.selection < 0) m_list->clearSelection();
    UpdateButtons();
}

void CWheelDlg::UpdateButtons()
{
    const WheelListGate gate = m_model.Gate();
    m_new->setEnabled(gate.CanNew());
    m_delete->setEnabled(gate.CanDelete());
}

void CWheelDlg::OnNew()
{
    m_model.OnNew();
    ShowList();
}

void CWheelDlg::OnDelete()
{
    m_model.OnDelete();
    ShowList();
}

}  // namespace gpr
