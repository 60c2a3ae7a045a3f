/*
 * Shows TagIntervalModel's two texts in edits, with the multiplier's row hidden and disabled, and
 * on OK copies both edits back into the model's strings before the model checks them. The window
 * accepts only when the model's OnOK succeeds. Otherwise it stays open, and when the interval was
 * at fault its edit takes the focus with its text selected.
 */
#include "dialogs/tag_interval_dlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace gpr {

DorviDlg::DorviDlg(QWidget* parent, TagIntervalModel& model)
    : QDialog(parent), m_model(model), m_editInterval(new QLineEdit(this)), m_editMultiplier(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("Set trace tag interval"));
    m_editInterval->setObjectName("edit1155");
    m_editMultiplier->setObjectName("edit1159");
    // The edits start from the model's strings, which its constructor fills from the numbers
    // handed in.
    m_editInterval->setText(QString::fromStdString(m_model.m_strInterval));
    m_editMultiplier->setText(QString::fromStdString(m_model.m_strMultiplier));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Trace tag interval:"), m_editInterval);
    // The multiplier passes through unseen: its row is created hidden and its edit disabled.
    auto* multiplierLabel = new QLabel(QStringLiteral("Trace tag multiplier"), this);
    form->addRow(multiplierLabel, m_editMultiplier);
    multiplierLabel->setVisible(false);
    m_editMultiplier->setVisible(false);
    m_editMultiplier->setEnabled(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void DorviDlg::OnOK() {
    m_model.m_strInterval = m_editInterval->text().toStdString();
    // The hidden multiplier is copied back as well, so the model checks the text it started with.
    m_model.m_strMultiplier = m_editMultiplier->text().toStdString();
    if (m_model.OnOK()) {
        accept();
        return;
    }
    if (m_model.m_bIntervalFailed) {
        m_editInterval->setFocus();
        m_editInterval->selectAll();
    }
}

}  // namespace gpr
